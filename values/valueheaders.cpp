// The headers that say what values follow (see valueheaders.h).
//
// Each reader trusts nothing it reads: a length that points past the text, a
// header cut short, a field it does not know, and it gives no segments, so
// the text is packed as any other.  The .safetensors header is JSON; only
// its tensors' "dtype" and "data_offsets" are read, by a small reader that
// skips everything else and goes no deeper than a few levels.
#include "values/valueheaders.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/endian.h"

namespace huff {

namespace {

constexpr ValueTransform bytesAsTheyAre{};

ValueTransform valuesOf(ValueKind kind, bool bigEndian = false) {
  return ValueTransform{ValueType{kind, bigEndian && valueWidth(kind) > 1}, false};
}

// A header of headerBytes, then data of dataBytes of one transform, then the
// rest of the text.
ValueSniff headerThenData(ValueHeaderKind kind, std::uint64_t headerBytes, std::uint64_t dataBytes,
                          const ValueTransform& data, std::uint64_t textBytes) {
  ValueSniff sniff;
  sniff.kind = kind;
  sniff.segments = valuesJoinSegments({{headerBytes, bytesAsTheyAre},
                                       {dataBytes, data},
                                       {textBytes - headerBytes - dataBytes, bytesAsTheyAre}});
  return sniff;
}

// NumPy's array format: "\x93NUMPY", the version (1, 2 or 3, then a minor
// byte), the header's length (2 bytes in version 1, 4 after), and a Python
// dict literal whose 'descr' names the element type: a byte order ('<',
// '>', '|' or '='), a kind letter and a size in bytes.
std::optional<ValueTransform> npyType(std::string_view descr) {
  if (descr.size() < 3) return std::nullopt;
  const char order = descr[0];
  if (order != '<' && order != '>' && order != '|' && order != '=') return std::nullopt;
  const bool bigEndian = order == '>';
  const std::string_view kind = descr.substr(1);
  struct Entry {
    std::string_view descr;
    ValueKind kind;
  };
  // A complex number is two floats of half its size; a date or a time span
  // is a 64-bit integer.
  static constexpr Entry ENTRIES[] = {
      {"b1", ValueKind::U8},   {"i1", ValueKind::U8},   {"u1", ValueKind::U8},   {"i2", ValueKind::I16},
      {"u2", ValueKind::U16},  {"f2", ValueKind::F16},  {"i4", ValueKind::I32},  {"u4", ValueKind::U32},
      {"f4", ValueKind::F32},  {"c8", ValueKind::F32},  {"i8", ValueKind::I64},  {"u8", ValueKind::U64},
      {"f8", ValueKind::F64},  {"c16", ValueKind::F64},
  };
  for (const Entry& entry : ENTRIES) {
    if (kind == entry.descr) return valuesOf(entry.kind, bigEndian);
  }
  if (kind.starts_with("M8") || kind.starts_with("m8")) return valuesOf(ValueKind::I64, bigEndian);
  return std::nullopt;
}

ValueSniff sniffNpy(std::span<const std::uint8_t> head, std::uint64_t textBytes) {
  if (head.size() < 10) return {};
  const std::uint8_t major = head[6];
  std::uint64_t headerBytes = 0;
  std::size_t dictAt = 0;
  if (major == 1) {
    headerBytes = 10 + std::uint64_t{loadLittleEndian<std::uint16_t>(head.data() + 8)};
    dictAt = 10;
  } else if (major == 2 || major == 3) {
    if (head.size() < 12) return {};
    headerBytes = 12 + std::uint64_t{loadLittleEndian<std::uint32_t>(head.data() + 8)};
    dictAt = 12;
  } else {
    return {};
  }
  if (headerBytes > textBytes) return {};
  if (headerBytes > head.size()) {
    ValueSniff more;
    more.needBytes = static_cast<std::size_t>(headerBytes);
    return headerBytes <= VALUE_SAFETENSORS_HEADER_MOST ? more : ValueSniff{};
  }
  const std::string_view dict(reinterpret_cast<const char*>(head.data()) + dictAt,
                              static_cast<std::size_t>(headerBytes) - dictAt);
  std::size_t at = dict.find("descr");
  if (at == std::string_view::npos) return {};
  at = dict.find(':', at);
  if (at == std::string_view::npos) return {};
  at = dict.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos || (dict[at] != '\'' && dict[at] != '"')) return {};  // a structured type
  const std::size_t end = dict.find(dict[at], at + 1);
  if (end == std::string_view::npos) return {};
  const std::optional<ValueTransform> type = npyType(dict.substr(at + 1, end - at - 1));
  if (!type) return {};
  return headerThenData(ValueHeaderKind::Npy, headerBytes, textBytes - headerBytes, *type, textBytes);
}

// Just enough JSON for a .safetensors header: an object of tensors, each an
// object with "dtype" (a string) and "data_offsets" (two whole numbers),
// besides anything else, which is skipped.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipSpace();
    return at_ == text_.size();
  }
  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // A string's bytes as they stand between the quotes (escapes not undone:
  // only keys without any are compared).
  bool string(std::string_view* content) {
    if (!take('"')) return false;
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') ++at_;
      ++at_;
    }
    if (at_ >= text_.size()) return false;
    *content = text_.substr(from, at_ - from);
    ++at_;
    return true;
  }
  bool number(std::uint64_t* value) {
    skipSpace();
    const std::size_t from = at_;
    *value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const std::uint64_t digit = static_cast<std::uint64_t>(text_[at_] - '0');
      if (*value > (UINT64_MAX - digit) / 10) return false;
      *value = *value * 10 + digit;
      ++at_;
    }
    return at_ > from;
  }
  // Any value, not looked into, at most depth levels deep.
  bool skip(int depth) {
    if (depth <= 0) return false;
    skipSpace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') {
      std::string_view ignored;
      return string(&ignored);
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      if (take(close)) return true;
      do {
        if (c == '{') {
          std::string_view key;
          if (!string(&key) || !take(':')) return false;
        }
        if (!skip(depth - 1)) return false;
      } while (take(','));
      return take(close);
    }
    // A number, true, false or null.
    const std::size_t from = at_;
    while (at_ < text_.size() && std::string_view("+-.0123456789eEtruefalsn").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
    return at_ > from;
  }

 private:
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

