set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

find_program(CCACHE ccache)
if(CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wshadow -Wpedantic -Werror)

# Multiplies and adds round separately unless the code asks for a fused operation, so that
# every processor renders the same audio. Nothing reads errno after a math function.
add_compile_options(-ffp-contract=off -fno-math-errno)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  # 128-bit vectors only: MinGW's GCC misaligns 32-byte stack slots.
  add_compile_options(-mfma -mprefer-vector-width=128)
endif()

if(VELMAR_SANITIZERS)
  add_compile_options(-fsanitize=${VELMAR_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELMAR_SANITIZERS})
endif()

if(VELMAR_SANITIZERS MATCHES "fuzzer")
  # Tracing every comparison of the signal loops would slow a fuzzer tenfold and teach it nothing.
  set(VELMAR_ENGINE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
