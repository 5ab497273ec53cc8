// Double-byte character sets: the process-wide current set, the byte tests
// every text walker uses, full-width forms and the JIS/Shift-JIS numbering.
#include "kelmo/dbcs.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kelmo/libthread.h"

namespace {

// Chosen once per process at start-up, before any other thread runs; after
// that only read.
int16_t g_set = -1;
uint16_t g_space = 0;       // first byte in the high half
const uint16_t g_wide = 0;  // nothing gives the wide space a value

// Full-width forms as JIS X 0208 codes (row byte high, cell byte low), for
// the printable ASCII characters 0x20-0x7E. The two quotes differ between
// the Shift-JIS and the EUC table: Shift-JIS text shows them as primes, EUC
// text as closing quotation marks.
constexpr uint16_t kAsciiJis[95] = {
    0x2121, 0x212A, 0x0000, 0x2174, 0x2170, 0x2173, 0x2175, 0x0000,  // space ! " # $ % & '
    0x214A, 0x214B, 0x2176, 0x215C, 0x2124, 0x215D, 0x2125, 0x213F,  // ( ) * + , - . /
    0x2330, 0x2331, 0x2332, 0x2333, 0x2334, 0x2335, 0x2336, 0x2337,  // 0-7
    0x2338, 0x2339, 0x2127, 0x2128, 0x2163, 0x2161, 0x2164, 0x2129,  // 8 9 : ; < = > ?
    0x2177, 0x2341, 0x2342, 0x2343, 0x2344, 0x2345, 0x2346, 0x2347,  // @ A-G
    0x2348, 0x2349, 0x234A, 0x234B, 0x234C, 0x234D, 0x234E, 0x234F,  // H-O
    0x2350, 0x2351, 0x2352, 0x2353, 0x2354, 0x2355, 0x2356, 0x2357,  // P-W
    0x2358, 0x2359, 0x235A, 0x214E, 0x216F, 0x214F, 0x2130, 0x2132,  // X Y Z [ \ ] ^ _
    0x212E, 0x2361, 0x2362, 0x2363, 0x2364, 0x2365, 0x2366, 0x2367,  // ` a-g
    0x2368, 0x2369, 0x236A, 0x236B, 0x236C, 0x236D, 0x236E, 0x236F,  // h-o
    0x2370, 0x2371, 0x2372, 0x2373, 0x2374, 0x2375, 0x2376, 0x2377,  // p-w
    0x2378, 0x2379, 0x237A, 0x2150, 0x2143, 0x2151, 0x2131,          // x y z { | } ~
};
constexpr uint16_t kQuoteSjis = 0x216D;       // double prime
constexpr uint16_t kApostropheSjis = 0x216C;  // prime
constexpr uint16_t kQuoteEuc = 0x2149;        // right double quotation mark
constexpr uint16_t kApostropheEuc = 0x2147;   // right single quotation mark

// Full-width forms of the half-width katakana 0xA1-0xDF (JIS codes).
constexpr uint16_t kKanaJis[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521,          // A1-A7
    0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,  // A8-AF
    0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,  // B0-B7
    0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,  // B8-BF
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,  // C0-C7
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,  // C8-CF
    0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,  // D0-D7
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,  // D8-DF
};

// JIS X 0208 code to Shift-JIS (first byte high), for rows 1 to 94.
constexpr uint16_t jis_to_sjis(uint16_t jis) {
  unsigned j1 = jis >> 8, j2 = jis & 0xFF;
  unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  return static_cast<uint16_t>(s1 << 8 | s2);
}
constexpr uint16_t jis_to_euc(uint16_t jis) { return jis | 0x8080; }

struct FullWidthTables {
  std::array<uint16_t, 95> ascii_sjis{};
  std::array<uint16_t, 95> ascii_euc{};
  std::array<uint16_t, 63> kana_sjis{};
  std::array<uint16_t, 63> kana_euc{};
};

constexpr FullWidthTables make_tables() {
  FullWidthTables t;
  for (int i = 0; i < 95; ++i) {
    uint16_t sjis = kAsciiJis[i], euc = kAsciiJis[i];
    if (i == '"' - 0x20) sjis = kQuoteSjis, euc = kQuoteEuc;
    if (i == '\'' - 0x20) sjis = kApostropheSjis, euc = kApostropheEuc;
    t.ascii_sjis[i] = jis_to_sjis(sjis);
    t.ascii_euc[i] = jis_to_euc(euc);
  }
  for (int i = 0; i < 63; ++i) {
    t.kana_sjis[i] = jis_to_sjis(kKanaJis[i]);
    t.kana_euc[i] = jis_to_euc(kKanaJis[i]);
  }
  return t;
}

constexpr FullWidthTables kFull = make_tables();
static_assert(kFull.ascii_sjis[0] == 0x8140 && kFull.ascii_euc[0] == 0xA1A1);
static_assert(kFull.ascii_sjis['A' - 0x20] == 0x8260 && kFull.ascii_euc['A' - 0x20] == 0xA3C1);
static_assert(kFull.ascii_sjis['a' - 0x20] == 0x8281 && kFull.ascii_euc['a' - 0x20] == 0xA3E1);
static_assert(kFull.ascii_sjis['"' - 0x20] == 0x818D && kFull.ascii_euc['"' - 0x20] == 0xA1C9);
static_assert(kFull.ascii_sjis['~' - 0x20] == 0x8150 && kFull.ascii_euc['~' - 0x20] == 0xA1B1);
static_assert(kFull.kana_sjis[0] == 0x8142);

bool in(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

bool is_lead(unsigned b) {
  switch (g_set) {
    case 1: return in(b, 0xA1, 0xFE) || b == 0x8E || b == 0x8F;
    case 2: return in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC);
    case 3: return b >= 0x80;
    case 4:
    case 5: return in(b, 0xA1, 0xFE);
    default: return false;
  }
}

bool is_trail(unsigned b) {
  switch (g_set) {
    case 1:
    case 4: return in(b, 0xA1, 0xFE);
    case 2: return in(b, 0x40, 0xFC) && b != 0x7F;
    case 3: return b >= 0x80;
    case 5: return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE);
    default: return false;
  }
}

