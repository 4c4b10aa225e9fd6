# cmake -DSOURCES=... -P ordered_sums.cmake: checks that the code of the DLLs adds no terms in an order that the
# standard library may choose. std::reduce, the scans and the parallel algorithms may group their terms as they
# like, and the libraries that build the two DLLs group them differently, so that a float sum parts them by a
# rounding. std::accumulate and a plain loop add in order.
cmake_minimum_required(VERSION 3.25)

set(unordered "std::(transform_)?(reduce|inclusive_scan|exclusive_scan) *\\(|std::execution")
set(found)
foreach(folder IN LISTS SOURCES)
  file(GLOB_RECURSE files "${folder}/*.cpp" "${folder}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${unordered}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND found "${file}: ${line}")
    endforeach()
  endforeach()
  if(NOT files)
    message(SEND_ERROR "${folder} holds no sources")
  endif()
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(SEND_ERROR "Sums in an order of the library's choosing:\n${found}")
endif()
