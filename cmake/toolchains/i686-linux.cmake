# 32-bit x86 Linux (vesk32, vesk32b) with the host's g++ and Debian's
# g++-multilib. SSE2 arithmetic instead of the x87 unit: doubles then round
# exactly as on x86-64, so the evaluation and the book weights agree with the
# 64-bit build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Debian's gcc-multilib links /usr/include/asm to the x86-64 kernel headers,
# which serve both word sizes; installing an ARM cross compiler removes that
# link, so the folder is named outright when the link is gone.
if(NOT EXISTS /usr/include/asm AND EXISTS /usr/include/x86_64-linux-gnu/asm)
  string(APPEND CMAKE_C_FLAGS_INIT " -idirafter /usr/include/x86_64-linux-gnu")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -idirafter /usr/include/x86_64-linux-gnu")
endif()

# The kernels here refuse 32-bit x86 programs: the test discovery at build
# time, the tests and the benchmarks run them through Debian's qemu-user.
find_program(VESK_QEMU_I386 qemu-i386)
if(VESK_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_QEMU_I386})
endif()
