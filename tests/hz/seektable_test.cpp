// The seek table and its units, and a stream packed a member a window: a
// table indexes stretches that each expand alone and that add up to the
// file, is taken only where it fits the file, and leaves the frames' cuts
// and streams as they are; a stream's members are its windows packed alone,
// the same bytes on every number of threads.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "hz/crc32.h"
#include "hz/scan.h"
#include "hz/seektable.h"
#include "hz/treechoice.h"
#include "hz/windows.h"
#include "hz_test_support.h"
#include "support/english_text.h"
#include "support/filled_pipe.h"
#include "support/same_bytes.h"

namespace {

using huff::HzSeekUnit;
using huff::HzTreeKind;

// Text whose statistics change every few hundred KB, so that units meet
// frames of their own trees and frames that take the tree before.
std::string variedText(std::size_t size) {
  std::string text;
  for (std::uint64_t seed = 0; text.size() < size; ++seed) {
    text += textOf(testtext::englishLikeText(300000 + 50000 * (seed % 4), seed));
    for (std::size_t k = 0; k < 40000; ++k) text += static_cast<char>('a' + (k * 7 + seed) % 5);
  }
  text.resize(size);
  return text;
}

// The framed file of text, with a seek table as table says.
std::string framedFile(const std::string& text, huff::HzSeekTableRule table, unsigned threads = 1) {
  Stream in = streamOf(text);
  huff::WorkCrew crew(threads);
  huff::HzTextScan scan;
  EXPECT_FALSE(scanOf(in, &scan, false).failed());
  Stream out(std::tmpfile());
  std::uint64_t bytes = 0;
  EXPECT_FALSE(huff::hzPack(huff::TextSource::ofFile(fileno(in.get())), 0, scan, {HzTreeKind::Framed, {}},
                            huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT), out.get(), crew, nullptr, &bytes, nullptr,
                            table)
                   .failed());
  const std::string file = contentsOf(out.get());
  EXPECT_EQ(bytes, file.size());
  return file;
}

std::vector<HzSeekUnit> tableOf(const std::string& file) {
  std::vector<HzSeekUnit> units;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  EXPECT_FALSE(huff::hzReadSeekTable(huff::TextSource::ofMemory({bytes, file.size()}), file.size(), &units).failed());
  return units;
}

struct WalkedFrame {
  huff::HzFrameRecord record;
  std::uint64_t headerAt;
};

std::vector<WalkedFrame> framesOf(const std::string& file) {
  huff::HzInput input(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  huff::HzHeader header;
  EXPECT_FALSE(huff::hzReadHeader(&input, &header).failed());
  std::vector<WalkedFrame> frames;
  EXPECT_FALSE(huff::hzWalkMembers(
                   &input, header, [](const huff::HzMember&) {}, nullptr,
                   [&](const huff::HzFrameRecord& record, std::uint64_t at) {
                     frames.push_back({record, at});
                   })
                   .failed());
  return frames;
}

TEST(HzSeekTable, UnitsExpandAloneAndAddUpToTheFile) {
  // One tree for the first MiBs, which units then make frames carry.
  const std::string text = textOf(testtext::englishLikeText((5 << 20) / 2, 11)) + variedText((5 << 20) / 2);
  const std::string file = framedFile(text, huff::HzSeekTableRule::Always);
  const std::vector<HzSeekUnit> units = tableOf(file);
  ASSERT_GE(units.size(), 4u);
  std::uint64_t packedAt = 0;
  std::uint64_t textAt = 0;
  for (std::size_t k = 0; k < units.size(); ++k) {
    SCOPED_TRACE("unit " + std::to_string(k));
    // A unit begins with the member's header or a frame that carries its
    // model or holds its text as it is.
    const auto first = static_cast<std::uint8_t>(file[packedAt]);
    EXPECT_TRUE(k == 0 ? first == huff::HZ_MAGIC[0]
                       : first == static_cast<std::uint8_t>(huff::HzFrameKind::Own) ||
                             first == static_cast<std::uint8_t>(huff::HzFrameKind::Stored))
        << int{first};
    if (k + 1 < units.size()) {
      EXPECT_GE(units[k].textBytes, huff::HZ_UNIT_BYTES);
    }
    EXPECT_EQ(units[k].crc, huff::crc32Update(0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + textAt,
                                                           units[k].textBytes)));
    packedAt += units[k].packedBytes;
    textAt += units[k].textBytes;
  }
  EXPECT_EQ(textAt, text.size());
  EXPECT_EQ(packedAt + huff::hzSeekTableBytes(units.size()), file.size());

  // The same cuts and streams as without a table; only where a unit begins
  // does a frame that took the model before carry it.
  const std::vector<WalkedFrame> with = framesOf(file);
  const std::vector<WalkedFrame> without = framesOf(framedFile(text, huff::HzSeekTableRule::Never));
  ASSERT_EQ(with.size(), without.size());
  std::size_t carried = 0;
  for (std::size_t k = 0; k < with.size(); ++k) {
    EXPECT_EQ(with[k].record.textBytes, without[k].record.textBytes) << k;
    EXPECT_EQ(with[k].record.contextBits, without[k].record.contextBits) << k;
    if (with[k].record.kind != without[k].record.kind) {
      EXPECT_EQ(without[k].record.kind, huff::HzFrameKind::Previous) << k;
      ++carried;
    }
  }
  EXPECT_LT(carried, units.size());
  const Expanded back = expanded(file, 3);
  EXPECT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, text);
  EXPECT_SAME_BYTES(framedFile(text, huff::HzSeekTableRule::Never, 3),
                    framedFile(text, huff::HzSeekTableRule::Never));
  EXPECT_SAME_BYTES(framedFile(text, huff::HzSeekTableRule::Always, 3), file);
}

