// Password scramblers: the card-deck keystream (Solitaire on 256 cards and
// two jokers), the password field transform built on it, the shuffled
// 12-byte field, the byte adder and the password prompt.
#include "kelmo/scramble.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/lstream.h"
#include "support/config/internal/store.h"
#include "support/stdlib/internal/endian.h"
#include "support/stdlib/internal/scramble.h"
#include "support/stdlib/internal/settings.h"

namespace kelmo {
namespace {

constexpr int kCards = 258;
constexpr uint16_t kJokerA = 256;
constexpr uint16_t kJokerB = 257;
constexpr int kBottom = kCards - 1;

// The default key phrase. The servers open what the clients scramble, so
// every program must use the same phrase: a site that sets
// A_SCRAMBLE_PHRASE must set it alike on all of its machines.
constexpr char kDefaultPhrase[] = "Kelmo remote file guard";
static_assert(sizeof kDefaultPhrase - 1 == 23);

// Constants of the shuffled field and the byte adder; changing any of them
// makes fields written before unreadable.
constexpr unsigned long kAdderStep = 0x2f;
constexpr unsigned long kSeedMask = 0x3fffffffUL;
// Where the eight password bytes and the four seed bytes (most significant
// first) lie in the 12-byte field; together they cover every place once.
constexpr int kPasswordPlace[8] = {2, 5, 0, 9, 7, 11, 4, 1};
constexpr int kSeedPlace[4] = {10, 3, 8, 6};

struct Deck {
  uint16_t card[kCards];  // position 0 is the top
};

int g_type = 0;
int g_live = 0;
long (*g_clock)() = nullptr;

int find(const Deck &d, uint16_t value) {
  for (int i = 0; i < kCards; ++i)
    if (d.card[i] == value) return i;
  return -1;  // not reached: both jokers are always in the deck
}

// Moves the card at pos one place down; from the bottom it goes to just
// below the top card.
void move_down(Deck &d, int pos) {
  if (pos < kBottom) {
    uint16_t t = d.card[pos];
    d.card[pos] = d.card[pos + 1];
    d.card[pos + 1] = t;
    return;
  }
  uint16_t t = d.card[kBottom];
  std::memmove(&d.card[2], &d.card[1], (kCards - 2) * sizeof d.card[0]);
  d.card[1] = t;
}

// The top n cards go just above the bottom card.
void count_cut(Deck &d, int n) {
  if (n <= 0 || n >= kBottom) return;
  uint16_t top[kCards];
  std::memcpy(top, d.card, static_cast<size_t>(n) * sizeof d.card[0]);
  std::memmove(&d.card[0], &d.card[n], static_cast<size_t>(kBottom - n) * sizeof d.card[0]);
  std::memcpy(&d.card[kBottom - n], top, static_cast<size_t>(n) * sizeof d.card[0]);
}

void triple_cut(Deck &d) {
  int a = find(d, kJokerA), b = find(d, kJokerB);
  int first = a < b ? a : b, second = a < b ? b : a;
  Deck out;
  int k = 0;
  for (int i = second + 1; i < kCards; ++i) out.card[k++] = d.card[i];
  for (int i = first; i <= second; ++i) out.card[k++] = d.card[i];
  for (int i = 0; i < first; ++i) out.card[k++] = d.card[i];
  d = out;
}

void deck_step(Deck &d) {
  move_down(d, find(d, kJokerA));
  move_down(d, find(d, kJokerB));
  move_down(d, find(d, kJokerB));
  triple_cut(d);
  uint16_t bottom = d.card[kBottom];
  if (bottom < kJokerA) count_cut(d, bottom + 1);
}

bool is_key_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void key_deck(Deck &d, const char *phrase) {
  for (int i = 0; i < kCards; ++i) d.card[i] = static_cast<uint16_t>(i);
  for (const char *p = phrase ? phrase : ""; *p; ++p) {
    if (!is_key_character(*p)) continue;
    deck_step(d);
    count_cut(d, static_cast<unsigned char>(*p) + 1);
  }
}

int next_byte(Deck &d) {
  for (;;) {
    deck_step(d);
    uint16_t top = d.card[0];
    int v = top >= kJokerA ? 256 : top;
    uint16_t out = d.card[v + 1];
    if (out < kJokerA) return out;
  }
}

Deck *deck_of(AHandle h) { return g_type ? static_cast<Deck *>(H_get(h, g_type)) : nullptr; }

void release_type_if_unused() {
  if (g_type && g_live == 0) {
    H_undeclare(g_type);
    g_type = 0;
  }
}

void scramble(char *buffer, int length, unsigned long seed, int sign) {
  if (!buffer) return;
  for (int i = 0; i < length; ++i) {
    auto add = static_cast<unsigned char>(seed + static_cast<unsigned long>(i) * kAdderStep);
    auto b = static_cast<unsigned char>(buffer[i]);
    buffer[i] = static_cast<char>(static_cast<unsigned char>(sign > 0 ? b + add : b - add));
  }
}

}  // namespace

void set_scramble_clock(long (*now)()) { g_clock = now; }

void define_scramble_variables() {
  static const ACVarDef kVariables[] = {
      {"A_SCRAMBLE_PHRASE", AC_RAW, AC_TEXT(kDefaultPhrase), nullptr, 0, nullptr, 0},
  };
  if (!config::running()) return;
  ACVariable *v = ACGetDefVar("A_SCRAMBLE_PHRASE", 0);
  if (v && !(v->flags & AC_VAR_USER_DEFINED)) return;
  ACDefineVariables(kVariables, 1, 0);
  config::mark_secret("A_SCRAMBLE_PHRASE", 0);
}

const char *scramble_phrase() {
  define_scramble_variables();
  const char *text = setting_text("A_SCRAMBLE_PHRASE");
  return text && *text ? text : kDefaultPhrase;
}

}  // namespace kelmo

