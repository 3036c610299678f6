# Every target of this project is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first finding ends the program.
# GoogleTest is built with them only where it is built from its sources
# (NUMERO_GOOGLETEST_FROM_SOURCE). The sanitize preset links Debian's
# prebuilt GoogleTest, which is built without them.
#
# Floating division by zero is left out on purpose. For float and double it
# is well defined here (IEEE): it gives +inf, -inf or NaN, and the program
# relies on that.
set(sanitizer_flags
    -fsanitize=address,undefined
    -fno-sanitize=float-divide-by-zero
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_compile_options(${sanitizer_flags})
add_link_options(${sanitizer_flags})
