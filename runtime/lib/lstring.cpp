// The bounded C string routines for COBOL (L$STRNLEN, L$STRNLEN_S,
// L$STRNCAT, L$SNPRINTF, L$STRNQT, L$STRNQT_S) and the marshalling layer
// that turns their arguments into C values. Every bound is also cut to the
// COBOL item's own size, so no routine reads or writes past an item.
#include "cobexec/marshal.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/libcall.h"
#include "runtime/lib/routines.h"

namespace {

using Arg = ArgumentDescriptor;
constexpr const char *kTag = "runtime/stdlib.c";

bool text_code(unsigned type) { return type >= Alphanum && type <= AlphaEdited; }
bool numeric_code(unsigned type) {
  return (type >= 1 && type <= 14) || type == 23 || (type >= 30 && type <= 33) ||
         (type >= 35 && type <= 39);
}
// A missing address or a size that is not positive counts as an empty item, so loops bounded by
// this value do not touch it.
int64_t size_of(const Arg &a) { return a.a_address && a.a_size > 0 ? a.a_size : 0; }

// A count argument: an integer, never a text's address.
long count_arg(const char *name, Arg *a) {
  // For a text _cx would answer its address, which would then pass for a huge count. With no list
  // given, _cx makes no copy here.
  if (text_code(a->a_type)) Abad_param(name);
  return static_cast<long>(_cx(nullptr, nullptr, a));
}

// The copies of one call, freed before the routine returns.
struct Marshalled {
  // _cx_copy appends without looking at this limit, so a routine may marshal at most four texts
  // through one object; those below take one each.
  CxMarshalled list[4] = {};
  int32_t count = 0;
  Marshalled() = default;
  // Two objects holding the same list would free its texts twice.
  Marshalled(const Marshalled &) = delete;
  Marshalled &operator=(const Marshalled &) = delete;
  ~Marshalled() { _cx_free_all_marshalled(list, &count); }
  const char *text(Arg *a) { return reinterpret_cast<const char *>(_cx(list, &count, a)); }
};

// Escapes a byte for the quoting routines: the bytes it takes (0 when it
// does not fit the room left).
int quoted(unsigned char c, unsigned char *out, int64_t room) {
  // An escaped pair is written whole or not at all: a quote with room for one byte gives 0 and
  // leaves out untouched.
  const int n = (c == '\\' || c == '"') ? 2 : 1;
  if (n > room) return 0;
  if (n == 2) *out++ = '\\';
  *out = c;
  return n;
}

}  // namespace

// Turns an item into a C argument. An 8-byte native unsigned item is taken as a pointer and must
// be tested before the numeric path, which cuts its value to 32 bits.
COBEXEC_API intptr_t _cx(CxMarshalled *list, int32_t *count, ArgumentDescriptor *argument) {
  if (!argument) return 0;
  if (argument->a_type == NativeUnsigned && argument->a_size == 8 && argument->a_address) {
    intptr_t p;
    memcpy(&p, argument->a_address, sizeof p);
    return p;
  }
  if (text_code(argument->a_type)) {
    const int64_t n = size_of(*argument);
    // A text that already ends in NUL is passed in place; others are copied to gain one. The test
    // for n == 0 comes first so that the byte before the item is not read. Without a list the
    // item's address is returned as it is, perhaps with no NUL.
    if (list && count && (n == 0 || argument->a_address[n - 1] != '\0'))
      return reinterpret_cast<intptr_t>(
          _cx_copy(list, count, reinterpret_cast<const char *>(argument->a_address), static_cast<int32_t>(n)));
    return reinterpret_cast<intptr_t>(argument->a_address);
  }
  return static_cast<intptr_t>(static_cast<int32_t>(Ac_get_long(argument)));
}

COBEXEC_API char *_cx_copy(CxMarshalled *list, int32_t *count, const char *text, int32_t length) {
  if (length < 0) length = 0;
  // One byte more than the length, for the NUL.
  char *copy = static_cast<char *>(Amalloc(static_cast<unsigned>(length) + 1, 0, kTag, __LINE__,
                                           "C function marshal", nullptr));
  // On failure nothing is entered in the list and the result is null, which is why the callers'
  // loops test the pointer.
  if (!copy) {
    call_error_procedures_2551("%s", "C function marshal: NOT ENOUGH MEMORY\n");
    return nullptr;
  }
  int32_t n = 0;
  while (text && n < length && text[n]) {
    copy[n] = text[n];
    ++n;
  }
  copy[n] = '\0';
  // From here the list owns the copy. The length recorded is the one asked for, even if a NUL
  // ended the copy sooner.
  list[*count] = CxMarshalled{copy, length};
  ++*count;
  return copy;
}

