# The strict warning set for this project's own targets. It is an interface
# library that those targets link privately, so third-party code never gets
# these flags.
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
        # Numero's user-declared assignment operator makes the compiler
        # treat the implicit copy constructor as deprecated. The class keeps
        # its interface as its callers have always had it, with no copy
        # constructor declared (src/numero.h says why), so this warning is
        # off. Clang's -Wdeprecated-copy-with-dtor warns the same way about
        # the declared destructor. That warning comes only with
        # -Wdeprecated, so this set leaves -Wdeprecated out.
        -Wno-deprecated-copy)
    if(NUMERO_WARNINGS_AS_ERRORS)
        target_compile_options(project_warnings INTERFACE -Werror)
    endif()
endif()
