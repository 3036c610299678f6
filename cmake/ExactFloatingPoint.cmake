# Numero<T> refuses to build where float and double results keep excess
# precision, as they do on 32-bit x86 with the x87 unit (see numero.h).
# require_exact_floating_point() handles this. If the compiler can do the
# arithmetic exactly with SSE2, it adds -msse2 -mfpmath=sse for every
# target that uses the class. Elsewhere nothing changes. If neither works,
# the configure step fails.
# The check compiles a source that fails under excess precision. It calls
# the compiler directly where it can (ProbeBuild.cmake), because the first
# build's configure step is mostly such checks. If the source is refused
# there, or the compiler cannot be called that way, CMake's
# check_cxx_source_compiles decides. Each result is cached for the build
# folder.
include(CheckCXXSourceCompiles)
include(ProbeBuild)

# Sets the cache entry VARIABLE to whether CHECK compiles with the flags
# that follow it, unless VARIABLE is already defined.
function(check_exact variable check)
    if(DEFINED ${variable})
        return()
    endif()
    set(source "${CMAKE_BINARY_DIR}/CMakeFiles/exact-floating-point.cpp")
    file(WRITE "${source}" "${check}")
    probe_build(RESULT exact SOURCE "${source}" SYNTAX COMPILE ${ARGN})
    if(exact STREQUAL "TRUE")
        set(${variable} TRUE CACHE INTERNAL "Whether float and double arithmetic is exact")
        return()
    endif()
    # The source was refused, or could not be compiled directly, so CMake's
    # own check decides.
    list(JOIN ARGN " " CMAKE_REQUIRED_FLAGS)
    check_cxx_source_compiles("${check}" ${variable})
endfunction()

function(require_exact_floating_point target)
    set(check "#include <cfloat>
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD > 0
#error excess precision
#endif
int main() { return 0; }
")
    # Where the hardening probe (Hardening.cmake) was built, it has already
    # read FLT_EVAL_METHOD. A value without excess precision is taken as is.
    if(DEFINED NUMERO_HARDENING_FLOAT_EVALUATION AND NUMERO_HARDENING_FLOAT_EVALUATION MATCHES "^(-1|0|)$"
       AND NOT DEFINED NUMERO_FLOATING_POINT_IS_EXACT)
        set(NUMERO_FLOATING_POINT_IS_EXACT TRUE CACHE INTERNAL "Whether float and double arithmetic is exact")
    endif()
    check_exact(NUMERO_FLOATING_POINT_IS_EXACT "${check}")
    if(NUMERO_FLOATING_POINT_IS_EXACT)
        return()
    endif()
    set(sse_flags -msse2 -mfpmath=sse)
    check_exact(NUMERO_FLOATING_POINT_IS_EXACT_WITH_SSE "${check}" ${sse_flags})
    if(NOT NUMERO_FLOATING_POINT_IS_EXACT_WITH_SSE)
        message(FATAL_ERROR
            "This compiler keeps float and double results in wider registers (FLT_EVAL_METHOD > 0), "
            "and -msse2 -mfpmath=sse does not change that; Numero<T> needs exact IEEE arithmetic.")
    endif()
    list(JOIN sse_flags " " shown)
    message(STATUS "Float and double arithmetic: SSE2 (${shown}), since the default keeps excess precision")
    target_compile_options(${target} INTERFACE ${sse_flags})
endfunction()
