# What the scripts that render through both DLLs share. Both run in FOLDER.

# run WHAT COMMAND...: runs a command in FOLDER, shows what it printed, and stops if it fails. What it printed is
# left in run_output.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${FOLDER} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}): ${output}")
  endif()
  message(STATUS "${what}: ${output}")
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

# silent_middle FILE VARIABLE: whether the middle tenth of a rendering is silent. Silence from both would agree as
# well. A tenth, since struck notes leave the endpoint's channels of a shared rendering silent for 150 ms at a time,
# and its delay can put such a gap in the middle.
function(silent_middle file variable)
  file(SIZE ${file} bytes)
  math(EXPR tenth "${bytes} / 10")
  math(EXPR first "(${bytes} - ${tenth}) / 2")
  file(READ ${file} samples OFFSET ${first} LIMIT ${tenth} HEX)
  if(samples MATCHES "[1-9a-f]")
    set(${variable} FALSE PARENT_SCOPE)
  else()
    set(${variable} TRUE PARENT_SCOPE)
  endif()
endfunction()