int truth(bool v) { return v ? (g_set == 3 ? -1 : 1) : 0; }

unsigned byte_at(const char *p) { return static_cast<unsigned char>(*p); }

const char *next_char(const char *p) {
  return is_lead(byte_at(p)) && is_trail(byte_at(p + 1)) ? p + 2 : p + 1;
}

}  // namespace

extern "C" {

KELMO_API void dbc_init(int set) {
  Astdlib_start();  // the set's users reach the library's per-thread record
  if (g_set != -1) return;
  int chosen = set;
  if (set < 0) {
    const char *lang = std::getenv("LANG");
    chosen = lang && (lang[0] == 'j' || lang[0] == 'J') ? 1 : 0;
  }
  Aset_dbc_set(chosen);
}

KELMO_API void Aset_dbc_set(int n) {
  Astdlib_start();
  if (n < 0) return;
  g_set = static_cast<int16_t>(n);
  switch (n) {
    case 1: g_space = 0xA1A1; break;
    case 2: g_space = 0x8140; break;
    case 3:
    case 4:
    case 5: g_space = 0x2020; break;
    default: break;
  }
}

KELMO_API short Aget_dbc_set(void) { return g_set; }
KELMO_API unsigned short Aget_dbc_space(void) { return g_space; }
KELMO_API unsigned short Aget_wide_space(void) { return g_wide; }
KELMO_API int dbc_is_space(unsigned int code) { return code == g_space; }

KELMO_API int dbc_high(int byte) { return truth(is_lead(byte & 0xFF)); }
KELMO_API int dbc_low(int byte) { return truth(is_trail(byte & 0xFF)); }

KELMO_API char *dbc_next(const char *text) { return const_cast<char *>(next_char(text)); }

KELMO_API char *dbc_prev(const char *start, const char *end) {
  if (!start || !end || start >= end) return nullptr;
  const char *p = start;
  for (const char *q = next_char(p); q < end; q = next_char(p)) p = q;
  return const_cast<char *>(p);
}

KELMO_API char *Adbc_strchr(const char *text, int byte) {
  if (g_set <= 0) return const_cast<char *>(std::strchr(text, byte));
  const char c = static_cast<char>(byte);
  for (const char *p = text;; p = next_char(p)) {
    if (*p == c) return const_cast<char *>(p);
    if (!*p) return nullptr;
  }
}

KELMO_API char *Adbc_strrchr(const char *text, int byte) {
  if (g_set <= 0) return const_cast<char *>(std::strrchr(text, byte));
  const char c = static_cast<char>(byte);
  const char *found = nullptr;
  for (const char *p = text;; p = next_char(p)) {
    if (*p == c) found = p;
    if (!*p) return const_cast<char *>(found);
  }
}

KELMO_API unsigned short todbc(int byte) {
  const unsigned b = byte & 0xFF;
  if (b == 0) return 0;
  if (b == 0xFF) return 0xFFFF;
  if (g_set == 2) {
    if (in(b, 0xA1, 0xDF)) return kFull.kana_sjis[b - 0xA1];
    if (in(b, 0x20, 0x7E)) return kFull.ascii_sjis[b - 0x20];
  } else if (in(b, 0x20, 0x7E)) {
    return kFull.ascii_euc[b - 0x20];
  }
  return g_space;
}

KELMO_API unsigned short wtodbc(unsigned int code) {
  if (g_set != 1 || code < 0x8EA1 || code > 0x8EDF) return 0;
  return kFull.kana_euc[code - 0x8EA1];
}

KELMO_API unsigned short i2jis(int n) {
  const unsigned row = 0x21 + n / 94, cell = 0x21 + n % 94;
  return static_cast<unsigned short>((row & 0xFF) | (cell & 0xFF) << 8);
}

KELMO_API int jis2i(unsigned int code) {
  return static_cast<int>((code & 0xFF) * 94 + (code >> 8 & 0xFF)) - 3135;
}

KELMO_API int sjis2i(unsigned int code) {
  const int b1 = code & 0xFF, b2 = code >> 8 & 0xFF;
  return (b1 < 0xA0 ? b1 - 0x81 : b1 - 0xC1) * 188 + (b2 < 0x80 ? b2 - 0x40 : b2 - 0x41);
}

KELMO_API unsigned short i2sjis(int n) {
  const int q = n / 188, r = n % 188;
  const unsigned first = q + 0x81 + (q >= 31 ? 0x40 : 0);
  const unsigned second = r + 0x40 + (r >= 63 ? 1 : 0);
  return static_cast<unsigned short>((first & 0xFF) | (second & 0xFF) << 8);
}

}  // extern "C"
