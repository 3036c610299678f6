# The strict warning set for this project's own targets, as an interface
# library they link to privately. Third-party code never sees it.
add_library(project_warnings INTERFACE)

if(MSVC)
    target_compile_options(project_warnings INTERFACE /W4 /permissive-)
    if(NUMERO_WARNINGS_AS_ERRORS)
        target_compile_options(project_warnings INTERFACE /WX)
    endif()
else()
    target_compile_options(project_warnings INTERFACE
        -Wall
        -Wextra
        -Wpedantic
        -Wshadow
        -Wconversion
        -Wsign-conversion
        -Wold-style-cast
        -Wcast-align
        -Wformat=2
        -Wundef
        -Wnon-virtual-dtor
        -Woverloaded-virtual
        -Wdouble-promotion
        -Wimplicit-fallthrough
        # Numero's assignment takes its operand by value and returns void
        # by design, so the compiler counts it as a hand-written copy
        # assignment and calls the implicit copy constructor beside it
        # deprecated. That member-wise copy is exactly what the class wants,
        # and declaring one would make it non-trivial. (Clang's
        # -Wdeprecated-copy-with-dtor says the same of the declared
        # destructor; it comes only with -Wdeprecated, which this set leaves
        # out for that reason.)
        -Wno-deprecated-copy)
    if(NUMERO_WARNINGS_AS_ERRORS)
        target_compile_options(project_warnings INTERFACE -Werror)
    endif()
endif()
