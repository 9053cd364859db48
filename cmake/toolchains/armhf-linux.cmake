# 32-bit ARM Linux, hard-float ABI, with Debian's arm-linux-gnueabihf cross
# compiler (g++-arm-linux-gnueabihf); the target of the handheld library.
# Debian 12 cannot hold that compiler and g++-multilib (the 32-bit x86 build)
# at once: both own /usr/include/asm, and installing one removes the other.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's qemu-user runs the programs, with the target's libraries and
# loader taken from the cross toolchain's root.
find_program(VESK_QEMU_ARM qemu-arm)
if(VESK_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_QEMU_ARM} -L /usr/arm-linux-gnueabihf)
endif()
