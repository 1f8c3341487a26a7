// The message generators (see message_sets.h).  Each message is built field by
// field from word lists and a splitmix64 stream (tests/support/splitmix64.h);
// the lists hold what such messages hold in the field, the odd value with
// bytes above 127 among them.
#include "bench/messages/message_sets.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tests/support/splitmix64.h"

namespace messages {

namespace {

// Builds seeded sets of synthetic JSON records, HTTP request headers or log lines, and reads the
// count of them from a command line. messageSet starts one Random and passes it to jsonRecord,
// headerBlock or logLine, which append fixed text and drawn values to a string through the put
// helpers. The messages of a set share that one stream, so each depends on the draws made before
// it. Adding, dropping or moving a single draw therefore changes the rest of the set for the same
// seed.
class Random : public testsupport::SplitMix64 {
 public:
  using SplitMix64::SplitMix64;

  // Gives 0 to bound - 1. The bound must not be 0, since the remainder would be undefined.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  // Takes one draw whatever the outcome; 0 is never true and 100 always is.
  bool chance(unsigned percent) { return below(100) < percent; }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& words) {
    return words[below(N)];
  }
  // Index k with weight 1 / (k + 1), so the first words are the common ones.
  template <std::size_t N>
  std::string_view pickSkewed(const std::array<std::string_view, N>& words) {
    // The weights sum to more than 1, so the draw is scaled to their total. For the five LEVELS
    // the total is about 2.283, which gives INFO about 44% and TRACE about 9%.
    double total = 0;
    for (std::size_t k = 0; k < N; ++k) total += 1.0 / static_cast<double>(k + 1);
    // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, which a
    // double holds exactly.
    double at = static_cast<double>(next() >> 11) / 9007199254740992.0 * total;
    for (std::size_t k = 0; k < N; ++k) {
      // Takes each weight off until the value falls below zero. With at = 1.6 it goes to 0.6, then
      // 0.1, then below zero at k = 2, so the third word is picked.
      at -= 1.0 / static_cast<double>(k + 1);
      if (at < 0) return words[k];
    }
    // Reached only if rounding leaves at at zero or just above after the last weight.
    return words[N - 1];
  }
};

// Order sets frequency, because pickSkewed reads this list: the last name comes up in about 1.1%
// of draws. The length must match the words given, as a shortfall would leave empty views that can
// still be picked.
constexpr std::array<std::string_view, 24> FIRST_NAMES = {
    "James", "Mary", "John", "Linda", "Robert", "Anna", "Michael", "Sarah", "David", "Laura", "Peter", "Emma",
    "Thomas", "Julia", "Daniel", "Sophie", "José", "Zoë", "François", "Jürgen", "Øyvind", "Łukasz", "Ana", "陳"};
constexpr std::array<std::string_view, 20> LAST_NAMES = {
    "Smith", "Johnson", "Brown", "Miller", "Davis", "Wilson", "Taylor", "Clark", "Lewis", "Walker",
    "Young", "King", "Wright", "Green", "Baker", "Müller", "García", "Nowak", "Søndergaard", "李"};
constexpr std::array<std::string_view, 16> CITIES = {
    "London", "Paris", "Berlin", "Madrid", "Rome", "Vienna", "Dublin", "Oslo",
    "Boston", "Chicago", "Toronto", "Sydney", "Zürich", "Kraków", "São Paulo", "東京"};
constexpr std::array<std::string_view, 12> TAGS = {"new", "vip", "beta", "trial", "admin", "mobile",
                                                   "web", "eu", "us", "legacy", "partner", "staff"};
constexpr std::array<std::string_view, 10> MAILBOXES = {"info", "j.smith", "mary", "jbrown", "anna.k",
                                                        "dmiller", "p.lewis", "sales", "tom", "jose.garcia"};
constexpr std::array<std::string_view, 6> DOMAINS = {"example.com", "mail.net", "corp.org",
                                                     "shop.io", "web.de", "post.fr"};
constexpr std::array<std::string_view, 14> PATHS = {
    "/api/v1/users", "/api/v1/orders", "/api/v1/items", "/api/v2/search", "/login", "/logout", "/static/app.js",
    "/static/style.css", "/images/logo.png", "/health", "/metrics", "/api/v1/cart", "/checkout", "/account/settings"};
constexpr std::array<std::string_view, 8> AGENTS = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15",
    "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
    "curl/8.5.0", "python-requests/2.31.0", "Go-http-client/1.1", "okhttp/4.12.0"};
