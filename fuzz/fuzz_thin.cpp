// Fuzz target: the thin client's messages from a display host. An input is
// a control byte (bit 0: protocol 25, else 26; bit 1: an application host
// that translates text through a character map), then messages as they
// arrive: a header (compact, then the rest when long) and its payload. The
// first byte of each payload chooses the order of the value readers that
// run over the rest of it, as a request's handler would read its values.
// Each reader must keep the position inside the payload and leave it
// unchanged when it fails; texts and blocks handed back lie in the payload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/unsound.h"
#include "kelmo/alloc.h"
#include "zakterm/operand.h"
#include "zakterm/thinpack.h"
#include "zakterm/uivars.h"

namespace {

using fuzz::unsound;

bool inside(const unsigned char *p, std::int64_t n, const unsigned char *start, const unsigned char *end) {
  return p >= start && n >= 0 && n <= end - p;
}

// One reader at *pos: its result, the position checked against the payload.
void read_one(int which, const unsigned char **pos, const unsigned char *start, const unsigned char *end) {
  const unsigned char *before = *pos;
  int ok = 0;
  switch (which % 17) {
    case 0: { int8_t v; ok = Athin_unpack_int8_t(pos, end, &v); break; }
    case 1: { uint8_t v; ok = Athin_unpack_uint8_t(pos, end, &v); break; }
    case 2: { int16_t v; ok = Athin_unpack_int16_t(pos, end, &v); break; }
    case 3: { uint16_t v; ok = Athin_unpack_uint16_t(pos, end, &v); break; }
    case 4: { int32_t v; ok = Athin_unpack_int32_t(pos, end, &v); break; }
    case 5: { uint32_t v; ok = Athin_unpack_uint32_t(pos, end, &v); break; }
    case 6: { int32_t v; ok = Athin_uncompress_int32_t(pos, end, &v); break; }
    case 7: { uint32_t v; ok = Athin_unpack_handle(pos, end, &v); break; }
    case 8: { int32_t n; ok = Athin_unpack_num_bytes(pos, end, &n); break; }
    case 9: {
      const unsigned char *d = nullptr;
      const int32_t n = static_cast<int32_t>((end - *pos) / 2);
      ok = Athin_unpack_bytes(pos, end, n, &d);
      if (ok && n > 0 && !inside(d, n, start, end)) unsound("bytes outside the payload");
      break;
    }
    case 10: {
      int32_t n = 0;
      const unsigned char *d = nullptr;
      ok = Athin_unpack_n_bytes(pos, end, &n, &d);
      if (ok && d && !inside(d, n, start, end)) unsound("counted bytes outside the payload");
      break;
    }
    case 11: {
      const char *s = nullptr;
      ok = Athin_unpack_sz(pos, end, &s);
      if (ok && s) {
        const auto *u = reinterpret_cast<const unsigned char *>(s);
        if (!inside(u, 1, start, end) || !std::memchr(s, 0, static_cast<std::size_t>(end - u)))
          unsound("a string outside the payload");
      }
      break;
    }
    case 12: {
      THIN_TEXT t = {};
      ok = Athin_unpack_text_value(pos, end, &t);
      if (ok && t.data && t.length > 0 && !inside(reinterpret_cast<const unsigned char *>(t.data), t.length, start, end))
        unsound("a text outside the payload");
      break;
    }
    case 13: {
      char room[16];
      std::memset(room, 0x5A, sizeof room);
      THIN_TEXT t = {room, 8};
      ok = Athin_unpack_text_value_user_buf(pos, end, &t);
      if (ok && (t.length < 0 || t.length > 8)) unsound("a text longer than its buffer");
      for (int i = 8; i < 16; ++i)
        if (room[i] != 0x5A) unsound("a text past its buffer");
      break;
    }
    case 14: { WIND w; ok = Athin_unpack_wind(pos, end, &w); break; }
    case 15: {
      // Into a caller's record of 16 bytes, and into memory of its own.
      unsigned char record[16 + 8];
      std::memset(record, 0x5A, sizeof record);
      PARAM_INFO p = {};
      int32_t block = 0;
      if (which & 0x20) {
        p.addr = record;
        p.size = 16;
      }
      ok = Athin_unpack_PARAM_INFO(pos, end, &p, &block);
      for (int i = 16; i < 24; ++i)
        if (record[i] != 0x5A) unsound("a parameter past its record");
      if (ok && !(which & 0x20) && p.addr) Afree(p.addr, __FILE__, __LINE__, nullptr);
      break;
    }
    case 16: {
      if (which & 0x20) {
        PARAM_INFO_EX p;
        ok = Athin_unpack_PARAM_INFO_EX(pos, end, &p);
      } else {
        OperandRecord op;
        ok = Athin_unpack_OPTR(pos, end, &op);
      }
      break;
    }
  }
  if (ok ? (*pos < before || *pos > end) : *pos != before) unsound("a reader moved the position wrongly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const int protocol = data[0] & 1 ? 25 : 26;
  static unsigned char map[512];
  static bool made = [] {
    for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = static_cast<unsigned char>(255 - i);
    return true;
  }();
  (void)made;
  Athin_set_character_map(data[0] & 2 ? map : nullptr, data[0] & 2);
  std::size_t at = 1;
  const int compact = Athin_compact_header_size(protocol);
  for (int messages = 0; messages < 64; ++messages) {
    if (size - at < static_cast<std::size_t>(compact)) break;
    unsigned char header[THIN_MAX_HEADER] = {};
    std::memcpy(header, data + at, static_cast<std::size_t>(compact));
    const int rest = Athin_header_rest(protocol, header);
    if (rest < 0 || compact + rest > THIN_MAX_HEADER) unsound("a header longer than any");
    if (size - at < static_cast<std::size_t>(compact + rest)) break;
    std::memcpy(header + compact, data + at + compact, static_cast<std::size_t>(rest));
    at += static_cast<std::size_t>(compact + rest);
    THIN_REQUEST req;
    if (!Athin_parse_header(protocol, header, &req)) break;
    if (req.length < 0 || req.length > THIN_MAX_PAYLOAD) unsound("a header with a length no message has");
    const std::size_t n = static_cast<std::size_t>(req.length) < size - at ? static_cast<std::size_t>(req.length) : size - at;
    // The payload on its own writable block, as the queue holds it.
    std::vector<unsigned char> payload(data + at, data + at + n);
    at += n;
    if (payload.empty()) continue;
    const unsigned char *start = payload.data(), *end = start + payload.size();
    const unsigned char *pos = start + 1;
    unsigned order = payload[0];
    for (int step = 0; step < 64 && pos < end; ++step) {
      read_one(static_cast<int>(order), &pos, start, end);
      order = order * 33u + 7u + static_cast<unsigned>(step);
    }
    Athin_free_busy_value();
  }
  Athin_set_character_map(nullptr, 0);
  return 0;
}
