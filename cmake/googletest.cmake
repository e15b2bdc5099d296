# GoogleTest: the installed package, or, when PLL_GTEST_SOURCE_DIR names its sources, built here with
# this project's compiler (a cross build cannot link the host's libraries). Either way the tests link
# GTest::gtest, GTest::gtest_main and GTest::gmock.
set(PLL_GTEST_SOURCE_DIR "" CACHE PATH "Build GoogleTest from these sources instead of finding it installed")
if(PLL_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${PLL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
