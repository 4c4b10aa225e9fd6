# The real target. Zig supplies Clang, the linker and the MinGW-w64 runtime; the programs run under Debian's ARM64
# Wine, emulated by qemu.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
get_filename_component(zig ${CMAKE_CURRENT_LIST_DIR}/../scripts/zig ABSOLUTE)
set(CMAKE_C_COMPILER ${zig} cc -target aarch64-windows-gnu)
set(CMAKE_CXX_COMPILER ${zig} c++ -target aarch64-windows-gnu)
# Zig builds its runtime anew for every kind of build, so CMake's trial programs are of the product's kind.
set(CMAKE_C_FLAGS_INIT "-O2 -g0")
set(CMAKE_CXX_FLAGS_INIT "-O2 -g0")
# Zig keeps a cache of its own.
set(CMAKE_CXX_COMPILER_LAUNCHER "")
find_program(CMAKE_AR llvm-ar REQUIRED)
find_program(CMAKE_RANLIB llvm-ranlib REQUIRED)

# A .res file belongs to no processor, so the x86-64 toolchain's resource compiler serves.
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_RC_OUTPUT_EXTENSION .res)
set(CMAKE_RC_FLAGS_INIT "-O res")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine --arm64)