constexpr std::array<std::string_view, 6> LANGUAGES = {"en-US,en;q=0.9", "de-DE,de;q=0.8,en;q=0.5", "fr-FR,fr;q=0.9",
                                                       "en-GB,en;q=0.8", "es-ES,es;q=0.9,en;q=0.4", "ja-JP,ja;q=0.9"};
constexpr std::array<std::string_view, 5> LEVELS = {"INFO", "DEBUG", "WARN", "ERROR", "TRACE"};
constexpr std::array<std::string_view, 8> COMPONENTS = {"http", "db", "cache", "auth", "worker", "scheduler", "mailer", "queue"};
constexpr std::array<std::string_view, 10> EVENTS = {
    "request done", "cache miss", "query slow", "token refreshed", "job queued", "job finished",
    "connection reset by peer", "retrying after timeout", "user not found", "payload too large"};

void put(std::string* out, std::string_view text) { out->append(text); }

void putNumber(std::string* out, std::uint64_t value) { out->append(std::to_string(value)); }

// Pads with zeros on the left but never cuts: 7 at width 3 gives 007, while 1234 stays 1234.
void putPadded(std::string* out, std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  // The test also keeps the unsigned subtraction below from wrapping when the number is wider than
  // the field.
  if (digits.size() < static_cast<std::size_t>(width)) out->append(static_cast<std::size_t>(width) - digits.size(), '0');
  out->append(digits);
}

void putHex(std::string* out, Random* random, int digits) {
  static constexpr char HEX[] = "0123456789abcdef";
  for (int k = 0; k < digits; ++k) out->push_back(HEX[random->below(16)]);
}

// Draws characters one by one rather than encoding bytes, so no = padding appears whatever the
// length.
void putBase64(std::string* out, Random* random, int chars) {
  static constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int k = 0; k < chars; ++k) out->push_back(BASE64[random->below(64)]);
}

void putDate(std::string* out, Random* random, char between) {
  put(out, "2024-");
  putPadded(out, 1 + random->below(12), 2);
  out->push_back('-');
  // Stopping at 28 keeps the day valid in every month without a calendar.
  putPadded(out, 1 + random->below(28), 2);
  out->push_back(between);
  putPadded(out, random->below(24), 2);
  out->push_back(':');
  putPadded(out, random->below(60), 2);
  out->push_back(':');
  putPadded(out, random->below(60), 2);
}

// Writes a code point as UTF-8 in two, three or four bytes. It has no one-byte case, so point must
// be 0x80 or more; the lowest in SCRIPTS is 0xC0. As an example, 0x410 becomes D0 90 and 0x1F600
// becomes F0 9F 98 80.
void putCodePoint(std::string* out, std::uint32_t point) {
  if (point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | point >> 6));
  } else if (point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | point >> 12));
    out->push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | point >> 18));
    out->push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
  }
  // The low six bits end the sequence at every length, so the branches write only the bytes before
  // them.
  out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
}

// What users type into a free-text field: a word or two, now and then with
// letters of another script (accented Latin, Greek, Cyrillic, CJK, an emoji),
// the bytes that a sample of a few thousand messages holds only some of.
void putUserText(std::string* out, Random* random) {
  static constexpr std::array<std::string_view, 8> WORDS = {"thanks", "please", "call me", "urgent", "see attached",
                                                            "ok", "later", "n/a"};
  // Both ends of a range are included, and no range touches the surrogates, which UTF-8 cannot
  // carry.
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> SCRIPTS = {
      {{0x00C0, 0x017F}, {0x0391, 0x03C9}, {0x0410, 0x044F}, {0x4E00, 0x9FFF}, {0x1F600, 0x1F64F}}};
  put(out, random->pickSkewed(WORDS));
  if (!random->chance(30)) return;
  out->push_back(' ');
  // One script is chosen for the whole run, so its letters are not mixed with those of another.
  const auto& [first, last] = SCRIPTS[random->below(SCRIPTS.size())];
  // The length, 1 to 4 characters, is drawn once as the loop starts. The + 1 makes last reachable:
  // 0x0410 to 0x044F gives 64 choices.
  for (std::uint64_t k = 1 + random->below(4); k > 0; --k) putCodePoint(out, first + static_cast<std::uint32_t>(random->below(last - first + 1)));
}

