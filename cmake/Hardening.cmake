# Hardened code by default: stack protector, full RELRO with immediate
# binding, position-independent executables and, where the code is
# optimised, _FORTIFY_SOURCE=2 (glibc's checks need optimisation; the -O0
# sanitizer tree has ASan in their place). The defaults go in front of
# CFLAGS/CXXFLAGS/LDFLAGS, which CMake takes from the environment at the first
# configure, so a packager's flags (dpkg-buildflags) still come last and win.
# CPPFLAGS, which CMake does not read, is added the same way.
include(CheckPIESupported)
check_pie_supported()

set(KAVELIN_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
    "Preprocessor flags for C and C++, from CPPFLAGS at the first configure")

set(_kavelin_given "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${KAVELIN_CPPFLAGS}")
foreach(lang C CXX)
  string(PREPEND CMAKE_${lang}_FLAGS "-fstack-protector-strong ")
  string(APPEND CMAKE_${lang}_FLAGS " ${KAVELIN_CPPFLAGS}")
  if(NOT KAVELIN_SANITIZE AND NOT _kavelin_given MATCHES "_FORTIFY_SOURCE")
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
      string(APPEND CMAKE_${lang}_FLAGS_${config} " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
    endforeach()
  endif()
endforeach()
foreach(kind EXE SHARED MODULE)
  string(PREPEND CMAKE_${kind}_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ")
endforeach()
