# The protections a careful distribution builds its programs with, for this
# project's own targets, as an interface library they link to privately.
# The program reads the keyboard into a buffer and changes the terminal's
# mode, so it gets the usual set: checked C library calls, the standard
# library's own checks, a guarded and probed stack, control-flow markers, and
# a position-independent program whose relocations are read-only once loaded.
#
# Every flag is tried first and added only where the compiler or linker at
# hand accepts it. -fhardened (GCC 14) would bring most of them at once, but
# also -ftrivial-auto-var-init=zero, which would hide from memcheck the very
# fault its tests are there to see (a value read before it was set); so the
# flags are listed one by one.
add_library(project_hardening INTERFACE)

option(NUMERO_HARDENING "Build the program, tests and benchmark with the usual hardening flags" ON)
if(NOT NUMERO_HARDENING)
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# What was added, for one line of the configure step's output.
set(hardening_summary)

# Adds each compile flag the compiler accepts without a word of complaint.
function(harden_compile)
    set(CMAKE_REQUIRED_QUIET ON)
    foreach(flag IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "NUMERO_COMPILER_ACCEPTS${flag}" accepted)
        check_cxx_compiler_flag("${flag}" ${accepted})
        if(${accepted})
            target_compile_options(project_hardening INTERFACE "${flag}")
            list(APPEND hardening_summary "${flag}")
        endif()
    endforeach()
    set(hardening_summary "${hardening_summary}" PARENT_SCOPE)
endfunction()

# Adds each link flag (LINKER:... for the linker itself) that links.
function(harden_link)
    set(CMAKE_REQUIRED_QUIET ON)
    foreach(flag IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "NUMERO_LINKER_ACCEPTS${flag}" accepted)
        check_linker_flag(CXX "${flag}" ${accepted})
        if(${accepted})
            target_link_options(project_hardening INTERFACE "${flag}")
            list(APPEND hardening_summary "${flag}")
        endif()
    endforeach()
    set(hardening_summary "${hardening_summary}" PARENT_SCOPE)
endfunction()

# What was left out and why, for the end of that line.
set(hardening_left_out)

function(report_hardening)
    list(JOIN hardening_summary " " flags)
    message(STATUS "Hardening: ${flags}${ARGN}${hardening_left_out}")
endfunction()

function(harden_define)
    target_compile_definitions(project_hardening INTERFACE ${ARGN})
    list(APPEND hardening_summary ${ARGN})
    set(hardening_summary "${hardening_summary}" PARENT_SCOPE)
endfunction()

# True when the source builds and links with these compile flags, with any
# warning an error, so that a macro the C library only warns about counts as
# refused.
function(builds_with result source)
    list(JOIN ARGN " " CMAKE_REQUIRED_FLAGS)
    if(NOT MSVC)
        string(APPEND CMAKE_REQUIRED_FLAGS " -Werror")
    endif()
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("${source}" ${result})
    set(${result} "${${result}}" PARENT_SCOPE)
endfunction()

# True when a compiler takes a flag and does nothing with it: the program
# below, with a frame larger than a guard page, builds to the same code with
# the flag (on) as without it (off). Both builds leave out the debug
# information, which would record the flags themselves.
function(does_nothing result on off)
    if(DEFINED ${result})
        return()
    endif()
    set(folder "${CMAKE_BINARY_DIR}/CMakeFiles/large-frame")
    file(WRITE "${folder}/large_frame.cpp" "int main(int argc, char**) {
    volatile char frame[1 << 18];
    frame[argc] = 1;
    return frame[argc * 2];
}
")
    set(code)
    foreach(variant IN ITEMS on off)
        try_compile(built "${folder}/${variant}" SOURCES "${folder}/large_frame.cpp"
            COMPILE_DEFINITIONS -g0 ${${variant}}
            COPY_FILE "${folder}/large_frame_${variant}")
        if(built)
            file(SHA256 "${folder}/large_frame_${variant}" hash)
            list(APPEND code ${hash})
        endif()
    endforeach()
    list(LENGTH code built_both)
    list(REMOVE_DUPLICATES code)
    list(LENGTH code differ)
    if(built_both EQUAL 2 AND differ EQUAL 1)
        set(${result} TRUE CACHE INTERNAL "")
    else()
        set(${result} FALSE CACHE INTERNAL "")
    endif()
endfunction()

if(MSVC)
    # Not built here: ASLR, DEP and the stack's buffer checks (/GS) are the
    # defaults already; control-flow guard and shadow-stack compatibility
    # are asked for.
    harden_compile(/guard:cf)
    harden_link(/guard:cf /CETCOMPAT)
    report_hardening()
    return()
endif()

set(x86 FALSE)
set(arm64 FALSE)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$")
    set(x86 TRUE)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(arm64 TRUE)
