# What the sweep of every key makes of one case, from what the case expects, wav_difference's answer and the
# delay check. render_sweep.cmake includes it, and case_verdict_test.cmake tries it.

# -100 dBFS: far above the rounding by which a setting that does nothing can still move a sample.
set(kLeastMove 1e-5)

# velmar_case_verdict(EXPECTED ANSWER DELAY_MOVED VARIABLE): the verdict on a case that expects EXPECTED (see
# module_cases.cmake). ANSWER is wav_difference's: of "difference" between the case and its baseline, or of
# "finite" of the one rendering that a case that "allows" or "forbids" makes. DELAY_MOVED is the frames by
# which the delay check finds the endpoint's channels of the case later than those of its baseline, 0 where it
# measures neither. VARIABLE takes
#   "moved"      the case moves by at least kLeastMove, as it must;
#   "delayed"    it moves in its delay alone, its samples the same or longer by just the delay that moved, as
#                audio sharing's latency that stays in the file lengthens it;
#   "kept"       it renders the same samples at the same delay, as a case at its key's default or of a listed
#                key must;
#   "rendered"   the one rendering of a case that allows or forbids is finite;
# or, where the case fails,
#   "faint"      it moves by less than kLeastMove, as rounding can;
#   "still"      it renders the same samples at the same delay where it must move;
#   "stirred"    it moves where it must not;
#   "unmeasured" a sample is not finite, or the case and its baseline differ in rate, channels or a length that
#                the delay does not account for, so that no sample can be measured against another.
function(velmar_case_verdict expected answer delay_moved variable)
  set(verdict unmeasured)
  if(expected STREQUAL "allows" OR expected STREQUAL "forbids")
    if(answer STREQUAL "finite")
      set(verdict rendered)
    endif()
  elseif(answer MATCHES "^length ([0-9]+) ([0-9]+)$")
    math(EXPR longer "${CMAKE_MATCH_1} - ${CMAKE_MATCH_2}")
    if(expected STREQUAL "moves" AND NOT delay_moved EQUAL 0 AND longer EQUAL delay_moved)
      set(verdict delayed)
    endif()
  elseif(answer MATCHES "^[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?$")
    if(NOT expected STREQUAL "moves")
      if(answer EQUAL 0 AND delay_moved EQUAL 0)
        set(verdict kept)
      else()
        set(verdict stirred)
      endif()
    elseif(answer GREATER_EQUAL kLeastMove)
      set(verdict moved)
    elseif(NOT delay_moved EQUAL 0)
      set(verdict delayed)
    elseif(answer GREATER 0)
      set(verdict faint)
    else()
      set(verdict still)
    endif()
  endif()
  set(${variable} ${verdict} PARENT_SCOPE)
endfunction()
