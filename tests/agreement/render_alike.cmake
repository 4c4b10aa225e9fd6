# cmake -DPROGRAMME=... -DRATE=... -DCHANNELS=... -DWINE=... -DX64=... -DARM64=... -DFOLDER=... "-DARGUMENTS=..."
#       -P render_alike.cmake
# Renders a second of the test programme through the x86-64 and the ARM64 velmar-run.exe, each with its own DLL,
# and demands the same file from both.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${FOLDER} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}): ${output}")
  endif()
  message(STATUS "${what}: ${output}")
endfunction()

run("The programme" ${PROGRAMME} in.wav ${RATE} ${CHANNELS} 1000)
run("x86-64" ${WINE} ${X64} in.wav x64.wav ${arguments})
run("ARM64" ${WINE} --arm64 ${ARM64} in.wav arm64.wav ${arguments})

# Silence from both would agree as well.
file(SIZE ${FOLDER}/x64.wav bytes)
math(EXPR middle "${bytes} / 2")
file(READ ${FOLDER}/x64.wav samples OFFSET ${middle} LIMIT 4096 HEX)
if(NOT samples MATCHES "[1-9a-f]")
  message(FATAL_ERROR "The middle of the rendering is silent")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FOLDER}/x64.wav ${FOLDER}/arm64.wav
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "The ARM64 DLL renders other bytes than the x86-64 DLL")
endif()
