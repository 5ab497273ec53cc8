// Library routines called by name: argument descriptors made from CALL's
// argument list, and the exported helpers by which routines read and write
// their arguments. No helper allocates.
#include "runtime/internal/libcall.h"

#include <ctype.h>
#include <string.h>

#include "cobexec/bigfloat.h"
#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/msgtext.h"

namespace {

// The routines' numeric codes; every other code is text.
bool numeric_code(unsigned type) {
  return (type >= 1 && type <= 14) || type == 23 || (type >= 30 && type <= 33) ||
         (type >= 35 && type <= 39);
}

// White space as the C library classifies it, for bytes below 0x80 only.
bool space_byte(unsigned char c) { return c < 0x80 && isspace(c); }

// Counts the argument bytes that fit a buffer of size bytes with one kept for the closing NUL: a
// 300-byte argument and a 256-byte buffer give 255. A null address, or a length or buffer size of
// zero or less, gives 0, so callers then never read the argument.
size_t room(const ArgumentDescriptor *arg, int size) {
  if (size <= 0 || arg->a_size <= 0 || !arg->a_address) return 0;
  const int64_t n = arg->a_size < size - 1 ? arg->a_size : size - 1;
  return static_cast<size_t>(n);
}

// An included sign by the fixed letter table: the digit, and whether it
// marks a negative number.
int signed_digit(unsigned char c, bool *negative) {
  *negative = false;
  // A plain digit carries no sign and counts as positive.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'I') return c - 'A' + 1;
  if (c == '{') return 0;
  *negative = true;
  // J to R are the negative digits 1 to 9, so K gives 2 with the flag set.
  if (c >= 'J' && c <= 'R') return c - 'J' + 1;
  if (c == '}') return 0;
  if (c >= 'p' && c <= 'y') return c - 'p';
  *negative = false;
  // Any other byte counts as a positive zero; it is not rejected.
  return 0;
}

// Starting from all ones extends the sign: FF FE signed ends as -2, unsigned as 65534. Beyond
// eight bytes the shift drops the leading ones. With n zero, p is never read, so it may be null.
uint64_t big_endian(const unsigned char *p, int64_t n, bool sign) {
  uint64_t v = sign && n > 0 && (p[0] & 0x80) ? ~uint64_t{0} : 0;
  for (int64_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}
// The most significant byte is last here, so the sign test looks at p[n - 1] and the loop runs
// downwards.
uint64_t little_endian(const unsigned char *p, int64_t n, bool sign) {
  uint64_t v = sign && n > 0 && (p[n - 1] & 0x80) ? ~uint64_t{0} : 0;
  for (int64_t i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Applies the scale to an integer read from digits: a negative scale has
// already left its digits unread, a positive one multiplies.
int64_t scaled(int64_t v, int scale) {
  // Zero and negative scales run no pass and return v unchanged.
  for (int i = 0; i < scale; ++i) v *= 10;
  return v;
}

// The temporary of a conversion helper.
ArgumentDescriptor temporary(void *address, int64_t size, unsigned type, int digits, int scale) {
  // Fields not named below stay zero. The descriptor only borrows address, so the caller's
  // variable must outlive the conversion.
  ArgumentDescriptor d = {};
  d.a_address = static_cast<unsigned char *>(address);
  d.a_size = size;
  d.a_type = static_cast<uint16_t>(type);
  d.a_digits = static_cast<uint8_t>(digits);
  d.a_scale = static_cast<int8_t>(scale);
  return d;
}

void convert(ArgumentDescriptor *dest, ArgumentDescriptor *source, int accept_period) {
  AconvertData(dest, source, accept_period, cobexec::running_cvt());
}

}  // namespace

extern "C" {

COBEXEC_API void Abad_param(const char *name) {
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(text, message_get(813, 0, "Invalid or missing parameter to \"%1\"\n"), name ? name : "");
  // The text goes through "%s" so that a percent sign in the routine's name is printed as it is.
  call_error_procedures_2551("%s", text);
  // Only while a stop is already under way: the routine must not go on.
  os_stop(255);
}

// Copies up to the first NUL or white space, so an argument that starts with a blank gives an
// empty string. A numeric argument ends the run through Abad_param.
COBEXEC_API char *Ac_str_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size) {
  if (numeric_code(arg->a_type)) Abad_param(name);
  const size_t n = room(arg, size);
  size_t i = 0;
  for (; i < n; ++i) {
    const unsigned char c = arg->a_address[i];
    if (c == 0 || space_byte(c)) break;
    buffer[i] = static_cast<char>(c);
  }
  // With a size of zero or less the buffer is left untouched, terminator included.
  if (size > 0) buffer[i] = '\0';
  return buffer;
}

// Keeps leading and inner blanks and drops only trailing white space. The cut to the buffer comes
// first, so blanks that end up last after the cut go too. A NUL does not stop the copy.
COBEXEC_API char *Ac_full_str_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size) {
  if (numeric_code(arg->a_type)) Abad_param(name);
  size_t n = room(arg, size);
  if (n) memcpy(buffer, arg->a_address, n);
  while (n > 0 && space_byte(static_cast<unsigned char>(buffer[n - 1]))) --n;
  if (size > 0) buffer[n] = '\0';
  return buffer;
}

COBEXEC_API char *c_filename_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size) {
  return ACGetValueBool("FILENAME_SPACES", 0) ? Ac_full_str_param(name, arg, buffer, size)
                                              : Ac_str_param(name, arg, buffer, size);
}

// Returns the stored integer without applying the scale: the digits 0125 with scale -2 give 125,
// where Ac_get_long gives 1. Types not listed end the run.
COBEXEC_API long Ac_int_param(const char *name, ArgumentDescriptor *arg) {
  const unsigned char *p = arg->a_address;
  // A null address is read as zero bytes, which gives 0 for the types handled here.
  const int64_t n = p ? arg->a_size : 0;
  switch (arg->a_type) {
    case BinarySigned:
    case BinaryUnsigned:
      return static_cast<long>(big_endian(p, n, arg->a_type == BinarySigned));
    case NativeSigned:
    case NativeUnsigned:
      return static_cast<long>(little_endian(p, n, arg->a_type == NativeSigned));
    case NumUnsigned:
    // Bytes other than digits are skipped, not treated as an end: 12A3 gives 123.
    case Alphanum: {
      uint64_t v = 0;
      for (int64_t i = 0; i < n; ++i)
        if (p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i] - '0');
      return static_cast<long>(v);
    }
    default:
      Abad_param(name);
  }
}

