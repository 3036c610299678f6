# Numero<T> refuses to build where float and double results keep excess
# precision, as they do on 32-bit x86 with the x87 unit (see numero.h). Where
# the compiler can do the same arithmetic exactly with SSE2, it is asked to,
# for every target that uses the class; elsewhere nothing changes.
include(CheckCXXSourceCompiles)

function(require_exact_floating_point target)
    set(check "#include <cfloat>
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD > 0
#error excess precision
#endif
int main() { return 0; }
")
    check_cxx_source_compiles("${check}" NUMERO_FLOATING_POINT_IS_EXACT)
    if(NUMERO_FLOATING_POINT_IS_EXACT)
        return()
    endif()
    set(sse_flags -msse2 -mfpmath=sse)
    list(JOIN sse_flags " " CMAKE_REQUIRED_FLAGS)
    check_cxx_source_compiles("${check}" NUMERO_FLOATING_POINT_IS_EXACT_WITH_SSE)
    if(NOT NUMERO_FLOATING_POINT_IS_EXACT_WITH_SSE)
        message(FATAL_ERROR
            "This compiler keeps float and double results in wider registers (FLT_EVAL_METHOD > 0), "
            "and -msse2 -mfpmath=sse does not change that; Numero<T> needs exact IEEE arithmetic.")
    endif()
    message(STATUS
        "Float and double arithmetic: SSE2 (${CMAKE_REQUIRED_FLAGS}), since the default keeps excess precision")
    target_compile_options(${target} INTERFACE ${sse_flags})
endfunction()
