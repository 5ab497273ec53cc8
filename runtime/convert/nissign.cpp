// Included signs (overpunched digits) under a program's conventions, the
// shared NIS sign maps, and the sign nibble of packed and the sign byte of
// NCS items.
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/encoding.h"
#include "kelmo/hash.h"
#include "runtime/internal/cvtinfo.h"

namespace cobexec {
namespace {

bool g_last_sign_invalid = false;
int g_fast_sign_decode = -1;  // -1 until first asked
AHandle g_sign_maps = 0;

// Decode entries use the low four bits for the digit, 0x40 and 0x80 as
// flags; 0x20 marks a character whose decoded value does not fit four bits
// (a non-digit let through), which the lookup then decodes the slow way so
// that both decoders always agree.
constexpr unsigned char kMapWide = 0x20;

bool is_letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The character-classifying decoder. *digit receives the decoded value
// (left unchanged for bytes from 0x80).
int slow_decode(unsigned char *digit, const CvtInfo *cvt, bool *invalid) {
  const unsigned c = *digit;
  *invalid = false;
  if (c >= 0x80) {
    *invalid = true;
    return SIGN_POSITIVE;
  }
  if (c >= '0' && c <= '9') {
    *digit = static_cast<unsigned char>(digit_value(static_cast<unsigned char>(c), cvt));
    return SIGN_POSITIVE;
  }
  if (is_letter(c)) {
    if (numeric_validation() && !((c >= 'A' && c <= 'R') || (c >= 'p' && c <= 'y')))
      *invalid = true;
    if (c <= 'I') {
      *digit = static_cast<unsigned char>(c - 0x40);
      return cvt->letterSign;
    }
    if (c < 'p') {
      *digit = static_cast<unsigned char>(c - 0x49);
      return SIGN_NEGATIVE;
    }
    *digit = static_cast<unsigned char>(c - 0x70);
    return SIGN_NEGATIVE;
  }
  if (c == ' ' || (c >= 0x22 && c <= ')')) {
    if (cvt->flags & CVT_NEG_MINUS16) {
      *digit = static_cast<unsigned char>(c - 0x20);
      return SIGN_NEGATIVE;
    }
    *digit = static_cast<unsigned char>(digit_value(static_cast<unsigned char>(c), cvt));
    return SIGN_POSITIVE;
  }
  switch (c) {
    case '!':
      *digit = (cvt->flags & CVT_NEG_MINUS16) ? 1 : 0;
      return SIGN_NEGATIVE;
    case ':':
    case 0x40:
    case ']':
    case '}':
      *digit = 0;
      return SIGN_NEGATIVE;
    case '?':
    case '[':
    case '{':
      *digit = 0;
      return SIGN_POSITIVE;
    default:
      break;
  }
  *invalid = true;
  *digit = static_cast<unsigned char>(digit_value(static_cast<unsigned char>(c), cvt));
  return SIGN_POSITIVE;
}

void encode(unsigned char *digit, int sign, const CvtInfo *cvt) {
  const unsigned c = *digit;
  if (sign == SIGN_NEGATIVE) {
    if (cvt->flags & CVT_NEG_MINUS16)
      *digit = static_cast<unsigned char>(c - 16);
    else if (cvt->flags & CVT_NEG_SIGN_OFFSET)
      *digit = static_cast<unsigned char>(c + cvt->signOffset);
    else if (c == '0')
      *digit = '}';
    else if (c >= '1' && c <= '9')
      *digit = static_cast<unsigned char>(c + 25);
  } else if (cvt->flags & CVT_POS_SIGN_ENCODED) {
    if (c == '0')
      *digit = '{';
    else if (c >= '1' && c <= '9')
      *digit = static_cast<unsigned char>(c + 16);
  }
}

// The cache key: the conventions the decode depends on, the lenient-digit
// bit and the validation switch of the moment the map is built included.
int map_key(const CvtInfo *cvt) {
  return static_cast<int>(cvt->flags & 0xFFFD) | (numeric_validation() ? 0x10000 : 0);
}

}  // namespace

bool last_sign_invalid() { return g_last_sign_invalid; }

}  // namespace cobexec

using namespace cobexec;

