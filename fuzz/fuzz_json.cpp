// Fuzz target: the JSON routines on outside text. An input is a control
// byte, then JSON text, optionally a NUL and a path. The text goes through the scanner, the queries at that path and
// at fixed ones, the member walk, the formatter and merge, the flat
// tokenizer (in small token arrays, resumed), both Base64 decoders, and
// JSON PARSE into an item of the type the control byte chooses. Every
// offset and length reported must lie in the text, and no decoder may
// write past the room it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/unsound.h"
#include "cobexec/json.h"
#include "cobexec/libcall.h"

namespace {

using fuzz::unsound;

struct Span {
  int length;
};

int check_token(int, const char *, int offset, int length, void *data) {
  const int n = static_cast<Span *>(data)->length;
  if (offset < 0 || length < 0 || offset > n || length > n - offset) unsound("a token outside the text");
  return 0;
}

int null_sink(const char *, int length, void *) { return length; }

// Decoders write into a buffer with a guard after the room they get.
constexpr unsigned char kGuard = 0xA5;
bool guard_intact(const std::vector<unsigned char> &b, std::size_t room) {
  for (std::size_t i = room; i < b.size(); ++i)
    if (b[i] != kGuard) return false;
  return true;
}

void queries(const std::string &text, const char *path) {
  const int n = static_cast<int>(text.size());
  const char *t = text.data();
  const char *tok = nullptr;
  int len = 0;
  if (mjson_find(t, n, path, &tok, &len) != 0 && (tok < t || len < 0 || tok + len > t + n))
    unsound("a found value outside the text");
  double d;
  int b;
  (void)mjson_get_number(t, n, path, &d);
  (void)mjson_get_bool(t, n, path, &b);
  for (int room : {1, 8, 64}) {
    std::vector<unsigned char> buf(static_cast<std::size_t>(room) + 16, kGuard);
    const int got = mjson_get_string(t, n, path, reinterpret_cast<char *>(buf.data()), room);
    if (got >= room || !guard_intact(buf, static_cast<std::size_t>(room))) unsound("a string past its buffer");
    std::fill(buf.begin(), buf.end(), kGuard);
    (void)mjson_get_hex(t, n, path, reinterpret_cast<char *>(buf.data()), room);
    if (!guard_intact(buf, static_cast<std::size_t>(room))) unsound("hex bytes past the buffer");
    std::fill(buf.begin(), buf.end(), kGuard);
    (void)mjson_get_base64(t, n, path, reinterpret_cast<char *>(buf.data()), room);
    if (!guard_intact(buf, static_cast<std::size_t>(room))) unsound("Base64 bytes past the buffer");
  }
}

void walk(const std::string &text) {
  const int n = static_cast<int>(text.size());
  int offset = 0, ko, kl, vo, vl, vk;
  for (int i = 0; i < 4096; ++i) {
    const int next = mjson_next(text.data(), n, offset, &ko, &kl, &vo, &vl, &vk);
    if (next == 0) return;
    if (next <= offset || next > n) unsound("the member walk does not move forward in the text");
    if (vo < 0 || vl < 0 || vo > n || vl > n - vo) unsound("a member outside the text");
    offset = next;
  }
  unsound("the member walk does not end");
}

void tokens(const std::string &text) {
  for (unsigned room : {0u, 1u, 3u, 16u}) {
    JsmnParser p;
    jsmn_init(&p);
    std::vector<JsmnToken> toks(room ? room * 8 : 1);
    unsigned have = room;
    for (int round = 0; round < 16; ++round) {
      const int r = jsmn_parse(&p, text.data(), text.size(), room ? toks.data() : nullptr, have);
      if (r >= 0 && room) {
        for (int i = 0; i < r && i < static_cast<int>(have); ++i) {
          const JsmnToken &k = toks[static_cast<std::size_t>(i)];
          if (k.start < -1 || k.start > static_cast<int>(text.size()) || k.end > static_cast<int>(text.size()))
            unsound("a token outside the text");
        }
      }
      if (r != JSMN_ERROR_NOMEM || !room || have >= toks.size()) break;
      have += room;  // a larger array resumes
    }
  }
}

void base64(const std::string &text) {
  const auto *in = reinterpret_cast<const unsigned char *>(text.data());
  const auto n = static_cast<unsigned>(text.size());
  const std::size_t room = b64d_size(n);
  std::vector<unsigned char> out(room + 16, kGuard);
  const unsigned got = b64_decode(in, n, out.data());
  if (got > room || !guard_intact(out, room)) unsound("b64_decode past its size");
  for (int small : {0, 2, 5}) {
    std::vector<unsigned char> b(static_cast<std::size_t>(small) + 16, kGuard);
    (void)mjson_base64_dec(text.data(), static_cast<int>(n), reinterpret_cast<char *>(b.data()), small);
    if (!guard_intact(b, static_cast<std::size_t>(small))) unsound("mjson_base64_dec past its buffer");
  }
}

ArgumentDescriptor arg(const void *p, std::int64_t size, std::uint16_t type, int digits = 0, int scale = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(const_cast<void *>(p));
  a.a_size = size;
  a.a_type = type;
  a.a_digits = static_cast<std::uint8_t>(digits);
  a.a_scale = static_cast<std::int8_t>(scale);
  return a;
}

// JSON PARSE of text into one item, or into a table of four of them when
// the path has one subscript (the sizes then those of the table, as the
// compiler gives them: the program's own layout, not outside input).
void json_parse(std::uint8_t control, std::string text, const std::string &path) {
  struct Item {
    std::uint16_t type;
    int size, digits, scale;
  };
  static const Item kItems[] = {
      {Alphanum, 12, 0, 0}, {NumUnsigned, 6, 6, 0}, {NumSigned, 7, 7, 2},
      {PackedSigned, 4, 7, 0}, {BinarySigned, 4, 9, 0}, {National, 8, 0, 0},
      {Float, 8, 0, 0}, {Group, 30, 0, 0},
  };
  const Item &it = kItems[control % (sizeof kItems / sizeof kItems[0])];
  const bool latin1 = control & 0x10;
  const char mode = control & 0x20 ? '0' : '1';
  int levels = 0;
  for (char c : path) levels += c == '[';
  const std::string sizes = levels == 1 ? "4_" + std::to_string(it.size) + ";" : "";
  const int occurrences = sizes.empty() ? 1 : 4;
  std::vector<unsigned char> area(static_cast<std::size_t>(it.size * occurrences) + 16, kGuard);
  std::string label = "ITEM";
  const char zero = '0', one = '1', two = '2', conv = latin1 ? '1' : '0';
  ArgumentDescriptor start[5] = {arg(&zero, 1, Alphanum), arg(text.data(), static_cast<std::int64_t>(text.size()), Alphanum),
                                 arg(&conv, 1, Alphanum), arg(area.data(), it.size * occurrences, it.type, it.digits, it.scale),
                                 arg(&mode, 1, Alphanum)};
  c_parse_json("$PARSEJSON", 5, start, 0);
  ArgumentDescriptor item[9] = {arg(&one, 1, Alphanum),
                                arg(label.data(), static_cast<std::int64_t>(label.size()), Alphanum),
                                arg(area.data(), it.size, it.type, it.digits, it.scale),
                                arg(&zero, 1, Alphanum), arg(&zero, 1, Alphanum), arg(&zero, 1, Alphanum),
                                arg(&zero, 1, Alphanum),
                                arg(path.data(), static_cast<std::int64_t>(path.size()), Alphanum),
                                arg(sizes.data(), static_cast<std::int64_t>(sizes.size()), Alphanum)};
  c_parse_json("$PARSEJSON", levels == 1 ? 9 : 8, item, 0);
  ArgumentDescriptor end[1] = {arg(&two, 1, Alphanum)};
  c_parse_json("$PARSEJSON", 1, end, 0);
  if (!guard_intact(area, static_cast<std::size_t>(it.size * occurrences))) unsound("JSON PARSE past its item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  // The text on its own heap block, so that a read past it is seen.
  const std::string text = rest.substr(0, nul);
  const std::string path = nul == std::string::npos ? "$" : rest.substr(nul + 1);
  Span span{static_cast<int>(text.size())};
  (void)mjson(text.data(), span.length, check_token, &span);
  (void)Amjson(text.data(), span.length);
  queries(text, path.c_str());
  for (const char *fixed : {"$", "$.a", "$[0]", "$.a.b[1]"}) queries(text, fixed);
  walk(text);
  (void)mjson_pretty(text.data(), span.length, "  ", null_sink, nullptr);
  (void)mjson_pretty(text.data(), span.length, "", null_sink, nullptr);
  (void)mjson_merge(text.data(), span.length, text.data(), span.length, null_sink, nullptr);
  (void)mjson_globmatch(path.data(), static_cast<int>(path.size()), text.data(), span.length);
  tokens(text);
  base64(text);
  json_parse(control, text, path);
  return 0;
}
