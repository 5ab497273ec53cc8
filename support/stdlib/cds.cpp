// Comma-delimited strings: a handle holding one typed value per field with a
// printf format that writes the field back in its own shape, and the text
// rebuilt from the values after a change.
#include "kelmo/cds.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <charconv>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/handle.h"

namespace {

constexpr const char *kHandleDescription = "Comma delimited string";
constexpr const char *kTextDescription = "Comma-delimited string value";
constexpr const char *kStringDescription = "comma delimited string substring value";
constexpr const char *kFormatDescription = "comma delimited string format";
constexpr const char *kArrayDescription = "comma delimited string values";

// One value. A string's block holds the full text, its terminator and, when
// clipping removed anything, the clipped text; `full` is the block.
struct CdsValue {
  // Owned block. It may be null in a value of type A_CDS_NONE, which is why print_value and
  // Acds_compare both test it before use.
  char *format;
  std::int32_t type;
  // `type` says which member is live. Only strings own memory here, so overwriting a string
  // without freeing `full` first would leak it.
  union {
    std::int32_t i;
    double f;
    struct {
      char *full;
      char *clipped;
    } s;
  } v;
};

struct CdsObject {
  CdsValue *values;  // dynamic array
  // After Acds_get_str_value has printed a number, this holds just that one field, not the whole
  // list.
  char *text;        // the text last given or made
  // Nonzero when `text` can't be handed out as the whole list; Acds_get_string then rebuilds it
  // from the values.
  unsigned char changed;
};

char *alloc_text(std::size_t size, const char *description) {
  // The allocator takes an unsigned int, so a larger size would be cut down by the cast and the
  // block would come out too small.
  if (size > 0x7FFFFFFFu) return nullptr;
  return static_cast<char *>(Amalloc(static_cast<unsigned int>(size),
                                     A_MEM_CLASS_OTHER | A_MEM_NOCLEAR, __FILE__, __LINE__,
                                     description, nullptr));
}

// n excludes the terminator, and s needs none: a caller can pass a slice of a longer text.
char *copy_text(const char *s, std::size_t n, const char *description) {
  char *p = alloc_text(n + 1, description);
  if (!p) return nullptr;
  std::memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

void free_block(void *p) {
  if (p) Afree(p, __FILE__, __LINE__, nullptr);
}

// `clipped` is not freed because it points into the block of `full`. The clearing leaves type
// A_CDS_NONE and null pointers, so a second call on the same value frees nothing.
void free_value(CdsValue &v) {
  free_block(v.format);
  if (v.type == A_CDS_STRING) free_block(v.v.s.full);
  std::memset(&v, 0, sizeof v);
}

// Declared ahead because the two depend on each other: cds_type registers release_cds, and
// release_cds looks its object up through cds_type.
void release_cds(AHandle handle);

int cds_type() {
  static int type = 0;
  // A declaration that yields 0 is not remembered, so the next call tries again; Acds_new treats 0
  // as failure.
  if (type == 0) {
    AHandleType t{};
    t.size = sizeof(CdsObject);
    t.mem_class = A_MEM_CLASS_OTHER;
    t.release = release_cds;
    type = H_declare(&t);
  }
  return type;
}

// Null for handle 0 and for a handle of another type, so the exported functions can test one
// pointer before touching any value.
CdsObject *object_of(AHandle handle) {
  if (handle == 0) return nullptr;
  return static_cast<CdsObject *>(H_get(handle, cds_type()));
}

// Also runs on a half-built handle when Acds_new gives up, so either pointer may still be null
// here.
void release_cds(AHandle handle) {
  CdsObject *o = static_cast<CdsObject *>(H_get(handle, cds_type()));
  if (!o) return;
  if (o->values) {
    unsigned int n = Array_count(o->values);
    for (unsigned int i = 0; i < n; ++i) free_value(o->values[i]);
    ARRAY_free(o->values, __FILE__, __LINE__);
    o->values = nullptr;
  }
  free_block(o->text);
  o->text = nullptr;
}

// A format made from a pattern taking the field length, such as "%%0%dd".
char *make_format(const char *pattern, int width) {
  char buf[32];
  // With width 3, "%%0%dd" gives "%03d"; with width 4, "%%-%ds" gives "%-4s". The longest result
  // has a percent sign, two flags, ten digits and a letter, well within the buffer.
  std::snprintf(buf, sizeof buf, pattern, width);
  return copy_text(buf, std::strlen(buf), kFormatDescription);
}

// The string block of a field: full text, terminator, clipped text.
bool set_string(CdsValue &v, const char *field, std::size_t len) {
  const char *full = field;
  std::size_t full_len = len;
  const char *clip = field;
  std::size_t clip_len = len;
  // The minimum of 2 keeps a lone quote from matching itself as both opening and closing quote.
  // Doubled quotes inside are kept as they are, which add_field relies on when it writes the text
  // back.
  if (len >= 2 && (field[0] == '"' || field[0] == '\'') && field[len - 1] == field[0]) {
    // Quoted: the quotes go, and the spaces inside them stay in both forms.
    full = clip = field + 1;
    full_len = clip_len = len - 2;
  } else {
    while (clip_len > 0 && clip[0] == ' ') ++clip, --clip_len;
    while (clip_len > 0 && clip[clip_len - 1] == ' ') --clip_len;
  }
  // The clipped text is a slice of the full one, so equal lengths mean equal texts and both
  // pointers can share one copy.
  bool separate = clip_len != full_len;
  // For "  x  " the full length is 5 and the clipped length 1: 5 + 1 + 2 = 8 bytes, with "x"
  // starting at offset 6. A field of nothing but spaces gets an empty clipped text.
  char *block = alloc_text(full_len + 1 + (separate ? clip_len + 1 : 0), kStringDescription);
  if (!block) return false;
  std::memcpy(block, full, full_len);
  block[full_len] = '\0';
  v.v.s.full = block;
  v.v.s.clipped = block;
  if (separate) {
    char *c = block + full_len + 1;
    std::memcpy(c, clip, clip_len);
    c[clip_len] = '\0';
    v.v.s.clipped = c;
  }
  return true;
}

// Types one field of len bytes; false when memory runs out.
bool parse_field(const char *s, std::size_t len, CdsValue &v) {
  // Cleared first so that a failed parse leaves no stray pointer in v; the caller then has nothing
  // to free.
  std::memset(&v, 0, sizeof v);
  // The starting type is also the result for an empty field: the loop doesn't run and the value is
  // integer 0 with "%d". So "1,,2" comes back as "1,0,2" once it is rebuilt.
  int type = A_CDS_INT;
  bool negative = false, quoted = false;
  std::uint64_t value = 0;
  std::size_t i = 0;
  const char first = len > 0 ? s[0] : '\0';
  if (first == '"') {
    type = A_CDS_STRING;
    quoted = true;
    i = 1;
  } else if (first == '-' || first == '+') {
    negative = first == '-';
    i = 1;
  }
  // The magnitude a 32-bit integer of this sign can hold.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  for (; i < len; ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < len && s[i + 1] == '"')
          ++i;  // a doubled quote stays in the text
        else
          quoted = false;
      }
      continue;
    }
    if (c == '"') {
      type = A_CDS_STRING;
      quoted = true;
    } else if (c == '.') {
      // The first point turns an integer into a float, a second one gives up on numbers: "3.50" is
      // a float, "1.2.3" a string. A string stays a string.
      type = type == A_CDS_INT ? A_CDS_FLOAT : A_CDS_STRING;
    } else if (c >= '0' && c <= '9') {
      if (type == A_CDS_INT) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Leaving the integer type also stops the accumulation, so `value` can't overflow however
        // many digits follow. 2147483648 becomes a string, while -2147483648 still fits its larger
        // limit.
        if (value > limit) type = A_CDS_STRING;
      }
    } else {
      type = A_CDS_STRING;
    }
  }
  const int width = static_cast<int>(len < 0x7FFFFFFF ? len : 0x7FFFFFFF);
  v.type = type;
  switch (type) {
    case A_CDS_INT:
      // "007" gets "%03d", so setting 8 later prints "008". "-12" gets "%+03d", so 5 prints "+05":
      // same width, with a sign. Other integers print at their natural length.
      v.format = first == '0'                   ? make_format("%%0%dd", width)
                 : first == '-' || first == '+' ? make_format("%%+0%dd", width)
                                                : copy_text("%d", 2, kFormatDescription);
      // Negated in 64 bits because the magnitude 2147483648 has no positive 32-bit form.
      v.v.i = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                       : static_cast<std::int32_t>(value);
      return v.format != nullptr;
    case A_CDS_FLOAT: {
      v.format = first == '0' ? make_format("%%0%df", width) : copy_text("%f", 2, kFormatDescription);
      // The field is a slice of the whole input with no terminator of its own, so the conversion
      // is bounded by a pointer pair.
      const char *b = s, *e = s + len;
      if (b < e && *b == '+') ++b;  // from_chars takes no plus sign
      double d = 0;
      // A field such as a lone "." types as a float but has no digits to convert; it and an
      // out-of-range number are stored as 0.
      if (std::from_chars(b, e, d).ec != std::errc()) d = 0;
      v.v.f = d;
      return v.format != nullptr;
    }
    // "  x  " is 5 long and gets "%-4s", so a later "ab" prints as "ab  ".
    default:
      // A field ending in a space keeps a left-aligned width of one less
      // than its length (a single space needs none).
      v.format = len > 1 && s[len - 1] == ' ' ? make_format("%%-%ds", width - 1)
                                              : copy_text("%s", 2, kFormatDescription);
      // Each failure path leaves v without blocks: the format is released below when the string
      // can't be stored, since callers drop v without freeing it.
      if (!v.format) return false;
      if (!set_string(v, s, len)) {
        free_block(v.format);
        v.format = nullptr;
        return false;
      }
      return true;
  }
}

