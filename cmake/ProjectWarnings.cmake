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
        # Numero's own assignment operator (src/numero.h says why it is as
        # it is) makes the compiler call the implicit copy constructor
        # beside it deprecated, and declaring one would make the copy
        # non-trivial. Clang's -Wdeprecated-copy-with-dtor says the same of
        # the declared destructor; it comes only with -Wdeprecated, which
        # this set leaves out for that reason.
        -Wno-deprecated-copy)
    if(NUMERO_WARNINGS_AS_ERRORS)
        target_compile_options(project_warnings INTERFACE -Werror)
    endif()
endif()