// Answers how many copies it freed. The count goes back to 0, so a second call finds nothing to
// free.
COBEXEC_API int32_t _cx_free_all_marshalled(CxMarshalled *list, int32_t *count) {
  if (!list || !count) return 0;
  const int32_t previous = *count;
  for (int32_t i = 0; i < previous; ++i) {
    Afree(list[i].text, kTag, __LINE__, nullptr);
    list[i] = CxMarshalled{nullptr, 0};
  }
  *count = 0;
  return previous;
}

int l_strnlen(const char *name, int argc, Arg *args, int) {
  int64_t *rc = Astdlib_return_code();
  *rc = 0;
  if (argc != 2) Abad_param(name);
  const long max = count_arg(name, &args[1]);
  // The marshalled text has a NUL at the latest just past the item's bytes, which ends the count
  // when max is larger than the item.
  Marshalled m;
  const char *text = m.text(&args[0]);
  long n = 0;
  while (text && n < max && text[n]) ++n;
  *rc = n;
  return 0;
}

int l_strnlen_s(const char *name, int argc, Arg *args, int) {
  if (argc != 2) Abad_param(name);
  long n = count_arg(name, &args[1]);
  const int64_t size = size_of(args[0]);
  // Cut to the item first and then raised to 0, so n - 1 stays inside the item in the loop below.
  if (n > size) n = static_cast<long>(size);
  if (n < 0) n = 0;
  while (n > 0 && args[0].a_address[n - 1] == ' ') --n;
  *Astdlib_return_code() = n;
  return 0;
}

int l_strncat(const char *name, int argc, Arg *args, int) {
  if (argc != 4) Abad_param(name);
  long capacity = count_arg(name, &args[1]);
  long count = count_arg(name, &args[3]);
  const int64_t size = size_of(args[0]);
  if (capacity > size) capacity = static_cast<long>(size);
  unsigned char *dest = args[0].a_address;
  long n = 0;
  while (n < capacity && dest[n]) ++n;
  // One byte is kept for the NUL. With capacity 8, text of 5 and count 5, 5 >= 3 holds and count
  // becomes 2; a count of 2 would pass unchanged.
  if (count >= capacity - n) count = capacity - n - 1;
  // No NUL within the capacity: there is no room to append anything.
  if (count < 0) count = 0;
  Marshalled m;
  const char *source = m.text(&args[2]);
  long k = 0;
  // With count 0 the destination is left exactly as it was, without even a NUL, since there may be
  // no byte free for one.
  if (count > 0) {
    while (source && k < count && source[k]) {
      dest[n + k] = static_cast<unsigned char>(source[k]);
      ++k;
    }
    // The NUL follows the bytes really copied, while RETURN-CODE gets the count allowed, even when
    // the source ended sooner.
    dest[n + k] = '\0';
  }
  *Astdlib_return_code() = count;
  return 0;
}

namespace {

[[noreturn]] void missing_value(const char *name, char letter, int position) {
  call_error_procedures_2551("\"%s\" Missing argument to print (placeholder [%%%c,pos=%d] has no match)\n", name,
                             letter, position);
  os_stop(255);
}

// The printed text of a numeric value: the converter's text with "." as
// the point, its sign kept, "0" before a leading point, cut at white space.
size_t number_text(Arg *value, char *out) {
  // The converter is told 64 bytes, so the zeroed 65th ends the text even when it fills the field.
  char buffer[65] = {};
  Arg t = {};
  t.a_address = reinterpret_cast<unsigned char *>(buffer);
  t.a_size = 64;
  t.a_type = Alphanum;
  // The point and opB are shared with the rest of the runtime; both are put back after the
  // conversion so that the caller finds them unchanged.
  const unsigned char saved_point = Adecimal_point;
  const OperandRecord saved = opB;
  Adecimal_point = '.';
  AconvertData(&t, value, 0, cobexec::running_cvt());
  Adecimal_point = saved_point;
  opB = saved;
  const char *p = buffer;
  size_t n = 0;
  // A converted text that starts blank prints as a plain 0.
  if (isspace(static_cast<unsigned char>(*p))) {
    out[0] = '0';
    return 1;
  }
  // The sign is taken before the point is tested, so -.50 becomes -0.50.
  if (*p == '+' || *p == '-') out[n++] = *p++;
  if (*p == '.') out[n++] = '0';
  while (*p && !isspace(static_cast<unsigned char>(*p)) && n < 127) out[n++] = *p++;
  // out gets no NUL; the caller goes by this length, which stays within its 128 bytes.
  return n;
}

}  // namespace