// The value printed with its format, in a new block; "" for a value without
// one. Null when memory runs out.
char *print_value(const CdsValue &v, const char *description) {
  if (!v.format || v.type == A_CDS_NONE) return copy_text("", 0, description);
  // Printed twice with the same arguments: the first pass measures, the second fills a block of
  // exactly that size. The type must agree with the conversion in the format, which parse_field
  // and format_conversion ensure.
  int n = -1;
  switch (v.type) {
    case A_CDS_INT: n = std::snprintf(nullptr, 0, v.format, v.v.i); break;
    case A_CDS_FLOAT: n = std::snprintf(nullptr, 0, v.format, v.v.f); break;
    default: n = std::snprintf(nullptr, 0, v.format, v.v.s.full); break;
  }
  if (n < 0) return copy_text("", 0, description);
  char *p = alloc_text(static_cast<std::size_t>(n) + 1, description);
  if (!p) return nullptr;
  switch (v.type) {
    case A_CDS_INT: std::snprintf(p, static_cast<std::size_t>(n) + 1, v.format, v.v.i); break;
    case A_CDS_FLOAT: std::snprintf(p, static_cast<std::size_t>(n) + 1, v.format, v.v.f); break;
    default: std::snprintf(p, static_cast<std::size_t>(n) + 1, v.format, v.v.s.full); break;
  }
  return p;
}

