# Every target, GoogleTest's included, is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first finding ends the program.
#
# Floating division by zero is left out on purpose: for float and double it
# is well defined here, giving +inf, -inf or NaN, and the program relies on it.
set(sanitizer_flags
    -fsanitize=address,undefined
    -fno-sanitize=float-divide-by-zero
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_compile_options(${sanitizer_flags})
add_link_options(${sanitizer_flags})
