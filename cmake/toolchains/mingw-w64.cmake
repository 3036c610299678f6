# Windows, built with Debian's MinGW-w64. The presets set two variables
# from platforms.txt: NUMERO_TARGET_TRIPLE (for example x86_64-w64-mingw32)
# and NUMERO_TARGET_PROCESSOR, which becomes CMAKE_SYSTEM_PROCESSOR. The
# checks that compile during configuration read this file again, in a
# project of their own. That project gets these variables only if they are
# listed in CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUMERO_TARGET_TRIPLE NUMERO_TARGET_PROCESSOR)
if(NOT NUMERO_TARGET_TRIPLE OR NOT NUMERO_TARGET_PROCESSOR)
    # Without them the compiler's name would be a bare suffix. CMake would
    # then fail with an error about the compiler, not about what is missing.
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} builds for the Windows target that NUMERO_TARGET_TRIPLE "
        "and NUMERO_TARGET_PROCESSOR name: configure through its preset (cmake --preset windows, say), which "
        "sets both from platforms.txt, or give both, -DNUMERO_TARGET_TRIPLE=... -DNUMERO_TARGET_PROCESSOR=...")
endif()
set(triple ${NUMERO_TARGET_TRIPLE})
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NUMERO_TARGET_PROCESSOR})

# The POSIX thread model. GoogleTest needs std::mutex, and this GCC's win32
# thread model lacks it.
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static linking makes self-contained programs: no runtime DLL has to sit
# beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
