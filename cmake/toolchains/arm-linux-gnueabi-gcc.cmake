# 32-bit ARM Linux with software floating point (Debian's armel), with
# Debian's GCC cross compiler, run under qemu-arm as the ARMv6 processor of
# the first Raspberry Pi, so that the programs use no instruction it lacks.
set(CMAKE_SYSTEM_PROCESSOR armv6l)
set(triple arm-linux-gnueabi)
set(qemu qemu-arm -cpu arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
