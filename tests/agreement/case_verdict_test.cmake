# cmake -P case_verdict_test.cmake
# The sweep's verdict on a case, for each answer of wav_difference against each expectation: a sample that is
# not finite, and another rate, channels or length, fail every case but where its delay accounts for the length.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/case_verdict.cmake)

# EXPECTED|ANSWER|DELAY MOVED|VERDICT
set(cases
    "moves|not finite|0|unmeasured"
    "default|not finite|0|unmeasured"
    "listed|not finite|0|unmeasured"
    "moves|not finite|4800|unmeasured"
    "moves|length 48000 52800|0|unmeasured"
    "default|length 48000 52800|0|unmeasured"
    "listed|length 48000 52800|0|unmeasured"
    # Longer by the delay that moved, as audio sharing's latency that stays in the file makes it.
    "moves|length 52800 48000|4800|delayed"
    "moves|length 48000 52800|-4800|delayed"
    "moves|length 48000 52800|4800|unmeasured"
    "moves|length 52800 48000|4799|unmeasured"
    "default|length 52800 48000|4800|unmeasured"
    "listed|length 52800 48000|4800|unmeasured"
    "moves|rate 48000 44100|0|unmeasured"
    "moves|channels 2 6|0|unmeasured"
    "default|rate 48000 44100|0|unmeasured"
    "listed|channels 2 6|0|unmeasured"
    "moves|inf|0|unmeasured"
    "moves|nan|0|unmeasured"
    "moves|1e-06|0|faint"
    "default|1e-06|0|stirred"
    "listed|1e-06|0|stirred"
    "moves|9.99999975e-06|0|faint"
    "moves|1e-05|0|moved"
    "moves|0.001|0|moved"
    "default|0.001|0|stirred"
    "listed|0.001|0|stirred"
    "moves|2|0|moved"
    "moves|0|0|still"
    "default|0|0|kept"
    "listed|0|0|kept"
    "moves|0|48|delayed"
    "moves|1e-06|48|delayed"
    "default|0|48|stirred"
    "listed|0|-48|stirred"
    "allows|finite|0|rendered"
    "forbids|finite|0|rendered"
    "allows|not finite|0|unmeasured"
    "forbids|not finite|0|unmeasured")

set(wrong)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 expected)
  list(GET case 1 answer)
  list(GET case 2 delay_moved)
  list(GET case 3 demanded)
  velmar_case_verdict(${expected} "${answer}" ${delay_moved} verdict)
  if(NOT verdict STREQUAL demanded)
    list(APPEND wrong "${expected} with \"${answer}\", delayed by ${delay_moved}: ${verdict}, not ${demanded}")
  endif()
endforeach()
list(LENGTH cases count)
if(wrong)
  list(JOIN wrong "\n  " wrong)
  message(FATAL_ERROR "Wrong verdicts:\n  ${wrong}")
endif()
message(STATUS "${count} verdicts as demanded")