ValueTransform safetensorsType(std::string_view dtype) {
  struct Entry {
    std::string_view dtype;
    ValueKind kind;
  };
  static constexpr Entry ENTRIES[] = {
      {"I16", ValueKind::I16}, {"U16", ValueKind::U16}, {"F16", ValueKind::F16}, {"BF16", ValueKind::BF16},
      {"I32", ValueKind::I32}, {"U32", ValueKind::U32}, {"F32", ValueKind::F32}, {"I64", ValueKind::I64},
      {"U64", ValueKind::U64}, {"F64", ValueKind::F64},
  };
  for (const Entry& entry : ENTRIES) {
    if (dtype == entry.dtype) return valuesOf(entry.kind);
  }
  return bytesAsTheyAre;  // bytes (BOOL, U8, I8, the 8-bit floats) or a type not known here
}

struct Tensor {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  ValueTransform transform{};
};

// The safetensors format: the header's length (8 bytes, little-endian), the
// header, then the data, every tensor at its offsets from the data's start,
// little-endian.
ValueSniff sniffSafetensors(std::span<const std::uint8_t> head, std::uint64_t textBytes) {
  if (head.size() < 9 || head[8] != '{') return {};
  const std::uint64_t jsonBytes = loadLittleEndian<std::uint64_t>(head.data());
  if (jsonBytes < 2 || jsonBytes > VALUE_SAFETENSORS_HEADER_MOST || 8 + jsonBytes > textBytes) return {};
  const std::uint64_t dataAt = 8 + jsonBytes;
  if (head.size() < dataAt) {
    ValueSniff more;
    more.needBytes = static_cast<std::size_t>(dataAt);
    return more;
  }
  const std::uint64_t dataBytes = textBytes - dataAt;
  JsonReader json(std::string_view(reinterpret_cast<const char*>(head.data()) + 8, static_cast<std::size_t>(jsonBytes)));
  std::vector<Tensor> tensors;
  constexpr int DEPTH = 8;
  if (!json.take('{')) return {};
  if (!json.take('}')) {
    do {
      std::string_view name;
      if (!json.string(&name) || !json.take(':')) return {};
      if (name == "__metadata__") {
        if (!json.skip(DEPTH)) return {};
        continue;
      }
      Tensor tensor;
      bool offsets = false;
      if (!json.take('{')) return {};
      do {
        std::string_view key;
        if (!json.string(&key) || !json.take(':')) return {};
        if (key == "dtype") {
          std::string_view dtype;
          if (!json.string(&dtype)) return {};
          tensor.transform = safetensorsType(dtype);
        } else if (key == "data_offsets") {
          if (!json.take('[') || !json.number(&tensor.begin) || !json.take(',') || !json.number(&tensor.end) ||
              !json.take(']')) {
            return {};
          }
          offsets = true;
        } else if (!json.skip(DEPTH)) {
          return {};
        }
      } while (json.take(','));
      if (!json.take('}') || !offsets || tensor.begin > tensor.end || tensor.end > dataBytes) return {};
      tensors.push_back(tensor);
    } while (json.take(','));
    if (!json.take('}')) return {};
  }
  // Padding after the object is spaces (the format's own); anything else is
  // not a header this reader trusts.
  if (!json.atEnd()) return {};
  std::sort(tensors.begin(), tensors.end(), [](const Tensor& a, const Tensor& b) { return a.begin < b.begin; });
  ValueSniff sniff;
  sniff.kind = ValueHeaderKind::Safetensors;
  std::vector<ValueSegment> segments{{dataAt, bytesAsTheyAre}};
  std::uint64_t at = 0;
  for (const Tensor& tensor : tensors) {
    if (tensor.begin < at) return {};  // tensors that overlap
    segments.push_back({tensor.begin - at, bytesAsTheyAre});
    segments.push_back({tensor.end - tensor.begin, tensor.transform});
    at = tensor.end;
  }
  segments.push_back({dataBytes - at, bytesAsTheyAre});
  sniff.segments = valuesJoinSegments(std::move(segments));
  return sniff;
}

