# Where things are installed: GNUInstallDirs, with the libraries in the
# multiarch folder (lib/<triplet>) wherever the compiler names one, whatever
# the prefix. GNUInstallDirs picks that folder only for the prefix /usr, but
# the Debian packages always install under /usr from a build tree configured
# with any prefix; and Debian's loader, pkg-config and CMake search
# <prefix>/lib/<triplet> under /usr/local and other prefixes too.
# A folder given on the command line stays as given.
set(lanvik_own_libdir OFF)
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32)
  get_property(lanvik_libdir_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  # Ours to choose: nothing chosen yet, our own earlier choice, or, in a tree
  # configured before this rule, GNUInstallDirs' "lib".
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR}
     OR (DEFINED CACHE{LANVIK_DEFAULT_LIBDIR} AND CMAKE_INSTALL_LIBDIR STREQUAL "$CACHE{LANVIK_DEFAULT_LIBDIR}")
     OR (NOT DEFINED CACHE{LANVIK_DEFAULT_LIBDIR} AND lanvik_libdir_help STREQUAL "Object code libraries (lib)"))
    set(lanvik_own_libdir ON)
  endif()
endif()

# GNUInstallDirs may reset the folder when the prefix changes; ours is set
# after it.
include(GNUInstallDirs)
if(lanvik_own_libdir)
  set_property(CACHE CMAKE_INSTALL_LIBDIR PROPERTY VALUE lib/${CMAKE_LIBRARY_ARCHITECTURE})
  GNUInstallDirs_get_absolute_install_dir(CMAKE_INSTALL_FULL_LIBDIR CMAKE_INSTALL_LIBDIR LIBDIR)
  set(LANVIK_DEFAULT_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE INTERNAL
    "The library folder chosen by default")
elseif(NOT DEFINED CACHE{LANVIK_DEFAULT_LIBDIR})
  set(LANVIK_DEFAULT_LIBDIR "" CACHE INTERNAL "The library folder chosen by default")
endif()
