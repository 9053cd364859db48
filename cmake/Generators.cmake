# Build-time generators: programs under tools/ that write a C++ source of
# built-in tables for the engine to compile.
#
#   vesk_generate_source(<tool> <tool source> <output> <comment>)
#
# builds <tool> from <tool source>, runs it as `<tool> <output>` whenever it
# changes, and appends <output> to VESK_GENERATED_SOURCES.
#
# A generator always runs on the machine that builds. In a native build it is
# an ordinary target of this project. In a cross build the host's own compiler
# builds it, in a small project of its own (cmake/host-tool): a target that no
# emulator here can run (32-bit Windows) then builds all the same, no slow
# table search runs under emulation, and every build compiles tables made by
# the same host program.
include_guard(GLOBAL)
include(ExternalProject)

function(vesk_generate_source tool source output comment)
  if(CMAKE_CROSSCOMPILING)
    set(binary_dir ${CMAKE_BINARY_DIR}/host-tools/${tool})
    set(program ${binary_dir}/${tool}${CMAKE_HOST_EXECUTABLE_SUFFIX})
    # BUILD_ALWAYS hands every build to the tool's own build system, which
    # alone knows when the tool's sources and headers changed.
    ExternalProject_Add(${tool}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tool
      BINARY_DIR ${binary_dir}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DVESK_TOOL=${tool} -DVESK_TOOL_SOURCE=${PROJECT_SOURCE_DIR}/${source}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${program})
    set(command ${program})
    set(depends ${tool} ${program})
  else()
    add_executable(${tool} ${source})
    target_include_directories(${tool} PRIVATE ${PROJECT_SOURCE_DIR})
    set(command ${tool})
    set(depends ${tool})
  endif()
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${command} ${output}
    DEPENDS ${depends}
    COMMENT "${comment}")
  set(VESK_GENERATED_SOURCES ${VESK_GENERATED_SOURCES} ${output} PARENT_SCOPE)
endfunction()
