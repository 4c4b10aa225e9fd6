# velmar_module_cases(DOCUMENT VARIABLE): every key that DOCUMENT names, each as the settings of the cases that
# try it, in an output mode where it acts and with its module on. VARIABLE takes one entry per case,
# MODE|USE|SETTINGS, where USE is empty for the mode's usual programme and endpoint and SETTINGS are separated
# by blanks; the case's own setting comes last.
#
# A switch takes the value that is not its default, an integer its lowest, its highest and the value halfway
# between, and a record the value below. A key that the document gives neither a range nor a switch, and that
# has no values here, stops the configuration, so that no key goes unswept.

# Settings that the document leaves without a range, and records, each at values that are not its default.
set(velmar_key_values
    "path-mode|1 2"
    "max-objects|1 24 48"
    "max-instances|0 1"
    "disable-sysfx|1"
    # 100 Hz up 6 dB, 8 kHz down 3 dB, as the document's own example.
    "ieq-bands|3,3,100,1000,8000,3,96,0,-48"
    "graphic-equalizer-bands|3,3,100,1000,8000,3,96,0,-48"
    # The front pair and the centre take their own curves, the other channels none.
    "audio-optimizer-bands|3,3,100,1000,8000,3,96,0,-48,3,-48,0,96,3,0,-96,0,0,0,0,0,0"
    "regulator-tuning|3,3,100,1000,8000,3,-480,-320,-160,3,-240,-160,-80,3,0,1,0"
    "advanced-speaker-virtualizer-rendering-config|8,128,30000,8000,6000,1,2,0,3"
    "speaker-interval|2,250,400")

# Where each module acts, by the names of its keys, first match first: REGEX MODE|USE|SETTINGS. A key that none
# names is tried in stereo.
set(velmar_key_contexts
    # The dynamics on a stereo endpoint, as most listen; bass extraction needs the LFE, and the audio optimizer
    # has a curve for each of 5.1's speakers.
    "^(volume-leveler|volmax-boost|mi-qv-leveler) 1||volume-leveler-enable=1"
    "^(ieq|mi-ieq) 1||ieq-enable=1"
    "^volume-modeler 1||volume-modeler-enable=1"
    # The classifier is heard only through a module that it steers.
    "^content-classifier 1||dialog-enhancer-enable=1 dialog-enhancer-amount=12 mi-dialog-enhancer-steering-enable=1"
    "^(dialog-enhancer|mi-dialog-enhancer) 1||dialog-enhancer-enable=1 dialog-enhancer-amount=12"
    "^bass-enhancer 1||bass-enhancer-enable=1"
    "^bass-extraction 3||bass-extraction-enable=1"
    "^audio-optimizer 3||audio-optimizer-enable=1"
    "^graphic-equalizer 1||graphic-equalizer-enable=1"
    "^regulator-tuning 1||regulator-speaker-dist-enable=1"
    # The surround compressor and the eye coordinates work in the speaker pairs of modes 10 and 11.
    "^(surround-boost|mi-surround-compressor|eyes-tracking) 10||"
    "^(virtualizer|mi-virtualizer|path-mode) 11||"
    "^height-filter 6||"
    "^advanced-speaker-virtualizer-start-bin 13||"
    "^(dynamic-speaker|listener-z|speaker-interval|advanced-speaker-virtualizer-rendering|extended-bed) 15||"
    "^form-factor 8||"
    # Stereo input, upmixed for headphones.
    "^(surround-decoder|stereo-input-switch) 8|2 headphones 2|"
    # 5.1 on a stereo endpoint, the rest shared.
    "^(audio-sharing|spatial-enable) 3|6 speakers 2|output-mode=3,6 audio-sharing-enable=1")

