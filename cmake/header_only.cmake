# A header-only library from Debian as an INTERFACE target of ours. The package's CMake config is used
# where the build finds it; a cross build finds no host package by design (only the MinGW tree is
# searched, so no glibc header can reach a Windows compile), and gets a copy of the library's own
# header folder in the build tree instead.
#   pll_header_only_library(<target> <package> <version> <imported target> <header> <debian package>)
function(pll_header_only_library target package version imported header debian)
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} INTERFACE)
  find_package(${package} ${version} QUIET CONFIG)
  if(${package}_FOUND)
    target_link_libraries(${target} INTERFACE ${imported})
  elseif(EXISTS /usr/include/${header})
    string(REGEX REPLACE "/.*" "" folder "${header}")
    file(COPY /usr/include/${folder} DESTINATION ${PROJECT_BINARY_DIR}/header-only)
    target_include_directories(${target} SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/header-only)
  else()
    message(FATAL_ERROR "${package} not found: install ${debian} (tools/deps.sh)")
  endif()
endfunction()