endif()

# The stack: a canary in every function with a buffer or an address taken.
# Where the C library lacks the canary's runtime (MinGW-w64), the compiler
# links it in (libssp, statically, as every program here is) when the link
# has the flag.
harden_compile(-fstack-protector-strong)
if(NUMERO_COMPILER_ACCEPTS_fstack_protector_strong)
    target_link_options(project_hardening INTERFACE -fstack-protector-strong)
endif()

if(WIN32)
    # ASLR and DEP, with the relocations ASLR needs, are binutils' defaults
    # for Windows programs; named, so that they stay whatever the default.
    harden_link(LINKER:--dynamicbase LINKER:--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        harden_link(LINKER:--high-entropy-va)
    endif()
else()
    # Probes, so that a large frame cannot jump over the stack's guard page.
    # (Windows programs probe every large frame already, and there GCC 12's
    # own probes on x86-64 end in an internal compiler error.) A compiler may
    # take the flag and emit no probe (GCC 12 for RISC-V): it is left out there.
    does_nothing(NUMERO_STACK_PROBES_DO_NOTHING -fstack-clash-protection -fno-stack-clash-protection)
    if(NUMERO_STACK_PROBES_DO_NOTHING)
        string(APPEND hardening_left_out
            "; no -fstack-clash-protection, as this compiler takes it and emits no stack probes")
    else()
        harden_compile(-fstack-clash-protection)
    endif()
    if(x86)
        harden_compile(-fcf-protection=full)
    elseif(arm64)
        harden_compile(-mbranch-protection=standard)
    endif()
    harden_compile(-fPIE)
    harden_link(-pie LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endif()

# The standard library's own checks: bounds of operator[], front() of an
# empty container and the like end the program instead of reading past.
set(libstdcxx "#include <cstddef>
#ifndef __GLIBCXX__
#error not libstdc++
#endif
int main() { return 0; }
")
set(libcxx_hardening "#include <vector>
#if !defined(_LIBCPP_VERSION) || !defined(_LIBCPP_HARDENING_MODE_FAST)
#error no libc++ hardening mode
#endif
int main() { std::vector<int> v(1); return v[0]; }
")
set(libcxx_assertions "#include <vector>
#if !defined(_LIBCPP_VERSION)
#error not libc++
#endif
int main() { std::vector<int> v(1); return v[0]; }
")
builds_with(NUMERO_LIBSTDCXX "${libstdcxx}")
if(NUMERO_LIBSTDCXX)
    harden_define(_GLIBCXX_ASSERTIONS)
else()
    builds_with(NUMERO_LIBCXX_HARDENING_MODE "${libcxx_hardening}"
        -D_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_FAST)
    if(NUMERO_LIBCXX_HARDENING_MODE)
        harden_define(_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_FAST)
    else()
        # Before libc++ 18, one switch turned its assertions on.
        builds_with(NUMERO_LIBCXX_ASSERTIONS "${libcxx_assertions}" -D_LIBCPP_ENABLE_ASSERTIONS=1)
        if(NUMERO_LIBCXX_ASSERTIONS)
            harden_define(_LIBCPP_ENABLE_ASSERTIONS=1)
        endif()
    endif()
endif()

# Checked C library calls (read's length against its buffer, say). They need
# an optimised build, and the sanitizers check the same calls their own way:
# the fortified ones would slip past them. Level 3 where the C library has it
# (glibc before 2.34 and MinGW-w64 take 3 and give 2 in silence, so their own
# word is asked), else 2.
if(NUMERO_SANITIZE)
    report_hardening("; no _FORTIFY_SOURCE, as the sanitizers check those calls their own way")
    return()
endif()
set(fortify_check "#include <cstdio>
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL < WANTED
#error glibc gives a lower level
#elif defined(__MINGW_FORTIFY_LEVEL) && __MINGW_FORTIFY_LEVEL < WANTED
#error MinGW-w64 gives a lower level
#endif
int main(int argc, char** argv) { char name[16]; std::snprintf(name, sizeof name, \"%s\", argv[argc - 1]); return name[0]; }
")
set(fortify_level)
foreach(level IN ITEMS 3 2)
    string(REPLACE "WANTED" "${level}" check "${fortify_check}")
    builds_with(NUMERO_FORTIFY_SOURCE_${level} "${check}" -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level})
    if(NUMERO_FORTIFY_SOURCE_${level})
        set(fortify_level ${level})
        break()
    endif()
endforeach()
if(fortify_level)
    set(optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")
    target_compile_options(project_hardening INTERFACE
        "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify_level}>")
    report_hardening(" _FORTIFY_SOURCE=${fortify_level} (optimised builds)")
else()
    report_hardening("; no _FORTIFY_SOURCE, as this C library has no checked calls")
endif()
