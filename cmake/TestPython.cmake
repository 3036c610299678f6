# Finds a Python 3 interpreter that can import pexpect, for the dialogue and
# terminal tests. The first python3 on PATH is often a private one without
# the system's modules, so the system interpreter is tried too.
function(find_test_python result)
    if(DEFINED CACHE{NUMERO_TEST_PYTHON})
        set(candidates "${NUMERO_TEST_PYTHON}")
    else()
        find_program(path_python NAMES python3)
        find_program(system_python NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
        set(candidates "${path_python}" "${system_python}")
    endif()
    foreach(python IN LISTS candidates)
        if(NOT python)
            continue()
        endif()
        execute_process(COMMAND "${python}" -c "import pexpect"
            RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
        if(NOT failed)
            set(NUMERO_TEST_PYTHON "${python}" CACHE FILEPATH "Python 3 with pexpect, for the dialogue tests")
            set(${result} "${python}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    stop_for_missing(
        WHAT "The dialogue tests need Python 3 with pexpect, and no python3 here can import it (tried: ${candidates})"
        GROUP test
        INSTALL "Python 3 and its pexpect module (python3 -m pip install pexpect), or name an interpreter that has it with -DNUMERO_TEST_PYTHON=...")
endfunction()
