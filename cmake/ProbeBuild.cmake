# probe_build() builds a small probe for the configure step by calling the
# compiler directly, where the compiler takes GCC's options (GCC, Clang).
# try_compile would generate and build a whole project for the probe, which
# takes twice as long as the compiler alone. The configure step of a
# learner's first build is mostly such probes. The command line matches the
# build's own rules: the compiler, its target and sysroot, CMAKE_CXX_FLAGS
# (and for a program, CMAKE_EXE_LINKER_FLAGS), and the probe's own flags.
# try_compile remains the authority: a caller whose probe fails here asks
# try_compile before it concludes anything. For any other compiler (MSVC),
# probe_build reports UNSUPPORTED and builds nothing.
#
#   probe_build(RESULT var SOURCE file OUTPUT file [OBJECT | SYNTAX]
#               [COMPILE flags...] [LINK flags...])
# RESULT is true where OUTPUT was built, false where the compiler failed,
# and UNSUPPORTED where it is not one this can run; RESULT_log holds what
# the compiler said. SOURCE is compiled and linked into a program, with the
# COMPILE and the LINK flags (an object, with the LINK flags alone, is
# linked as the build's rules link); OBJECT compiles it only; SYNTAX checks
# it only, and writes no OUTPUT. A link flag may be written LINKER:a,b, as
# for target_link_options.

# The options the build's rules add for the target, the sysroot and, on
# Apple's platforms, the SDK and architectures.
function(probe_toolchain_flags out)
    set(flags)
    if(CMAKE_CXX_COMPILER_TARGET AND CMAKE_CXX_COMPILE_OPTIONS_TARGET)
        list(APPEND flags "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
    endif()
    if(CMAKE_SYSROOT AND CMAKE_CXX_COMPILE_OPTIONS_SYSROOT)
        list(APPEND flags "${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT}")
    endif()
    if(APPLE)
        if(CMAKE_OSX_SYSROOT)
            list(APPEND flags -isysroot "${CMAKE_OSX_SYSROOT}")
        endif()
        foreach(architecture IN LISTS CMAKE_OSX_ARCHITECTURES)
            list(APPEND flags -arch ${architecture})
        endforeach()
        if(CMAKE_OSX_DEPLOYMENT_TARGET AND CMAKE_CXX_OSX_DEPLOYMENT_TARGET_FLAG)
            list(APPEND flags "${CMAKE_CXX_OSX_DEPLOYMENT_TARGET_FLAG}${CMAKE_OSX_DEPLOYMENT_TARGET}")
        endif()
    endif()
    separate_arguments(own UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
    list(APPEND flags ${own})
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

# LINKER:a,b as the compiler's driver passes it on, by CMake's own rule for
# the compiler: -Wl,a,b for GCC; -Xlinker a -Xlinker b for Clang, whose
# wrapper ends in " ", for an argument apart.
function(probe_link_flags out)
    set(wrapper ${CMAKE_CXX_LINKER_WRAPPER_FLAG})
    set(apart FALSE)
    if(wrapper MATCHES ";? $")
        list(REMOVE_AT wrapper -1)
        set(apart TRUE)
    endif()
    string(REPLACE ";" "" prefix "${wrapper}")
    set(flags)
    foreach(flag IN LISTS ARGN)
        if(flag MATCHES "^LINKER:(.*)$")
            string(REPLACE "," ";" parts "${CMAKE_MATCH_1}")
            if(CMAKE_CXX_LINKER_WRAPPER_FLAG_SEP)
                list(JOIN parts "${CMAKE_CXX_LINKER_WRAPPER_FLAG_SEP}" joined)
                set(parts "${joined}")
            endif()
            foreach(part IN LISTS parts)
                if(apart)
                    list(APPEND flags ${wrapper} "${part}")
                else()
                    list(APPEND flags "${prefix}${part}")
                endif()
            endforeach()
        else()
            list(APPEND flags "${flag}")
        endif()
    endforeach()
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(probe_build)
    cmake_parse_arguments(PARSE_ARGV 0 arg "OBJECT;SYNTAX" "RESULT;SOURCE;OUTPUT" "COMPILE;LINK")
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$" OR CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC"
       OR CMAKE_CXX_COMPILER_LAUNCHER)
        set(${arg_RESULT} UNSUPPORTED PARENT_SCOPE)
        set(${arg_RESULT}_log "" PARENT_SCOPE)
        return()
    endif()
    set(program)
    probe_toolchain_flags(command)
    list(PREPEND command "${CMAKE_CXX_COMPILER}" ${CMAKE_CXX_COMPILER_ARG1})
    list(APPEND command ${arg_COMPILE})
    if(arg_SYNTAX)
        list(APPEND command -fsyntax-only "${arg_SOURCE}")
    elseif(arg_OBJECT)
        list(APPEND command -c "${arg_SOURCE}" -o "${arg_OUTPUT}")
    else()
        # Named as the platform names programs (a Windows driver would add
        # .exe to a bare name), then given the name asked for.
        set(program "${arg_OUTPUT}${CMAKE_EXECUTABLE_SUFFIX}")
        probe_link_flags(link ${arg_LINK})
        separate_arguments(linker UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
        list(APPEND command "${arg_SOURCE}" ${link} ${linker} -o "${program}")
    endif()
    # Nothing of an earlier build may pass for this one's.
    foreach(earlier IN ITEMS "${arg_OUTPUT}" "${program}")
        if(earlier)
            file(REMOVE "${earlier}")
        endif()
    endforeach()
    get_filename_component(folder "${arg_SOURCE}" DIRECTORY)
    execute_process(COMMAND ${command} WORKING_DIRECTORY "${folder}"
        RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(program AND EXISTS "${program}" AND NOT program STREQUAL arg_OUTPUT)
        file(RENAME "${program}" "${arg_OUTPUT}")
    endif()
    # Built means the compiler said so and left what was asked for.
    if(status EQUAL 0 AND (arg_SYNTAX OR EXISTS "${arg_OUTPUT}"))
        set(${arg_RESULT} TRUE PARENT_SCOPE)
    else()
        set(${arg_RESULT} FALSE PARENT_SCOPE)
    endif()
    set(${arg_RESULT}_log "${log}" PARENT_SCOPE)
endfunction()