int l_snprintf(const char *name, int argc, Arg *args, int) {
  int64_t *rc = Astdlib_return_code();
  *rc = 0;
  if (argc < 3) Abad_param(name);
  long size = count_arg(name, &args[1]);
  if (size > size_of(args[0])) size = static_cast<long>(size_of(args[0]));
  unsigned char *dest = args[0].a_address;
  Marshalled m;
  const char *format = m.text(&args[2]);
  long written = 0;
  int next = 3;
  // The loop ends as soon as the destination is full, so placeholders after that are not looked
  // at. No NUL is added; RETURN-CODE carries the length.
  for (const char *f = format; f && *f && written < size; ++f) {
    // A % that ends the format is copied like an ordinary character.
    if (*f != '%' || !f[1]) {
      dest[written++] = static_cast<unsigned char>(*f);
      continue;
    }
    const char letter = *++f;
    if (letter == '%') {
      dest[written++] = '%';
      continue;
    }
    if (letter != 'd' && letter != 'f' && letter != 'g' && letter != 's') {
      call_error_procedures_2551("\"%s\" Unsupported placeholder %%%c\n", name, letter);
      os_stop(255);
    }
    // Values start at argument index 3, after destination, size and format; %% uses none up.
    if (next >= argc) missing_value(name, letter, next);
    Arg *value = &args[next++];
    // The item's type decides how it prints, not the letter: a number under %s still goes through
    // number_text.
    if (numeric_code(value->a_type)) {
      char text[128];
      const size_t n = number_text(value, text);
      for (size_t i = 0; i < n && written < size; ++i) dest[written++] = static_cast<unsigned char>(text[i]);
      continue;
    }
    const int64_t vs = size_of(*value);
    char *text = static_cast<char *>(
        Amalloc(static_cast<unsigned>(vs + 1), 0, kTag, __LINE__, "alphanum C string", nullptr));
    if (!text) {
      call_error_procedures_2551("\"%s\" Not enough memory\n", name);
      os_stop(255);
    }
    Ac_full_str_param(name, value, text, static_cast<int>(vs + 1));
    for (const char *t = text; *t && written < size; ++t) dest[written++] = static_cast<unsigned char>(*t);
    Afree(text, kTag, __LINE__, nullptr);
  }
  *rc = written;
  return 0;
}

int l_strnqt(const char *name, int argc, Arg *args, int) {
  if (argc != 4) Abad_param(name);
  const long capacity = count_arg(name, &args[1]);
  long n = count_arg(name, &args[3]);
  // The capacity limits the source bytes read, not the bytes written: with 3, a"b still gives four
  // bytes if the destination item has room.
  if (capacity < n) n = capacity;
  if (n > size_of(args[2])) n = static_cast<long>(size_of(args[2]));
  const int64_t room = size_of(args[0]);
  unsigned char *dest = args[0].a_address;
  const unsigned char *source = args[2].a_address;
  int64_t written = 0;
  for (long i = 0; i < n; ++i) {
    // A NUL ends the copy but is itself stored and counted when there is room.
    if (source[i] == '\0') {
      if (written < room) dest[written++] = '\0';
      break;
    }
    const int k = quoted(source[i], dest + written, room - written);
    if (k == 0) break;
    written += k;
  }
  *Astdlib_return_code() = written;
  return 0;
}

int l_strnqt_s(const char *name, int argc, Arg *args, int) {
  if (argc != 4) Abad_param(name);
  // The call still refuses a text passed as the capacity.
  count_arg(name, &args[1]);  // read, not applied: the destination's size bounds the copy
  long n = count_arg(name, &args[3]);
  if (n > size_of(args[2])) n = static_cast<long>(size_of(args[2]));
  const unsigned char *source = args[2].a_address;
  while (n > 0 && source[n - 1] == ' ') --n;
  const int64_t room = size_of(args[0]);
  unsigned char *dest = args[0].a_address;
  int64_t written = 0;
  // Unlike in l_strnqt, a NUL does not end this loop; it is copied like other bytes, up to the
  // last one that is not a space.
  for (long i = 0; i < n; ++i) {
    const int k = quoted(source[i], dest + written, room - written);
    if (k == 0) break;
    written += k;
  }
  *Astdlib_return_code() = written;
  return 0;
}