extern "C" {

KELMO_API AHandle AkeystreamNew(const char *phrase) {
  using namespace kelmo;
  if (!g_type) {
    AHandleType type = {sizeof(Deck), {0, 0}, A_MEM_CLASS_OVERHEAD, nullptr, nullptr};
    g_type = H_declare(&type);
    if (!g_type) return 0;
  }
  AHandle h = HBUILDV(g_type, sizeof(Deck), nullptr, __FILE__, __LINE__, "Array for solitaire",
                      nullptr);
  Deck *d = h ? deck_of(h) : nullptr;
  if (!d) {
    if (h) H_FREE(h, __FILE__, __LINE__, nullptr);
    release_type_if_unused();
    return 0;
  }
  ++g_live;
  key_deck(*d, phrase);
  return h;
}

KELMO_API int AkeystreamNext(AHandle keystream) {
  kelmo::Deck *d = kelmo::deck_of(keystream);
  return d ? kelmo::next_byte(*d) : -1;
}

KELMO_API void AkeystreamFree(AHandle keystream) {
  using namespace kelmo;
  Deck *d = deck_of(keystream);
  if (!d) return;
  // The deck is the key's working state: leave nothing of it behind.
  std::memset(d, 0, sizeof *d);
  H_FREE(keystream, __FILE__, __LINE__, nullptr);
  --g_live;
  release_type_if_unused();
}

KELMO_API int ASAFPassword(char *out, const char *in, int length) {
  using namespace kelmo;
  AHandle ks = AkeystreamNew(scramble_phrase());
  if (!ks) return 0;
  Deck *d = deck_of(ks);
  for (int i = 0; out && in && i < length; ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(in[i]) ^ next_byte(*d));
  AkeystreamFree(ks);
  return 1;
}

KELMO_API void AscrambleAdd(char *buffer, int length, unsigned long seed) {
  kelmo::scramble(buffer, length, seed, 1);
}

KELMO_API void AscrambleSubtract(char *buffer, int length, unsigned long seed) {
  kelmo::scramble(buffer, length, seed, -1);
}

KELMO_API void Ashufflepass(char *field, char *text, int encode) {
  using namespace kelmo;
  if (!field || !text) return;
  if (encode) {
    size_t n = strnlen(text, 8);
    std::memset(text + n, 0, 8 - n);
    long now = g_clock ? g_clock() : static_cast<long>(std::time(nullptr));
    unsigned long seed = static_cast<unsigned long>(now) & kSeedMask;
    char bytes[8];
    std::memcpy(bytes, text, 8);
    AscrambleAdd(bytes, 8, seed);
    unsigned char seed_bytes[4];
    store_be32(seed_bytes, static_cast<uint32_t>(seed));
    for (int i = 0; i < 8; ++i) field[kPasswordPlace[i]] = bytes[i];
    for (int i = 0; i < 4; ++i) field[kSeedPlace[i]] = static_cast<char>(seed_bytes[i]);
    return;
  }
  unsigned char seed_bytes[4];
  for (int i = 0; i < 4; ++i) seed_bytes[i] = static_cast<unsigned char>(field[kSeedPlace[i]]);
  for (int i = 0; i < 8; ++i) text[i] = field[kPasswordPlace[i]];
  AscrambleSubtract(text, 8, load_be32(seed_bytes));
}

KELMO_API int AGetPwdViaPrompt(const char *first, const char *second, const char *third,
                               char *buffer) {
  os_fprintf(stdout, "%s\n\n%s\n%s", first ? first : "", second ? second : "",
             third ? third : "");
  os_fflush(stdout);
  if (buffer) Agetsilent(buffer, 64);
  return 1;
}

}  // extern "C"
