// huff._huff: the C++ face for the Python package (huff/), the one place
// where Python's objects meet huff's.  Buffers come in through the buffer
// protocol, read where they lie (bytes, bytearray, memoryview, numpy arrays,
// mmap), and results are made straight in the bytes object returned where the
// room is known, so nothing is copied on the way.  The GIL is released around
// any work on more than a few KiB and around every call on descriptors, so
// other threads run meanwhile.  A huff::Error is raised as the exception of
// its code, from huff._errors.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "huff/huff.h"

namespace py = pybind11;

namespace {

// Work on fewer bytes than this keeps the GIL: releasing and taking it back
// costs more than such a call.
constexpr std::size_t GIL_FREE_BYTES = 4096;

// A C-contiguous buffer of bytes, held for the length of a call.
class Bytes {
 public:
  explicit Bytes(const py::buffer& object, bool writable = false) {
    const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
    if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) throw py::error_already_set();
  }
  ~Bytes() { PyBuffer_Release(&view_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;

  std::span<const std::uint8_t> span() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }
  std::span<std::uint8_t> room() const {
    return {static_cast<std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// Runs work with the GIL released when it handles bytes or more.
template <class Work>
auto withoutGil(std::size_t bytes, Work&& work) {
  if (bytes < GIL_FREE_BYTES) return work();
  py::gil_scoped_release released;
  return work();
}

// A bytes object of size bytes whose room is filled by fill(room), which
// returns how many it used; it is then cut to that.
template <class Fill>
py::bytes bytesMade(std::size_t size, std::size_t work, Fill&& fill) {
  PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (made == nullptr) throw py::error_already_set();
  py::object owner = py::reinterpret_steal<py::object>(made);
  const std::span<std::uint8_t> room(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(made)), size);
  const std::size_t used = withoutGil(work, [&] { return fill(room); });
  if (used != size) {
    PyObject* cut = owner.release().ptr();
    if (_PyBytes_Resize(&cut, static_cast<Py_ssize_t>(used)) != 0) throw py::error_already_set();
    owner = py::reinterpret_steal<py::object>(cut);
  }
  return py::reinterpret_steal<py::bytes>(owner.release());
}

py::bytes bytesOf(const std::vector<std::uint8_t>& bytes) {
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The one place where a type meets the face's options: huff.hz.compress's
// spellings are huffz --type's, so the bytes are its bytes; an unknown one
// is the face's BadArgument, in its words.
void applyType(const std::optional<std::string>& type, huff::hz::CompressOptions* options) {
  if (type) options->transform = huff::hz::Transform::parse(*type);
}

huff::hz::CompressOptions compressOptionsOf(int level, unsigned threads, const std::optional<huff::Tree>& tree,
                                            const std::optional<std::string>& type) {
  huff::hz::CompressOptions options;
  options.level = level;
  options.threads = threads;
  if (tree) {
    options.trees = huff::hz::Trees::Given;
    options.tree = *tree;
  }
  applyType(type, &options);
  return options;
}

huff::hz::DecompressOptions decompressOptionsOf(unsigned threads, const std::optional<huff::Tree>& tree) {
  huff::hz::DecompressOptions options;
  options.threads = threads;
  options.tree = tree;
  return options;
}

// Real .hz data packs to about its text's size or less; the bound covers the
// built-in tree's longest codes and is far larger.  A first room of this many
// bytes serves nearly every call, and one too small is tried again.
std::size_t firstRoom(std::size_t textSize, std::size_t bound) {
  const std::size_t likely = textSize + textSize / 64 + 65536;
  return likely < bound ? likely : bound;
}

py::bytes hzCompress(const py::buffer& data, int level, unsigned threads, const std::optional<huff::Tree>& tree,
                     const std::optional<std::string>& type) {
  const huff::hz::CompressOptions options = compressOptionsOf(level, threads, tree, type);
  const Bytes text(data);
  const std::size_t bound = huff::hz::compressedSizeBound(text.size(), options);
  try {
    return bytesMade(firstRoom(text.size(), bound), text.size(),
                     [&](std::span<std::uint8_t> room) { return huff::hz::compressTo(text.span(), room, options); });
  } catch (const huff::Error& error) {
    if (error.code() != huff::ErrorCode::OutputFull) throw;
  }
  const std::vector<std::uint8_t> packed =
      withoutGil(text.size(), [&] { return huff::hz::compress(text.span(), options); });
  return bytesOf(packed);
}

py::bytes hzDecompress(const py::buffer& data, unsigned threads, const std::optional<huff::Tree>& tree) {
  const huff::hz::DecompressOptions options = decompressOptionsOf(threads, tree);
  const Bytes packed(data);
  // The room the header announces, unless it is more than the data can hold
  // (a byte takes one bit at least): then the expansion finds the damage.
  const std::uint64_t announced = huff::hz::decompressedSize(packed.span());
  if (announced <= std::uint64_t{8} * packed.size()) {
    try {
      return bytesMade(static_cast<std::size_t>(announced), packed.size(), [&](std::span<std::uint8_t> room) {
        return huff::hz::decompressTo(packed.span(), room, options);
      });
    } catch (const huff::Error& error) {
      // Members after the first, whose lengths the first header does not say.
      if (error.code() != huff::ErrorCode::OutputFull) throw;
    }
  }
  const std::vector<std::uint8_t> text =
      withoutGil(packed.size(), [&] { return huff::hz::decompress(packed.span(), options); });
  return bytesOf(text);
}

std::size_t hzDecompressInto(const py::buffer& data, const py::buffer& out, unsigned threads,
                             const std::optional<huff::Tree>& tree) {
  const huff::hz::DecompressOptions options = decompressOptionsOf(threads, tree);
  const Bytes packed(data);
  const Bytes room(out, true);
  return withoutGil(packed.size(), [&] { return huff::hz::decompressTo(packed.span(), room.room(), options); });
}

// The text of data, or None while it is cut short: more of it is to come.
py::object hzDecompressComplete(const py::buffer& data, unsigned threads, const std::optional<huff::Tree>& tree) {
  try {
    return hzDecompress(data, threads, tree);
  } catch (const huff::Error& error) {
    if (error.code() != huff::ErrorCode::BadInput) throw;
    // Cut short, or not yet as long as the magic number that begins it.
    static constexpr char MAGIC[] = "\x89HZ\n";
    const Bytes packed(data);
    const std::size_t head = std::min(packed.size(), sizeof MAGIC - 1);
    const bool magicSoFar = std::memcmp(packed.span().data(), MAGIC, head) == 0;
    if (std::strcmp(error.what(), "damaged: the data is cut short") == 0 || (head < sizeof MAGIC - 1 && magicSoFar)) {
      return py::none();
    }
    throw;
  }
}

std::pair<std::uint64_t, std::uint64_t> hzCompressFd(int text, int out, int level, unsigned threads,
                                                     const std::optional<huff::Tree>& tree,
                                                     const std::optional<std::string>& type) {
  const huff::hz::CompressOptions options = compressOptionsOf(level, threads, tree, type);
  py::gil_scoped_release released;
  huff::hz::Compressor compressor(options);
  const huff::hz::Sizes sizes = compressor.compress(text, out);
  return {sizes.text, sizes.packed};
}

std::uint64_t hzDecompressFd(int packed, int out, unsigned threads, const std::optional<huff::Tree>& tree) {
  const huff::hz::DecompressOptions options = decompressOptionsOf(threads, tree);
  py::gil_scoped_release released;
  return huff::hz::Decompressor(options).decompress(packed, out);
}

py::bytes encode(const py::buffer& data, const huff::Tree& tree) {
  const Bytes text(data);
  const std::size_t bound = huff::encodedSizeBound(text.size(), tree);
  if (bound <= 2 * text.size() + 64) {
    return bytesMade(bound, text.size(),
                     [&](std::span<std::uint8_t> room) { return huff::encodeTo(text.span(), tree, room); });
  }
  return bytesOf(withoutGil(text.size(), [&] { return huff::encode(text.span(), tree); }));
}

py::bytes decode(const py::buffer& data, const huff::Tree& tree) {
  const Bytes packed(data);
  return bytesOf(withoutGil(packed.size(), [&] { return huff::decode(packed.span(), tree); }));
}

std::array<std::uint64_t, 256> countsOf(const py::sequence& counts) {
  if (counts.size() != 256) {
    throw huff::Error(huff::ErrorCode::BadArgument,
                      "counts has " + std::to_string(counts.size()) + " values, not one for each of the 256 bytes");
  }
  std::array<std::uint64_t, 256> all{};
  for (std::size_t byte = 0; byte < all.size(); ++byte) {
    // Any integer, numpy's too; a negative one or one past 64 bits is no count.
    const py::object count = py::reinterpret_steal<py::object>(PyNumber_Index(py::object(counts[byte]).ptr()));
    if (!count) throw py::error_already_set();
    const unsigned long long value = PyLong_AsUnsignedLongLong(count.ptr());
    if (PyErr_Occurred() != nullptr) {
      PyErr_Clear();
      throw huff::Error(huff::ErrorCode::BadArgument, "count of byte " + std::to_string(byte) + " is " +
                                                          py::str(count).cast<std::string>() +
                                                          ": not a count from 0 to 9223372036854775807");
    }
    all[byte] = value;
  }
  return all;
}

huff::Tree fromCounts(const py::sequence& counts, const std::optional<int>& maxCodeLength) {
  const std::array<std::uint64_t, 256> all = countsOf(counts);
  if (!maxCodeLength) return huff::Tree::fromCounts(all);
  return huff::Tree::fromCounts(all, huff::TreeOptions{.maxCodeLength = *maxCodeLength});
}

huff::Tree fromText(const py::buffer& data, const std::optional<int>& maxCodeLength) {
  const Bytes text(data);
  return withoutGil(text.size(), [&] {
    if (!maxCodeLength) return huff::Tree::fromText(text.span());
    return huff::Tree::fromText(text.span(), huff::TreeOptions{.maxCodeLength = *maxCodeLength});
  });
}

// huff::Error as the exception of its code (huff._errors.error_of).
void raiseError(const huff::Error& error) {
  const py::object errorOf = py::module_::import("huff._errors").attr("error_of");
  const py::object raised = errorOf(static_cast<int>(error.code()), error.what(), error.systemError(),
                                    error.byte(), error.neededTree() ? py::cast(*error.neededTree()) : py::none());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
}

}  // namespace

PYBIND11_MODULE(_huff, module) {
  module.doc() = "The C++ library under the huff package.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const huff::Error& error) {
      raiseError(error);
    }
  });

