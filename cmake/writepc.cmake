# Run at install time (see packaging.cmake): writes huff.pc for the prefix being
# installed to.  An archive that CPack stages for unpacking anywhere gets a
# prefix relative to the .pc file itself instead.
file(READ "${HUFF_PC_TEMPLATE}" pc)
if(CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  set(prefix "\${pcfiledir}/${HUFF_PC_TO_PREFIX}")
else()
  set(prefix "${CMAKE_INSTALL_PREFIX}")
endif()
string(REPLACE "%PREFIX%" "${prefix}" pc "${pc}")
file(WRITE "${HUFF_PC_OUTPUT}" "${pc}")
