# Turns a page into C++ source: the text before the line of MARKER and the
# text after it as two raw string literals, HEAD and TAIL, so the page is
# kept and edited as the HTML it is and the program prints it with its data
# in place of the marker.  Each part must stay below the 65,536 characters a
# string literal is sure to hold, and must not end the raw string early.
#   cmake -DINPUT=page.html -DOUTPUT=page.inc -DMARKER=@DATA@ -DHEAD=PAGE_HEAD -DTAIL=PAGE_TAIL -P embedpage.cmake
file(READ "${INPUT}" page)
string(FIND "${page}" "${MARKER}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no ${MARKER}")
endif()
string(SUBSTRING "${page}" 0 ${at} head)
string(LENGTH "${MARKER}" markerLength)
math(EXPR tailStart "${at} + ${markerLength}")
string(SUBSTRING "${page}" ${tailStart} -1 tail)
foreach(part head tail)
  string(LENGTH "${${part}}" length)
  if(length GREATER 60000)
    message(FATAL_ERROR "${INPUT}: the part before or after ${MARKER} is ${length} characters, above 60000")
  endif()
  string(FIND "${${part}}" ")huffpage\"" delimiter)
  if(NOT delimiter EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds )huffpage\", which ends the raw string")
  endif()
endforeach()
file(WRITE "${OUTPUT}"
  "// Made from ${INPUT} by cmake/embedpage.cmake: do not edit.\n"
  "constexpr char ${HEAD}[] = R\"huffpage(${head})huffpage\";\n"
  "constexpr char ${TAIL}[] = R\"huffpage(${tail})huffpage\";\n")