// A growing text of the allocator.
class TextBuilder {
 public:
  TextBuilder() = default;
  ~TextBuilder() { free_block(p_); }
  TextBuilder(const TextBuilder &) = delete;
  TextBuilder &operator=(const TextBuilder &) = delete;

  // A failure is remembered in ok_, so callers can append without checking and learn the outcome
  // from take().
  void add(const char *s, std::size_t n) {
    if (!ok_) return;
    if (len_ + n + 1 > cap_) {
      // Twice the needed size, so that appending single characters doesn't reallocate each time: a
      // first add of 3 bytes reserves 8.
      std::size_t cap = (len_ + n + 1) * 2;
      void *q = cap > 0x7FFFFFFFu ? nullptr
                : p_ ? Arealloc(p_, static_cast<unsigned int>(cap), __FILE__, __LINE__, nullptr)
                     : alloc_text(cap, kTextDescription);
      if (!q) {
        ok_ = false;
        return;
      }
      p_ = static_cast<char *>(q);
      cap_ = cap;
    }
    std::memcpy(p_ + len_, s, n);
    len_ += n;
    p_[len_] = '\0';
  }
  void add(char c) { add(&c, 1); }
  // The text (the caller frees it), or null when memory ran out.
  char *take() {
    if (!ok_) return nullptr;
    if (!p_) return copy_text("", 0, kTextDescription);
    // Ownership passes to the caller; clearing p_ keeps the destructor from freeing the returned
    // text.
    char *p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  char *p_ = nullptr;
  std::size_t len_ = 0, cap_ = 0;
  bool ok_ = true;
};

// Appends a printed field. One holding a comma or a double quote is put in
// double quotes, a lone quote inside doubled (a doubled one stays), so that
// it reads back as one field.
void add_field(TextBuilder &out, const char *s) {
  std::size_t n = std::strlen(s);
  if (std::strpbrk(s, ",\"") == nullptr) {
    out.add(s, n);
    return;
  }
  out.add('"');
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '"') {
      out.add("\"\"", 2);
      // Skips the second quote of a pair, because two have just been written. Thus a""b becomes
      // "a""b", while a single " becomes """".
      if (i + 1 < n && s[i + 1] == '"') ++i;
    } else {
      out.add(s[i]);
    }
  }
  out.add('"');
}

