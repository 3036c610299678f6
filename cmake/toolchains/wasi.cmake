# WebAssembly with WASI, built with Clang, Debian's WASI C library and
# libc++. Exceptions are off, because this libc++ is built without them.
# The presets set these variables from platforms.txt:
#   NUMERO_TARGET_TRIPLE     wasm32-wasi
#   NUMERO_TARGET_PROCESSOR  wasm32
#   NUMERO_TARGET_EMULATOR   what runs the programs here: Node's WASI, through
#                            web/node/run-node.mjs, which supplies the command
#                            interpreter too
# Without the presets (as in the README's block for the page), each
# defaults to the value the preset sets.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUMERO_TARGET_TRIPLE NUMERO_TARGET_PROCESSOR NUMERO_TARGET_EMULATOR)
if(NOT NUMERO_TARGET_TRIPLE)
    set(NUMERO_TARGET_TRIPLE wasm32-wasi)
    set(NUMERO_TARGET_PROCESSOR wasm32)
    set(NUMERO_TARGET_EMULATOR node --no-warnings "${CMAKE_CURRENT_LIST_DIR}/../../web/node/run-node.mjs")
endif()
# CMake's own platform files may not know WASI; ours is in cmake/Platform.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/..")
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR ${NUMERO_TARGET_PROCESSOR})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${NUMERO_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${NUMERO_TARGET_TRIPLE})
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# Binutils' archiver cannot index WebAssembly objects; LLVM's can.
find_program(CMAKE_AR NAMES llvm-ar)
find_program(CMAKE_RANLIB NAMES llvm-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/lib/${NUMERO_TARGET_TRIPLE} /usr/include/${NUMERO_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${NUMERO_TARGET_EMULATOR})
