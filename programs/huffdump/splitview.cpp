// huffdump split: a packed file's bits as the tree reads them, a code at a
// time, each code over the byte it stands for:
//
//        bit  codes, and the byte each stands for
//          0  0101  10000  1111
//             't'   'h'    'e'
//
// The bits are read as huff expands them (the bit files' lenient reading of
// the trailer), and a code that the end of the data cuts short is completed
// with 0 bits, as huff completes it; those bits are shown in parentheses.
// Where `huffdump bits` prints the stream in one run, this view is for a
// person who checks a code by eye, so it stops at no length: the output grows
// with the file.
#include "programs/huffdump/splitview.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "files/bitfile.h"
#include "files/packedstream.h"
#include "messages/failurewords.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"

namespace huff {

namespace {

// Columns of codes on a line, beside the bit number.
constexpr std::size_t LINE_WIDTH = 72;

// Lines of codes over their bytes, filled a code at a time.
class CodeLines {
 public:
  void add(std::uint64_t bit, const std::string& code, int byte) {
    const std::string shown = printableByte(byte);
    const std::size_t width = std::max(code.size(), shown.size());
    if (!codes_.empty() && codes_.size() + width > LINE_WIDTH) flush();
    if (codes_.empty()) firstBit_ = bit;
    codes_ += code + std::string(width - code.size() + 2, ' ');
    bytes_ += shown + std::string(width - shown.size() + 2, ' ');
  }
  void flush() {
    if (codes_.empty()) return;
    trimEnd(&codes_);
    trimEnd(&bytes_);
    std::printf("%10" PRIu64 "  %s\n%10s  %s\n", firstBit_, codes_.c_str(), "", bytes_.c_str());
    codes_.clear();
    bytes_.clear();
  }

 private:
  static void trimEnd(std::string* line) {
    while (!line->empty() && line->back() == ' ') line->pop_back();
  }
  std::string codes_;
  std::string bytes_;
  std::uint64_t firstBit_ = 0;
};

}  // namespace

int splitView(const ViewOptions& options) {
  const char* packedName = options.files[0];
  const ViewSubject subject = viewTreeOnly(options, options.files.size() == 2 ? options.files[1] : nullptr);
  const RunNames names{"", packedName, "", false};
  FileHandle packed = fileOpen(packedName, FILE_READ);
  if (fileIsOpen(packed) == 0) fatalWords(runFailureWords(Failure{Failed::PackedOpen, errno}, names), STATUS_FAILED);
  struct stat status {};
  const bool sized = fstat(fileno(packed), &status) == 0 && S_ISREG(status.st_mode);

  BitFile bits;
  const Failure begun = bitFileBegin(&bits, packed, FILE_READ);
  if (begun.failed() &&
      (begun.code != Failed::PackedShort || bits.bufLen != 1 || bits.buffer[0] != EMPTY_STREAM_BYTE)) {
    fatalWords(runFailureWords(begun, names), STATUS_FAILED);
  }
  std::printf("# %s\n", subject.treeLine.c_str());
  if (begun.failed()) {
    std::printf("# packed: %s, the empty stream: its trailer alone, no code\n", packedName);
    return 0;
  }
  if (sized) {
    std::printf("# packed: %s, %jd bytes: the code bits, then the trailer\n", packedName,
                static_cast<std::intmax_t>(status.st_size));
  } else {
    std::printf("# packed: %s\n", packedName);
  }
  std::printf("%10s  %s\n", "bit", "codes, and the byte each stands for");

  const arrayTree& tree = subject.tree;
  CodeLines lines;
  std::uint64_t bit = 0;
  std::uint64_t codes = 0;
  std::size_t completed = 0;  // 0 bits past the end of the data, in the last code
  while (bitFileAtEnd(&bits) == 0) {
    std::string code;
    std::int16_t at = tree.topNode;
    // A loaded tree is checked: every inner node has both children, and no
    // path is longer than the tree has nodes.
    while (inRange(tree.arrayTree[at].Left) || inRange(tree.arrayTree[at].Right)) {
      bool right = false;
      if (bitFileAtEnd(&bits) == 0) {
        right = bitFileReadBit(&bits) == 1;
      } else {
        ++completed;
      }
      code += right ? '1' : '0';
      at = right ? tree.arrayTree[at].Right : tree.arrayTree[at].Left;
    }
    const std::size_t read = code.size() - completed;
    if (completed > 0) code = code.substr(0, read) + "(" + code.substr(read) + ")";
    lines.add(bit, code, static_cast<unsigned char>(tree.arrayTree[at].Node));
    ++codes;
    bit += read;
  }
  lines.flush();
  if (std::ferror(bits.stream) != 0)
    fatalWords(runFailureWords(Failure{Failed::PackedRead, errno}, names), STATUS_FAILED);
  bitFileClose(&bits);
  std::printf("# %" PRIu64 " %s in %" PRIu64 " bits\n", codes, codes == 1 ? "code" : "codes", bit);
  if (completed > 0) {
    std::printf("# the data ends inside the last code: huff completes it with %zu 0 bits, in parentheses\n", completed);
  }
  return 0;
}

}  // namespace huff