// Unlike Ac_int_param this applies the scale, and a type it does not handle gives 0 instead of
// ending the run. Display and one-digit-per-byte types take their length from a_digits, packed and
// binary ones from a_size.
COBEXEC_API long Ac_get_long(ArgumentDescriptor *arg) {
  const unsigned char *p = arg->a_address;
  if (!p) return 0;
  const int type = arg->a_type;
  const int scale = arg->a_scale;
  const int64_t size = arg->a_size;
  int digits = arg->a_digits;
  // The digits read: a negative scale leaves the last -scale unread.
  const int skip = scale < 0 ? -scale : 0;
  int64_t v = 0;
  bool negative = false;
  // The low four bits serve both character digits and bytes holding 0 to 9. With 0125 and scale -2
  // only 0 and 1 are read, giving 1.
  auto digit_run = [&](const unsigned char *d, int count) {
    for (int i = 0; i < count - skip && i < count; ++i) v = v * 10 + (d[i] & 0x0F);
  };
  switch (type) {
    case NumUnsigned:
    case CompUnsigned:
      digit_run(p, digits);
      break;
    case NumSignSep:
      digit_run(p, digits);
      // The separate sign is the byte just after the digits, so the item is one byte longer than
      // its digit count.
      negative = p[digits] == '-';
      break;
    case NumSepLead:
      negative = p[0] == '-';
      digit_run(p + 1, digits);
      break;
    case CompSigned:
      digit_run(p, digits);
      negative = p[digits] == 0x0D;
      break;
    case NumSigned:
    case NumLeading: {
      const int at = type == NumSigned ? digits - 1 : 0;
      for (int i = 0; i < digits - skip; ++i) {
        bool neg = false;
        const int d = i == at ? signed_digit(p[i], &neg) : (p[i] & 0x0F);
        if (i == at) negative = neg;
        v = v * 10 + d;
      }
      // The digit carrying the sign may be among those left unread, yet its sign still counts: 12}
      // with scale -1 reads 12 and gives -12.
      if (at >= digits - skip && digits > 0) signed_digit(p[at], &negative);
      break;
    }
    case PackedPositive:
    case PackedSigned:
    case PackedUnsigned: {
      // Only the unsigned form uses every half byte for a digit; the others end in a sign half. 12
      // 3D is therefore three digits, and its D makes -123.
      const int count = type == PackedUnsigned ? static_cast<int>(2 * size) : static_cast<int>(2 * size - 1);
      for (int i = 0; i < count - skip; ++i) {
        const unsigned char b = p[i / 2];
        v = v * 10 + ((i & 1) ? (b & 0x0F) : (b >> 4));
      }
      if (type == PackedSigned && size > 0) negative = (p[size - 1] & 0x0F) == 0x0D;
      break;
    }
    case BinarySigned:
    case BinaryUnsigned:
    case NativeSigned:
    case NativeUnsigned: {
      const int64_t n = size < 18 ? size : 18;
      const bool sign = type == BinarySigned || type == NativeSigned;
      // The comparison relies on both big-endian codes being numerically below the native ones.
      const int64_t raw = static_cast<int64_t>(type <= BinaryUnsigned ? big_endian(p, n, sign)
                                                                      : little_endian(p, n, sign));
      // Scaling works on the magnitude, so dropped digits truncate toward zero: 125 with scale -1
      // gives 12, and -125 gives -12.
      uint64_t m = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
      for (int i = 0; i < scale; ++i) m *= 10;
      for (int i = 0; i < -scale; ++i) m /= 10;
      return raw < 0 ? -static_cast<long>(m) : static_cast<long>(m);
    }
    case Float:
      // The bytes are copied out because the argument need not be aligned. The scale is not used,
      // the fraction is dropped, and lengths other than 4 and 8 give 0.
      if (size == 4) {
        float f;
        memcpy(&f, p, 4);
        return static_cast<long>(f);
      }
      if (size == 8) {
        double d;
        memcpy(&d, p, 8);
        return static_cast<long>(d);
      }
      return 0;
    default:
      return 0;
  }
  v = scaled(v, scale);
  return static_cast<long>(negative ? -v : v);
}

