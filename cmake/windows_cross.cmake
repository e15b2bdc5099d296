# The Windows cross build (toolchain files cmake/mingw-w64-*.cmake): everything without Qt, and its
# tests run under Wine. Included by the top CMakeLists.txt before its options.

# Neither Qt nor Python for Windows, Google Benchmark or libFuzzer exist for this toolchain here.
set(PLL_BUILD_APP OFF)
set(PLL_BUILD_BENCH OFF)
set(PLL_BUILD_FUZZ OFF)
set(PLL_SANITIZE OFF)

# Debian's googletest package installs the sources; the host's libgtest cannot link into a .exe.
set(PLL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built with this toolchain")

# Each Windows process under Wine costs about half a second: a test program is one ctest test that
# runs all of its tests (tests/CMakeLists.txt), instead of one process per test. Programs registered
# test by test elsewhere are listed when ctest runs rather than after each link, so building needs no
# Wine (the 32-bit build, which a 64-bit Wine cannot run, builds all the same).
set(PLL_TEST_WHOLE_PROGRAMS ON)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Wine runs the test programs: ctest and gtest_discover_tests go through CMAKE_CROSSCOMPILING_EMULATOR.
# Debian's wine64 package installs the 64-bit loader as /usr/lib/wine/wine64; the 32-bit one
# (/usr/lib/wine/wine) comes with wine32, which needs the i386 architecture and is optional.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(PLL_WINE NAMES wine64 PATHS /usr/lib/wine)
else()
  find_program(PLL_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
if(PLL_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(PLL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(PLL_WINE_LOCALE ${CMAKE_BINARY_DIR}/wine-locale)
  set(PLL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PLL_WINE_RUN} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLL_WINE_RUN})
elseif(NOT PLL_WINE)
  message(STATUS "No Wine for this target: the Windows programs build, but ctest cannot run them")
endif()

# Every program and DLL of ours must run on a bare Windows: a test fails when one of them imports a
# DLL that Windows does not ship (the MinGW runtime, most likely, if static linking were lost).
function(pll_add_windows_imports_test)
  set(files)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        list(APPEND files $<TARGET_FILE:${target}>)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${subdir} ours)  # not GoogleTest's own folders
      if(ours)
        list(APPEND dirs ${subdir})
      endif()
    endforeach()
  endwhile()
  add_test(NAME windows.imports_only_system_dlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_windows_imports.cmake ${files})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pll_add_windows_imports_test)
