# What an installation holds beside the programs, libraries and CMake package:
# the pkg-config file, the man pages, the licence and the change log; and the
# TGZ and DEB packages of all of it (cpack in the build folder makes both;
# cpack -G TGZ or -G DEB one of them).

# huff.pc names the prefix that it is installed under, which cmake --install
# --prefix and cpack choose only at install time: the prefix is filled in then.
configure_file(${CMAKE_CURRENT_LIST_DIR}/huff.pc.in ${PROJECT_BINARY_DIR}/huff.pc.template @ONLY)
file(RELATIVE_PATH huff_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
install(CODE "
  set(HUFF_PC_TEMPLATE \"${PROJECT_BINARY_DIR}/huff.pc.template\")
  set(HUFF_PC_OUTPUT \"${PROJECT_BINARY_DIR}/huff.pc\")
  set(HUFF_PC_TO_PREFIX \"${huff_pc_to_prefix}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/writepc.cmake\")")
install(FILES ${PROJECT_BINARY_DIR}/huff.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME huff)
set(CPACK_PACKAGE_VENDOR "the huff developers")
set(CPACK_PACKAGE_CONTACT "the huff developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Huffman coder for byte files, and its C++ library")
set(CPACK_PACKAGE_DESCRIPTION
    "huff packs any file into a bit stream of Huffman codes with a fixed tree (built in, or read from a tree file), expands it back, and derives a tree from a sample text.  The package holds the programs huff and huffdump, their man pages, and the static C++ library with its headers, CMake package and pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
