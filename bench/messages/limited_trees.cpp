// Trees fitted to a sample of messages, held against other messages of the
// same kind: what each message packs into with generate mode's tree, with
// every count raised by one, and with codes limited to a few lengths.
//
//   limited_trees [SAMPLE_MESSAGES [TEST_MESSAGES]]      (2000 and 2000)
//
// The sample is the set of seed 1, the test set that of seed 2 (see
// message_sets.h); the figures are sizes, the same on every machine.  For each
// kind: the packed bytes of the whole test set, message by message, against
// generate mode's tree; the largest message packed against the bound of its
// limit, ceil(size * limit / 8) + 1; then two messages with bytes that a JSON
// sample never held.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/messages/message_sets.h"
#include "huff/huff.h"

namespace {

using messages::Message;

constexpr int LIMITS[] = {12, 16, 20};

struct Fitted {
  std::string name;
  int limit;  // 0: none
  huff::Tree tree;
};

std::vector<Fitted> treesOf(const Message& sample) {
  std::array<std::uint64_t, 256> counts{};
  for (const std::uint8_t byte : sample) ++counts[byte];
  std::array<std::uint64_t, 256> raised = counts;
  for (std::uint64_t& count : raised) ++count;
  std::vector<Fitted> trees = {{"generate", 0, huff::Tree::fromText(sample)},
                               {"counts+1", 0, huff::Tree::fromCounts(raised)}};
  for (const int limit : LIMITS) {
    trees.push_back({"limit " + std::to_string(limit), limit, huff::Tree::fromText(sample, {.maxCodeLength = limit})});
  }
  return trees;
}

std::size_t boundOf(std::size_t size, int limit) { return (size * static_cast<std::size_t>(limit) + 7) / 8 + 1; }

void kindTable(messages::Kind kind, std::size_t sampleCount, std::size_t testCount) {
  const Message sample = messages::joined(messages::messageSet(kind, sampleCount, 1));
  const std::vector<Message> test = messages::messageSet(kind, testCount, 2);
  const std::vector<Fitted> trees = treesOf(sample);
  std::size_t textBytes = 0;
  std::size_t unseenMessages = 0;
  for (const Message& message : test) {
    textBytes += message.size();
    unseenMessages += std::any_of(message.begin(), message.end(), [&](std::uint8_t byte) {
      return std::find(sample.begin(), sample.end(), byte) == sample.end();
    });
  }
  std::printf("%s: sample %zu bytes; test set %zu messages, %zu bytes, %zu of them with a byte the sample lacks\n",
              messages::kindName(kind), sample.size(), test.size(), textBytes, unseenMessages);
  std::printf("  %-9s %12s %9s %9s %16s %16s\n", "tree", "packed", "of text", "vs gen.", "nearest bound", "worst message");
  std::size_t generatePacked = 0;
  for (const Fitted& fitted : trees) {
    std::size_t packed = 0;
    double worstShare = 0;  // packed size over the bound of the limit
    double worstRatio = 0;  // packed size over the message's size
    std::size_t largestPacked = 0;
    std::size_t largestBound = 0;
    for (const Message& message : test) {
      const std::size_t size = huff::encode(message, fitted.tree).size();
      packed += size;
      worstRatio = std::max(worstRatio, static_cast<double>(size) / static_cast<double>(message.size()));
      if (fitted.limit > 0) {
        const std::size_t bound = boundOf(message.size(), fitted.limit);
        const double share = static_cast<double>(size) / static_cast<double>(bound);
        if (share > worstShare) {
          worstShare = share;
          largestPacked = size;
          largestBound = bound;
        }
      }
    }
    if (fitted.limit == 0 && fitted.name == "generate") generatePacked = packed;
    const std::string bound = fitted.limit > 0 ? std::to_string(largestPacked) + "/" + std::to_string(largestBound) : "-";
    std::printf("  %-9s %12zu %8.2f%% %+8.3f%% %16s %14.2fx\n", fitted.name.c_str(), packed,
                100.0 * static_cast<double>(packed) / static_cast<double>(textBytes),
                100.0 * (static_cast<double>(packed) / static_cast<double>(generatePacked) - 1.0), bound.c_str(),
                worstRatio);
  }
}

// Messages with bytes that a JSON sample never held, coded with the trees of
// that sample: the whole sample, and its records that are all ASCII.
void unseenBytes(std::size_t sampleCount) {
  const std::vector<Message> records = messages::messageSet(messages::Kind::Json, sampleCount, 1);
  std::vector<Message> asciiRecords;
  std::copy_if(records.begin(), records.end(), std::back_inserter(asciiRecords), [](const Message& record) {
    return std::all_of(record.begin(), record.end(), [](std::uint8_t byte) { return byte < 0x80; });
  });
  const std::string_view record = "{\"id\":72,\"name\":\"Ærøskøbing Ñandú\",\"ok\":true}";
  const std::pair<std::string, Message> cases[] = {
      {"a " + std::to_string(record.size()) + "-byte JSON record with UTF-8", Message(record.begin(), record.end())},
      {"40 bytes of 0xFE", Message(40, 0xFE)},
  };
  const std::pair<std::string, Message> samples[] = {
      {"the JSON sample", messages::joined(records)},
      {"its " + std::to_string(asciiRecords.size()) + " ASCII-only records", messages::joined(asciiRecords)},
  };
  for (const auto& [sampleName, sample] : samples) {
    std::printf("messages with bytes not in %s (%zu bytes), packed with its trees:\n", sampleName.c_str(),
                sample.size());
    const std::vector<Fitted> trees = treesOf(sample);
    for (const auto& [name, message] : cases) {
      std::printf("  %-36s", name.c_str());
      for (const Fitted& fitted : trees) {
        std::printf("  %s %zu", fitted.name.c_str(), huff::encode(message, fitted.tree).size());
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: limited_trees [SAMPLE_MESSAGES [TEST_MESSAGES]]\n");
    return 2;
  }
  const std::size_t sampleCount = messages::countArgument(argc, argv, 1, 2000);
  const std::size_t testCount = messages::countArgument(argc, argv, 2, 2000);
  std::printf("packed sizes of held-out messages, each coded alone (sample: seed 1, %zu messages; test: seed 2)\n",
              sampleCount);
  for (const messages::Kind kind : messages::KINDS) kindTable(kind, sampleCount, testCount);
  unseenBytes(sampleCount);
  return 0;
}