// Text goes in without JSON escaping, which holds only while the word lists contain no quotes,
// backslashes or control characters.
std::string jsonRecord(Random* random) {
  std::string out;
  // Both names are drawn ahead of the id, though the id is written first.
  const std::string_view first = random->pickSkewed(FIRST_NAMES);
  const std::string_view last = random->pickSkewed(LAST_NAMES);
  put(&out, "{\"id\":");
  putNumber(&out, 100000 + random->below(900000));
  put(&out, ",\"name\":\"");
  put(&out, first);
  out.push_back(' ');
  put(&out, last);
  put(&out, "\",\"email\":\"");
  put(&out, random->pickSkewed(MAILBOXES));
  putNumber(&out, random->below(100));
  out.push_back('@');
  put(&out, random->pick(DOMAINS));
  put(&out, "\",\"city\":\"");
  put(&out, random->pickSkewed(CITIES));
  put(&out, "\",\"active\":");
  put(&out, random->chance(80) ? "true" : "false");
  put(&out, ",\"score\":");
  putNumber(&out, random->below(1000));
  out.push_back('.');
  putNumber(&out, random->below(10));
  put(&out, ",\"tags\":[");
  // Drawn once, before the loop: 0 to 3 tags, where 0 leaves an empty array and the same tag may
  // come twice.
  const std::uint64_t tags = random->below(4);
  for (std::uint64_t k = 0; k < tags; ++k) {
    if (k > 0) out.push_back(',');
    out.push_back('"');
    put(&out, random->pickSkewed(TAGS));
    out.push_back('"');
  }
  put(&out, "]");
  if (random->chance(10)) {
    put(&out, ",\"note\":\"");
    putUserText(&out, random);
    out.push_back('"');
  }
  put(&out, ",\"created\":\"");
  putDate(&out, random, 'T');
  put(&out, "Z\"}");
  return out;
}

std::string headerBlock(Random* random) {
  std::string out;
  put(&out, random->chance(75) ? "GET " : "POST ");
  put(&out, random->pickSkewed(PATHS));
  if (random->chance(40)) {
    put(&out, "?page=");
    putNumber(&out, 1 + random->below(50));
    put(&out, "&sort=");
    put(&out, random->chance(50) ? "date" : "name");
  }
  put(&out, " HTTP/1.1\r\nHost: ");
  put(&out, random->chance(70) ? "www.example.com" : "api.example.com");
  put(&out, "\r\nUser-Agent: ");
  put(&out, random->pickSkewed(AGENTS));
  put(&out, "\r\nAccept: ");
  put(&out, random->chance(60) ? "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8" : "application/json");
  put(&out, "\r\nAccept-Language: ");
  put(&out, random->pickSkewed(LANGUAGES));
  // From here each optional header brings its own line end, so leaving one out creates no blank
  // line, which would end the block early.
  put(&out, "\r\nAccept-Encoding: gzip, deflate, br\r\n");
  if (random->chance(70)) {
    put(&out, "Cookie: session=");
    putBase64(&out, random, 32);
    put(&out, "; _ga=GA1.2.");
    putNumber(&out, random->below(1000000000));
    put(&out, "\r\n");
  }
  if (random->chance(30)) {
    put(&out, "Authorization: Bearer ");
    putBase64(&out, random, 43);
    put(&out, "\r\n");
  }
  if (random->chance(5)) {
    put(&out, "Content-Disposition: attachment; filename=\"");
    putUserText(&out, random);
    put(&out, ".pdf\"\r\n");
  }
  put(&out, "X-Request-Id: ");
  for (const int digits : {8, 4, 4, 4, 12}) {
    // The length 8 occurs only in the first group, so it serves to leave out the leading dash.
    if (digits != 8) out.push_back('-');
    putHex(&out, random, digits);
  }
  put(&out, "\r\nConnection: keep-alive\r\n\r\n");
  return out;
}