COBEXEC_API double Ac_double_param(ArgumentDescriptor *arg) {
  // The conversion works in opB, which the calling instruction may hold.
  const OperandRecord saved = opB;
  // Remains the result if the conversion stores nothing.
  double value = 0;
  ArgumentDescriptor t = temporary(&value, 8, Float, 22, -1);
  convert(&t, arg, 0);
  opB = saved;
  return value;
}

COBEXEC_API int Ac_arg_to_int(ArgumentDescriptor *arg) {
  if (arg->a_type == BigFloat) {
    // Truncated to 64 bits; the low 32 of them.
    if (!arg->a_address || arg->a_size < 16) return 0;
    BIGFLOAT v;
    memcpy(&v, arg->a_address, sizeof v);
    // The integer part of -7.9 is -7; 4294967301, which is 2 to the 32nd plus 5, comes back as 5.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(qtol(v))));
  }
  int32_t value = 0;
  ArgumentDescriptor t = temporary(&value, 4, NativeSigned, 9, 0);
  convert(&t, arg, 0);
  return value;
}

COBEXEC_API void Ac_int_to_arg(ArgumentDescriptor *arg, int value) {
  if (arg->a_type == BigFloat) {
    // Every 32-bit value is exact in the 128-bit float.
    if (!arg->a_address || arg->a_size < 16) return;
    const BIGFLOAT v = ltoq(value);
    memcpy(arg->a_address, &v, sizeof v);
    return;
  }
  int32_t v = value;
  ArgumentDescriptor t = temporary(&v, 4, NativeSigned, 9, 0);
  convert(arg, &t, 0);
}

// Fills the whole item, padding with blanks and storing no NUL: ABC becomes "ABC  " in five bytes
// and AB in two. Null text blanks the item.
COBEXEC_API void Aset_string(ArgumentDescriptor *arg, const char *text) {
  if (!arg->a_address || arg->a_size <= 0) return;
  const size_t size = static_cast<size_t>(arg->a_size);
  size_t n = text ? strlen(text) : 0;
  if (n > size) n = size;
  if (n) memcpy(arg->a_address, text, n);
  memset(arg->a_address + n, ' ', size - n);
}

// The count is ignored, so text must end in a NUL.
COBEXEC_API void Aset_string_n(ArgumentDescriptor *arg, const char *text, int) { Aset_string(arg, text); }

// Differs from Ac_int_to_arg in declaring 20 digits, in passing 1 for accept_period, and in having
// no separate path for BigFloat.
COBEXEC_API void Aset_int(ArgumentDescriptor *arg, int value) {
  int32_t v = value;
  ArgumentDescriptor t = temporary(&v, 4, NativeSigned, 20, 0);
  convert(arg, &t, 1);
}

COBEXEC_API void Aset_long(ArgumentDescriptor *arg, long value) {
  int64_t v = value;
  ArgumentDescriptor t = temporary(&v, 8, NativeSigned, 20, 0);
  convert(arg, &t, 1);
}

COBEXEC_API void Aset_double(ArgumentDescriptor *arg, double value) {
  double v = value;
  ArgumentDescriptor t = temporary(&v, 8, Float, 22, -1);
  convert(arg, &t, 1);
}

}  // extern "C"

int Acall_library_routine(const char *name, void *routine, int argc, const CallParameter *args,
                          int cancel_state) {
  // The descriptors live on this frame; a longer list than fits is cut
  // rather than written past the array (CALL's list is far shorter).
  constexpr int kMaxArgs = 255;
  // The extra element means at least one all-zero descriptor follows the last argument, even at
  // the limit of 255.
  ArgumentDescriptor descriptors[kMaxArgs + 1] = {};
  if (argc < 0) argc = 0;
  if (argc > kMaxArgs) argc = kMaxArgs;
  // With a null args the count is still passed on, and the descriptors stay all zero.
  for (int i = 0; i < argc && args; ++i) {
    ArgumentDescriptor &d = descriptors[i];
    d.a_address = args[i].address;
    d.a_size = args[i].length;
    d.a_type = args[i].type;
    d.a_digits = args[i].digits;
    d.a_scale = args[i].scale;
    d.a_passing = args[i].mode;
  }
  // The routine must have the LibraryRoutine signature, since the cast checks nothing. It may
  // write through a_address into the caller's data, but must not keep a pointer to the
  // descriptors, which end with this call.
  return reinterpret_cast<LibraryRoutine>(routine)(name, argc, descriptors, cancel_state);
}
