/* The C interface from a C program, as a C user calls it: every call's main
   path, its failures with their codes (and errno for HUFF_SYSTEM), the bounds
   and the rooms, and the .hz data written for the tests beside it to hold
   against huffz's bytes.

     capi_test SCRATCH_FOLDER

   writes SCRATCH_FOLDER/text and SCRATCH_FOLDER/text.c.hz, which huffz -6
   must make of that text byte for byte, and prints "N passed, N failed". */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <huff/huff_c.h>

/* Runs the C interface through four groups of checks, which main calls in turn, and tallies every
   check in two counters shared by the whole program. A failed check prints its place and the run
   goes on, so one run shows more than the first failure. Results come back through out-parameters
   beside a huff_result, and many checks pass a room one byte too small to see it refused. Each
   group makes the handles it needs and frees them at its end. */
static int passed = 0;
static int failed = 0;

/* The do-while wrapper makes the macro one statement, so it can stand anywhere a call followed by
   a semicolon can. */
#define CHECK(condition)                                              \
  do {                                                                \
    if (condition) {                                                  \
      ++passed;                                                       \
    } else {                                                          \
      ++failed;                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                 \
  } while (0)

/* The call is evaluated once, into got_, because it has effects and its result is needed again for
   the message. The trailing underscore keeps the name apart from those used in the call. */
#define CHECK_RESULT(call, expected)                                                              \
  do {                                                                                            \
    const huff_result got_ = (call);                                                              \
    if (got_ == (expected)) {                                                                     \
      ++passed;                                                                                   \
    } else {                                                                                      \
      ++failed;                                                                                   \
      fprintf(stderr, "%s:%d: %s gave %s, not %s\n", __FILE__, __LINE__, #call, huff_result_name(got_), \
              huff_result_name(expected));                                                        \
    }                                                                                             \
  } while (0)

/* English-like words from a fixed seed, so that frames have a text to follow. */
static unsigned char* wordsText(size_t size, unsigned seed) {
  static const char* const words[] = {"the", "of", "and", "to", "a", "in", "huffman", "code", "tree", "bits",
                                      "frame", "stream", "Brown", "corpus", "1961", "\n", "zebra", "quartz"};
  /* If malloc fails, the loop is not entered and NULL is returned. Otherwise the caller owns the
     buffer, which holds exactly size bytes and no terminating NUL. */
  unsigned char* text = malloc(size);
  size_t at = 0;
  while (text != NULL && at < size) {
    seed = seed * 1103515245u + 12345u;
    /* The word is picked from the upper bits of the state, since the low bits of such a generator
       repeat after short periods. The state is unsigned, so its overflow is well defined. */
    const char* word = words[(seed >> 16) % (sizeof words / sizeof words[0])];
    /* The bound is tested for each character, so the last word may be cut to make the text come
       out at exactly size bytes. */
    for (size_t k = 0; word[k] != '\0' && at < size; ++k) text[at++] = (unsigned char)word[k];
    if (at < size) text[at++] = ' ';
  }
  return text;
}

static void checkResultsAndVersion(void) {
  /* The header's version against the library's own: a header of one build used with the library of
     another shows here. */
  CHECK(strcmp(huff_version(), HUFF_VERSION_STRING) == 0);
  /* The numbers are written out because compiled C callers hold them: reordering the enumeration
     would change their meaning. The value 99 lies outside it and must still get a name instead of
     a null pointer. */
  const struct {
    huff_result result;
    int value;
    const char* name;
  } results[] = {{HUFF_OK, 0, "HUFF_OK"},
                 {HUFF_SHORT_INPUT, 1, "HUFF_SHORT_INPUT"},
                 {HUFF_NO_CODE, 2, "HUFF_NO_CODE"},
                 {HUFF_BAD_TREE, 3, "HUFF_BAD_TREE"},
                 {HUFF_BAD_INPUT, 4, "HUFF_BAD_INPUT"},
                 {HUFF_OUTPUT_FULL, 5, "HUFF_OUTPUT_FULL"},
                 {HUFF_BAD_ARGUMENT, 6, "HUFF_BAD_ARGUMENT"},
                 {HUFF_SYSTEM, 7, "HUFF_SYSTEM"},
                 {HUFF_OUT_OF_MEMORY, 8, "HUFF_OUT_OF_MEMORY"},
                 {(huff_result)99, 99, "HUFF_UNKNOWN"}};
  for (size_t k = 0; k < sizeof results / sizeof results[0]; ++k) {
    CHECK((int)results[k].result == results[k].value);
    CHECK(strcmp(huff_result_name(results[k].result), results[k].name) == 0);
  }
}

/* Builds the same tree by several ways (text, counts, image, file) and compares images or codes,
   since the handles are opaque. The trees made here stay alive to the end, as later steps read
   them again. */
static void checkTrees(const char* folder) {
  const char sample[] = "GET /a HTTP/1.1\r\nHost: x\r\n";
  huff_tree* fitted = NULL;
  huff_tree* limited = NULL;
  CHECK_RESULT(huff_tree_from_text(sample, strlen(sample), 0, &fitted), HUFF_OK);
  CHECK_RESULT(huff_tree_from_text(sample, strlen(sample), 16, &limited), HUFF_OK);
  /* A recognisable address that is never dereferenced: a refused call must leave the out-pointer
     as it was. The later failing calls reuse this variable, and it is not among the trees freed
     below. */
  huff_tree* untouched = (huff_tree*)&passed;
  CHECK_RESULT(huff_tree_from_text(sample, strlen(sample), 7, &untouched), HUFF_BAD_ARGUMENT);
  CHECK(untouched == (huff_tree*)&passed);
  /* NULL is refused here because the length is 1; checkRawCoding shows NULL accepted as a text of
     length 0. */
  CHECK_RESULT(huff_tree_from_text(NULL, 1, 0, &untouched), HUFF_BAD_ARGUMENT);

  /* The counts of the sample make the sample's tree. */
  uint64_t counts[256] = {0};
  /* The cast matters where char is signed: a byte above 127 would otherwise index before the
     array. */
  for (size_t k = 0; sample[k] != '\0'; ++k) ++counts[(unsigned char)sample[k]];
  huff_tree* counted = NULL;
  CHECK_RESULT(huff_tree_from_counts(counts, 0, &counted), HUFF_OK);
  unsigned char image[HUFF_TREE_IMAGE_BYTES];
  unsigned char again[HUFF_TREE_IMAGE_BYTES];
  CHECK_RESULT(huff_tree_image(fitted, image, sizeof image), HUFF_OK);
  CHECK_RESULT(huff_tree_image(counted, again, sizeof again), HUFF_OK);
  CHECK(memcmp(image, again, sizeof image) == 0);
  CHECK_RESULT(huff_tree_image(fitted, again, sizeof again - 1), HUFF_OUTPUT_FULL);
  /* 2^63 is one more than the largest count a tree accepts. The cast comes before the shift
     because 1 << 63 would overflow an int. */
  counts[0] = (uint64_t)1 << 63;
  CHECK_RESULT(huff_tree_from_counts(counts, 0, &untouched), HUFF_BAD_ARGUMENT);

  /* Its image and its file bring it back. */
  huff_tree* fromImage = NULL;
  CHECK_RESULT(huff_tree_from_image(image, sizeof image, &fromImage), HUFF_OK);
  /* A tree of 256 leaves is at most 255 deep, so 256 bytes hold its longest code and the
     terminating NUL. */
  char code[256];
  char other[256];
  CHECK_RESULT(huff_tree_code(fitted, 'G', code, sizeof code), HUFF_OK);
  CHECK_RESULT(huff_tree_code(fromImage, 'G', other, sizeof other), HUFF_OK);
  /* The length is checked too, because two empty strings would also compare equal. */
  CHECK(strcmp(code, other) == 0 && strlen(code) > 0);
  /* A room of strlen(code) has no place for the terminating NUL: a code of 4 digits needs 5 bytes. */
  CHECK_RESULT(huff_tree_code(fitted, 'G', other, strlen(code)), HUFF_OUTPUT_FULL);
  char path[4096];
  snprintf(path, sizeof path, "%s/sample.tree", folder);
  CHECK_RESULT(huff_tree_save(fitted, path), HUFF_OK);
  huff_tree* loaded = NULL;
  CHECK_RESULT(huff_tree_load(path, &loaded), HUFF_OK);
  CHECK_RESULT(huff_tree_image(loaded, again, sizeof again), HUFF_OK);
  CHECK(memcmp(image, again, sizeof image) == 0);
  snprintf(path, sizeof path, "%s/missing.tree", folder);
  /* Cleared first, so that ENOENT can only come from the load. It is read right after, before
     another call can change it. */
  errno = 0;
  CHECK_RESULT(huff_tree_load(path, &untouched), HUFF_SYSTEM);
  CHECK(errno == ENOENT);
  /* This spoils the reference image, so it has to come after the last comparison with it. */
  memset(image, 0xFF, 16);
  CHECK_RESULT(huff_tree_from_image(image, sizeof image, &untouched), HUFF_BAD_TREE);

  /* Code lengths: a canonical tree's, and none for generate mode's. */
  uint8_t lengths[256];
  CHECK_RESULT(huff_tree_code_lengths(limited, lengths), HUFF_OK);
  huff_tree* fromLengths = NULL;
  /* The lengths alone must bring back the same codes, as canonical codes follow from their
     lengths. */
  CHECK_RESULT(huff_tree_from_code_lengths(lengths, &fromLengths), HUFF_OK);
  CHECK_RESULT(huff_tree_code(fromLengths, 'H', other, sizeof other), HUFF_OK);
  CHECK_RESULT(huff_tree_code(limited, 'H', code, sizeof code), HUFF_OK);
  CHECK(strcmp(code, other) == 0);
  huff_tree* builtin = huff_tree_builtin();
  CHECK(builtin != NULL);
  CHECK_RESULT(huff_tree_code_lengths(builtin, lengths), HUFF_BAD_TREE);
  memset(lengths, 0, sizeof lengths);
  /* One code of length 1 uses only half of the code space (a Kraft sum of 1/2), so the tree is not
     full and is refused. checkRawCoding adds a second such code, which makes the sum 1. */
  lengths['a'] = 1;
  CHECK_RESULT(huff_tree_from_code_lengths(lengths, &untouched), HUFF_BAD_TREE);

  huff_tree_free(fitted);
  huff_tree_free(limited);
  huff_tree_free(counted);
  huff_tree_free(fromImage);
  huff_tree_free(loaded);
  huff_tree_free(fromLengths);
  huff_tree_free(builtin);
  huff_tree_free(NULL);
}

/* Takes a short text through the built-in tree and back, then tries rooms one byte short, the
   empty text, a byte without a code, and null arguments. The sizes found by the first round trip
   set the rooms of the failing calls. */
static void checkRawCoding(void) {
  huff_tree* builtin = huff_tree_builtin();
  const char text[] = "GET /a HTTP/1.1";
  unsigned char packed[1024];
  char back[64];
  size_t packedSize = 0;
  size_t backSize = 0;
  /* Checked before encoding, so that the fixed array is known to have room for the worst case. */
  CHECK(huff_encode_bound(builtin, strlen(text)) <= sizeof packed);
  CHECK_RESULT(huff_encode(builtin, text, strlen(text), packed, sizeof packed, &packedSize), HUFF_OK);
  CHECK(packedSize > 1 && packedSize <= huff_encode_bound(builtin, strlen(text)));
  /* The decoder's bound is worked out from the packed size alone and may be above the true length,
     but not below it. */
  CHECK(huff_decode_bound(builtin, packedSize) >= strlen(text));
  CHECK_RESULT(huff_decode(builtin, packed, packedSize, back, sizeof back, &backSize), HUFF_OK);
  CHECK(backSize == strlen(text) && memcmp(back, text, backSize) == 0);
  /* A marker value: the refused call must not store a size. One byte less than packedSize is
     refused, so the encoder needs no more and no less than what it reported. */
  size_t kept = 12345;
  CHECK_RESULT(huff_encode(builtin, text, strlen(text), packed, packedSize - 1, &kept), HUFF_OUTPUT_FULL);
  CHECK(kept == 12345);
  CHECK_RESULT(huff_decode(builtin, packed, packedSize, back, backSize - 1, &kept), HUFF_OUTPUT_FULL);

  /* The empty text is the single byte 8; one other byte is short. */
  CHECK_RESULT(huff_encode(builtin, NULL, 0, packed, sizeof packed, &packedSize), HUFF_OK);
  CHECK(packedSize == 1 && packed[0] == 8);
  CHECK_RESULT(huff_decode(builtin, packed, 1, back, sizeof back, &backSize), HUFF_OK);
  CHECK(backSize == 0);
  const unsigned char five = 5;
  CHECK_RESULT(huff_decode(builtin, &five, 1, back, sizeof back, &backSize), HUFF_SHORT_INPUT);

  /* A tree with codes for 'a' and 'b' alone has none for 'c'. */
  uint8_t lengths[256] = {0};
  lengths['a'] = 1;
  lengths['b'] = 1;
  huff_tree* two = NULL;
  CHECK_RESULT(huff_tree_from_code_lengths(lengths, &two), HUFF_OK);
  CHECK_RESULT(huff_encode(two, "abc", 3, packed, sizeof packed, &packedSize), HUFF_NO_CODE);
  /* Four codes of one bit make 4 bits, which fit in one byte; with the one byte that even an empty
     text takes, that gives 2. */
  CHECK_RESULT(huff_encode(two, "abba", 4, packed, sizeof packed, &packedSize), HUFF_OK);
  CHECK(packedSize == 2);

  /* Three null arguments, each alone: the tree, the output with a room of 4, and the place for the
     size. */
  CHECK_RESULT(huff_encode(NULL, text, 1, packed, sizeof packed, &packedSize), HUFF_BAD_ARGUMENT);
  CHECK_RESULT(huff_encode(builtin, text, 1, NULL, 4, &packedSize), HUFF_BAD_ARGUMENT);
  CHECK_RESULT(huff_encode(builtin, text, 1, packed, sizeof packed, NULL), HUFF_BAD_ARGUMENT);
  /* The bound has no result code to return, so 0 stands for a missing tree. */
  CHECK(huff_encode_bound(NULL, 10) == 0);
  huff_tree_free(two);
  huff_tree_free(builtin);
}

/* Returns 1 only when every byte was written and the file closed without error. fclose stands
   first in the condition so that it runs even after a short write, and its result counts because
   buffered bytes may fail only then. */
static int writeFile(const char* path, const void* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) return 0;
  const int wrote = fwrite(bytes, 1, size, file) == size;
  return fclose(file) == 0 && wrote;
}

