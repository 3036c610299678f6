# The protections that a careful distribution builds its programs with,
# for this project's own targets (the program, the tests and the
# benchmark). They come as an interface library, project_hardening, that
# those targets link privately. The program needs them because it reads
# the keyboard into a buffer and changes the terminal's mode.
# -DNUMERO_HARDENING=OFF turns them off.
#
# - Checked C library calls: _FORTIFY_SOURCE=3, or 2 where the C library has
#   no 3 (glibc before 2.34, Debian 12's MinGW-w64), in optimised builds.
# - The standard library's checks: _GLIBCXX_ASSERTIONS; for libc++ its
#   hardening mode (from libc++ 18), or before that _LIBCPP_ENABLE_ASSERTIONS.
# - The stack: -fstack-protector-strong, and -fstack-clash-protection where
#   the compiler really emits the probes (GCC 12 and 14 for RISC-V take the
#   flag and emit none, so there it is left out, and the configure line
#   says so).
# - Control-flow markers: -fcf-protection=full on x86,
#   -mbranch-protection=standard on ARM64.
# - A position-independent program (-fPIE -pie), relocations read-only once
#   loaded (-z relro -z now), and a stack that cannot run code.
# - Windows with MinGW-w64: ASLR with high-entropy addresses and DEP, named
#   explicitly so that they stay, and the stack protector, linked in
#   statically.
# - MSVC: /guard:cf and /CETCOMPAT. These are untested, because nothing
#   here builds with MSVC.
#
# -fhardened (GCC 14) would bring most of these. It would also bring
# -ftrivial-auto-var-init=zero, which would hide from memcheck the very
# fault that its tests look for. The sanitizer build leaves out
# _FORTIFY_SOURCE, because the sanitizers check those calls their own way.
#
# This file collects the candidate flags for this toolchain and tries them
# all at once. Only if the set is refused does it try them one at a time.
# It then applies the flags and reports them as "-- Hardening: ...".
# tests/binary/hardening_test.py checks the result in each ELF or PE
# program. Debian's C runtime start files carry no control-flow marker, so
# that test skips the marker check there, with a message.
add_library(project_hardening INTERFACE)

if(NOT NUMERO_HARDENING)
    return()
endif()

set(compile_flags)
set(link_flags)
if(MSVC)
    # ASLR, DEP and the stack's buffer checks (/GS) are its defaults already.
    list(APPEND compile_flags /guard:cf)
    list(APPEND link_flags /guard:cf /CETCOMPAT)