  module.attr("TREE_IMAGE_BYTES") = huff::TREE_IMAGE_BYTES;
  module.attr("LEVEL_DEFAULT") = huff::hz::LEVEL_DEFAULT;
  module.def("version", [] { return std::string(huff::version()); });

  py::class_<huff::Tree>(module, "Tree")
      .def(py::init<>())
      .def_static("builtin", &huff::Tree::builtin)
      .def_static("from_text", &fromText, py::arg("text"), py::arg("max_code_length") = py::none())
      .def_static("from_counts", &fromCounts, py::arg("counts"), py::arg("max_code_length") = py::none())
      .def_static("from_image", [](const py::buffer& image) { return huff::Tree::fromImage(Bytes(image).span()); })
      .def_static("from_code_lengths",
                  [](const py::buffer& lengths) { return huff::Tree::fromCodeLengths(Bytes(lengths).span()); })
      .def_static("load", &huff::Tree::load, py::arg("path"))
      .def("save", &huff::Tree::save, py::arg("path"))
      .def("image", [](const huff::Tree& tree) { return bytesOf(tree.image()); })
      .def("code_lengths",
           [](const huff::Tree& tree) -> py::object {
             const auto lengths = tree.codeLengths();
             if (!lengths) return py::none();
             return py::bytes(reinterpret_cast<const char*>(lengths->data()), lengths->size());
           })
      .def("code", &huff::Tree::code, py::arg("byte"))
      .def("id", [](const huff::Tree& tree) { return huff::hz::treeId(tree); });

