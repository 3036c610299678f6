# 32-bit x86 Linux with Clang, using the libraries of Debian's GCC cross
# toolchain, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
set(qemu qemu-i386)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
