# Numero<T> refuses to build where float and double results keep excess
# precision, as they do on 32-bit x86 with the x87 unit (see numero.h). Where
# the compiler can do the same arithmetic exactly with SSE2, it is asked to,
# for every target that uses the class; elsewhere nothing changes.
# The check is the compiler's own verdict on a source that refuses excess
# precision, run straight where it can be (ProbeBuild.cmake), as the first
# build's configure step is mostly such checks; a source refused there, or
# a compiler that cannot be run so, goes to CMake's check_cxx_source_compiles.
# Each verdict is kept for the build folder.
include(CheckCXXSourceCompiles)
include(ProbeBuild)

# Sets the cache entry VARIABLE to whether CHECK compiles with the flags
# in FLAGS, unless it has a verdict already.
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
    # Refused, or not run: CMake's own check is the judge.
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
    # The hardening probe may have told already, where it was built.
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
