# cmake -DVERSION=0.1 -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P write_version_header.cmake
# Writes pll_version.h: the version, and the commit (git describe, -dirty for uncommitted changes)
# where SOURCE_DIR is a clone and git is installed. A tree without git, a release tarball, a wheel's
# source, gets the version alone. The file is rewritten only when its text changes.
set(commit "")
if(EXISTS "${SOURCE_DIR}/.git")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    # --no-optional-locks: a build must never hold the index lock another git command is waiting for.
    # --exclude=*: the commit's hash, never a tag's name; the version comes from project().
    execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks -C "${SOURCE_DIR}"
                            describe --always --dirty --abbrev=7 --exclude=*
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(failed)
      set(commit "")
    endif()
  endif()
endif()

string(REPLACE "." ";" parts "${VERSION}.0.0")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
if(commit)
  set(text "${VERSION} (git ${commit})")
  # PEP 440 keeps a build's own detail in the local part: 0.1+gabc1234, 0.1+gabc1234.dirty.
  string(REPLACE "-" "." local "${commit}")
  set(python "${VERSION}+g${local}")
else()
  set(text "${VERSION}")
  set(python "${VERSION}")
endif()

set(header "// Written by cmake/write_version_header.cmake on every build; not to be edited.
#pragma once
#define PLL_VERSION \"${VERSION}\"
#define PLL_VERSION_MAJOR ${major}
#define PLL_VERSION_MINOR ${minor}
#define PLL_VERSION_PATCH ${patch}
#define PLL_VERSION_TEXT \"${text}\"
#ifndef RC_INVOKED
namespace pll {
/// The version in project(), as the Debian package has it.
inline constexpr const char* kVersion = PLL_VERSION;
/// The commit built (with -dirty for uncommitted changes); empty outside a git clone.
inline constexpr const char* kGitCommit = \"${commit}\";
/// What --version prints after the program's name: \"0.1 (git abc1234)\", or \"0.1\" without git.
inline constexpr const char* kVersionText = PLL_VERSION_TEXT;
/// The version as Python tools compare it (PEP 440): \"0.1+gabc1234\", or \"0.1\" without git.
inline constexpr const char* kPythonVersion = \"${python}\";
}  // namespace pll
#endif
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