# The cells of a row of a table, with any ";" made a ",", so that they form a list.
function(velmar_table_cells line variable)
  string(REPLACE ";" "," line "${line}")
  string(REGEX REPLACE "^\\| *(.*[^ ]) *\\|$" "\\1" line "${line}")
  string(REGEX REPLACE " *\\| *" ";" cells "${line}")
  set(${variable} "${cells}" PARENT_SCOPE)
endfunction()

# The values at which a key is tried, or nothing if the row tells no range and the key is no switch.
function(velmar_key_tries cells records variable)
  set(tries)
  list(FIND cells switch unit)
  if(NOT unit EQUAL -1)
    # The default follows the unit.
    math(EXPR default "${unit} + 1")
    list(GET cells ${default} default)
    if(default EQUAL 0)
      set(tries 1)
    else()
      set(tries 0)
    endif()
  elseif(NOT records)
    list(JOIN cells " " row)
    if(row MATCHES "(^| )(-?[0-9]+)\\.\\.(-?[0-9]+)[ ,.]")
      set(lowest ${CMAKE_MATCH_2})
      set(highest ${CMAKE_MATCH_3})
      math(EXPR middle "(${lowest} + ${highest}) / 2")
      set(tries ${lowest} ${middle} ${highest})
      list(REMOVE_DUPLICATES tries)
    elseif(row MATCHES " Switch[:.]")
      set(tries 1)
    endif()
  endif()
  set(${variable} "${tries}" PARENT_SCOPE)
endfunction()

function(velmar_module_cases document variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
  file(STRINGS ${document} lines)
  set(keys)
  set(records FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#")
      string(FIND "${line}" "records" found)
      if(found EQUAL -1)
        set(records FALSE)
      else()
        set(records TRUE)
      endif()
    endif()
    # A key that the prose names after Windows' own key.
    string(REGEX MATCHALL "`PKEY_[A-Za-z_]+` \\([a-z0-9-]+\\)" named "${line}")
    foreach(name IN LISTS named)
      string(REGEX REPLACE ".*\\((.+)\\)" "\\1" name "${name}")
      list(APPEND keys "${name}|")
    endforeach()
    if(NOT line MATCHES "^\\|")
      continue()
    endif()
    velmar_table_cells("${line}" cells)
    set(name)
    foreach(cell IN LISTS cells)
      if(cell MATCHES "^[a-z][a-z0-9]*(-[a-z0-9]+)+$")
        set(name ${cell})
        break()
      endif()
    endforeach()
    if(NOT name)
      continue()
    endif()
    velmar_key_tries("${cells}" ${records} tries)
    list(JOIN tries " " tries)
    list(APPEND keys "${name}|${tries}")
  endforeach()

  set(cases)
  foreach(key IN LISTS keys)
    string(REPLACE "|" ";" key "${key}")
    list(GET key 0 name)
    list(GET key 1 tries)
    foreach(given IN LISTS velmar_key_values)
      string(REPLACE "|" ";" given "${given}")
      list(GET given 0 given_name)
      if(given_name STREQUAL name)
        list(GET given 1 tries)
      endif()
    endforeach()
    if(tries STREQUAL "")
      message(FATAL_ERROR
              "${document} tells no range of ${name}: give the values to try in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    set(context "1||")
    foreach(candidate IN LISTS velmar_key_contexts)
      string(REGEX MATCH "^([^ ]+) (.*)$" candidate "${candidate}")
      set(found "${CMAKE_MATCH_2}")
      if(name MATCHES "${CMAKE_MATCH_1}")
        set(context "${found}")
        break()
      endif()
    endforeach()
    # The module's own switch, where the case sets it, is the case's.
    string(REGEX REPLACE "(^|[| ])${name}=[^ ]*" "\\1" context "${context}")
    separate_arguments(tries UNIX_COMMAND "${tries}")
    foreach(value IN LISTS tries)
      string(STRIP "${context} ${name}=${value}" case)
      list(APPEND cases "${case}")
    endforeach()
  endforeach()
  set(${variable} "${cases}" PARENT_SCOPE)
endfunction()
