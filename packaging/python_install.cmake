# The Python module and its type stub go where the interpreter they are built for imports from without
# PYTHONPATH: with a prefix of /usr (the Debian package, a system install), Debian's own folder for
# packaged modules, /usr/lib/python3/dist-packages; with any other prefix, the interpreter's folder for
# that prefix (/usr/local/lib/python3.11/dist-packages on Debian). The choice is made when installing,
# as the prefix may be given only then (cmake --install --prefix). PLL_PYTHON_INSTALL_DIR, relative to
# the prefix, overrides it (a wheel's build installs the component `python` with it set to ".").
# py.typed is not installed: it marks a package's folder, and at the top of site-packages it would
# claim every module there and clash with any other package that did the same.
if(NOT TARGET pll5712)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(PLL_PYTHON_INSTALL_DIR "" CACHE STRING "Where the module goes, relative to the prefix; empty: chosen by the prefix")
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c [[
import sysconfig
names = sysconfig.get_scheme_names()
system = sysconfig.get_path("platlib", "deb_system" if "deb_system" in names else "posix_prefix",
                            vars={"base": "/usr", "platbase": "/usr"})
other = sysconfig.get_path("platlib", vars={"base": "/usr", "platbase": "/usr"})
# Debian's default scheme puts /usr's local modules under /usr/local: relative to that prefix, then.
base = "/usr/local/" if other.startswith("/usr/local/") else "/usr/"
print(system[len("/usr/"):] + ";" + other[len(base):], end="")
]]
  OUTPUT_VARIABLE dirs RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot ask ${Python3_EXECUTABLE} for its module folders")
endif()
list(GET dirs 0 PLL_PYTHON_SYSTEM_DIR)
list(GET dirs 1 PLL_PYTHON_PREFIX_DIR)
install(CODE "
  if(NOT \"${PLL_PYTHON_INSTALL_DIR}\" STREQUAL \"\")
    set(PLL_PYTHON_DEST \"${PLL_PYTHON_INSTALL_DIR}\")
  elseif(CMAKE_INSTALL_PREFIX MATCHES \"/usr/?$\")
    set(PLL_PYTHON_DEST \"${PLL_PYTHON_SYSTEM_DIR}\")
  else()
    set(PLL_PYTHON_DEST \"${PLL_PYTHON_PREFIX_DIR}\")
  endif()" COMPONENT python)
# The destination is the variable above, read when the install script runs.
install(TARGETS pll5712 LIBRARY DESTINATION \${PLL_PYTHON_DEST} COMPONENT python)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/python/pll5712.pyi DESTINATION \${PLL_PYTHON_DEST} COMPONENT python)
# The module is built for this interpreter's ABI (cpython-311): the package needs that python3.
math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
set(PLL_PYTHON_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
