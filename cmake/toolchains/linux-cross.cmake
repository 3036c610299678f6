# Linux on another processor. The build uses Debian's cross toolchain. The
# tests run here through qemu's user-mode emulator, which loads the
# target's libraries from the cross toolchain's root. The presets set these
# variables from platforms.txt:
#   NUMERO_TARGET_TRIPLE     the Debian triple (arm-linux-gnueabi, say)
#   NUMERO_TARGET_PROCESSOR  the processor, as CMAKE_SYSTEM_PROCESSOR
#   NUMERO_TARGET_EMULATOR   qemu for that processor, with its options
#   NUMERO_TARGET_COMPILER   clang for Clang, which then uses the cross
#                            toolchain's libraries; Debian's GCC otherwise
# The checks that compile during configuration read this file again, in a
# project of their own. That project gets these variables only if they are
# listed in CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
    NUMERO_TARGET_TRIPLE NUMERO_TARGET_PROCESSOR NUMERO_TARGET_EMULATOR NUMERO_TARGET_COMPILER)
if(NOT NUMERO_TARGET_TRIPLE OR NOT NUMERO_TARGET_PROCESSOR OR NOT NUMERO_TARGET_EMULATOR)
    # Without them the compiler's name would be a bare suffix. CMake would
    # then fail with an error about the compiler, not about what is missing.
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} builds for the Linux target that NUMERO_TARGET_TRIPLE, "
        "NUMERO_TARGET_PROCESSOR and NUMERO_TARGET_EMULATOR name: configure through its preset (cmake --preset "
        "arm64, say), which sets them from platforms.txt, or give all three, -DNUMERO_TARGET_TRIPLE=... "
        "-DNUMERO_TARGET_PROCESSOR=... -DNUMERO_TARGET_EMULATOR=...")
endif()
set(triple ${NUMERO_TARGET_TRIPLE})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${NUMERO_TARGET_PROCESSOR})
if(NUMERO_TARGET_COMPILER STREQUAL "clang")
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_C_COMPILER_TARGET ${triple})
    set(CMAKE_CXX_COMPILER_TARGET ${triple})
else()
    set(CMAKE_C_COMPILER ${triple}-gcc)
    set(CMAKE_CXX_COMPILER ${triple}-g++)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${NUMERO_TARGET_EMULATOR} -L /usr/${triple})
