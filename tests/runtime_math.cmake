# cmake -DOBJDUMP=... -DNM=... -DIMAGES=... -DCODE=... -P runtime_math.cmake: checks that the Windows images take no
# elementary function from the C runtime, neither imported nor linked in from a static one. Their results differ
# between runtimes and processors, and the DLLs for x86-64 and ARM64 must render the same bits; the project's own
# functions serve instead. CODE names the libraries and objects that the images are linked from.
cmake_minimum_required(VERSION 3.25)

set(elementary "^_?(a?sin|a?cos|a?tan|atan2|sincos|hypot|pow|exp2?|log|log2|log10)f?$")

# Sets `found` to the names that follow the hints in objdump's listing of the import tables. GNU's objdump puts an
# address before each hint, LLVM's does not.
function(read_imports image)
  execute_process(COMMAND ${OBJDUMP} -p ${image} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(found)
  set(in_table)
  foreach(line IN LISTS lines)
    if(line MATCHES "DLL Name: ")
      set(in_table TRUE)
    elseif(line MATCHES "^[\t ]*$")
      set(in_table)
    elseif(in_table AND line MATCHES "[\t ][0-9]+ +([A-Za-z_][A-Za-z0-9_@]*)$")
      list(APPEND found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(found "${found}" PARENT_SCOPE)
endfunction()

# The one list that an error about `what` prints, when its names are read and `pattern` matches some.
function(expect_none what names anchor)
  if(NOT anchor IN_LIST names)
    message(SEND_ERROR "${what} were not read, for they lack ${anchor}: ${names}")
  endif()
  list(FILTER names INCLUDE REGEX "${elementary}")
  list(REMOVE_DUPLICATES names)
  if(names)
    message(SEND_ERROR "${what} hold ${names}")
  endif()
endfunction()

foreach(image ${IMAGES})
  read_imports(${image})
  expect_none("The imports of ${image}" "${found}" malloc)
endforeach()

execute_process(COMMAND ${NM} --undefined-only --format=just-symbols ${CODE} OUTPUT_VARIABLE symbols
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" symbols "${symbols}")
expect_none("The names that the images' code takes from outside" "${symbols}" mivo_vr_process)
