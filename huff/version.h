/* The version of huff these headers belong to, for C and C++ alike: the
   build takes its version from here, so the headers, the library's
   huff::version() and huff_version(), libhuff.so's name and the packages
   never disagree.  A program compiled against one version and run with the
   shared library of another can compare HUFF_VERSION_STRING with what
   huff_version() returns. */
#ifndef HUFF_VERSION_H
#define HUFF_VERSION_H

#define HUFF_VERSION_MAJOR 1
#define HUFF_VERSION_MINOR 0
#define HUFF_VERSION_PATCH 0

#define HUFF_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define HUFF_VERSION_TEXT(major, minor, patch) HUFF_VERSION_TEXT_(major, minor, patch)
/* "1.0.0" */
#define HUFF_VERSION_STRING HUFF_VERSION_TEXT(HUFF_VERSION_MAJOR, HUFF_VERSION_MINOR, HUFF_VERSION_PATCH)
/* 10000 for 1.0.0: MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if */
#define HUFF_VERSION_NUMBER (HUFF_VERSION_MAJOR * 10000 + HUFF_VERSION_MINOR * 100 + HUFF_VERSION_PATCH)

#endif