extern "C" {

COBEXEC_API int get_NIS_sign_with_error(unsigned char *digit, const CvtInfo *cvt,
                                        unsigned char *invalid) {
  bool bad;
  int sign;
  const unsigned char *map = cvt->signMap;
  const unsigned char entry = map ? map[*digit] : kMapWide;
  if (!(entry & kMapWide)) {
    *digit = entry & 0x0F;
    bad = entry & NIS_MAP_INVALID;
    sign = (entry & NIS_MAP_NEGATIVE) ? SIGN_NEGATIVE : SIGN_POSITIVE;
  } else {
    sign = slow_decode(digit, cvt, &bad);
    if (map) {
      bad = entry & NIS_MAP_INVALID;
      sign = (entry & NIS_MAP_NEGATIVE) ? SIGN_NEGATIVE : SIGN_POSITIVE;
    }
  }
  g_last_sign_invalid = bad;
  if (invalid) *invalid = bad ? 1 : 0;
  return sign;
}

COBEXEC_API int get_NIS_sign(unsigned char *digit, const CvtInfo *cvt) {
  return get_NIS_sign_with_error(digit, cvt, nullptr);
}

COBEXEC_API void put_NIS_sign(unsigned char *digit, int sign, const CvtInfo *cvt) {
  const unsigned char *map = cvt->signMap;
  if (map && *digit >= '0' && *digit <= '9') {
    *digit = map[(sign == SIGN_NEGATIVE ? NIS_MAP_NEGATIVE_CHARS : NIS_MAP_POSITIVE_CHARS) +
                 (*digit - '0')];
    return;
  }
  encode(digit, sign, cvt);
}

COBEXEC_API int get_NIS_signEC(unsigned char *position, const CvtInfo *cvt) {
  unsigned char c = 0;
  unsigned char *p = position;
  AuGetDigitEC(&p, &c, cvt->encoding, 0);
  const int sign = get_NIS_sign(&c, cvt);
  p = position;
  AuPutDigitEC(&p, c, cvt->encoding, 0);
  return sign;
}

COBEXEC_API void put_NIS_signEC(unsigned char *position, int sign, const CvtInfo *cvt, int) {
  unsigned char c = 0;
  unsigned char *p = position;
  AuGetDigitEC(&p, &c, cvt->encoding, 0);
  put_NIS_sign(&c, sign, cvt);
  p = position;
  AuPutDigitEC(&p, c, cvt->encoding, 0);
}

COBEXEC_API int NPS_sign(int sign, const CvtInfo *cvt) {
  if (sign == SIGN_NEGATIVE) return 0xD;
  const unsigned f = cvt->flags;
  if ((f & (CVT_PACKED_POS_B | CVT_POS_SIGN_ENCODED)) == (CVT_PACKED_POS_B | CVT_POS_SIGN_ENCODED))
    return 0xB;
  if (f & (CVT_NEG_MINUS16 | CVT_NEG_SIGN_OFFSET | CVT_POS_SIGN_ENCODED)) return 0xC;
  return 0xF;
}

COBEXEC_API int NCS_sign(int sign, const CvtInfo *cvt) {
  if (cvt->flags & (CVT_NEG_MINUS16 | CVT_NEG_SIGN_OFFSET | CVT_POS_SIGN_ENCODED))
    return sign == SIGN_NEGATIVE ? 0xD : 0xC;
  return sign;
}

namespace {

// The map of the conventions cvt gives, built once per key and kept.
unsigned char *sign_map(const CvtInfo *cvt) {
  if (!g_sign_maps) {
    g_sign_maps =
        IntKey_NEW(5, nullptr, "NIS sign decoders", "convert/convert.c", __LINE__, nullptr);
    if (!g_sign_maps) return nullptr;
  }
  const int key = map_key(cvt);
  if (auto *cached = static_cast<unsigned char *>(IntKey_get(g_sign_maps, key))) return cached;
  auto *map = static_cast<unsigned char *>(
      Amalloc(NIS_MAP_SIZE, 0, "convert/convert.c", __LINE__, "NIS sign map", nullptr));
  if (!map) return nullptr;  // the slow decoder serves
  CvtInfo plain = *cvt;
  plain.signMap = nullptr;
  for (int c = 0; c < 256; ++c) {
    unsigned char d = static_cast<unsigned char>(c);
    bool bad;
    const int sign = slow_decode(&d, &plain, &bad);
    unsigned char entry = d <= 0x0F ? d : static_cast<unsigned char>(kMapWide | 0x0F);
    if (bad) entry |= NIS_MAP_INVALID;
    if (sign == SIGN_NEGATIVE) entry |= NIS_MAP_NEGATIVE;
    map[c] = entry;
  }
  for (int i = 0; i < 10; ++i) {
    unsigned char d = static_cast<unsigned char>('0' + i);
    encode(&d, SIGN_POSITIVE, &plain);
    map[NIS_MAP_POSITIVE_CHARS + i] = d;
    d = static_cast<unsigned char>('0' + i);
    encode(&d, SIGN_NEGATIVE, &plain);
    map[NIS_MAP_NEGATIVE_CHARS + i] = d;
  }
  // A map the table could not take serves this program alone, for the life
  // of the process like the cached ones.
  (void)IntKey_ADD(g_sign_maps, key, map, "convert/convert.c", __LINE__, nullptr);
  return map;
}

}  // namespace

COBEXEC_API unsigned char *AsetupNISDecoder(CvtInfo *cvt) {
  if (g_fast_sign_decode < 0) g_fast_sign_decode = ACGetValueBool("FAST_SIGN_DECODE", 0) ? 1 : 0;
  if (!g_fast_sign_decode) return nullptr;
  unsigned char *map = sign_map(cvt);
  if (map) cvt->signMap = map;
  return map;
}

const unsigned char *AnativeNISMap(const CvtInfo *cvt) { return sign_map(cvt); }

}  // extern "C"
