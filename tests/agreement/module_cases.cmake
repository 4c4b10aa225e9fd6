# velmar_module_cases(DOCUMENT VARIABLE): every key that DOCUMENT names, each as the settings of the cases that
# try it, in an output mode where it acts and with its module on. VARIABLE takes one entry per case,
# MODE|USE|SETTINGS|EXPECTED, where USE is empty for the mode's usual programme and endpoint and SETTINGS are
# separated by blanks; the case's own setting comes last, programme=KIND among them names a programme of the
# case's own, and rate=RATE its rate among those of one block size, in place of its turn. EXPECTED tells what
# the case renders against the same settings without its own: "moves" (other samples), "default" (its value is
# the key's default, so the same samples), "listed" (the key cannot act there, so the same samples; see below),
# "allows" (the engine refuses the settings without it) or "forbids" (the engine refuses the case, and renders
# the settings without it).
#
# A switch takes the value that is not its default, an integer its lowest, its highest and the value halfway
# between, and a record the value below. A key that the document gives neither a range nor a switch, and that
# has no values here, stops the configuration, so that no key goes unswept.

# 100 Hz up 6 dB, 8 kHz down 3 dB, as the document's own example; for the audio optimizer, the front pair and the
# centre take their own curves, the other channels none.
set(velmar_curves "3,3,100,1000,8000,3,96,0,-48")
set(velmar_optimizer_curves "${velmar_curves},3,-48,0,96,3,0,-96,0,0,0,0,0,0")
# Every band of the regulator limited from -40 dB on, and to -28 dB, none on its own.
set(velmar_low_tuning "3,3,100,1000,8000,3,-640,-640,-640,3,-448,-448,-448,3,0,0,0")

# Settings that the document leaves without a range, and records, each at values that are not its default, and
# the keys whose range holds values that cannot act in a file rendering, at those that can.
set(velmar_key_values
    "path-mode|1 2"
    "max-objects|1 24 48"
    # A file rendering is one stream, so only a limit of none turns it away.
    "max-instances|0"
    "disable-sysfx|1"
    # Every form factor, each on the endpoint whose tuning it changes (see the contexts).
    "form-factor-override|1 2 3 4 5 6 7 8 9 10"
    # 0 is the default; 1 ms is the shortest delay.
    "audio-sharing-latency|1 400 800"
    "ieq-bands|${velmar_curves}"
    "graphic-equalizer-bands|${velmar_curves}"
    "audio-optimizer-bands|${velmar_optimizer_curves}"
    "regulator-tuning|3,3,100,1000,8000,3,-480,-320,-160,3,-240,-160,-80,3,0,1,0"
    "advanced-speaker-virtualizer-rendering-config|8,128,30000,8000,6000,1,2,0,3"
    "speaker-interval|2,250,400")

# The keys that cannot act in a file rendering, or in the context where they are swept, each with the reason:
# KEY|REASON. Their cases must render the samples of the same settings without them, so that a key that comes
# to act is taken off this list.
set(velmar_keys_without_effect
    "harmonic-bass-enable|no key sets the generator's mode, so it adds only its delay, which the rendering drops"
    "max-objects|the object passes channels only, never objects"
    "extended-bed-enable|it allows output mode 15 and forbids 10 to 13 (the further cases), and leaves stereo alone")

# Cases beyond each key's context, MODE|USE|SETTINGS|EXPECTED each. The extended bed allows output mode 15,
# which the engine refuses without it, and forbids the speaker pairs and crosstalk cancellers of modes 10 to 13.
set(velmar_further_cases "15|6 speakers 4|extended-bed-enable=1|allows")
foreach(mode RANGE 10 13)
  list(APPEND velmar_further_cases "${mode}||extended-bed-enable=1|forbids")
endforeach()

