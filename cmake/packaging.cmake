# What an installation holds beside the programs, libraries and CMake package:
# the pkg-config file, the man pages (compressed, as man finds them), the
# licence, the change log and the documentation; and the packages of all of
# it, which cpack in the build folder makes (cpack -G TGZ or -G DEB for one
# kind).
#
# Every file belongs to one of the components that Debian splits such a
# project into: "programs" (huff, huffdump, huffz, their man pages and the
# documentation), "development" (the static library, the header, the CMake
# package and huff.pc, and the link to the shared library), and with
# BUILD_SHARED_LIBS "library" (libhuff.so.1 itself).  The DEB is a package of
# each, huff, libhuff-dev and libhuff1, so that installing the tools brings no
# header; the TGZ, unpacked anywhere, is one archive of all.

# huff.pc names the prefix that it is installed under, which cmake --install
# --prefix and cpack choose only at install time: the prefix is filled in then.
configure_file(${CMAKE_CURRENT_LIST_DIR}/huff.pc.in ${PROJECT_BINARY_DIR}/huff.pc.template @ONLY)
file(RELATIVE_PATH huff_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
install(CODE "
  set(HUFF_PC_TEMPLATE \"${PROJECT_BINARY_DIR}/huff.pc.template\")
  set(HUFF_PC_OUTPUT \"${PROJECT_BINARY_DIR}/huff.pc\")
  set(HUFF_PC_TO_PREFIX \"${huff_pc_to_prefix}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/writepc.cmake\")" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/huff.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# Man pages are installed gzipped (-n: no name or time in the header, so the
# same page gives the same bytes), as Debian ships them; where gzip is
# missing, as they are.
file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
find_program(HUFF_GZIP gzip)
if(HUFF_GZIP)
  set(installed_man_pages "")
  foreach(page ${man_pages})
    get_filename_component(page_name ${page} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/man/${page_name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${page_name}
      COMMAND ${HUFF_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${page_name}
      DEPENDS ${page} VERBATIM)
    list(APPEND installed_man_pages ${compressed})
  endforeach()
  add_custom_target(huff_man_pages ALL DEPENDS ${installed_man_pages})
else()
  message(STATUS "gzip not found: the man pages are installed uncompressed")
  set(installed_man_pages ${man_pages})
endif()
# unhuffz and huffzcat have huffz's page, under links of their names.
set(huffz_page huffz.1)
if(HUFF_GZIP)
  set(huffz_page huffz.1.gz)
endif()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man/links)
foreach(alias unhuffz huffzcat)
  string(REPLACE huffz ${alias} alias_page ${huffz_page})
  file(CREATE_LINK ${huffz_page} ${PROJECT_BINARY_DIR}/man/links/${alias_page} SYMBOLIC)
  list(APPEND installed_man_pages ${PROJECT_BINARY_DIR}/man/links/${alias_page})
endforeach()
install(FILES ${installed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libhuff-dev
        COMPONENT development)

# Whoever ships the packages answers for them: the DEBs name them, with an
# address, as Maintainer, and the copyright file as the upstream contact.
set(HUFF_PACKAGE_MAINTAINER "huff developers <huff@example.org>" CACHE STRING
    "The maintainer of the DEB packages, as \"Name <address>\": whoever ships them")

# Beside each DEB's documentation, what Debian puts there: the copyright
# file, in the machine-readable form (the licence's text as its continuation
# lines), and the changelog of a native package, gzipped as the man pages are.
# Its date is the build's, or SOURCE_DATE_EPOCH's, for a reproducible one.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(huff_copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE ";" "\\;" license_text "${license_text}")
string(REPLACE "\n" ";" license_lines "${license_text}")
set(huff_license_lines "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND huff_license_lines " .\n")
  else()
    string(APPEND huff_license_lines " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" huff_license_lines "${huff_license_lines}")
string(TIMESTAMP huff_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
set(huff_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
if(HUFF_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${HUFF_GZIP} -9 -n -k -f ${PROJECT_BINARY_DIR}/debian/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
  add_custom_target(huff_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  set(huff_changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
endif()
set(huff_doc_folders programs huff development libhuff-dev)
if(BUILD_SHARED_LIBS)
  list(APPEND huff_doc_folders library libhuff${PROJECT_VERSION_MAJOR})
endif()
while(huff_doc_folders)
  list(POP_FRONT huff_doc_folders component package)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${huff_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endwhile()

set(CPACK_PACKAGE_NAME huff)
set(CPACK_PACKAGE_VENDOR "the huff developers")
set(CPACK_PACKAGE_CONTACT "${HUFF_PACKAGE_MAINTAINER}")
# The programs and the shared library go out stripped, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION
    "huffz compresses files with gzip's habits, into a format that carries its own trees, length and CRC-32; huff packs any file into a bit stream of Huffman codes with a fixed tree (built in, or read from a tree file), expands it back, and derives a tree from a sample text; huffdump shows what is inside tree files, packed files and texts.  Also the C++ library under them, with its header, CMake package and pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_COMPONENTS_ALL programs development)
if(BUILD_SHARED_LIBS)
  list(APPEND CPACK_COMPONENTS_ALL library)
endif()

# Each DEB's description is its own, summary line first.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE huff)
# Depends as Debian computes them, from the libraries each binary needs and
# the versions of their symbols; without dpkg-shlibdeps, what it gives here:
# the C library, and for the shared library the C++ runtime, each at least at
# the version this build was made with (the programs link the C++ runtime in,
# but under the sanitizers).
find_program(HUFF_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(HUFF_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE glibc_version OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" glibc_version "${glibc_version}")
  set(cxx_runtime_version 12)  # the oldest g++ that builds huff
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(REGEX MATCH "^[0-9]+" cxx_runtime_version "${CMAKE_CXX_COMPILER_VERSION}")
  endif()
  set(c_runtime "libc6")
  if(glibc_version)
    set(c_runtime "libc6 (>= ${glibc_version})")
  endif()
  set(cxx_runtime "${c_runtime}, libgcc-s1 (>= 3.4), libstdc++6 (>= ${cxx_runtime_version})")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${c_runtime}")
  if(HUFF_SANITIZE OR HUFF_TSAN)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${cxx_runtime}")
  endif()
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${cxx_runtime}")
  message(STATUS "dpkg-shlibdeps not found: the DEBs depend on ${c_runtime}, the shared library also on the C++ runtime")
endif()
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME huff)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "Huffman coders for byte files: huffz, huff and huffdump
huffz compresses files with gzip's habits (FILE to FILE.hz, -d, -c, -t, -l,
-k, -f), into a format that carries its own trees, length and CRC-32, and
refuses damaged files; it codes each stretch of a file with a tree fitted to
it, on every core.

huff packs any file into a bit stream of Huffman codes with a fixed tree (the
built-in one, or one read from a tree file), expands it back, and derives a
tree from a sample text.  huffdump shows what is inside tree files, packed
files and texts.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhuff-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Huffman coding of byte buffers and files with a fixed tree (C++20 library)
The library under huff and huffz: <huff/huff.h> codes buffers and files
byte for byte as the huff program does, with trees built in, fitted to
sample texts or read from tree files.  The static library, with its CMake
package (find_package(huff)) and pkg-config file (huff.pc).")
if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libhuff${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
      "Huffman coding of byte buffers and files with a fixed tree (shared library)
libhuff.so.${PROJECT_VERSION_MAJOR}, the shared library of <huff/huff.h>: it codes buffers and files
byte for byte as the huff program does.")
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # A shlibs file and the trigger of ldconfig, as Debian's library packages
  # have.  CPack also writes a postinst and a postrm that run ldconfig, which
  # the trigger makes redundant (lintian's maintscript-calls-ldconfig).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
endif()
include(CPack)