else()
    # Where the C library lacks the stack protector's runtime (MinGW-w64),
    # the compiler links it in when the link has the flag too.
    list(APPEND compile_flags -fstack-protector-strong)
    list(APPEND link_flags -fstack-protector-strong)
    if(WIN32)
        # binutils' defaults for Windows programs, named so that they stay.
        list(APPEND link_flags LINKER:--dynamicbase LINKER:--nxcompat)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            list(APPEND link_flags LINKER:--high-entropy-va)
        endif()
    elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
        # By design, a WebAssembly module's code cannot be written, its
        # stack cannot be executed, and its calls cannot go astray. None of
        # the ELF protections below applies there.
    else()
        # Stack probes, for all but Windows programs, which probe every large
        # frame already.
        list(APPEND compile_flags -fstack-clash-protection)
        if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$")
            list(APPEND compile_flags -fcf-protection=full)
        elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
            list(APPEND compile_flags -mbranch-protection=standard)
        endif()
        list(APPEND compile_flags -fPIE)
        list(APPEND link_flags -pie LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
    endif()
endif()

# The probe below is built with the candidate flags. It records facts as
# strings in the program. They say which standard library checks apply,
# and which fortify level the C library gives when asked for 3 (some
# accept 3 and silently give 2). Its large frames show whether the stack
# probes change any code. It also records how the compiler evaluates float
# arithmetic (FLT_EVAL_METHOD, empty where it is not defined). That spares
# ExactFloatingPoint.cmake a build of its own. The result is
# NUMERO_HARDENING_FLOAT_EVALUATION, which is UNKNOWN where no probe was
# built.
set(probe_folder "${CMAKE_BINARY_DIR}/CMakeFiles/hardening-probe")
set(probe_source "${probe_folder}/probe.cpp")
file(WRITE "${probe_source}" [=[
#undef _FORTIFY_SOURCE
#define _FORTIFY_SOURCE 3
#include <cfloat>
#include <cstddef>
#include <cstdio>
#define TEXT(x) #x
#define VALUE(x) TEXT(x)
#if defined(__GLIBCXX__)
#define LIBRARY_CHECKS "_GLIBCXX_ASSERTIONS"
#elif defined(_LIBCPP_HARDENING_MODE_FAST)
#define LIBRARY_CHECKS "_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_FAST"
#elif defined(_LIBCPP_VERSION)
#define LIBRARY_CHECKS "_LIBCPP_ENABLE_ASSERTIONS=1"
#else
#define LIBRARY_CHECKS ""
#endif
#if defined(__USE_FORTIFY_LEVEL)
#define FORTIFY_LEVEL VALUE(__USE_FORTIFY_LEVEL)
#elif defined(__MINGW_FORTIFY_LEVEL)
#define FORTIFY_LEVEL VALUE(__MINGW_FORTIFY_LEVEL)
#else
#define FORTIFY_LEVEL ""
#endif
#if defined(FLT_EVAL_METHOD)
#define FLOAT_EVALUATION VALUE(FLT_EVAL_METHOD)
#else
#define FLOAT_EVALUATION ""
#endif
// GCC can build one function without the stack probes (from GCC 8, which
// brought them); then the two frames' sizes say whether the flag makes any.
// Elsewhere the two are alike, and the probe says so.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 8
#define WITHOUT_PROBES __attribute__((optimize("no-stack-clash-protection")))
#define FRAMES "apart"
#else
#define WITHOUT_PROBES
#define FRAMES "alike"
#endif
const char* const facts[] = {"numero-library-checks[" LIBRARY_CHECKS "]", "numero-fortify[" FORTIFY_LEVEL "]",
                             "numero-float-evaluation[" FLOAT_EVALUATION "]", "numero-frames[" FRAMES "]"};
#define LARGE_FRAME \
    { \
        volatile char frame[1 << 18]; \
        frame[index] = *text; \
        std::snprintf(const_cast<char*>(&frame[index * 2]), 16, "%s", text); \
        return frame[index * 2]; \
    }
extern "C" char numero_frame_probed(int index, const char* text) LARGE_FRAME
extern "C" WITHOUT_PROBES char numero_frame_unprobed(int index, const char* text) LARGE_FRAME
int main(int argc, char** argv)
{
    return numero_frame_probed(argc, facts[argc - 1]) + numero_frame_unprobed(argc, argv[argc - 1]);
}
]=])
# Any complaint about a flag counts as a refusal.
set(refusals "[Uu]nrecogni[sz]ed .*option" "[Uu]nknown .*(option|argument)" "argument unused"
    "warning: .* ignored" "not supported" "warning D9002")
if(MSVC)
    set(probe_flags)
else()
    # Without debug information, which would record the flags themselves.
    set(probe_flags -g0 -O2 -Werror)
endif()

include(ProbeBuild)

# Whether a build's log has no complaint about a flag.
function(without_refusals out log)
    set(${out} TRUE PARENT_SCOPE)
    foreach(pattern IN LISTS refusals)
        if(log MATCHES "${pattern}")
            set(${out} FALSE PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

# Compiles the probe directly (ProbeBuild.cmake) with the compile flags in
# the list COMPILE, into OBJECT. Sets OUT to true if it was built with no
# complaint about a flag.
function(compile_probe out object compile)
    probe_build(RESULT built SOURCE "${probe_source}" OUTPUT "${object}" OBJECT COMPILE ${probe_flags} ${${compile}})
    if(built)
        without_refusals(built "${built_log}")
    endif()
    set(${out} ${built} PARENT_SCOPE)
endfunction()

# Builds the probe into FILE with the flags in the lists COMPILE and LINK.
# If the build fails or complains, FILE is removed. A direct build leaves
# the object beside FILE, as FILE.o. If the direct build fails,
# try_compile decides.
function(build_probe file compile link)
    file(REMOVE "${file}" "${file}.o")
    compile_probe(built "${file}.o" ${compile})
    if(built)
        # The probe uses nothing from the C++ library. On Linux it is linked
        # with the C library alone, which spares the linker the C++ library.
        set(runtime)
        if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
            set(runtime -nodefaultlibs -lc -lgcc)
        endif()
        probe_build(RESULT built SOURCE "${file}.o" OUTPUT "${file}" LINK ${${link}} ${runtime})
        if(built)
            without_refusals(built "${built_log}")
        endif()
    endif()
    if(built)
        return()
    endif()
    file(REMOVE "${file}.o")
    # try_compile stores its result in a cache entry. A variable of the
    # same name here would hide it, hence a name of its own.
    try_compile(probe_compiled "${probe_folder}/build" SOURCES "${probe_source}"
        COMPILE_DEFINITIONS ${probe_flags} ${${compile}}
        LINK_OPTIONS ${${link}}
        OUTPUT_VARIABLE log
        COPY_FILE "${file}")
    if(probe_compiled)
        without_refusals(probe_compiled "${log}")
    endif()
    if(NOT probe_compiled)
        file(REMOVE "${file}")
    endif()
endfunction()

# Whether two files hold the same bytes.
function(same_bytes out first second)
    file(SHA256 "${first}" first_hash)
    file(SHA256 "${second}" second_hash)
    if(first_hash STREQUAL second_hash)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Whether the probe, built with the flags in COMPILE, is the same code as
# the probe already built (PROBE). It compares the object, compiled
# directly, with PROBE.o where that exists. Otherwise it builds the whole
# program again and compares it with PROBE.
function(same_probe out probe compile link)
    set(${out} FALSE PARENT_SCOPE)
    set(other "${probe}-other")
    if(EXISTS "${probe}.o")
        compile_probe(built "${other}.o" ${compile})
        if(built)
            same_bytes(same "${probe}.o" "${other}.o")
            set(${out} ${same} PARENT_SCOPE)
            return()
        endif()
    endif()
    build_probe("${other}" ${compile} ${link})
    if(EXISTS "${other}")
        same_bytes(same "${probe}" "${other}")
        set(${out} ${same} PARENT_SCOPE)
    endif()
endfunction()

# Whether the probe's function built with stack probes is larger than the
# one built without, by their symbol sizes in PROBE.o, or else in PROBE.
# The result is false where they are the same size, or where readelf
# cannot tell. (readelf, not nm: nm first loads every installed linker
# plugin, LLVM's among them.)
function(frames_differ out probe)
    set(${out} FALSE PARENT_SCOPE)
    set(file "${probe}.o")
    if(NOT EXISTS "${file}")
        set(file "${probe}")
    endif()
    if(NOT CMAKE_READELF)
        return()
    endif()
    execute_process(COMMAND "${CMAKE_READELF}" -s -W "${file}"
        RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_QUIET)
    if(NOT status EQUAL 0)
        return()
    endif()
    foreach(frame IN ITEMS probed unprobed)
        set(${frame})
        # Size, type, binding, visibility (on 64-bit POWER, with the local
        # entry point after it), section and name.
        if(symbols MATCHES " (0x[0-9a-fA-F]+|[0-9]+) FUNC +[A-Z]+ +[A-Z]+ +(\\[[^]]*\\] +)?[0-9A-Z]+ numero_frame_${frame}\n")
            math(EXPR ${frame} "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(probed AND unprobed AND probed GREATER unprobed)
        set(${out} TRUE PARENT_SCOPE)
    endif()
endfunction()

# For a set of flags that was refused whole, tries one flag at a time. It
# keeps in LIST (compile or link flags, as KIND says) those that the probe
# builds with.
function(keep_accepted list kind)
    set(accepted)
    set(none)
    foreach(flag IN LISTS ${list})
        set(one "${flag}")
        if(kind STREQUAL "compile")
            build_probe("${probe_folder}/one" one none)
        else()
            build_probe("${probe_folder}/one" none one)
        endif()
        if(EXISTS "${probe_folder}/one")
            list(APPEND accepted "${flag}")
        endif()
    endforeach()
    set(${list} "${accepted}" PARENT_SCOPE)
endfunction()

# Finds the flags this toolchain accepts, once per build folder, and
# caches them with the probe's facts.
function(find_hardening)
    set(probe "${probe_folder}/probe")
    build_probe("${probe}" compile_flags link_flags)
    if(NOT EXISTS "${probe}")
        keep_accepted(compile_flags compile)
        keep_accepted(link_flags link)
        build_probe("${probe}" compile_flags link_flags)
    endif()
    set(library_checks)
    set(fortify_level)
    set(float_evaluation UNKNOWN)
    set(left_out)
    if(EXISTS "${probe}")
        file(STRINGS "${probe}" facts REGEX "numero-[a-z-]+\\[[^]]*\\]")
        if(facts MATCHES "numero-library-checks\\[([^]]+)\\]")
            set(library_checks "${CMAKE_MATCH_1}")
        endif()
        if(facts MATCHES "numero-fortify\\[([1-9])\\]")
            set(fortify_level "${CMAKE_MATCH_1}")
        endif()
        if(facts MATCHES "numero-float-evaluation\\[(-?[0-9]*)\\]")
            set(float_evaluation "${CMAKE_MATCH_1}")
        endif()
        # A compiler may accept -fstack-clash-protection and emit no probes
        # (the header names such compilers). If the probe's two functions
        # were compiled apart and the one with probes is larger, the
        # compiler emits them. Otherwise the probe is built again without
        # the flag, and identical code means the flag does nothing.
        if("-fstack-clash-protection" IN_LIST compile_flags)
            set(probes_seen FALSE)
            if(facts MATCHES "numero-frames\\[apart\\]")
                frames_differ(probes_seen "${probe}")
            endif()
            set(no_probes FALSE)
            if(NOT probes_seen)
                set(without_probes ${compile_flags} -fno-stack-clash-protection)
                same_probe(no_probes "${probe}" without_probes link_flags)
            endif()
            if(no_probes)
                list(REMOVE_ITEM compile_flags -fstack-clash-protection)
                set(left_out "; no -fstack-clash-protection, as this compiler takes it and emits no stack probes")
            endif()
        endif()
    endif()
    foreach(fact IN ITEMS compile_flags link_flags library_checks fortify_level float_evaluation left_out)
        string(TOUPPER "NUMERO_HARDENING_${fact}" name)
        set(${name} "${${fact}}" CACHE INTERNAL "What the hardening probe found")
    endforeach()
endfunction()

if(NOT DEFINED NUMERO_HARDENING_COMPILE_FLAGS)
    find_hardening()
endif()
target_compile_options(project_hardening INTERFACE ${NUMERO_HARDENING_COMPILE_FLAGS})
target_link_options(project_hardening INTERFACE ${NUMERO_HARDENING_LINK_FLAGS})
set(summary ${NUMERO_HARDENING_COMPILE_FLAGS} ${NUMERO_HARDENING_LINK_FLAGS})
list(REMOVE_DUPLICATES summary)
if(NUMERO_HARDENING_LIBRARY_CHECKS)
    # An out-of-bounds operator[], front() of an empty container and the
    # like end the program instead of reading past the end.
    target_compile_definitions(project_hardening INTERFACE "${NUMERO_HARDENING_LIBRARY_CHECKS}")
    list(APPEND summary "${NUMERO_HARDENING_LIBRARY_CHECKS}")
endif()
list(JOIN summary " " summary)

# Checked C library calls need an optimised build. The sanitizers check the
# same calls their own way, and the checked versions would slip past them.
if(NUMERO_SANITIZE)
    string(APPEND summary "; no _FORTIFY_SOURCE, as the sanitizers check those calls their own way")
elseif(NUMERO_HARDENING_FORTIFY_LEVEL)
    set(optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")
    target_compile_options(project_hardening INTERFACE
        "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${NUMERO_HARDENING_FORTIFY_LEVEL}>")
    string(APPEND summary " _FORTIFY_SOURCE=${NUMERO_HARDENING_FORTIFY_LEVEL} (optimised builds)")
elseif(NOT MSVC)
    string(APPEND summary "; no _FORTIFY_SOURCE, as this C library has no checked calls")
endif()
message(STATUS "Hardening: ${summary}${NUMERO_HARDENING_LEFT_OUT}")
