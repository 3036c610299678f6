# Windows, built with MinGW-w64 as Debian packages it. The presets set, from
# platforms.txt, NUMERO_TARGET_TRIPLE (x86_64-w64-mingw32, say) and
# NUMERO_TARGET_PROCESSOR, as CMAKE_SYSTEM_PROCESSOR. The checks that
# compile while configuring read this file again, in a project of their
# own, which gets these settings only when named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUMERO_TARGET_TRIPLE NUMERO_TARGET_PROCESSOR)
if(NOT NUMERO_TARGET_TRIPLE OR NOT NUMERO_TARGET_PROCESSOR)
    # Without them the compiler's name would be a bare suffix, which CMake
    # would refuse with a word on the compiler, not on what is missing.
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} builds for the Windows target that NUMERO_TARGET_TRIPLE "
        "and NUMERO_TARGET_PROCESSOR name: configure through its preset (cmake --preset windows, say), which "
        "sets both from platforms.txt, or give both, -DNUMERO_TARGET_TRIPLE=... -DNUMERO_TARGET_PROCESSOR=...")
endif()
set(triple ${NUMERO_TARGET_TRIPLE})
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NUMERO_TARGET_PROCESSOR})

# The POSIX thread model: GoogleTest needs std::mutex, which the win32 one
# lacks in this GCC.
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: no runtime DLL has to sit beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
