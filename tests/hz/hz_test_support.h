// Streams for the .hz tests: unnamed temporary files filled from strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec/mytree.h"
#include "huffman/fittree.h"
#include "hz/expand.h"
#include "hz/input.h"
#include "hz/levels.h"
#include "hz/pack.h"

struct CloseStream {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

inline Stream streamOf(const std::string& bytes) {
  Stream stream(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), stream.get());
  std::rewind(stream.get());
  return stream;
}

inline std::string contentsOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
  return bytes;
}

inline std::string textOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The first reading of a text in a file, read at its offsets, from its
// start: counted, or for frames its length alone.
inline huff::Failure scanOf(const Stream& in, huff::HzTextScan* scan, bool count = true) {
  return huff::hzScanText(huff::TextSource::ofFile(fileno(in.get())), 0, scan, {.count = count});
}

// The packing of the same: the .hz file of its text, into out, frames
// planned with plan.
inline huff::Failure packOf(const Stream& in, const huff::HzTextScan& scan, const huff::HzTreeChoice& choice,
                            std::FILE* out, huff::WorkCrew& crew, std::uint64_t* bytes,
                            const huff::HzPlanOptions& plan = huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT),
                            std::uint64_t* planned = nullptr) {
  return huff::hzPack(huff::TextSource::ofFile(fileno(in.get())), 0, scan, choice, plan, out, crew, nullptr, bytes,
                      planned);
}

// The .hz file of text with the tree of the kind (fitted to the text when Fitted or File).
inline std::string packed(const std::string& text, huff::HzTreeKind kind) {
  Stream in = streamOf(text);
  huff::HzTextScan scan;
  EXPECT_FALSE(scanOf(in, &scan).failed());
  huff::arrayTree tree = huff::mytree_data;
  if (kind != huff::HzTreeKind::Builtin) {
    EXPECT_FALSE(huff::fitArrayTree(scan.counts, &tree).failed());
  }
  Stream out(std::tmpfile());
  std::uint64_t bytes = 0;
  huff::WorkCrew crew(1);
  EXPECT_FALSE(packOf(in, scan, {kind, tree}, out.get(), crew, &bytes).failed());
  const std::string file = contentsOf(out.get());
  EXPECT_EQ(bytes, file.size());
  return file;
}

// The file of frames of text planned with plan, on a crew of threads, and
// what the planner priced it at (planned), from its file read at offsets.
// With a transform, the text is packed as values of it throughout.
inline std::string framed(const std::string& text, unsigned threads = 1,
                          const huff::HzPlanOptions& plan = huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT),
                          std::uint64_t* planned = nullptr, const huff::ValueTransform& transform = {}) {
  Stream in = streamOf(text);
  huff::WorkCrew crew(threads);
  huff::HzTextScan scan;
  EXPECT_FALSE(scanOf(in, &scan, false).failed());
  if (!huff::valueTransformNone(transform)) scan.values = huff::valuesLayoutOf(text.size(), transform);
  Stream out(std::tmpfile());
  std::uint64_t bytes = 0;
  huff::HzTreeChoice choice;
  EXPECT_FALSE(huff::hzChooseTree(scan, huff::HzTreeKind::Framed, huff::mytree_data, &choice).failed());
  EXPECT_FALSE(packOf(in, scan, choice, out.get(), crew, &bytes, plan, planned).failed());
  const std::string file = contentsOf(out.get());
  EXPECT_EQ(bytes, file.size());
  return file;
}

struct Expanded {
  huff::Failure result;
  std::string text;
};

inline Expanded expanded(const std::string& file, unsigned threads = 1) {
  Stream in = streamOf(file);
  huff::HzHeader header;
  Expanded outcome;
  outcome.result = huff::hzReadHeader(in.get(), &header);
  if (outcome.result.failed()) return outcome;
  Stream out(std::tmpfile());
  huff::HzExpandOptions options;
  options.threads = threads;
  outcome.result = huff::hzExpand(in.get(), header, out.get(), options);
  outcome.text = contentsOf(out.get());
  return outcome;
}