// Any pointer to the previous text that was handed to a caller becomes invalid here.
void replace_text(CdsObject *o, char *text) {
  free_block(o->text);
  o->text = text;
}

// What a caller's format converts: 'd', 'f' or 's' for exactly one
// conversion of those (flags, width and precision allowed), '\0' otherwise.
char format_conversion(const char *format) {
  // The result decides which argument type Acds_set_value reads, so whatever isn't recognised must
  // be refused before any argument is touched.
  char found = '\0';
  for (const char *p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    if (found) return '\0';  // a second conversion
    const char *q = p + 1;
    const char *flags = q;
    while (*q && std::strchr("-+ #0", *q)) ++q;
    // Flags are collected first and judged later, because which ones are permitted depends on the
    // conversion letter behind the width and precision. In "%0s" the 0 counts as a flag, which 's'
    // refuses.
    std::size_t nflags = static_cast<std::size_t>(q - flags);
    while (*q >= '0' && *q <= '9') ++q;
    if (*q == '.') {
      ++q;
      while (*q >= '0' && *q <= '9') ++q;
    }
    const char *allowed;
    switch (*q) {
      case 'd': allowed = "-+ 0"; break;
      case 'f': allowed = "-+ #0"; break;
      case 's': allowed = "-"; break;
      default: return '\0';
    }
    for (std::size_t k = 0; k < nflags; ++k)
      if (!std::strchr(allowed, flags[k])) return '\0';
    found = *q;
    // The loop's own increment then steps past the conversion letter.
    p = q;
  }
  return found;
}

// Copies s before the caller frees the old value, so s may be the very text that is being
// replaced. Null counts as "". No clipping happens: both forms are the same text.
bool string_value(CdsValue &v, const char *s) {
  if (!s) s = "";
  char *copy = copy_text(s, std::strlen(s), kStringDescription);
  if (!copy) return false;
  v.v.s.full = copy;
  v.v.s.clipped = copy;
  return true;
}

// The sign is tested before the cast, which would turn a negative index into a huge one. The
// result points into the array and is outdated once ARRAY_set returns a new one.
const CdsValue *value_at(const CdsObject *o, int index) {
  if (!o || !o->values || index < 0 || static_cast<unsigned>(index) >= Array_count(o->values))
    return nullptr;
  return &o->values[index];
}

}  // namespace

