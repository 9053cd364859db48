# 64-bit Windows console program (vesk64) with Debian's mingw-w64
# (g++-mingw-w64-x86-64).
set(VESK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Debian's wine64 runs 64-bit Windows programs.
find_program(VESK_WINE64 wine64 PATHS /usr/lib/wine)
if(VESK_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_WINE64})
endif()
