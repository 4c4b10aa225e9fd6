# cmake -DPROGRAMME=... -DRATE=... -DCHANNELS=... -DWINE=... -DX64=... -DARM64=... -DFOLDER=... "-DARGUMENTS=..."
#       -DDIFFERENCE=... -P render_alike.cmake
# Renders a second of the test programme through the x86-64 and the ARM64 velmar-run.exe, each with its own DLL,
# and demands the same file from both, every sample of it a finite number, as DIFFERENCE, wav_difference, tells:
# NaNs in both agree byte for byte.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")

include(${CMAKE_CURRENT_LIST_DIR}/rendering.cmake)

run("The programme" ${PROGRAMME} in.wav ${RATE} ${CHANNELS} 1000)
run("x86-64" ${WINE} ${X64} in.wav x64.wav ${arguments})
run("ARM64" ${WINE} --arm64 ${ARM64} in.wav arm64.wav ${arguments})

silent_middle(${FOLDER}/x64.wav silent)
if(silent)
  message(FATAL_ERROR "The middle of the rendering is silent")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FOLDER}/x64.wav ${FOLDER}/arm64.wav
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "The ARM64 DLL renders other bytes than the x86-64 DLL")
endif()
file(WRITE ${FOLDER}/pairs.txt "finite x64.wav\n")
run("wav_difference" ${DIFFERENCE} pairs.txt)
if(NOT run_output STREQUAL "finite\n")
  message(FATAL_ERROR "The rendering is not finite: ${run_output}")
endif()
