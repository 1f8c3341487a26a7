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

set(CPACK_PACKAGE_NAME huff)
set(CPACK_PACKAGE_VENDOR "the huff developers")
set(CPACK_PACKAGE_CONTACT "the huff developers")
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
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
  # A shlibs file and the trigger of ldconfig, as Debian's library packages have.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)
