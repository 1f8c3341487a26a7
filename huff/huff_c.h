/* huff from C: the calls of <huff/huff.h> for C programs and for other
   languages' foreign-function interfaces (ctypes, cffi), C99, with no
   exceptions.

   Every call that can fail returns a huff_result, HUFF_OK (0) on success, and
   gives its results through pointers; on a failure those are left as they
   were.  HUFF_SYSTEM leaves errno as the system set it.  huff_result_name
   names a result, and the values never change, so a program may store them.

   Objects (huff_tree, huff_hz_compressor, huff_hz_decompressor) are made by
   their _new or _from calls and freed by their _free call, which takes NULL
   as free(3) does.  The calls on buffers write into the caller's room and
   allocate nothing beyond what their work needs while it runs: the .hz
   calls' frames, tables and threads, the objects' own state.  Bounds say how
   much room always suffices.

   Threads: a huff_tree never changes and may be used from any number of
   threads at once; a compressor or decompressor is used by one thread at a
   time (any number of them, each on its own object, at once).  Every other
   call may run on any number of threads at once. */
#ifndef HUFF_HUFF_C_H
#define HUFF_HUFF_C_H

#include <stddef.h>
#include <stdint.h>

#include "huff/version.h"

#if defined(__GNUC__)
#define HUFF_C_API __attribute__((visibility("default")))
#else
#define HUFF_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library running, "1.0.0" (HUFF_VERSION_STRING of the
   headers it was built with). */
HUFF_C_API const char* huff_version(void);

typedef enum huff_result {
  HUFF_OK = 0,
  /* Packed data of fewer than 2 bytes that is not the empty text's byte 8. */
  HUFF_SHORT_INPUT = 1,
  /* The text holds a byte that has no leaf in the tree. */
  HUFF_NO_CODE = 2,
  /* A tree file, tree image or set of code lengths that makes no tree. */
  HUFF_BAD_TREE = 3,
  /* Data that is not what the call reads: damaged or foreign .hz data. */
  HUFF_BAD_INPUT = 4,
  /* The caller's room is too small for the result. */
  HUFF_OUTPUT_FULL = 5,
  /* An argument out of its range, or NULL where a pointer is needed. */
  HUFF_BAD_ARGUMENT = 6,
  /* The system refused (a file that cannot be opened, read or written):
     errno says why. */
  HUFF_SYSTEM = 7,
  HUFF_OUT_OF_MEMORY = 8
} huff_result;

/* "HUFF_OK", "HUFF_SHORT_INPUT" and so on; "HUFF_UNKNOWN" for another value. */
HUFF_C_API const char* huff_result_name(huff_result result);

/* ---- Trees ---- */

typedef struct huff_tree huff_tree;

/* The bytes of a tree file, and of a tree's image. */
#define HUFF_TREE_IMAGE_BYTES 2566

/* The built-in tree; NULL when there is no memory. */
HUFF_C_API huff_tree* huff_tree_builtin(void);
/* The tree of counts or of the byte counts of a text.  max_code_length 0
   gives exactly the tree that `huff TEXT PACKED TREE g` fits (bytes that never
   occur take long codes); 8 to 255 gives the canonical tree whose codes are
   at most that long, for coding other data than the sample (16 is the usual
   choice).  HUFF_BAD_ARGUMENT for another limit or a count above 2^63 - 1. */
HUFF_C_API huff_result huff_tree_from_text(const void* text, size_t text_size, int max_code_length, huff_tree** tree);
HUFF_C_API huff_result huff_tree_from_counts(const uint64_t counts[256], int max_code_length, huff_tree** tree);
/* A tree file's bytes in memory, read as huff reads a tree file (over the
   built-in tree, then checked): HUFF_BAD_TREE when they make no tree. */
HUFF_C_API huff_result huff_tree_from_image(const void* image, size_t image_size, huff_tree** tree);
/* A tree file: HUFF_SYSTEM when it cannot be read, HUFF_BAD_TREE. */
HUFF_C_API huff_result huff_tree_load(const char* path, huff_tree** tree);
/* The 256 code lengths of a canonical tree (0: no code for that byte). */
HUFF_C_API huff_result huff_tree_from_code_lengths(const uint8_t lengths[256], huff_tree** tree);
HUFF_C_API void huff_tree_free(huff_tree* tree);

