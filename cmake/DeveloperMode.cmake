# The developer mode's settings. Each is an option set with -DNAME=VALUE on
# the configure line. This file also sets up what must exist before the
# first target: CTest, the sanitizers and, for the Windows cross build,
# Wine.

# CI sets CI=true. There a warning fails the build; elsewhere it stays a warning.
if("$ENV{CI}")
    set(warnings_as_errors_default ON)
else()
    set(warnings_as_errors_default OFF)
endif()
option(NUMERO_WARNINGS_AS_ERRORS "Treat compiler warnings in this project's code as errors"
    ${warnings_as_errors_default})
option(NUMERO_CHECK_STANDARDS "Also build the program as C++11 to C++23 and test the oldest and newest" ON)
option(NUMERO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(NUMERO_LINT "Add the static checks of cmake/Lint.cmake to the tests" OFF)
option(NUMERO_BUILD_BENCHMARKS "Build the benchmarks: of Numero against a bare number, or of the page" OFF)
option(NUMERO_GOOGLETEST_FROM_SOURCE
    "Build GoogleTest from Debian's sources, for a standard library other than the one it was built with" OFF)
set(NUMERO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
# Debian's wine64 alone runs only 64-bit programs. 32-bit programs need
# wine32, and wine32 needs a kernel that runs 32-bit x86 programs.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(wine_default ON)
else()
    set(wine_default OFF)
endif()
option(NUMERO_TEST_UNDER_WINE "Run the Windows cross build's tests under Wine" ${wine_default})
# NUMERO_TEST_PYTHON is a Python 3 with pexpect, for the dialogue tests.
# Unless it is given, cmake/TestPython.cmake finds one.

if(NUMERO_WARNINGS_AS_ERRORS)
    message(STATUS "Warnings in this project's code are errors (NUMERO_WARNINGS_AS_ERRORS)")
endif()

set(NUMERO_STANDARDS)
foreach(standard IN ITEMS 11 14 17 20 23)
    # An older CMake or compiler may not know this standard yet. CMake
    # knows C++23 from 3.20 on.
    if(cxx_std_${standard} IN_LIST CMAKE_CXX_COMPILE_FEATURES)
        list(APPEND NUMERO_STANDARDS ${standard})
    elseif(NUMERO_CHECK_STANDARDS)
        message(STATUS "C++${standard} is left out of the standards checked: CMake ${CMAKE_VERSION} "
            "with ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} knows no such standard")
    endif()
endforeach()

if(NUMERO_SANITIZE)
    include(Sanitizers)
endif()

include(CTest)
if(BUILD_TESTING AND NOT CMAKE_EXPORT_COMPILE_COMMANDS)
    # The hardening test reads the compile commands. The generator has
    # already set this variable to OFF, and CMake before 3.20 reads it only
    # from the cache, so the cache entry is forced.
    set(CMAKE_EXPORT_COMPILE_COMMANDS ON CACHE BOOL "Write compile_commands.json, which the hardening test reads"
        FORCE)
endif()
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_HOST_WIN32 AND BUILD_TESTING AND NUMERO_TEST_UNDER_WINE)
    include(WineTesting)
endif()
