# One version for every face: project()'s, and the commit where the source tree is a git clone.
# cmake/write_version_header.cmake writes it into pll_version.h on every build, touching the file only
# when the text changes, so a new commit rebuilds the few files that print it and nothing else.
# Targets link `pll_version` for the header.
set(PLL_VERSION_DIR ${PROJECT_BINARY_DIR}/generated)
set(PLL_VERSION_HEADER ${PLL_VERSION_DIR}/pll_version.h)
set(pll_version_command
    ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${PLL_VERSION_HEADER} -P ${CMAKE_CURRENT_LIST_DIR}/write_version_header.cmake)
# Written at configure time too, so the header exists before the first build reads it.
execute_process(COMMAND ${pll_version_command})
add_custom_target(pll_version_header COMMAND ${pll_version_command} BYPRODUCTS ${PLL_VERSION_HEADER}
                  COMMENT "" VERBATIM)
add_library(pll_version INTERFACE)
target_include_directories(pll_version INTERFACE ${PLL_VERSION_DIR})
add_dependencies(pll_version pll_version_header)

# A Windows program's version resource (Explorer's Properties > Details), from the same header.
function(pll_add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(PLL_RC_DESCRIPTION "${description}")
  set(PLL_RC_FILE_NAME "${target}.exe")
  set(rc ${PLL_VERSION_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_link_libraries(${target} PRIVATE pll_version)
  # windres preprocesses the resource script and needs the header's folder on its own include path.
  set_source_files_properties(${rc} PROPERTIES INCLUDE_DIRECTORIES ${PLL_VERSION_DIR})
endfunction()