extern "C" {

KELMO_API AHandle Acds_new(const char *text) {
  int type = cds_type();
  if (type == 0) return 0;
  AHandle h = HBUILDV(type, 0, nullptr, __FILE__, __LINE__, kHandleDescription, nullptr);
  if (h == 0) return 0;
  auto *o = static_cast<CdsObject *>(H_get(h, type));
  AArrayDesc desc{sizeof(CdsValue), 0, A_MEM_CLASS_OTHER, kArrayDescription};
  o->values = static_cast<CdsValue *>(ARRAY_new(&desc, __FILE__, __LINE__));
  const char *input = text ? text : "";
  o->text = copy_text(input, std::strlen(input), kTextDescription);
  // Both allocations are attempted before the check; H_FREE then runs release_cds, which copes
  // with either being null.
  if (!o->values || !o->text) {
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return 0;
  }
  const std::size_t len = std::strlen(input);
  std::size_t pos = 0;
  // Empty or null input gives no fields at all, not one empty field.
  while (len > 0) {
    std::size_t end = pos;
    bool quoted = false;
    while (end < len && (quoted || input[end] != ',')) {
      // A doubled quote flips the state twice and so leaves it unchanged. Single quotes don't
      // protect a comma here, although set_string strips them.
      if (input[end] == '"') quoted = !quoted;
      ++end;
    }
    CdsValue v;
    if (!parse_field(input + pos, end - pos, v)) {
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 0;
    }
    int index = static_cast<int>(Array_count(o->values));
    void *grown = ARRAY_set(o->values, &v, index, __FILE__, __LINE__);
    if (!grown) {
      // The value is not in the array yet, so release_cds would miss its blocks; after a
      // successful ARRAY_set the array owns them.
      free_value(v);
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 0;
    }
    o->values = static_cast<CdsValue *>(grown);
    if (end >= len) break;
    pos = end + 1;  // past the comma; a comma at the very end leaves one empty field
  }
  return h;
}

// -1 means no such object, 0 an empty list.
KELMO_API int Acds_get_count(AHandle handle) {
  CdsObject *o = object_of(handle);
  return o ? static_cast<int>(Array_count(o->values)) : -1;
}

// A_CDS_NONE answers a bad handle, a bad index and a value without a type alike; Acds_get_count
// tells them apart.
KELMO_API int Acds_get_type(AHandle handle, int index) {
  const CdsValue *v = value_at(object_of(handle), index);
  return v ? v->type : A_CDS_NONE;
}

KELMO_API int Acds_get_int_value(AHandle handle, int index) {
  const CdsValue *v = value_at(object_of(handle), index);
  return v && v->type == A_CDS_INT ? v->v.i : 0;
}

KELMO_API double Acds_get_float_value(AHandle handle, int index) {
  const CdsValue *v = value_at(object_of(handle), index);
  return v && v->type == A_CDS_FLOAT ? v->v.f : 0.0;
}

// A string comes straight from its value and lasts until that value is replaced. A number is
// printed into the handle's shared text, so the next printed number or rebuild invalidates the
// pointer.
KELMO_API const char *Acds_get_str_value(AHandle handle, int index, int full) {
  CdsObject *o = object_of(handle);
  const CdsValue *v = value_at(o, index);
  if (!v || v->type == A_CDS_NONE) return nullptr;
  if (v->type == A_CDS_STRING) return full ? v->v.s.full : v->v.s.clipped;
  char *text = print_value(*v, kTextDescription);
  if (!text) return nullptr;
  replace_text(o, text);
  // The text now holds a single field, so Acds_get_string must rebuild it before handing it out as
  // the list.
  o->changed = 1;
  return text;
}

// Without a format, the argument is read as the type the field has now: an int for a float field
// would be undefined behaviour. With a format, its conversion sets the new type, and an index past
// the end extends the list.
KELMO_API int Acds_set_value(AHandle handle, int index, const char *format, ...) {
  CdsObject *o = object_of(handle);
  if (!o || !o->values || index < 0) return 0;
  const unsigned count = Array_count(o->values);
  va_list ap;
  va_start(ap, format);
  int result = 0;
  if (!format) {
    if (static_cast<unsigned>(index) < count) {
      CdsValue &v = o->values[index];
      result = 1;
      switch (v.type) {
        case A_CDS_FLOAT: v.v.f = va_arg(ap, double); break;
        case A_CDS_INT: v.v.i = va_arg(ap, int); break;
        case A_CDS_STRING: {
          CdsValue fresh{};
          // The old block is freed only after the copy succeeded, so running out of memory keeps
          // the old value. The field's format stays, so a width parsed earlier still applies.
          if (string_value(fresh, va_arg(ap, const char *))) {
            free_block(v.v.s.full);
            v.v.s = fresh.v.s;
          } else {
            result = 0;
          }
          break;
        }
        default: break;
      }
    }
  } else if (char conversion = format_conversion(format)) {
    CdsValue v{};
    v.format = copy_text(format, std::strlen(format), kFormatDescription);
    bool ok = v.format != nullptr;
    switch (conversion) {
      case 'd': v.type = A_CDS_INT, v.v.i = va_arg(ap, int); break;
      case 'f': v.type = A_CDS_FLOAT, v.v.f = va_arg(ap, double); break;
      default: {
        v.type = A_CDS_STRING;
        const char *s = va_arg(ap, const char *);
        // The short circuit skips the copy when the format couldn't be stored. The argument itself
        // has already been taken from the list.
        ok = ok && string_value(v, s);
        break;
      }
    }
    if (ok) {
      // Replacing in place needs no further allocation, so nothing can fail once the old value is
      // freed.
      if (static_cast<unsigned>(index) < count) {
        free_value(o->values[index]);
        o->values[index] = v;
        result = 1;
      } else if (void *grown = ARRAY_set(o->values, &v, index, __FILE__, __LINE__)) {
        o->values = static_cast<CdsValue *>(grown);
        result = 1;
      }
    }
    // Reached with ownership still local: after success the blocks belong to the array and must
    // not be freed here.
    if (!result) free_value(v);
  }
  va_end(ap);
  if (result) o->changed = 1;
  return result;
}

// The returned text belongs to the handle. An unchanged list returns the input exactly as given,
// so "3.50" keeps its shape until something marks it changed.
KELMO_API const char *Acds_get_string(AHandle handle) {
  CdsObject *o = object_of(handle);
  if (!o) return nullptr;
  if (!o->changed) return o->text;
  TextBuilder out;
  unsigned n = Array_count(o->values);
  for (unsigned i = 0; i < n; ++i) {
    if (i > 0) out.add(',');
    char *piece = print_value(o->values[i], kTextDescription);
    if (!piece) return nullptr;
    add_field(out, piece);
    free_block(piece);
  }
  char *text = out.take();
  if (!text) return nullptr;
  replace_text(o, text);
  // Cleared last: a rebuild that runs out of memory returns earlier, leaving the old text and the
  // mark in place for another try.
  o->changed = 0;
  return text;
}

// The counts must agree even for values before `start`; with equal counts, a start past the end
// compares nothing and gives 1. Strings compare by full text, so spaces matter, and floats compare
// exactly.
KELMO_API int Acds_compare(AHandle first, AHandle second, int start, int compare_formats) {
  CdsObject *a = object_of(first);
  CdsObject *b = object_of(second);
  if (!a || !b || !a->values || !b->values) return 0;
  unsigned n = Array_count(a->values);
  if (n != Array_count(b->values)) return 0;
  for (unsigned i = start < 0 ? 0 : static_cast<unsigned>(start); i < n; ++i) {
    const CdsValue &x = a->values[i];
    const CdsValue &y = b->values[i];
    if (x.type != y.type) return 0;
    switch (x.type) {
      case A_CDS_INT:
        if (x.v.i != y.v.i) return 0;
        break;
      case A_CDS_FLOAT:
        if (x.v.f != y.v.f) return 0;
        break;
      case A_CDS_STRING:
        if (std::strcmp(x.v.s.full, y.v.s.full) != 0) return 0;
        break;
      default: continue;  // no value, no format
    }
    if (compare_formats && std::strcmp(x.format ? x.format : "", y.format ? y.format : "") != 0)
      return 0;
  }
  return 1;
}

}  // extern "C"