// A table is taken only where it fits the file: anything else is read as a
// file without one.
TEST(HzSeekTable, ATableThatDoesNotFitTheFileIsNotTaken) {
  const std::string text = variedText(3 << 20);
  const std::string file = framedFile(text, huff::HzSeekTableRule::Always);
  const std::size_t unitCount = tableOf(file).size();
  ASSERT_GT(unitCount, 0u);
  const auto changed = [&](std::size_t fromEnd, char bits) {
    std::string damaged = file;
    damaged[damaged.size() - fromEnd] = static_cast<char>(damaged[damaged.size() - fromEnd] ^ bits);
    return damaged;
  };
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"cut short", file.substr(0, file.size() - 1)},
      {"its magic", changed(1, 0x01)},
      {"its flags", changed(5, 0x02)},
      {"its count", changed(9, 0x01)},
      {"its member's length", changed(huff::hzSeekTableBytes(unitCount) - 6, 0x01)},
      {"a unit's packed bytes", changed(huff::hzSeekTableBytes(unitCount) - 14, 0x01)},
      {"after another file", framedFile("another", huff::HzSeekTableRule::Never) + file},
      {"a byte after it", file + "x"},
      {"nothing but a footer", file.substr(file.size() - huff::HZ_SEEK_FOOTER_BYTES)},
  };
  for (const auto& c : cases) EXPECT_TRUE(tableOf(c.file).empty()) << c.what;
}


std::string windowsOf(const std::string& text, unsigned threads, huff::HzSeekTableRule table,
                      HzTreeKind asked = HzTreeKind::Framed) {
  const testsupport::FilledPipe pipe(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                     100000);
  Stream out(std::tmpfile());
  huff::WorkCrew crew(threads);
  huff::HzWindowOptions options;
  options.asked = asked;
  options.fileTree = &huff::mytree_data;
  options.plan = huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT);
  options.table = table;
  huff::HzWindowTotals totals;
  EXPECT_FALSE(huff::hzPackWindows(pipe.fd(), out.get(), crew, options, &totals).failed());
  const std::string file = contentsOf(out.get());
  EXPECT_EQ(totals.text, text.size());
  EXPECT_EQ(totals.packed, file.size());
  return file;
}

// The file of text packed on its own, as a window is.
std::string alone(const std::string& text, HzTreeKind asked = HzTreeKind::Framed) {
  Stream in = streamOf(text);
  huff::HzTextScan scan;
  EXPECT_FALSE(scanOf(in, &scan, asked != HzTreeKind::Framed).failed());
  huff::HzTreeChoice choice;
  EXPECT_FALSE(huff::hzChooseTree(scan, asked, huff::mytree_data, &choice).failed());
  Stream out(std::tmpfile());
  huff::WorkCrew crew(1);
  std::uint64_t bytes = 0;
  EXPECT_FALSE(packOf(in, scan, choice, out.get(), crew, &bytes).failed());
  return contentsOf(out.get());
}

TEST(HzWindows, AStreamIsItsWindowsEachPackedAlone) {
  const std::string text = variedText((5 << 20) + 12345);
  const std::string one = windowsOf(text, 1, huff::HzSeekTableRule::Never);
  std::string expected;
  for (std::size_t at = 0; at < text.size(); at += huff::HZ_WINDOW_BYTES) {
    expected += alone(text.substr(at, huff::HZ_WINDOW_BYTES));
  }
  EXPECT_SAME_BYTES(one, expected);
  for (const unsigned threads : {2u, 3u, 15u}) {
    EXPECT_SAME_BYTES(windowsOf(text, threads, huff::HzSeekTableRule::Never), one) << threads << " threads";
  }
  const Expanded back = expanded(one, 2);
  EXPECT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, text);

  // Each window is a unit: the table costs its entries and nothing else.
  const std::string tabled = windowsOf(text, 3, huff::HzSeekTableRule::WherePays);
  const std::vector<HzSeekUnit> units = tableOf(tabled);
  ASSERT_EQ(units.size(), 6u);
  EXPECT_SAME_BYTES(tabled.substr(0, one.size()), one);
  EXPECT_EQ(tabled.size(), one.size() + huff::hzSeekTableBytes(units.size()));
  EXPECT_EQ(units.back().textBytes, 12345u);

  // A stream of one tree a window, and an empty stream: a member still.
  const std::string tiny = "tiny";
  EXPECT_SAME_BYTES(windowsOf(tiny, 2, huff::HzSeekTableRule::WherePays), alone(tiny))
      << "no table where it costs more";
  EXPECT_SAME_BYTES(windowsOf("", 2, huff::HzSeekTableRule::WherePays), alone(""));
  const std::string english = textOf(testtext::englishLikeText((2 << 20) + 7, 3));
  EXPECT_SAME_BYTES(windowsOf(english, 2, huff::HzSeekTableRule::Never, HzTreeKind::Builtin),
                    alone(english.substr(0, huff::HZ_WINDOW_BYTES), HzTreeKind::Builtin) +
                        alone(english.substr(huff::HZ_WINDOW_BYTES, huff::HZ_WINDOW_BYTES), HzTreeKind::Builtin) +
                        alone(english.substr(2 * huff::HZ_WINDOW_BYTES), HzTreeKind::Builtin));
}

}  // namespace
