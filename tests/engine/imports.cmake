# The engine allocates, logs and throws nothing, from init to close: it cannot, because all that its
# library takes from outside is the memory copies, exact math functions and the state lock.
cmake_minimum_required(VERSION 3.25)

function(read_symbols result option)
  execute_process(COMMAND ${NM} ${option} --format=just-symbols ${LIBRARY}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" symbols "${symbols}")
  list(REMOVE_DUPLICATES symbols)
  set(${result} ${symbols} PARENT_SCOPE)
endfunction()

read_symbols(imports --undefined-only)
read_symbols(defined --defined-only)
list(REMOVE_ITEM imports ${defined})
if(NOT "pthread_mutex_trylock" IN_LIST imports)
  message(FATAL_ERROR "The library's imports were not read: ${imports}")
endif()

# Only the math functions whose results IEEE arithmetic fixes: the others differ between C runtimes, and the
# engine has its own.
set(math "(sqrt|fabs|fmod|fmax|fmin|frexp|ldexp|floor|ceil|trunc|l?round|l?rint)f?")
list(FILTER imports EXCLUDE REGEX "^(mem(cmp|cpy|move|set)|${math}|pthread_mutex_[a-z]+|_GLOBAL_OFFSET_TABLE_)$")
if(imports)
  message(FATAL_ERROR "The engine must not use ${imports}")
endif()
