# cmake -DPROGRAMME=... -DMILLISECONDS=... [-DKIND=notes] -DWINE=... -DX64=... -DARM64=... -DFOLDER=... -DJOBS=...
#       -P render_sweep.cmake
# Renders every job of JOBS, a line of NAME RATE CHANNELS ENDPOINT ENDPOINT-CHANNELS [SETTING]... each, through
# the x86-64 and the ARM64 render_jobs.exe, one start of each Wine for all, and demands the same file of both.
# KIND chooses the programme that programme_wav writes.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/x64 ${FOLDER}/arm64)
file(STRINGS ${JOBS} jobs)

include(${CMAKE_CURRENT_LIST_DIR}/rendering.cmake)

set(names)
set(x64_jobs)
set(arm64_jobs)
foreach(job IN LISTS jobs)
  separate_arguments(fields UNIX_COMMAND "${job}")
  list(POP_FRONT fields name rate channels)
  list(JOIN fields " " rest)
  set(programme in-${rate}-${channels}.wav)
  if(NOT EXISTS ${FOLDER}/${programme})
    run("The programme" ${PROGRAMME} ${programme} ${rate} ${channels} ${MILLISECONDS} ${KIND})
  endif()
  list(APPEND names ${name})
  string(APPEND x64_jobs "${programme} x64/${name}.wav ${rest}\n")
  string(APPEND arm64_jobs "${programme} arm64/${name}.wav ${rest}\n")
endforeach()
file(WRITE ${FOLDER}/x64.txt "${x64_jobs}")
file(WRITE ${FOLDER}/arm64.txt "${arm64_jobs}")

run("x86-64" ${WINE} ${X64} x64.txt)
run("ARM64" ${WINE} --arm64 ${ARM64} arm64.txt)

set(silent)
set(different)
foreach(name IN LISTS names)
  silent_middle(${FOLDER}/x64/${name}.wav quiet)
  if(quiet)
    list(APPEND silent ${name})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FOLDER}/x64/${name}.wav ${FOLDER}/arm64/${name}.wav
                  RESULT_VARIABLE unlike)
  if(unlike)
    list(APPEND different ${name})
  endif()
endforeach()
list(LENGTH names rendered)
list(LENGTH different unlike)
message(STATUS "${unlike} of ${rendered} renderings differ")
if(silent)
  message(SEND_ERROR "The middle of these renderings is silent: ${silent}")
endif()
if(different)
  message(SEND_ERROR "The ARM64 DLL renders other bytes than the x86-64 DLL in: ${different}")
endif()
