# cmake -DCHECK=ordered_sums.cmake -DWORK=folder -P ordered_sums_cases.cmake: runs the check of sums in order on
# small sources, each alone in a folder. Those that sum in the library's order must be flagged, and pass again
# once their key, the name that makes them so, is replaced by another; the rest must pass as they stand.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(judged 0)

# expect(FILE SOURCE VERDICT WHY): writes SOURCE to WORK/case/FILE, runs the check on that folder and demands
# the VERDICT, flagged or passed.
function(expect file source wanted why)
  file(REMOVE_RECURSE "${WORK}/case")
  file(WRITE "${WORK}/case/${file}" "${source}")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCES=${WORK}/case" -P ${CHECK} RESULT_VARIABLE code
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(FIND "${errors}" "${WORK}/case/${file}:" at)
  if(code EQUAL 0 AND at EQUAL -1)
    set(verdict passed)
  elseif(NOT code EQUAL 0 AND NOT at EQUAL -1)
    set(verdict flagged)
  else()
    set(verdict "broke the check (${code}: ${output}${errors})")
  endif()
  if(NOT verdict STREQUAL wanted)
    message(SEND_ERROR "${file} ${verdict}, ${why}:\n${source}")
  endif()
  math(EXPR judged "${judged} + 1")
  set(judged ${judged} PARENT_SCOPE)
endfunction()

# flags(FILE KEY SOURCE)
function(flags file key source)
  expect("${file}" "${source}" flagged "though it sums in the library's order")
  string(REPLACE "${key}" "ordered" without "${source}")
  if(without STREQUAL source)
    message(SEND_ERROR "${file} does not hold its key ${key}")
  endif()
  expect("${file}" "${without}" passed "though its key ${key} is taken out")
  set(judged ${judged} PARENT_SCOPE)
endfunction()

# passes(FILE SOURCE)
function(passes file source)
  expect("${file}" "${source}" passed "though it sums in order")
  set(judged ${judged} PARENT_SCOPE)
endfunction()

flags(qualified.cpp reduce [[
float total(const float* x) { return std::reduce(x, x + 4); }
]])
flags(using_declaration.cpp inclusive_scan [[
using std::inclusive_scan;
void running(const float* x, float* y) { inclusive_scan(x, x + 4, y); }
]])
flags(argument_dependent.cpp reduce [[
#include <numeric>
#include <vector>
float total(const std::vector<float>& x) { return reduce(x.begin(), x.end()); }
]])
flags(template_arguments.cpp reduce [[
float total(const float* x) { return std::reduce<const float*, float>(x, x + 4, 0.0f); }
]])
flags(broken_after_name.cpp transform_reduce [[
float dot(const float* x, const float* y) {
  return std::transform_reduce
      (x, x + 4, y, 0.0f);
}
]])
flags(namespace_alias.cpp exclusive_scan [[
namespace numeric = std;
void running(const float* x, float* y) { numeric::exclusive_scan(x, x + 4, y, 0.0f); }
]])
flags(spaced.cpp reduce [[
float total(const float* x) { return std :: reduce (x, x + 4); }
]])
flags(header.hpp reduce [[
inline float total(const float* x) { return std::reduce(x, x + 4); }
]])
flags(header.h transform_inclusive_scan [[
inline void running(const float* x, float* y) { std::transform_inclusive_scan(x, x + 4, y, std::plus(), neg); }
]])
flags(policy.cpp execution [[
void scale(float* x) { std::for_each(std::execution::par_unseq, x, x + 4, [](float& v) { v *= 2; }); }
]])
flags(policy_header.cpp execution [[
#include <execution>
]])
# Code between what is not code: a comment, literals with an escaped quote, digit separators, a raw string with a
# lone quote. Taken for a comment or a literal, the call would be missed.
flags(after_comment.cpp reduce [[
float total(const float* x) { /* the sum */ return std::reduce(x, x + 4); }  // of four
]])
flags(after_string.cpp reduce [[
float total(const float* x) { return log("\"") + std::reduce(x, x + 4) + log("\\"); }
]])
flags(after_character.cpp reduce [[
float total(const float* x) { return log('\'') + std::reduce(x, x + 4) + log('x'); }
]])
flags(between_separators.cpp reduce [[
float total(const float* x) { return 1'000 + std::reduce(x, x + 4) + 0x7f'ff; }
]])
flags(after_raw_string.cpp reduce [[
std::string text(const float* x) { return R"(a " and a ) inside)" + std::to_string(std::reduce(x, x + 4)) + "."; }
]])

passes(longer_names.cpp [[
float reducer(float m_reduce, float reduce_gain) { return m_reduce * reduce_gain + execution_time; }
void f() { transform_reduced(); inclusive_scans(); }
]])
passes(comments.cpp [[
// std::reduce may group its terms as it likes, so this sums in order.
/* No inclusive_scan
   nor std::execution::par here. */
float total(const float* x) { return std::accumulate(x, x + 4, 0.0f); }
]])
passes(strings.cpp [[
void tell() { log("reduce the gain", 'r'); log(R"(std::reduce(x, y))"); }
]])
passes(in_order.cpp [[
void running(const float* x, float* y) { std::partial_sum(x, x + 4, y); }
]])

message(STATUS "${judged} sources judged")