/* The tree file's HUFF_TREE_IMAGE_BYTES bytes into image. */
HUFF_C_API huff_result huff_tree_image(const huff_tree* tree, void* image, size_t image_capacity);
/* Writes the tree file, complete or not at all. */
HUFF_C_API huff_result huff_tree_save(const huff_tree* tree, const char* path);
/* The code lengths of a canonical tree; HUFF_BAD_TREE for a tree that is not
   canonical (generate mode's and the built-in tree, as a rule). */
HUFF_C_API huff_result huff_tree_code_lengths(const huff_tree* tree, uint8_t lengths[256]);
/* The code of byte as '0' and '1' characters and a NUL, "0101" for 't' in the
   built-in tree; "" when the tree has no leaf for it.  A code has at most 255
   characters, so 256 bytes of room always suffice. */
HUFF_C_API huff_result huff_tree_code(const huff_tree* tree, unsigned char byte, char* code, size_t code_capacity);

/* ---- The packed format of huff: a bare stream, no header, no tree ---- */

/* The largest result for an input of this size (saturating at SIZE_MAX). */
HUFF_C_API size_t huff_encode_bound(const huff_tree* tree, size_t text_size);
HUFF_C_API size_t huff_decode_bound(const huff_tree* tree, size_t packed_size);
/* Exactly the bytes that `huff TEXT PACKED TREE` writes (and reads). */
HUFF_C_API huff_result huff_encode(const huff_tree* tree, const void* text, size_t text_size, void* out,
                                   size_t out_capacity, size_t* out_size);
HUFF_C_API huff_result huff_decode(const huff_tree* tree, const void* packed, size_t packed_size, void* out,
                                   size_t out_capacity, size_t* out_size);

/* ---- The .hz files of huffz ---- */

typedef struct huff_hz_compressor huff_hz_compressor;
typedef struct huff_hz_decompressor huff_hz_decompressor;

/* A compressor at huffz's level -1 to -9, on threads threads (0: one for each
   CPU the process may use; more than 64 are taken as 64), started once and
   used for every text it is given; NULL for a level outside 1..9 or when
   there is no memory. */
HUFF_C_API huff_hz_compressor* huff_hz_compressor_new(int level, unsigned threads);
HUFF_C_API void huff_hz_compressor_free(huff_hz_compressor* compressor);
/* The largest .hz data of a text of text_size bytes (saturating at SIZE_MAX). */
HUFF_C_API size_t huff_hz_compress_bound(size_t text_size);
/* The bytes that huffz writes for the text at the compressor's level, into
   out: HUFF_OUTPUT_FULL when out_capacity is too small (a bound always
   suffices). */
HUFF_C_API huff_result huff_hz_compress(huff_hz_compressor* compressor, const void* text, size_t text_size, void* out,
                                        size_t out_capacity, size_t* out_size);

/* A decompressor on threads threads, as above; NULL when there is no memory. */
HUFF_C_API huff_hz_decompressor* huff_hz_decompressor_new(unsigned threads);
HUFF_C_API void huff_hz_decompressor_free(huff_hz_decompressor* decompressor);
/* The length that the header of packed announces, for the room of
   huff_hz_decompress (of several members, the first's); only the header is
   read: HUFF_BAD_INPUT when it is damaged. */
HUFF_C_API huff_result huff_hz_decompressed_size(const void* packed, size_t packed_size,
                                                 unsigned long long* text_size);
/* The text of .hz data, every member of it, checked against each member's
   length and CRC-32: HUFF_BAD_INPUT for damage, HUFF_OUTPUT_FULL when the
   room is short (nothing is written past out_capacity). */
HUFF_C_API huff_result huff_hz_decompress(huff_hz_decompressor* decompressor, const void* packed, size_t packed_size,
                                          void* out, size_t out_capacity, size_t* out_size);

#ifdef __cplusplus
}
#endif

#endif
