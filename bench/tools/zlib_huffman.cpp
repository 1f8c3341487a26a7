// zlib's Huffman-only coder, the yardstick for huff's speed: raw deflate
// (no header, window bits -15) with the Z_HUFFMAN_ONLY strategy, so that, like
// huff, it does no string matching and codes every byte on its own.  Files are
// streamed through 128 KiB blocks, as huff streams them.
//
//   zlib_huffman c TEXT PACKED    compress
//   zlib_huffman d PACKED TEXT    expand
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

constexpr std::size_t BLOCK = std::size_t{1} << 17;

static int fail(const char* what) {
  std::fprintf(stderr, "zlib_huffman: %s\n", what);
  return 1;
}

// Runs the stream over the whole input; step is deflate or inflate.
template <typename Step>
static int pump(z_stream* stream, std::FILE* in, std::FILE* out, Step step, bool deflating) {
  std::vector<unsigned char> input(BLOCK);
  std::vector<unsigned char> output(BLOCK);
  int status = Z_OK;
  bool inputEnded = false;
  while (status != Z_STREAM_END) {
    if (stream->avail_in == 0 && !inputEnded) {
      stream->avail_in = static_cast<uInt>(std::fread(input.data(), 1, input.size(), in));
      stream->next_in = input.data();
      if (std::ferror(in) != 0) return fail("read error");
      inputEnded = stream->avail_in < input.size();
    }
    stream->next_out = output.data();
    stream->avail_out = static_cast<uInt>(output.size());
    status = step(stream, deflating && inputEnded ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return fail(stream->msg ? stream->msg : "zlib error");
    const std::size_t produced = output.size() - stream->avail_out;
    if (std::fwrite(output.data(), 1, produced, out) != produced) return fail("write error");
    if (!deflating && inputEnded && stream->avail_in == 0 && produced == 0 && status != Z_STREAM_END) {
      return fail("the deflate stream is cut short");
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "c") != 0 && std::strcmp(argv[1], "d") != 0)) {
    return fail("usage: zlib_huffman c|d INPUT OUTPUT");
  }
  const bool deflating = argv[1][0] == 'c';
  std::FILE* in = std::fopen(argv[2], "rb");
  if (in == nullptr) return fail("cannot open the input");
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return fail("cannot create the output");

  z_stream stream{};
  int result = 0;
  if (deflating) {
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY) != Z_OK) return fail("init");
    result = pump(&stream, in, out, deflate, true);
    deflateEnd(&stream);
  } else {
    if (inflateInit2(&stream, -15) != Z_OK) return fail("init");
    result = pump(&stream, in, out, inflate, false);
    inflateEnd(&stream);
  }
  std::fclose(in);
  if (std::fclose(out) != 0 && result == 0) result = fail("write error");
  return result;
}
