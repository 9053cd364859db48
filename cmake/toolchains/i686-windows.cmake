# 32-bit Windows console program (vesk32, vesk32b) with Debian's mingw-w64
# (g++-mingw-w64-i686). SSE2 arithmetic instead of the x87 unit, so doubles
# round as in the 64-bit build.
set(VESK_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# No emulator: this machine runs no 32-bit Windows programs (Debian's wine64
# runs only 64-bit ones). Build-time generators are built for the host.