# Where each module acts, by the names of its keys and the values, NAME=VALUE, first match first: REGEX
# MODE|USE|SETTINGS. A key that none names is tried in stereo.
set(velmar_key_contexts
    # The dynamics on a stereo endpoint, as most listen; bass extraction needs the LFE, and the audio optimizer
    # has a curve for each of 5.1's speakers. The pregain is allowed for in the leveler's measure. The steering
    # of the leveler acts where the classifier hears noise, which it tells within the programme's second from
    # 44.1 kHz up; at 32 kHz it takes longer, so the case takes 48 kHz of the rates of its block size.
    "^mi-qv-leveler 1||programme=noise rate=48000 volume-leveler-enable=1"
    "^(volume-leveler|volmax-boost|mi-qv-leveler|pregain) 1||volume-leveler-enable=1"
    "^(ieq|mi-ieq) 1||ieq-enable=1"
    # 12 dB down, where the modeler's assumed playback level can move either way. The modeler counts the postgain
    # in that level, at every value of its range.
    "^(volume-modeler|postgain) 1||volume-modeler-enable=1 system-gain=-192"
    # The classifier is heard only through a module that it steers.
    "^content-classifier 1||dialog-enhancer-enable=1 dialog-enhancer-amount=12 mi-dialog-enhancer-steering-enable=1"
    "^(dialog-enhancer|mi-dialog-enhancer) 1||dialog-enhancer-enable=1 dialog-enhancer-amount=12"
    "^bass-enhancer 1||bass-enhancer-enable=1"
    "^bass-extraction 3||bass-extraction-enable=1"
    "^audio-optimizer 3||audio-optimizer-enable=1 audio-optimizer-bands=${velmar_optimizer_curves}"
    "^graphic-equalizer 1||graphic-equalizer-enable=1 graphic-equalizer-bands=${velmar_curves}"
    # 30 dB up, so that the struck notes drive the regulator and the output limiter, over thresholds 40 and 28 dB
    # down, which the notes cross with all 12 dB of overdrive or 9 of relaxation on top: every value swept limits
    # them otherwise. A threshold above the ceiling, which comes down while the output limiter cuts, no longer
    # counts, and the default tuning's, at full scale, soon lie above it.
    "^regulator 1||system-gain=480 regulator-speaker-dist-enable=1 regulator-tuning=${velmar_low_tuning}"
    # The bypass is heard against a module at work.
    "^(bypass|disable-sysfx) 1||bass-enhancer-enable=1"
    # The surround compressor and the eye coordinates work in the speaker pairs of modes 10 and 11; the
    # classifier steers the compressor where the surround pair has a programme of its own.
    "^mi-surround-compressor 10|6 speakers 6|"
    "^(surround-boost|eyes-tracking) 10||"
    # The classifier steers the virtualizer of the stereo speakers for stereo input.
    "^mi-virtualizer 12|2 speakers 2|"
    # Path mode 1 takes out the bass enhancer among others, and 2 the virtualizer as well.
    "^path-mode 11||bass-enhancer-enable=1"
    "^virtualizer 11||"
    "^height-filter 6||"
    "^advanced-speaker-virtualizer-start-bin 13||"
    "^(dynamic-speaker|listener-z|speaker-interval|advanced-speaker-virtualizer-rendering) 15||"
    "^extended-bed 1||"
    # Headphones (3) and headsets (5) give a speaker endpoint the headphone tuning, and every other form factor
    # gives a headphone endpoint the speakers'.
    "^form-factor-override=[35]$ 8|6 speakers 2|"
    "^form-factor 8|6 headphones 2|"
    # Stereo input, upmixed for headphones.
    "^(surround-decoder|stereo-input-switch) 8|2 headphones 2|"
    # 5.1 on a stereo endpoint, the rest shared: a record with its matrix, though empty, is complete.
    "^(audio-sharing|spatial-enable) 3|6 speakers 2|output-mode=3,6,0 audio-sharing-enable=1")

# The cells of a row of a table, with any ";" made a ",", so that they form a list.
function(velmar_table_cells line variable)
  string(REPLACE ";" "," line "${line}")
  string(REGEX REPLACE "^\\| *(.*[^ ]) *\\|$" "\\1" line "${line}")
  string(REGEX REPLACE " *\\| *" ";" cells "${line}")
  set(${variable} "${cells}" PARENT_SCOPE)
endfunction()

# The values at which a key is tried, or nothing if the row tells no range and the key is no switch, and the
# key's default, if the row tells it.
function(velmar_key_tries cells records variable default_variable)
  set(tries)
  set(default)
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
      # A range of its own cell is followed by the unit and the default.
      list(FIND cells "${lowest}..${highest}" range)
      if(NOT range EQUAL -1)
        math(EXPR range "${range} + 2")
        list(GET cells ${range} default)
      endif()
    elseif(row MATCHES " Switch[:.]")
      set(tries 1)
    endif()
  endif()
  set(${variable} "${tries}" PARENT_SCOPE)
  set(${default_variable} "${default}" PARENT_SCOPE)
endfunction()

function(velmar_module_cases document variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
  file(STRINGS ${document} lines)
  set(keys)
  set(records FALSE)
  set(in_table FALSE)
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
      list(APPEND keys "${name}||")
    endforeach()
    if(NOT line MATCHES "^\\|")
      set(in_table FALSE)
      continue()
    endif()
    velmar_table_cells("${line}" cells)
    # The head of a table tells which column holds the names, whatever their shape; a table without one names
    # no keys.
    if(NOT in_table)
      set(in_table TRUE)
      list(FIND cells name column)
      continue()
    endif()
    if(column EQUAL -1 OR line MATCHES "^\\|-")
      continue()
    endif()
    list(GET cells ${column} name)
    if(NOT name MATCHES "^[a-z][a-z0-9-]*$")
      message(FATAL_ERROR "${document} names a key \"${name}\", which is no name")
    endif()
    velmar_key_tries("${cells}" ${records} tries default)
    list(JOIN tries " " tries)
    list(APPEND keys "${name}|${tries}|${default}")
  endforeach()

  set(cases)
  foreach(key IN LISTS keys)
    string(REPLACE "|" ";" key "${key}")
    list(GET key 0 name)
    list(GET key 1 tries)
    list(GET key 2 default)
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
    set(listed FALSE)
    foreach(without IN LISTS velmar_keys_without_effect)
      if(without MATCHES "^${name}\\|")
        set(listed TRUE)
      endif()
    endforeach()
    separate_arguments(tries UNIX_COMMAND "${tries}")
    foreach(value IN LISTS tries)
      set(context "1||")
      foreach(candidate IN LISTS velmar_key_contexts)
        string(REGEX MATCH "^([^ ]+) (.*)$" candidate "${candidate}")
        set(found "${CMAKE_MATCH_2}")
        if("${name}=${value}" MATCHES "${CMAKE_MATCH_1}")
          set(context "${found}")
          break()
        endif()
      endforeach()
      # The module's own switch, where the case sets it, is the case's.
      string(REGEX REPLACE "(^|[| ])${name}=[^ ]*" "\\1" context "${context}")
      if(listed)
        set(expected listed)
      elseif(value STREQUAL default)
        set(expected default)
      else()
        set(expected moves)
      endif()
      string(STRIP "${context} ${name}=${value}" case)
      list(APPEND cases "${case}|${expected}")
    endforeach()
  endforeach()
  list(APPEND cases ${velmar_further_cases})
  set(${variable} "${cases}" PARENT_SCOPE)
endfunction()