  module.def("encode", &encode, py::arg("data"), py::arg("tree"));
  module.def("decode", &decode, py::arg("data"), py::arg("tree"));
  module.def("hz_compress", &hzCompress, py::arg("data"), py::arg("level"), py::arg("threads"), py::arg("tree"),
             py::arg("type"));
  module.def("hz_decompress", &hzDecompress, py::arg("data"), py::arg("threads"), py::arg("tree"));
  module.def("hz_decompress_into", &hzDecompressInto, py::arg("data"), py::arg("out"), py::arg("threads"),
             py::arg("tree"));
  module.def("hz_decompress_complete", &hzDecompressComplete, py::arg("data"), py::arg("threads"), py::arg("tree"));
  module.def("hz_decompressed_size",
             [](const py::buffer& data) { return huff::hz::decompressedSize(Bytes(data).span()); });
  module.def("hz_compress_fd", &hzCompressFd, py::arg("text"), py::arg("out"), py::arg("level"), py::arg("threads"),
             py::arg("tree"), py::arg("type"));
  module.def("hz_decompress_fd", &hzDecompressFd, py::arg("packed"), py::arg("out"), py::arg("threads"),
             py::arg("tree"));
  module.def("check_type", [](const std::optional<std::string>& type) {
    huff::hz::CompressOptions options;
    applyType(type, &options);
  });
}