std::string logLine(Random* random) {
  std::string out;
  putDate(&out, random, ' ');
  out.push_back('.');
  // Padding matters after the point: 7 must read .007, not .7.
  putPadded(&out, random->below(1000), 3);
  out.push_back(' ');
  const std::string_view level = random->pickSkewed(LEVELS);
  put(&out, level);
  // Level names have four or five letters; the extra space after the shorter ones lines up the
  // brackets.
  put(&out, level.size() == 4 ? "  [" : " [");
  put(&out, random->pickSkewed(COMPONENTS));
  out.push_back('-');
  putNumber(&out, random->below(16));
  put(&out, "] ");
  put(&out, random->pickSkewed(EVENTS));
  put(&out, " req=");
  putHex(&out, random, 12);
  put(&out, " path=");
  put(&out, random->pickSkewed(PATHS));
  if (random->chance(50)) {
    out.push_back('/');
    putNumber(&out, random->below(100000));
  }
  put(&out, " status=");
  // pick is uniform, so the repeats act as weights: 200 has 3 chances in 8, the others 1 in 8. The
  // view returned points at a literal and so outlives the temporary array.
  put(&out, random->pick(std::array<std::string_view, 8>{"200", "200", "200", "201", "304", "404", "500", "503"}));
  put(&out, " took=");
  putNumber(&out, random->below(2000));
  put(&out, "ms");
  if (random->chance(5)) {
    put(&out, " q=\"");
    putUserText(&out, random);
    out.push_back('"');
  }
  if (random->chance(10)) {
    put(&out, " user=\"");
    put(&out, random->pickSkewed(FIRST_NAMES));
    out.push_back(' ');
    put(&out, random->pickSkewed(LAST_NAMES));
    out.push_back('"');
  }
  // The newline belongs to the message, so joined keeps log lines apart without a separator.
  out.push_back('\n');
  return out;
}

}  // namespace

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Json:
      return "json";
    case Kind::Headers:
      return "headers";
    case Kind::Logs:
      return "logs";
  }
  // Reached only by a value that is not one of the enumerators.
  return "?";
}

std::vector<Message> messageSet(Kind kind, std::size_t count, std::uint64_t seed) {
  // Multiplying before adding the kind keeps nearby seeds apart: with a plain sum, seed 1 of
  // Headers would equal seed 2 of Json. The count plays no part, so a smaller set is the beginning
  // of a larger one.
  Random random(seed * 0x100000001B3ull + static_cast<std::uint64_t>(kind));
  std::vector<Message> set;
  set.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::string text = kind == Kind::Json ? jsonRecord(&random) : kind == Kind::Headers ? headerBlock(&random) : logLine(&random);
    // Converting to uint8_t maps bytes above 127 to 128 to 255 even where char is signed.
    set.emplace_back(text.begin(), text.end());
  }
  return set;
}

Message joined(const std::vector<Message>& set) {
  Message all;
  for (const Message& message : set) all.insert(all.end(), message.begin(), message.end());
  return all;
}

std::size_t countArgument(int argc, char** argv, int at, std::size_t fallback) {
  if (argc <= at) return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(argv[at], &end, 10);
  // Refuses text with no leading number such as "abc", trailing characters as in "12x", and zero.
  if (end == argv[at] || *end != '\0' || value == 0) {
    // Cuts the directory from the program's name for the message.
    const char* slash = std::strrchr(argv[0], '/');
    std::fprintf(stderr, "%s: %s is not a message count\n", slash != nullptr ? slash + 1 : argv[0], argv[at]);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

}  // namespace messages
