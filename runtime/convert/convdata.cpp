// The general data conversion between items that argument descriptors
// describe (text, every numeric storage form, Unicode text), and the display
// text of a numeric operand.
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/national.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/floatops.h"

namespace cobexec {
namespace {

constexpr int64_t kStackBuffer = 4096;
const char kSource[] = "convert/convert.c";

// A buffer on the stack up to 4096 bytes, else allocated; null when the
// allocation failed.
class ConvBuffer {
 public:
  // A size of 0 uses the stack array, so a buffer that turns out not to be needed costs no
  // allocation. Sizes from 0x7FFFFFFF up are not attempted and leave data() null, just like a
  // failed allocation, so callers test data() once for both.
  ConvBuffer(int64_t size, const char *description) : size_(size) {
    if (size <= kStackBuffer) {
      data_ = stack_;
    } else if (size < 0x7FFFFFFF) {
      heap_ = static_cast<unsigned char *>(
          Amalloc(static_cast<unsigned>(size), 0, kSource, __LINE__, description, nullptr));
      data_ = heap_;
    }
  }
  ~ConvBuffer() { Afree(heap_, kSource, __LINE__, nullptr); }
  // A copy would point into the other object's stack array or free the same heap block twice.
  ConvBuffer(const ConvBuffer &) = delete;
  ConvBuffer &operator=(const ConvBuffer &) = delete;
  unsigned char *data() const { return data_; }
  int64_t size() const { return size_; }

