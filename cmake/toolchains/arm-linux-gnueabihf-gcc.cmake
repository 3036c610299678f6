# 32-bit ARM Linux, ARMv7 with hardware floating point (Debian's armhf), with
# Debian's GCC cross compiler, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triple arm-linux-gnueabihf)
set(qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
