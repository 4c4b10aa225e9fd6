# cmake -DSOURCES=... -P ordered_sums.cmake: checks that the code of the DLLs adds no terms in an order that the
# standard library may choose. std::reduce, the scans and the parallel algorithms may group their terms as they
# like, and the libraries that build the two DLLs group them differently, so that a float sum parts them by a
# rounding. std::accumulate and a plain loop add in order.
#
# SOURCES are folders; every C or C++ source and header under them is read. The names are found as whole words
# of the code wherever they stand: qualified or not (a using-declaration, a namespace alias or argument-dependent
# lookup reach them unqualified), with spaces or a line break about them, with template arguments. Comments and
# string literals are left out, since they sum nothing and speak of reducing in plain words; a name that merely
# holds one of them, such as reducer or m_reduce, is another name. The code keeps these names for the library's
# algorithms, so that a function of its own called reduce is flagged as well.
cmake_minimum_required(VERSION 3.25)

set(names "reduce|transform_reduce|inclusive_scan|exclusive_scan|transform_inclusive_scan|"
          "transform_exclusive_scan|execution")
string(JOIN "" names ${names})

# A digit separator's quote would open a character literal, so it goes first. (A character literal straight
# after a hexadecimal letter, as in case'a', would lose its opening quote with it.)
set(separator "([0-9A-Fa-f])'([0-9A-Fa-f])")
# What is not code, each alternative from where it starts: a raw string literal, a string or character literal,
# a line comment, a block comment.
set(raw_string "R\"\\([^)]*\\)+([^)\"][^)]*\\)+)*\"")
set(string_literal "\"[^\"\\\\\n]*(\\\\.[^\"\\\\\n]*)*\"")
set(character_literal "'[^'\\\\\n]*(\\\\.[^'\\\\\n]*)*'")
set(line_comment "//[^\n]*")
set(block_comment "/\\*[^*]*\\*+([^*/][^*]*\\*+)*/")
set(not_code "${raw_string}|${string_literal}|${character_literal}|${line_comment}|${block_comment}")

# The lines found go into a list, to which ; and the brackets mean more than text: until the report, other
# characters stand in for them.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)

set(found)
set(scanned 0)
foreach(folder IN LISTS SOURCES)
  file(GLOB_RECURSE files "${folder}/*.cpp" "${folder}/*.cc" "${folder}/*.cxx" "${folder}/*.c" "${folder}/*.h"
       "${folder}/*.hpp" "${folder}/*.hh" "${folder}/*.hxx" "${folder}/*.inl" "${folder}/*.ipp")
  if(NOT files)
    message(SEND_ERROR "${folder} holds no sources")
  endif()
  foreach(file IN LISTS files)
    file(READ "${file}" text)
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open_bracket}" text "${text}")
    string(REPLACE "]" "${close_bracket}" text "${text}")
    # Twice, since a match takes the digit after the quote, which may stand before the next one.
    string(REGEX REPLACE "${separator}" "\\1\\2" text "${text}")
    string(REGEX REPLACE "${separator}" "\\1\\2" text "${text}")
    string(REGEX REPLACE "${not_code}" " " code "\n${text}\n")
    string(REGEX MATCHALL "[^\n]*[^A-Za-z0-9_](${names})[^A-Za-z0-9_][^\n]*" lines "${code}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND found "${file}: ${line}")
    endforeach()
    math(EXPR scanned "${scanned} + 1")
  endforeach()
endforeach()
message(STATUS "${scanned} sources read")
if(found)
  list(JOIN found "\n" found)
  string(REPLACE "${semicolon}" ";" found "${found}")
  string(REPLACE "${open_bracket}" "[" found "${found}")
  string(REPLACE "${close_bracket}" "]" found "${found}")
  message(SEND_ERROR "Sums in an order of the library's choosing:\n${found}")
endif()