 private:
  unsigned char stack_[kStackBuffer];
  unsigned char *heap_ = nullptr;
  unsigned char *data_ = nullptr;
  int64_t size_;
};

// Relies on the Unicode types being numbered consecutively from OP_UNSU to OP_UITEM; narrow_type
// indexes its table on the same assumption.
bool is_unicode(int type) { return type >= OP_UNSU && type <= OP_UITEM; }

// The table has one entry per offset from OP_UNSU and no bounds check, so call it only after
// is_unicode has accepted the type.
int narrow_type(int type) {
  static const unsigned char kNarrow[] = {16, 24, 25, 18, 19, 32, 33, 0, 8, 1, 3};
  return kNarrow[type - OP_UNSU];
}

// The external type of the narrow temporary of a Unicode destination.
int narrow_external(int external) {
  // Works on external descriptor numbers, unlike narrow_type; the result still has to go through
  // Atype_unmap. Numbers not listed become 0.
  switch (external) {
    case 35:
      return 1;
    case 36:
      return 3;
    case 37:
      return 5;
    case 38:
      return 2;
    case 39:
      return 4;
    case 40:
      return 16;
    case 41:
      return 17;
    case 43:
      return 20;
    default:
      return 0;
  }
}

// Left-justified: "ABC" becomes "ABC  " in five bytes and "AB" in two. memmove is used because the
// two areas may overlap.
void copy_text(unsigned char *dest, int64_t dest_size, const unsigned char *src, int64_t src_size) {
  const int64_t n = src_size < dest_size ? src_size : dest_size;
  if (n > 0) std::memmove(dest, src, static_cast<size_t>(n));
  if (dest_size > n) std::memset(dest + n, ' ', static_cast<size_t>(dest_size - n));
}

// The operand refers to the caller's storage and owns nothing. Clearing the whole record first
// gives the fields not set here, such as state and sign, a known start.
OperandRecord operand_of(unsigned char *address, int64_t size, int type, int digits, int scale) {
  OperandRecord op;
  std::memset(&op, 0, sizeof op);
  op.address = address;
  op.size = size;
  op.type = static_cast<uint8_t>(type);
  op.digits = static_cast<int16_t>(digits);
  op.scale = static_cast<int16_t>(scale);
  return op;
}

// Text as a number, read from the right. The work buffer keeps the
// high-order digits: when there are more significant digits than it holds,
// the low-order fraction digits are dropped first; an integer part that does
// not fit keeps its low-order digits and marks the size error.
void parse_text(OperandRecord *op, const unsigned char *text, int64_t size, int accept_period,
                const CvtInfo *cvt) {
  const int w = work_length(cvt);
  const int point = decimal_point(cvt);
  int64_t total = 0, fraction = 0, first_significant = -1;
  bool negative = false;
  // First pass: measures without storing. At a decimal point, total is the number of digits to its
  // right; with several points the leftmost one wins. Other characters are skipped, so "1,234.5-"
  // with a period as point gives 5 digits, fraction 1 and a minus.
  for (int64_t i = size - 1; i >= 0; --i) {
    const unsigned c = text[i];
    if (c >= '0' && c <= '9') {
      ++total;
      if (c != '0') first_significant = total;  // counted from the right
    } else if (static_cast<int>(c) == point || (accept_period && c == '.')) {
      fraction = total;
    } else if (c == '-') {
      negative = true;
    } else if (i + 1 < size &&
               ((c == 'C' && text[i + 1] == 'R') || (c == 'D' && text[i + 1] == 'B'))) {
      negative = true;
    }
  }
  const int64_t significant = first_significant < 0 ? 0 : first_significant;
  int64_t skip = 0;  // digits dropped at the right
  // If w were 30, 33 significant digits with 5 in the fraction would drop 3 and fit. With only 2
  // in the fraction, 2 are dropped, 31 remain, and the size error is set.
  if (significant > w) skip = significant - w < fraction ? significant - w : fraction;
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  op->state = 0;
  if (significant - skip > w) op->state = OP_STATE_SIZE_ERROR;
  int collected = 0;
  int64_t seen = 0;
  // Second pass: the first skip digits from the right are passed over and the rest fill decDigits
  // from its last position leftward, so the number ends right-aligned at w as the other routines
  // expect.
  for (int64_t i = size - 1; i >= 0 && collected < w; --i) {
    const unsigned c = text[i];
    if (c < '0' || c > '9') continue;
    if (seen++ < skip) continue;
    op->decDigits[w - 1 - collected++] = static_cast<unsigned char>(c - '0');
  }
  // Each dropped fraction digit raises the scale by one, which keeps the remaining digits at their
  // true place: "12.50" gives scale -2, or -1 if one digit had to go.
  op->scale = static_cast<int16_t>(-(fraction - skip));
  op->sigDigits = static_cast<int16_t>(collected > -op->scale ? collected : -op->scale);
  if (op->sigDigits > w) op->sigDigits = static_cast<int16_t>(w);
  op->digits = op->sigDigits;
  op->sign = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  op->type = OP_NCS;
  op->valueInside = 1;
}

// Decides whether conv_output reserves a position for a minus sign. The range tests depend on the
// numeric order of the OP_ constants.
bool signed_output_type(int t) {
  return t == OP_NSS || t == OP_NSS_LEADING || (t >= OP_NCS && t <= OP_FLOAT) || t == OP_NBS ||
         t == OP_NNS || t == OP_EFP || t == OP_NBFP || (t >= OP_UNIS && t <= OP_UNSS_LEADING) ||
         t == OP_UNUM_EDITED_BWZ || t == OP_UITEM;
}

}  // namespace

// Aconv_output with the status of the floating-point forms.
char *conv_output(OperandRecord *op, char *text, const CvtInfo *cvt, int *status) {
  *status = kCvtOk;
  // Taken from the type as stored, because A_op_to_num works on the operand in place.
  const bool is_signed = signed_output_type(op->type);
  // An EFP item's picture (digits and scale) as decoded, before loading.
  const int picture = op->digits, picture_scale = op->scale;
  int st = A_op_to_num(op, cvt);
  // A failed load then returns an empty string instead of whatever the buffer held.
  text[0] = 0;
  if (st != kCvtOk) {
    *status = st;
    return text;
  }
  const int point = decimal_point(cvt);
  if (op->type == OP_NBFP) {
    char *first = bigfloat_edit(opnum_to_bigfloat(op, cvt), text, point);
    while (*first == ' ') ++first;
    return first;
  }
  // Uses the item's own bytes and the picture saved before loading, not the loaded digits.
  if (op->type == OP_EFP) return exfloat_display(op->address, op->size, picture, picture_scale, text, point);
  bool floating = false;
  if (op->type == OP_NBS || op->type == OP_NBU) {
    A_cvt_dec(op, op->value64, op->type == OP_NBS, cvt);
  } else if (op->type == OP_FLOAT) {
    float_to_num(op, 1, 0, nullptr, cvt);
    floating = true;
  }
  // The width is the largest of the declared digits, the significant digits and the fraction
  // digits, limited to the work length. The digits shown are the last count positions of
  // decDigits.
  const int w = work_length(cvt);
  int count = op->digits;
  if (op->sigDigits > count) count = op->sigDigits;
  if (-op->scale > count) count = -op->scale;
  if (count > w) count = w;
  const int fraction = op->scale < 0 ? (-op->scale > w ? w : -op->scale) : 0;
  char *p = text;
  // This extra zero is blanked below and makes room for the minus: -12.25 goes from "012.25" to "
  // 12.25" to "-12.25".
  if (is_signed) *p++ = '0';
  for (int i = w - count; i < w - fraction; ++i) *p++ = static_cast<char>('0' + op->decDigits[i]);
  if (fraction > 0) {
    *p++ = static_cast<char>(point);
    for (int i = w - fraction; i < w; ++i) *p++ = static_cast<char>('0' + op->decDigits[i]);
  }
  if (floating) {
    *p++ = 'E';
    int x = op->decExponent;
    if (x < 0) {
      *p++ = '-';
      x = -x;
    }
    char e[8];
    int n = 0;
    // Digits come out lowest first and are then written in reverse. The do loop runs at least
    // once, so an exponent of 0 still prints as "E0".
    do {
      e[n++] = static_cast<char>('0' + x % 10);
      x /= 10;
    } while (x && n < 3);
    while (n) *p++ = e[--n];
  }
  *p = 0;
  // Leading zeros become spaces; a value of only zeros keeps its last one.
  char *first = text;
  while (*first == '0' && first[1] != 0) *first++ = ' ';
  // A negative zero is shown without its minus sign.
  bool zero = true;
  for (int i = w - count; i < w; ++i)
    if (op->decDigits[i]) zero = false;
  if (is_signed && op->sign == SIGN_NEGATIVE && !zero) {
    // The minus goes directly before the first remaining character, over a blanked zero. The
    // returned pointer may therefore lie inside text rather than at its start.
    if (first > text) *--first = '-';
  }
  while (*first == ' ') ++first;
  return first;
}

namespace {

// Unicode sides are first reduced to narrow ones, so only four combinations of text and number
// remain. slack is the number of spare bytes added to each narrow buffer.
int convert(ArgumentDescriptor *dest, ArgumentDescriptor *source, int accept_period,
            const CvtInfo *cvt, int dest_encoding, int source_encoding, int64_t slack) {
  // Both types index Atype_unmap next, so they must be within the table first.
  if (source->a_type >= EXTERNAL_TYPE_COUNT || dest->a_type >= EXTERNAL_TYPE_COUNT)
    return kCvtUnsupported;
  int ts = Atype_unmap[source->a_type];
  int td = Atype_unmap[dest->a_type];
  unsigned char *src = source->a_address;
  int64_t src_size = source->a_size;

  // A Unicode source becomes its narrow counterpart.
  const bool unicode_source = is_unicode(ts);
  // Sized at one byte for every four source bytes. It is declared at function level because src
  // points into it until the conversion ends.
  ConvBuffer narrow(unicode_source ? src_size / 4 + slack : 0, "convert buffer");
  if (unicode_source) {
    if (!narrow.data()) {
      eprintf("Conversion buffer of %lld bytes could not be allocated\n",
              static_cast<long long>(narrow.size()));
      return kCvtNoMemory;
    }
    EncodedText to{narrow.data(), static_cast<int>(narrow.size()), A_ENC_ASCII};
    EncodedText from{src, static_cast<int>(src_size), source_encoding};
    // From here the length is the one Areencode_string returned, and with the type narrowed too,
    // the steps below see an ordinary narrow item.
    src_size = Areencode_string(&to, &from, 0);
    src = narrow.data();
    ts = narrow_type(ts);
  }

  // A Unicode destination receives through a narrow temporary.
  const bool unicode_dest = is_unicode(td);
  ConvBuffer temp(unicode_dest ? dest->a_size / 4 + slack : 0, "AconvertData");
  unsigned char *dst = dest->a_address;
  int64_t dst_size = dest->a_size;
  if (unicode_dest) {
    if (!temp.data()) {
      eprintf("Conversion buffer of %lld bytes could not be allocated\n",
              static_cast<long long>(temp.size()));
      return kCvtNoMemory;
    }
    // td, dst and dst_size change together, so the operand built below describes the temporary and
    // not the caller's Unicode item.
    td = Atype_unmap[narrow_external(dest->a_type)];
    dst = temp.data();
    dst_size = temp.size();
  }

  int st = kCvtOk;
  const bool num_src = is_numeric_type(ts), num_dst = is_numeric_type(td);
  OperandRecord to = operand_of(dst, dst_size, td, dest->a_digits, dest->a_scale);
  if (!num_src && !num_dst) {
    copy_text(dst, dst_size, src, src_size);
  } else if (num_src && !num_dst) {
    OperandRecord from = operand_of(src, src_size, ts, source->a_digits, source->a_scale);
    char text[2 * OPERAND_DIGITS + 16];
    const char *shown = conv_output(&from, text, cvt, &st);
    // Without this test, the empty string of a failed load would overwrite the destination with
    // spaces.
    if (st == kCvtOk)
      copy_text(dst, dst_size, reinterpret_cast<const unsigned char *>(shown),
                static_cast<int64_t>(std::strlen(shown)));
  } else if (num_src) {
    OperandRecord from = operand_of(src, src_size, ts, source->a_digits, source->a_scale);
    st = A_op_to_num(&from, cvt);
    if (st == kCvtOk) st = cvt_move_num(&to, &from, nullptr, nullptr, cvt, 0);
  } else {
    OperandRecord from = operand_of(src, src_size, OP_NCS, 0, 0);
    // parse_text returns nothing; too many integer digits are reported only through from.state,
    // which goes on to cvt_move_num.
    parse_text(&from, src, src_size, accept_period, cvt);
    st = cvt_move_num(&to, &from, nullptr, nullptr, cvt, 0);
  }

  if (unicode_dest && st == kCvtOk) {
    // Leaves the slack bytes out: a 40-byte destination with slack 4 has a 14-byte temporary, of
    // which 10 are widened. After a failure this block is skipped and the destination is not
    // written.
    const int64_t take = temp.size() < dest->a_size / 4 ? temp.size() : dest->a_size / 4;
    EncodedText out{dest->a_address, static_cast<int>(dest->a_size), dest_encoding};
    EncodedText in{temp.data(), static_cast<int>(take), A_ENC_ASCII};
    Areencode_string(&out, &in, A_REENCODE_PAD_SPACE);
  }
  return st;
}

}  // namespace
}  // namespace cobexec

using namespace cobexec;

extern "C" {

// The status is dropped here, so a failed load shows only as empty text. The operand itself is
// changed by the loading.
COBEXEC_API char *Aconv_output(OperandRecord *op, char *text, const CvtInfo *cvt) {
  int status;
  return conv_output(op, text, cvt, &status);
}

COBEXEC_API int AconvertData(ArgumentDescriptor *dest, ArgumentDescriptor *source,
                             int accept_period, const CvtInfo *cvt) {
  return convert(dest, source, accept_period, cvt, cvt->encoding, cvt->encoding, 4);
}

// A nonzero decimalPoint acts as accept_period, so parse_text then takes a period as well as the
// configured point. Each side has its own encoding, and the narrow buffers get no slack.
COBEXEC_API int AconvertDataEC(ArgumentDescriptor *dest, ArgumentDescriptor *source,
                               const CvtInfo *cvt, int dest_encoding, int source_encoding) {
  return convert(dest, source, cvt->decimalPoint, cvt, dest_encoding, source_encoding, 0);
}

}  // extern "C"