// RIFF WAVE: "RIFF", a size, "WAVE", then chunks (an id, a 4-byte size,
// the data, a pad byte after an odd size); "fmt " says the sample format
// and comes before "data".  Integer samples of 16 bits in frames of 2 or 4
// channels are taken a frame as one value (4 or 8 bytes), so that a delta
// differences each channel from itself (the borrow from one channel's
// difference into the next is carried exactly).
ValueSniff sniffWav(std::span<const std::uint8_t> head, std::uint64_t textBytes) {
  std::optional<ValueTransform> samples;
  std::uint64_t at = 12;
  while (at + 8 <= textBytes) {
    if (at + 8 > head.size()) {
      constexpr std::uint64_t CHUNKS_READ_MOST = std::uint64_t{16} << 20;
      ValueSniff more;
      more.needBytes = static_cast<std::size_t>(at + 8);
      return at + 8 <= CHUNKS_READ_MOST ? more : ValueSniff{};
    }
    const std::uint8_t* chunk = head.data() + at;
    const std::uint64_t size = loadLittleEndian<std::uint32_t>(chunk + 4);
    const std::string_view id(reinterpret_cast<const char*>(chunk), 4);
    if (id == "fmt ") {
      if (size < 16 || at + 8 + 16 > head.size()) return {};
      const std::uint8_t* fmt = chunk + 8;
      std::uint16_t format = loadLittleEndian<std::uint16_t>(fmt);
      const std::uint16_t channels = loadLittleEndian<std::uint16_t>(fmt + 2);
      const std::uint16_t frameBytes = loadLittleEndian<std::uint16_t>(fmt + 12);
      const std::uint16_t bits = loadLittleEndian<std::uint16_t>(fmt + 14);
      constexpr std::uint16_t PCM = 1, FLOAT = 3, EXTENSIBLE = 0xFFFE;
      if (format == EXTENSIBLE) {
        if (size < 40 || at + 8 + 26 > head.size()) return {};
        format = loadLittleEndian<std::uint16_t>(fmt + 24);
      }
      if (format == PCM && bits == 8) samples = valuesOf(ValueKind::U8);
      if (format == PCM && bits == 16) {
        samples = valuesOf(frameBytes == 4 && channels == 2   ? ValueKind::I32
                           : frameBytes == 8 && channels == 4 ? ValueKind::I64
                                                              : ValueKind::I16);
      }
      if (format == PCM && bits == 32) samples = valuesOf(ValueKind::I32);
      if (format == FLOAT && bits == 32) samples = valuesOf(ValueKind::F32);
      if (format == FLOAT && bits == 64) samples = valuesOf(ValueKind::F64);
      if (!samples) samples = bytesAsTheyAre;  // 24-bit samples and others: bytes
    } else if (id == "data") {
      if (!samples) return {};
      const std::uint64_t dataAt = at + 8;
      // A size of 0 or of all ones is a stream's that did not know its length.
      const std::uint64_t dataBytes =
          size == 0 || size == 0xFFFFFFFF ? textBytes - dataAt : std::min(size, textBytes - dataAt);
      return headerThenData(ValueHeaderKind::Wav, dataAt, dataBytes, *samples, textBytes);
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace

ValueSniff valuesSniff(std::span<const std::uint8_t> head, std::uint64_t textBytes) {
  head = head.first(static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), textBytes)));
  const auto startsWith = [&](std::string_view magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin(), [](char m, std::uint8_t b) {
             return static_cast<std::uint8_t>(m) == b;
           });
  };
  if (startsWith("\x93NUMPY")) return sniffNpy(head, textBytes);
  if (startsWith("RIFF") && head.size() >= 12 &&
      std::string_view(reinterpret_cast<const char*>(head.data()) + 8, 4) == "WAVE") {
    return sniffWav(head, textBytes);
  }
  return sniffSafetensors(head, textBytes);
}

std::vector<ValueSegment> valuesJoinSegments(std::vector<ValueSegment> segments) {
  std::vector<ValueSegment> joined;
  for (const ValueSegment& segment : segments) {
    if (segment.length == 0) continue;
    if (!joined.empty() && joined.back().transform == segment.transform) {
      joined.back().length += segment.length;
    } else {
      joined.push_back(segment);
    }
  }
  return joined;
}

}  // namespace huff
