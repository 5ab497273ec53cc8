// C$XML: the document routine, a dispatcher over the XML library's document
// and element calls, with searches by regular expression (the regular
// expression library for alphanumeric patterns, the support library's ICU
// expressions for national ones) or literally.
#include <limits.h>
#include <string.h>
#include <strings.h>

#include "cobexec/libcall.h"
#include "cobexec/memblock.h"
#include "cobexec/xml.h"
#include "kelmo/alloc.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "kelmo/statusw.h"
#include "runtime/internal/program.h"
#include "runtime/xml/xmlinternal.h"
#include "zregex/aregexp.h"
#include "zxml/axml.h"

namespace {

using Arg = ArgumentDescriptor;
using cobexec::xml::national_type;
constexpr const char *kSource = "runtime/stdlib.c";
// The two option sets differ in one bit, 0x04: operations 1 and 11 set it, operation 10 leaves it
// clear.
constexpr int32_t kReadOptions = 0x4087F;
constexpr int32_t kReadDataOptions = 0x4087B;
// A bit of the flags a program passes with a search. It selects comparison of whole texts; without
// it the same flags go to the regular expression compiler.
constexpr int32_t kLiteral = 0x20;
constexpr int kPatternMax = 1024;
constexpr int kWorkSize = 1024;
constexpr int kFileNameSize = 1024;

// The routine's error state, one per process.
int32_t g_error;
const char *g_error_text = "No error";

// The least number of arguments (the operation counted) of operations 1 to 47.
const int kMinimum[48] = {0, 2, 2, 2, 2, 2, 4, 2, 5, 2, 2, 2, 2, 2, 1, 5, 3, 3, 3, 3, 3, 3, 3, 3,
                          3, 3, 4, 3, 3, 4, 3, 3, 3, 2, 2, 3, 2, 5, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3};

// Returns a reference, so an assignment to rc() changes the value read through
// Astdlib_return_code.
int64_t &rc() { return *Astdlib_return_code(); }

// Replaces code and text together with the library's document error. elem_error does the same with
// the element error, so the caller picks the one that belongs to the call that failed.
void doc_error() {
  g_error_text = AxmlParser_error(0, &g_error);
  rc() = 0;
}
void elem_error() {
  g_error_text = AxmlElem_error(0, &g_error);
  rc() = 0;
}

// Zero-terminated copies of argument texts for one operation: in a fixed
// area, or allocated when longer; all released when the operation ends.
struct Copies {
  // Each slot holds up to 1023 bytes and the zero byte.
  char fixed[4][kWorkSize];
  // Null for a slot whose copy lies in the fixed area; otherwise owned here until release_copies
  // frees it.
  char *allocated[4];
  // The number of slots handed out, 0 to 4, and so also the index of the next free one.
  int used;
};
Copies g_copies;

// Ends the life of each pointer copy_of has returned, so none may be kept beyond its operation.
// Pointers are set to null after freeing, which makes a second call harmless.
void release_copies() {
  for (char *&p : g_copies.allocated) {
    if (p) Afree(p, kSource, __LINE__, nullptr);
    p = nullptr;
  }
  g_copies.used = 0;
}

// A copy of n bytes at p with a zero byte after them; null (error 1) when
// no work area can be had.
char *copy_of(const unsigned char *p, int64_t n) {
  if (n < 0) n = 0;
  const int slot = g_copies.used;
  // Besides the four slots this bounds the length: n must stay below INT_MAX so that n + 1 still
  // fits the allocation size.
  if (slot >= 4 || n >= INT_MAX) {
    g_error = 1;
    rc() = 0;
    return nullptr;
  }
  char *to = g_copies.fixed[slot];
  // A text of 1023 bytes still goes into the fixed slot with its zero at index 1023; one of 1024
  // bytes is allocated with 1025.
  if (n >= kWorkSize) {
    to = static_cast<char *>(
        Amalloc(static_cast<unsigned>(n + 1), A_MEM_CLASS_OTHER, kSource, __LINE__, "temp C$XML buffer", nullptr));
    if (!to) {
      g_error = 1;
      rc() = 0;
      return nullptr;
    }
    g_copies.allocated[slot] = to;
  }
  // The slot counts as used only once its memory is there, so a failed allocation takes none.
  ++g_copies.used;
  // With n = 0 the source may be a null pointer, so memcpy is skipped and the result is an empty
  // text.
  if (n) memcpy(to, p, static_cast<size_t>(n));
  to[n] = '\0';
  return to;
}

// The argument from its first non-space character to its end; with trim,
// also without trailing spaces.
char *text_from_first(const Arg &a, bool trim) {
  // An argument without an address counts as empty and yields an empty text; null comes back only
  // when copy_of fails.
  int64_t b = 0, e = a.a_address ? a.a_size : 0;
  while (b < e && a.a_address[b] == ' ') ++b;
  // For " pi " the first loop leaves b = 1 and e = 4; with trim e drops to 3 and the copy is "pi",
  // without it "pi " keeps its last space. An item of spaces ends with b equal to e and gives an
  // empty text.
  if (trim)
    while (e > b && a.a_address[e - 1] == ' ') --e;
  return copy_of(a.a_address + b, e - b);
}

// Also true for an item without an address or with no bytes. Operation 38 takes a true result as
// the request to delete.
bool all_spaces(const Arg &a) {
  for (int64_t i = 0; a.a_address && i < a.a_size; ++i)
    if (a.a_address[i] != ' ') return false;
  return true;
}

// An optional length argument k: the item's size when absent, zero or
// negative, and never more than the item holds.
int64_t length_arg(const char *name, int argc, Arg *args, int k, const Arg &item) {
  int64_t n = argc > k ? Ac_int_param(name, &args[k]) : 0;
  // For an item of 10 bytes, a length of 4 gives 4, while 0, -1 and 12 each give 10.
  if (n <= 0 || n > item.a_size) n = item.a_size;
  return n < 0 ? 0 : n;
}

// Programs hold handles as plain numbers. Nothing is checked here; whether the number names a
// document or an element is for the library calls to tell.
AxmlHandle handle_arg(const char *name, Arg *a) { return static_cast<AxmlHandle>(Ac_int_param(name, a)); }

// A null text is passed on with length 0 and leaves the item filled with spaces, just as
// clear_text does. The length comes from strlen, so the text must end in a zero byte.
void set_text(Arg *a, const char *text) { Aset_string_n(a, text, text ? static_cast<int>(strlen(text)) : 0); }
void clear_text(Arg *a) { Aset_string_n(a, nullptr, 0); }

// The element an operation with a document form works on: the handle, or
// a document's top element. 0 ends the operation (RC 0; a handle that is
// neither has taken the document error).
AxmlHandle element_or_top(AxmlHandle h) {
  if (h == 0) return 0;
  if (AxmlParser_is_parser(h)) return AxmlParser_top_element(h);
  if (!AxmlElem_is_element(h)) {
    doc_error();
    return 0;
  }
  return h;
}

// ---- Patterns ----

struct Matcher {
  // Tells which one of the fields below is in use; kNone matches nothing.
  enum { kNone, kLiteralText, kPosix, kIcu } kind = kNone;
  // Borrowed: it points into the pattern argument or into the caller's buffer, which must
  // therefore outlive the matcher.
  const char *text = nullptr;
  // This handle and the ICU expression below are owned and given back by release_matcher.
  ARegExpHandle regex = 0;
  void *icu = nullptr;
};

// Resets the matcher to kNone after releasing, so no released handle stays behind. A matcher whose
// prepare failed holds nothing and needs no call.
void release_matcher(Matcher &m) {
  if (m.regex) ARegExp_Release(m.regex);
  if (m.icu) AicuRegexRelease(m.icu);
  m = Matcher();
}

// The pattern's text as a zero-terminated text: in place when it holds a
// zero byte, else up to its first zero or white-space byte. Checked before
// anything changes: a longer pattern without a zero byte is refused.
const char *pattern_text(const char *name, Arg *a, char *buffer) {
  // With a zero byte inside the item the text needs no copy and no length limit: "^a", a zero byte
  // and "zz" is the pattern "^a". A negative size is searched as 0 bytes.
  if (a->a_address && memchr(a->a_address, 0, static_cast<size_t>(a->a_size > 0 ? a->a_size : 0)))
    return reinterpret_cast<const char *>(a->a_address);
  // A pattern of exactly 1024 bytes still passes, since the buffers have one more byte for the
  // zero.
  if (a->a_size > kPatternMax) Abad_param(name);
  return Ac_str_param(name, a, buffer, kPatternMax + 1);
}

// Prepares the matcher; false after a failed compile (error 15, RC 0).
bool prepare(Matcher &m, Arg *pattern, const char *text, int32_t flags) {
  // This is the result of a search that finds nothing; a match overwrites it later.
  rc() = 0;
  // The flag is tested before the argument's type. Nothing is compiled in this branch, so it
  // cannot fail.
  if (flags & kLiteral) {
    m.kind = Matcher::kLiteralText;
    m.text = text;
  } else if (national_type(pattern->a_type)) {
    // A national pattern is converted from the argument's own bytes in the program's encoding, or
    // as UTF-16LE when no program is set; the text made by pattern_text is not used here.
    const int kind = Apgm ? Apgm->cvt.encoding : A_ENC_UTF16LE;
    const int64_t size = pattern->a_size > 0 ? pattern->a_size : 0;
    AUChar units[kPatternMax + 1];
    // Items above 4096 bytes are not converted. They get n = 0, as an empty pattern does, and end
    // below as a failed compile.
    const int n = size <= 4 * kPatternMax ? AECtoUChar(units, kPatternMax, pattern->a_address, static_cast<int>(size), kind) : 0;
    m.icu = n > 0 ? AicuRegexCompile(units, n, flags) : nullptr;
    m.kind = Matcher::kIcu;
  } else {
    m.regex = ARegExp_Compile(text, flags);
    m.kind = Matcher::kPosix;
  }
  if ((m.kind == Matcher::kPosix && !m.regex) || (m.kind == Matcher::kIcu && !m.icu)) {
    g_error = 15;
    g_error_text = "The regular expression given caused an error";
    return false;
  }
  // Reset on success, so that operation 9 after a search without a match reports 0 and "No error"
  // rather than an earlier failure.
  g_error = 0;
  g_error_text = "No error";
  return true;
}

// Tests one candidate text. A null candidate, such as a missing attribute name, never matches, so
// callers can hand on library results unchecked.
bool matches(const Matcher &m, const char *candidate, int64_t length) {
  if (!candidate) return false;
  // A length of 0 or less means the caller does not know it. The candidate is then measured, so it
  // has to end in a zero byte.
  if (length <= 0) length = static_cast<int64_t>(strlen(candidate));
  switch (m.kind) {
    case Matcher::kLiteralText:
      // The whole text has to be equal and the length plays no part: "item" matches "item" but not
      // "items".
      return strcmp(candidate, m.text) == 0;
    case Matcher::kPosix: {
      if (length > INT_MAX) return false;
      // Only the fact of a match counts, not its position, so the match handle is given back at
      // once and afterwards just compared with 0.
      const ARegExpHandle h = ARegExp_Match(m.regex, candidate, static_cast<int32_t>(length), nullptr, nullptr);
      if (h) ARegExp_ReleaseMatch(h);
      return h != 0;
    }
    case Matcher::kIcu: {
      // Keeps the size computed for the converted text within the unsigned count that Amalloc
      // takes.
      if (length > INT_MAX / 2) return false;
      // One unit per byte is enough, because no UTF-8 character needs more UTF-16 units than it
      // has bytes: four bytes give at most two units.
      const int capacity = static_cast<int>(length) + 1;
      AUChar *units = static_cast<AUChar *>(
          Amalloc(static_cast<unsigned>(capacity * sizeof(AUChar)), A_MEM_CLASS_OTHER, kSource, __LINE__,
                  "temp C$XML buffer", nullptr));
      if (!units) return false;
      const int n = AECtoUChar(units, capacity, candidate, static_cast<int>(length), A_ENC_UTF8);
      AicuRegexMatchInfo info;
      // A conversion that yields nothing counts as no match. The result is stored before the
      // buffer is freed, so both outcomes release it.
      const bool found = n > 0 && AicuRegexMatch(m.icu, units, n, 0, &info);
      Afree(units, kSource, __LINE__, nullptr);
      return found;
    }
    default:
      return false;
  }
}

// The number in what chooses the text to test: 0 the element's name, 1 its value, 2 the names of
// its attributes, 3 their values.
bool element_matches(const Matcher &m, AxmlHandle e, int what) {
  switch (what) {
    case 0:
      return matches(m, AxmlElem_name(e), 0);
    case 1: {
      int32_t length = 0;
      const char *v = AxmlElem_value(e, &length);
      return matches(m, v, length);
    }
    default: {
      const int32_t n = AxmlElem_attribute_count(e);
      // One matching attribute is enough, and which one it was is not reported. An element without
      // attributes does not match.
      for (int32_t i = 0; i < n; ++i)
        if (matches(m, what == 2 ? AxmlElem_attribute_name(e, i) : AxmlElem_attribute_value(e, i), 0)) return true;
      return false;
    }
  }
}

// Operations 16 to 23.
void search(const char *name, int op, int argc, Arg *args) {
  // Has to live until release_matcher, since a literal matcher may point into it.
  char buffer[kPatternMax + 1];
  // Comes first, so an overlong pattern is refused before the handle is looked at or the error
  // state is changed.
  const char *text = pattern_text(name, &args[2], buffer);
  const int32_t flags = argc > 3 ? static_cast<int32_t>(Ac_int_param(name, &args[3])) : 0;
  const AxmlHandle h = element_or_top(handle_arg(name, &args[1]));
  if (!h) return;
  Matcher m;
  if (!prepare(m, &args[2], text, flags)) return;
  // Operations 16 to 19 and 20 to 23 search the same four things in the same order. Operation 22
  // gives (22 - 16) % 4 = 2, the attribute names.
  const int what = (op - 16) % 4;
  // The lower four operations begin with the first child of h, the upper four with h itself.
  AxmlHandle e = op < 20 ? AxmlElem_first_child(h) : h;
  // Only siblings are visited, not their children. The first match ends the walk and its handle
  // becomes the return code.
  for (; e; e = AxmlElem_next_sibling(e)) {
    if (element_matches(m, e, what)) {
      rc() = static_cast<long>(e);
      break;
    }
  }
  release_matcher(m);
}

// Operation 15.
void attribute_search(const char *name, int argc, Arg *args) {
  char buffer[kPatternMax + 1];
  const char *text = pattern_text(name, &args[2], buffer);
  const int32_t flags = static_cast<int32_t>(Ac_int_param(name, &args[3]));
  // Read before anything is written, because the same argument takes the position of the match
  // further down.
  const long start = Ac_int_param(name, &args[4]);
  const AxmlHandle e = handle_arg(name, &args[1]);
  Matcher m;
  bool found = false;
  if (prepare(m, &args[2], text, flags)) {
    const int32_t n = AxmlElem_attribute_count(e);
    // The library's element error is taken when the count is 0. The loop then does not run, and
    // the branch for no match clears the outputs.
    if (n == 0) elem_error();
    // Positions count from 1 and indexes from 0, so the position of the last match is the index to
    // go on from. With attributes a1, b, a2 and the pattern "^a", start 0 finds index 0 and stores
    // 1; start 1 passes over b and stores 3; start 3 finds nothing and stores 0.
    for (int32_t i = start < 0 ? 0 : static_cast<int32_t>(start < INT_MAX ? start : INT_MAX); i < n; ++i) {
      const char *attr = AxmlElem_attribute_name(e, i);
      if (!matches(m, attr, 0)) continue;
      found = true;
      Aset_int(&args[4], i + 1);
      const char *value = AxmlElem_attribute_value(e, i);
      if (argc > 5) set_text(&args[5], attr);
      if (argc > 6) set_text(&args[6], value);
      if (argc > 7) Aset_int(&args[7], value ? static_cast<int>(strlen(value)) : 0);
      rc() = 1;
      break;
    }
  }
  // Reached after a failed compile too. The stored 0 makes the next call with the same arguments
  // begin again at the first attribute.
  if (!found) {
    Aset_int(&args[4], 0);
    if (argc > 5) clear_text(&args[5]);
    if (argc > 6) clear_text(&args[6]);
    if (argc > 7) Aset_int(&args[7], 0);
    rc() = 0;
  }
  release_matcher(m);
}

// The file name argument read as file names are.
const char *file_name(const char *name, Arg *a, char *buffer) { return c_filename_param(name, a, buffer, kFileNameSize); }

// Source is a file name with length 0 for operations 1 and 10, a text with its length for
// operation 11, and null for operation 14. The new document's handle becomes the return code, and
// the program releases it with operation 2.
void open_document(const char *source, int32_t options, int32_t length) {
  const AxmlHandle d = AxmlParser_new(source, options, length);
  if (d) rc() = static_cast<long>(d);
  else doc_error();
}

// Operations 27 and 28: a new element, with a value when one is given.
void add_element(const char *name, int op, int argc, Arg *args) {
  const AxmlHandle h = handle_arg(name, &args[1]);
  const char *element_name = text_from_first(args[2], false);
  if (!element_name) return;
  AxmlHandle added;
  // Operation 27 on a document sets its top element and on an element adds a child; operation 28
  // works beside the given element.
  if (op == 27 && AxmlParser_is_parser(h)) added = AxmlParser_set_top_element(h, element_name);
  else if (op == 27) added = AxmlElem_add_child(h, element_name);
  else added = AxmlElem_add_sibling(h, element_name);
  if (!added) {
    elem_error();
    return;
  }
  if (argc > 3) {
    const Arg &value = args[3];
    const int64_t n = length_arg(name, argc, args, 4, value);
    // The value goes to the library as the item's own bytes, so a national item has to name the
    // encoding it is in; other items pass 0.
    const int encoding = national_type(value.a_type) && Apgm ? Apgm->cvt.encoding : 0;
    if (n > INT_MAX || !AxmlElem_set_value(added, reinterpret_cast<const char *>(value.a_address), static_cast<int32_t>(n), encoding)) {
      // The error is fetched before the deletion, so that it is the one from the failed value.
      // Removing the element means that a failed operation leaves no element without its value.
      elem_error();
      AxmlElem_delete(added);
      return;
    }
  }
  rc() = static_cast<long>(added);
}

// Relies on c_read_xml having checked op and the least argument count: cases use the required
// arguments directly and test argc only for optional ones. The return code is 0 on entry, so a
// case that breaks early reports 0.
void dispatch(const char *name, int op, int argc, Arg *args) {
  char path[kFileNameSize];
  switch (op) {
    case 1:
    case 10:
      open_document(file_name(name, &args[1], path), op == 1 ? kReadOptions : kReadDataOptions, 0);
      break;
    case 2:
      if (AxmlParser_release(handle_arg(name, &args[1]))) {
        // The program's own handle is zeroed so that it no longer names the released document. At
        // most four bytes are written, fewer for a shorter item.
        if (args[1].a_address) memset(args[1].a_address, 0, static_cast<size_t>(args[1].a_size < 4 ? args[1].a_size : 4));
        rc() = 1;
      } else {
        doc_error();
      }
      break;
    case 3:
    case 4:
    case 5:
    case 13: {
      // Of these four walks only operation 3 accepts a document; the other three pass the handle
      // on as an element.
      const AxmlHandle h = op == 3 ? element_or_top(handle_arg(name, &args[1])) : handle_arg(name, &args[1]);
      if (op == 3 && !h) break;
      const AxmlHandle r = op == 3 ? AxmlElem_first_child(h)
                           : op == 4 ? AxmlElem_next_sibling(h)
                           : op == 5 ? AxmlElem_parent(h)
                                     : AxmlElem_prev_sibling(h);
      if (r) rc() = static_cast<long>(r);
      else elem_error();
      break;
    }
    case 6: {
      // The outputs are cleared before the handle is examined, so a failed call cannot leave
      // values of an earlier one in them.
      clear_text(&args[2]);
      clear_text(&args[3]);
      if (argc > 4) Aset_int(&args[4], 0);
      const AxmlHandle h = element_or_top(handle_arg(name, &args[1]));
      if (!h) break;
      const char *n = AxmlElem_name(h);
      if (!n) {
        elem_error();
        break;
      }
      int32_t length = 0;
      const char *v = AxmlElem_value(h, &length);
      set_text(&args[2], n);
      set_text(&args[3], v);
      if (argc > 4) Aset_int(&args[4], length);
      rc() = 1;
      break;
    }
    case 7: {
      const AxmlHandle h = element_or_top(handle_arg(name, &args[1]));
      if (!h) break;
      const int32_t n = AxmlElem_attribute_count(h);
      // A count of 0 looks the same as a failure in the return code, so the library's element
      // error is taken along for operation 9.
      if (n == 0) g_error_text = AxmlElem_error(h, &g_error);
      rc() = n;
      break;
    }
    case 8: {
      const long n = Ac_int_param(name, &args[2]);
      clear_text(&args[3]);
      clear_text(&args[4]);
      if (argc > 5) Aset_int(&args[5], 0);
      const AxmlHandle h = element_or_top(handle_arg(name, &args[1]));
      if (!h) break;
      // Attribute 1 is index 0. Numbers that do not fit become -1 instead of being cut down to
      // some other attribute's index.
      const int32_t index = n >= 1 && n <= INT_MAX ? static_cast<int32_t>(n - 1) : -1;
      const char *attr = AxmlElem_attribute_name(h, index);
      const char *value = attr ? AxmlElem_attribute_value(h, index) : nullptr;
      if (!attr || !value) {
        elem_error();
        break;
      }
      set_text(&args[3], attr);
      set_text(&args[4], value);
      if (argc > 5) Aset_int(&args[5], static_cast<int>(strlen(value)));
      rc() = 1;
      break;
    }
    case 11: {
      const Arg &a = args[1];
      if (a.a_type <= 14 || a.a_type == 23 || (a.a_type >= 30 && a.a_type <= 39)) {
        // A numeric item holds the address of a zero-terminated text.
        const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(Ac_get_long(&args[1])));
        const size_t n = text ? strlen(text) : 0;
        if (!text || n == 0 || n > INT_MAX) {
          g_error = AXML_E_OPEN;
          g_error_text = "No XML text";
          rc() = 0;
          break;
        }
        open_document(text, kReadOptions, static_cast<int32_t>(n));
      } else if (a.a_size > INT_MAX) {
        g_error = 1;
        rc() = 0;
      } else if (a.a_size <= 0 || !a.a_address) {
        g_error = AXML_E_OPEN;
        g_error_text = "No XML text";
        rc() = 0;
      } else {
        // The item's size is passed as the length, so this text needs no zero byte at its end,
        // unlike the one reached through an address.
        open_document(reinterpret_cast<const char *>(a.a_address), kReadOptions, static_cast<int32_t>(a.a_size));
      }
      break;
    }
    case 12:
      rc() = AxmlParser_parse_record(handle_arg(name, &args[1]));
      if (!rc()) doc_error();
      break;
    case 14:
      // With neither source nor text the document starts empty; operation 27 then gives it a top
      // element.
      open_document(nullptr, 0, 0);
      break;
    case 15:
      attribute_search(name, argc, args);
      break;
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
      search(name, op, argc, args);
      break;
    case 24: {
      const AxmlHandle h = handle_arg(name, &args[1]);
      int32_t length = 0;
      const char *c = AxmlParser_is_parser(h) ? AxmlParser_comment(h, &length) : AxmlElem_comment(h, &length);
      set_text(&args[2], c);
      if (argc > 3) Aset_int(&args[3], length);
      // The return code stays 0 with or without a comment, so the difference shows only in the
      // text, the length and the error state.
      if (!c) doc_error();
      break;
    }
    case 25: {
      const Arg &value = args[2];
      const int64_t n = length_arg(name, argc, args, 3, value);
      const int encoding = national_type(value.a_type) && Apgm ? Apgm->cvt.encoding : 0;
      if (n <= INT_MAX &&
          AxmlElem_set_value(handle_arg(name, &args[1]), reinterpret_cast<const char *>(value.a_address), static_cast<int32_t>(n), encoding))
        rc() = 1;
      else
        elem_error();
      break;
    }
    case 26: {
      const long number = Ac_int_param(name, &args[2]);
      // Without a length argument the whole item is taken, trailing spaces included.
      const char *value = copy_of(args[3].a_address, length_arg(name, argc, args, 4, args[3]));
      if (!value) break;
      // The number goes to the library as given, without the subtraction made in operations 8, 32,
      // 37 and 38: 2 changes the second attribute. The range check keeps the cast from altering
      // it.
      if (number >= INT_MIN && number <= INT_MAX &&
          AxmlElem_modify_attribute(handle_arg(name, &args[1]), static_cast<int32_t>(number), value))
        rc() = 1;
      else
        elem_error();
      break;
    }
    case 27:
    case 28:
      add_element(name, op, argc, args);
      break;
    case 29: {
      const char *attr = text_from_first(args[2], false);
      const char *value = attr ? copy_of(args[3].a_address, length_arg(name, argc, args, 4, args[3])) : nullptr;
      if (!value) break;
      // A successful result is the number of the new attribute: 1 for the first one added to an
      // element, 2 for the next.
      const int32_t r = AxmlElem_add_attribute(handle_arg(name, &args[1]), attr, value);
      if (r) rc() = r;
      else elem_error();
      break;
    }
    case 30:
    case 31: {
      const AxmlHandle h = handle_arg(name, &args[1]);
      const char *text = copy_of(args[2].a_address, length_arg(name, argc, args, 3, args[2]));
      if (!text) break;
      const bool document = AxmlParser_is_parser(h);
      // Operation 30 replaces, so the old comment goes first; operation 31 only appends. The
      // deletion's result is ignored, and the append alone decides the outcome.
      if (op == 30) (void)(document ? AxmlParser_delete_comment(h) : AxmlElem_delete_comment(h));
      if (document ? AxmlParser_append_comment(h, text) : AxmlElem_append_comment(h, text)) rc() = 1;
      else elem_error();
      break;
    }
    case 32: {
      const long n = Ac_int_param(name, &args[2]);
      // Zero stops the run, whereas a negative number or one beyond INT_MAX only gives return code
      // 0 and the element error.
      if (n == 0) Abad_param(name);
      if (n > 0 && n <= INT_MAX && AxmlElem_delete_attribute(handle_arg(name, &args[1]), static_cast<int32_t>(n - 1)))
        rc() = 1;
      else
        elem_error();
      break;
    }
    case 33:
      if (AxmlElem_delete(handle_arg(name, &args[1]))) rc() = 1;
      else elem_error();
      break;
    case 34: {
      const AxmlHandle h = handle_arg(name, &args[1]);
      if (!(AxmlParser_is_parser(h) ? AxmlParser_delete_comment(h) : AxmlElem_delete_comment(h))) doc_error();
      break;
    }
    case 35:
      if (AxmlParser_write(handle_arg(name, &args[1]), file_name(name, &args[2], path))) rc() = 1;
      else doc_error();
      break;
    case 36:
      // The library's count is one more than the number reported: 2 gives 1 instruction, 1 gives
      // none, and 0 gives -1, which marks a failure.
      rc() = AxmlParser_processing_instruction_count(handle_arg(name, &args[1])) - 1;
      if (rc() < 0) {
        g_error_text = AxmlParser_error(0, &g_error);
        rc() = -1;
      }
      break;
    case 37: {
      const long n = Ac_int_param(name, &args[2]);
      if (n == 0) Abad_param(name);
      const AxmlHandle d = handle_arg(name, &args[1]);
      const int32_t index = n > 0 && n <= INT_MAX ? static_cast<int32_t>(n - 1) : -1;
      const char *target = AxmlParser_get_processing_instruction_target(d, index);
      const char *data = AxmlParser_get_processing_instruction_data(d, index);
      if (target && data) {
        set_text(&args[3], target);
        set_text(&args[4], data);
        rc() = 1;
      } else {
        doc_error();
      }
      break;
    }
    case 38: {
      const long n = Ac_int_param(name, &args[2]);
      if (n == 0) Abad_param(name);
      // Three arguments or a blank target mean delete. Setting needs the data as well, so a target
      // in a call of only four arguments is refused.
      const bool remove = argc == 3 || all_spaces(args[3]);
      if (!remove && argc < 5) Abad_param(name);
      const AxmlHandle d = handle_arg(name, &args[1]);
      const int32_t index = n > 0 && n <= INT_MAX ? static_cast<int32_t>(n - 1) : -1;
      if (remove) {
        rc() = AxmlParser_delete_processing_instruction(d, index);
      } else {
        const char *target = text_from_first(args[3], true);
        const char *data = target ? text_from_first(args[4], true) : nullptr;
        // copy_of has already set error 1 and return code 0 by now.
        if (!data) break;
        rc() = AxmlParser_set_processing_instruction(d, index, target, data);
      }
      if (!rc()) doc_error();
      break;
    }
    case 39:
      set_text(&args[2], AxmlParser_get_version(handle_arg(name, &args[1])));
      rc() = 1;
      break;
    case 41:
      set_text(&args[2], AxmlParser_get_encoding(handle_arg(name, &args[1])));
      rc() = 1;
      break;
    case 40:
    case 42:
    case 47: {
      const char *text = text_from_first(args[2], false);
      if (!text) break;
      const AxmlHandle d = handle_arg(name, &args[1]);
      const int ok = op == 40 ? AxmlParser_set_version(d, text)
                     : op == 42 ? AxmlParser_set_encoding(d, text)
                                : AxmlParser_set_raw_doctype(d, text);
      // Operation 47 returns the library's result, so 0 tells of a failure. Operations 40 and 42
      // return 1 either way and leave a failure to operation 9.
      if (op == 47) {
        rc() = ok;
        if (!ok) doc_error();
      } else {
        if (!ok) g_error_text = AxmlParser_error(0, &g_error);
        rc() = 1;
      }
      break;
    }
    case 43: {
      const int32_t s = AxmlParser_get_standalone(handle_arg(name, &args[1]));
      // Any state other than 1 or 0 counts as not given and fills the item with spaces.
      set_text(&args[2], s == 1 ? "yes" : s == 0 ? "no" : nullptr);
      rc() = 1;
      break;
    }
    case 44: {
      const Arg &a = args[2];
      int32_t value = -1;
      // Only the leading letters count, in either case: "yes " gives 1 and "nO  " gives 0, while
      // "y" is too short and leaves -1, the value for not given.
      if (a.a_address && a.a_size >= 2 && strncasecmp(reinterpret_cast<const char *>(a.a_address), "NO", 2) == 0) value = 0;
      else if (a.a_address && a.a_size >= 3 && strncasecmp(reinterpret_cast<const char *>(a.a_address), "YES", 3) == 0) value = 1;
      AxmlParser_set_standalone(handle_arg(name, &args[1]), value);
      rc() = 1;
      break;
    }
    case 45: {
      const char *d = AxmlParser_get_raw_doctype(handle_arg(name, &args[1]));
      // The length without a zero byte, 15 for "<!DOCTYPE root>", which tells a program how large
      // an item operation 46 needs.
      rc() = d ? static_cast<long>(strlen(d)) : 0;
      break;
    }
    case 46: {
      // An item of this type holds an address and says nothing about the space behind it, so the
      // size argument becomes compulsory.
      const bool address_form = args[2].a_type == NativeUnsigned;
      if (address_form && argc < 4) Abad_param(name);
      const char *d = AxmlParser_get_raw_doctype(handle_arg(name, &args[1]));
      if (!d) break;
      if (address_form) {
        // The address must be a live memory block of the program's, and
        // the text stays within it.
        const unsigned char *block = get_ptr(args[2].a_address);
        const long size = Ac_int_param(name, &args[3]);
        if (!block || size < 0) Abad_param(name);
        // The four bytes at block + 4 give the block's room. The smaller of it and the given size
        // is used: size 100 with room 40 writes 40 bytes.
        uint32_t room = 0;
        memcpy(&room, block + 4, 4);
        // A descriptor made up for the target memory lets set_text cut and pad there as it does
        // for an ordinary item.
        Arg to = {};
        memcpy(&to.a_address, args[2].a_address, sizeof to.a_address);
        to.a_size = size < static_cast<long>(room) ? size : static_cast<long>(room);
        to.a_type = Alphanum;
        set_text(&to, d);
      } else {
        set_text(&args[2], d);
      }
      rc() = 1;
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Checks the arguments, then lets dispatch do the work; results reach the program through rc() and
// the output arguments, and the function's own value is 0 whenever it returns. The error state and
// the copies belong to the process, so two calls must not overlap.
extern "C" COBEXEC_API int c_read_xml(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  // The range is tested first, which keeps the index inside the table. Operation 6 with three
  // arguments is refused, as its entry is 4.
  if (op < 1 || op > 47 || argc < kMinimum[op]) Abad_param(name);
  // Answered before the resets below, so it reports the operation before it and can be asked
  // repeatedly with the same answer.
  if (op == 9) {
    set_text(&args[1], g_error_text);
    rc() = g_error;
    return 0;
  }
  rc() = 0;
  g_error = 0;
  // Run before as well as after the operation, so that each one starts with four free slots
  // whatever went before.
  release_copies();
  dispatch(name, static_cast<int>(op), argc, args);
  release_copies();
  return 0;
}