static void checkHz(const char* folder) {
  /* Levels 0 and 10 are refused, and with no result code in the signature the refusal is a null
     handle. */
  CHECK(huff_hz_compressor_new(0, 1) == NULL);
  CHECK(huff_hz_compressor_new(10, 1) == NULL);
  /* The level must stay 6, because the file written below is compared with what huffz -6 makes. */
  huff_hz_compressor* compressor = huff_hz_compressor_new(6, 3);
  huff_hz_decompressor* decompressor = huff_hz_decompressor_new(3);
  CHECK(compressor != NULL && decompressor != NULL);

  /* Three frames' worth and more, then a short text with the same compressor. */
  const size_t size = 3 * (1u << 20) + 12345;
  unsigned char* text = wordsText(size, 7);
  const size_t bound = huff_hz_compress_bound(size);
  /* The second member is written at packed + packedSize with a room of bound. As packedSize is at
     most bound, twice the bound holds both. */
  unsigned char* packed = malloc(2 * bound + 64);
  /* The spare 64 bytes take the 10 bytes of the second member, which expands right behind the
     first. */
  unsigned char* back = malloc(size + 64);
  size_t packedSize = 0;
  CHECK_RESULT(huff_hz_compress(compressor, text, size, packed, bound, &packedSize), HUFF_OK);
  CHECK(packedSize > 0 && packedSize < size);
  char path[4096];
  snprintf(path, sizeof path, "%s/text", folder);
  /* Both files are written now, because the steps below write into packed again. */
  CHECK(writeFile(path, text, size));
  snprintf(path, sizeof path, "%s/text.c.hz", folder);
  CHECK(writeFile(path, packed, packedSize));

  unsigned long long announced = 0;
  /* The size comes without expanding anything, so a caller can allocate the output first. */
  CHECK_RESULT(huff_hz_decompressed_size(packed, packedSize, &announced), HUFF_OK);
  CHECK(announced == size);
  size_t backSize = 0;
  CHECK_RESULT(huff_hz_decompress(decompressor, packed, packedSize, back, size, &backSize), HUFF_OK);
  CHECK(backSize == size && memcmp(back, text, size) == 0);
  size_t again = 0;
  /* The member in packed is expanded again below, so this refused call must not leave it broken. */
  CHECK_RESULT(huff_hz_compress(compressor, text, size, packed, packedSize - 1, &again), HUFF_OUTPUT_FULL);
  CHECK_RESULT(huff_hz_decompress(decompressor, packed, packedSize, back, size - 1, &again), HUFF_OUTPUT_FULL);

  /* A second member, end to end with the first, expands after it. */
  size_t secondSize = 0;
  CHECK_RESULT(huff_hz_compress(compressor, "the second", 10, packed + packedSize, bound, &secondSize), HUFF_OK);
  /* Both members go in as one input, and backSize is the sum of their texts: size + 10. */
  CHECK_RESULT(huff_hz_decompress(decompressor, packed, packedSize + secondSize, back, size + 64, &backSize),
               HUFF_OK);
  CHECK(backSize == size + 10 && memcmp(back + size, "the second", 10) == 0);
  /* An empty text still makes a whole member, of 19 bytes. It is written over the start of packed,
     so the first member can't be expanded from there any more. */
  CHECK_RESULT(huff_hz_compress(compressor, NULL, 0, packed, bound, &again), HUFF_OK);
  CHECK(again == 19);

  /* Damage is refused, by the header alone or by the whole. */
  packed[packedSize / 2] ^= 0x10;
  CHECK_RESULT(huff_hz_decompress(decompressor, packed, packedSize, back, size, &backSize), HUFF_BAD_INPUT);
  CHECK_RESULT(huff_hz_decompressed_size("not .hz data", 12, &announced), HUFF_BAD_INPUT);
  /* Five bytes end inside the header, so no size can be read from them. */
  CHECK_RESULT(huff_hz_decompressed_size(packed, 5, &announced), HUFF_BAD_INPUT);
  CHECK_RESULT(huff_hz_decompress(NULL, packed, packedSize, back, size, &backSize), HUFF_BAD_ARGUMENT);
  CHECK_RESULT(huff_hz_compress(compressor, text, size, packed, bound, NULL), HUFF_BAD_ARGUMENT);

  free(text);
  free(packed);
  free(back);
  huff_hz_compressor_free(compressor);
  huff_hz_decompressor_free(decompressor);
  /* Freeing a null handle must do nothing, as free(NULL) does, so callers can clean up without
     testing first. */
  huff_hz_compressor_free(NULL);
  huff_hz_decompressor_free(NULL);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: capi_test SCRATCH_FOLDER\n");
    /* Status 2 marks a wrong call, apart from the 1 that failed checks give. */
    return 2;
  }
  checkResultsAndVersion();
  checkTrees(argv[1]);
  checkRawCoding();
  checkHz(argv[1]);
  printf("%d passed, %d failed\n", passed, failed);
  /* The number of failures is not used as the status, since a system that keeps only 8 bits of it
     would report 256 failures as 0. */
  return failed == 0 ? 0 : 1;
}
