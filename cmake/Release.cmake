# Release builds: link-time and profile-guided optimisation, and installation.
#
#   -DVESK_LTO=ON   optimise across files at link time;
#   -DVESK_PGO=ON   optimise with a profile of the search: the build first makes
#                   an instrumented copy of the engine (in pgo-generate/), runs
#                   its vesk-bench once to record which branches and calls are
#                   hot, then compiles the engine with that profile.
#
# Both change how fast the engine searches, never what it searches: the bench
# signature stays that of the plain build. scripts/release turns both on.
#
# The profile is gathered by running the instrumented program, so it needs a
# native build: a cross build ignores VESK_PGO, since its program runs here
# only under an emulator (qemu, wine), at a crawl, or, for 32-bit Windows, not
# at all.
include_guard(GLOBAL)
include(GNUInstallDirs)

option(VESK_LTO "Optimise across files at link time" OFF)
set(VESK_PGO OFF CACHE STRING
  "Profile-guided optimisation from a run of vesk-bench: ON, or OFF (GENERATE is the instrumented stage)")
set_property(CACHE VESK_PGO PROPERTY STRINGS OFF ON GENERATE)
set(VESK_PGO_PROFILE_DIR "" CACHE PATH "Where the instrumented stage writes its profile (set by the ON stage)")

# The engine's own targets: the core, everything in this folder linked with
# it (the program, the benchmarks, the tests) and the handheld library. The
# generators in tools/ are left alone: they run once, at build time.
set(vesk_engine_targets vesk_core)
get_property(vesk_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(target ${vesk_targets})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries AND vesk_core IN_LIST libraries)
    list(APPEND vesk_engine_targets ${target})
  endif()
endforeach()
if(TARGET vesk4_2)
  list(APPEND vesk_engine_targets vesk4_2)
endif()
list(REMOVE_DUPLICATES vesk_engine_targets)

if(VESK_LTO)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT vesk_lto_supported OUTPUT vesk_lto_output LANGUAGES CXX)
  if(vesk_lto_supported)
    set_property(TARGET ${vesk_engine_targets} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(WARNING "VESK_LTO: the compiler cannot optimise at link time, building without it:\n${vesk_lto_output}")
  endif()
endif()

if(VESK_PGO AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(WARNING "VESK_PGO: the profile flags here are GCC's, building without a profile")
elseif(VESK_PGO AND NOT VESK_PGO STREQUAL "GENERATE" AND CMAKE_CROSSCOMPILING)
  message(WARNING "VESK_PGO: a cross build cannot run its instrumented program here, building without a profile")
elseif(VESK_PGO STREQUAL "GENERATE")
  if(NOT VESK_PGO_PROFILE_DIR)
    message(FATAL_ERROR "VESK_PGO=GENERATE needs VESK_PGO_PROFILE_DIR")
  endif()
  # Profile files are named after the object files; naming them relative to
  # the build folder lets the optimised build, in another folder, find them.
  # The counters are updated atomically: the engine runs more than one thread.
  set(vesk_pgo_flags -fprofile-generate=${VESK_PGO_PROFILE_DIR}
    -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=prefer-atomic)
  target_compile_options(vesk_core PUBLIC ${vesk_pgo_flags})
  target_link_options(vesk_core PUBLIC ${vesk_pgo_flags})
elseif(VESK_PGO)
  set(vesk_pgo_build ${CMAKE_BINARY_DIR}/pgo-generate)
  set(vesk_pgo_profile ${CMAKE_BINARY_DIR}/pgo-profile)
  set(vesk_pgo_bench ${vesk_pgo_build}/vesk-bench${CMAKE_EXECUTABLE_SUFFIX})
  set(vesk_pgo_stamp ${vesk_pgo_profile}/profile.stamp)
  include(ExternalProject)
  # Only its bench is needed; under make it shares the outer build's jobs.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(vesk_pgo_build_command "$(MAKE)" vesk-bench)
  else()
    set(vesk_pgo_build_command ${CMAKE_COMMAND} --build ${vesk_pgo_build} --target vesk-bench)
  endif()
  # The instrumented engine: this project again, with the same compiler and
  # variant switches. BUILD_ALWAYS lets its own build system decide what
  # changed since the last profile.
  ExternalProject_Add(vesk_pgo_instrumented
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${vesk_pgo_build}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -DVESK_NO_CHESS960=${VESK_NO_CHESS960} -DVESK_HANDHELD=${VESK_HANDHELD}
               -DVESK_LTO=${VESK_LTO} -DVESK_TESTS=OFF
               -DVESK_PGO=GENERATE -DVESK_PGO_PROFILE_DIR=${vesk_pgo_profile}
    BUILD_COMMAND ${vesk_pgo_build_command}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${vesk_pgo_bench})
  # A fresh profile each time the instrumented bench changes: counts of an
  # older build would not match the new sources. The bench runs in the
  # profile folder, away from any vesk.cfg or book in the build folder.
  add_custom_command(OUTPUT ${vesk_pgo_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${vesk_pgo_profile}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vesk_pgo_profile}
    COMMAND ${CMAKE_COMMAND} -E chdir ${vesk_pgo_profile} ${vesk_pgo_bench} > ${vesk_pgo_profile}/bench.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${vesk_pgo_stamp}
    DEPENDS vesk_pgo_instrumented ${vesk_pgo_bench}
    COMMENT "Profiling the instrumented engine with vesk-bench")
  add_custom_target(vesk_pgo_profile DEPENDS ${vesk_pgo_stamp})
  add_dependencies(vesk_core vesk_pgo_profile)
  # Every object is rebuilt with a new profile. Code the bench never runs
  # (protocols, worker threads, tablebases) keeps its normal optimisation
  # (-fprofile-partial-training) and raises no missing-profile warning.
  get_target_property(vesk_core_sources vesk_core SOURCES)
  set_property(SOURCE ${vesk_core_sources} frontend/main.cpp ${VESK_BENCH_SOURCES}
    APPEND PROPERTY OBJECT_DEPENDS ${vesk_pgo_stamp})
  target_compile_options(vesk_core PUBLIC -fprofile-use=${vesk_pgo_profile}
    -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-partial-training -Wno-missing-profile)
  target_link_options(vesk_core PUBLIC -fprofile-use=${vesk_pgo_profile})
endif()

# cmake --install: the program to bin/ and, where it is built, the handheld
# library to lib/ (a Windows build's DLL to bin/, its import library to lib/).
# Each is a component of its own: --component program or library.
if(TARGET vesk)
  install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
endif()
if(TARGET vesk4_2)
  install(TARGETS vesk4_2
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
endif()
