// XML GENERATE: the routine "$GENXML", called once to start, once per
// element to write and once to finish, builds the XML text in the
// receiving item. Tables are recorded from their start to their end and
// then replayed once per occurrence with the occurrence's byte offset.
#include <limits.h>
#include <string.h>

#include <new>
#include <vector>

#include "cobexec/libcall.h"
#include "cobexec/xml.h"
#include "kelmo/alloc.h"
#include "kelmo/encoding.h"
#include "kelmo/national.h"
#include "kelmo/statusw.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/move.h"
#include "runtime/internal/program.h"
#include "runtime/xml/xmlinternal.h"

namespace {

using Arg = ArgumentDescriptor;
using cobexec::xml::code;
using cobexec::xml::national_type;
constexpr const char *kSource = "runtime/xml.c";
constexpr int kWorkSize = 32767;

// One recorded call. The descriptors are copied, but the data bytes they address are read only at
// replay, so the items must stay in place until the outermost table ends.
struct Record {
  int32_t kind;  // 1 start of element, 2 end of element, 3 data element
  Arg name;
  int32_t count;  // occurrences, 0 not a table
  // Bytes from one occurrence to the next; replay uses it for start records only, as a repeated
  // data element advances by its own size.
  int32_t stride;
  Arg data;
};

// Lives from one call of the routine to the next: "0" sets it up, "1" to "3" advance it and "4"
// clears it. There is a single instance, so two documents cannot be generated at the same time.
struct GenState {
  Arg receiving;
  bool has_receiving = false;
  Arg count;
  bool has_count = false;
  // Bytes, not characters, written so far; this is also the value stored in the count item.
  uint64_t pos = 0;
  // Open tables, not open elements. Above zero, calls are recorded instead of written.
  int32_t depth = 0;
  std::vector<Record> records;
};
GenState g_gen;

// Bytes per code unit. A kind outside the table's eight entries, or one with no positive size
// there, counts as one byte, so callers can divide and step by the result.
int unit_size(int kind) { return kind >= 0 && kind < 8 && Astdlib_cp_size[kind] > 0 ? Astdlib_cp_size[kind] : 1; }
int national_kind() { return Apgm ? Apgm->cvt.encoding : 0; }
int item_kind(const Arg &a) { return national_type(a.a_type) ? national_kind() : A_ENC_ASCII; }
int out_kind() { return g_gen.has_receiving ? item_kind(g_gen.receiving) : A_ENC_ASCII; }
// Zero when there is no receiving item or its size is not positive, which makes the test in
// put_bytes refuse any write.
uint64_t out_size() {
  return g_gen.has_receiving && g_gen.receiving.a_size > 0 ? static_cast<uint64_t>(g_gen.receiving.a_size) : 0;
}

// Copies n bytes at the output position while they leave the item's last
// byte free. A run that does not fit moves the position to the end
// (escaped: true) or leaves it; either way XML-CODE becomes 400.
bool put_bytes(const void *p, uint64_t n, bool escaped_run) {
  // The first error sticks: once XML-CODE is set nothing more reaches the item, so callers can go
  // on issuing tags without checking each result.
  if (code() != 0) return false;
  // The comparison is >= so that the last byte stays free. In a 10-byte item "<a>bcdefg" brings
  // the position to 9; the next "</" would need 11, so it is refused and the position stays at 9.
  if (!g_gen.has_receiving || !g_gen.receiving.a_address || g_gen.pos + n >= out_size()) {
    if (escaped_run) g_gen.pos = out_size();
    code() = 400;
    return false;
  }
  memcpy(g_gen.receiving.a_address + g_gen.pos, p, n);
  g_gen.pos += n;
  return true;
}

// An ASCII text (tag punctuation, entities, number texts, hex digits) in
// the output's kind.
bool put_ascii(const char *s, size_t n, bool escaped_run = false) {
  const int kind = out_kind();
  if (unit_size(kind) == 1) return put_bytes(s, n, escaped_run);
  unsigned char units[64];
  while (n > 0) {
    // Sixteen characters of at most four bytes each fill the 64-byte buffer exactly; raising one
    // number means raising the other.
    const size_t chunk = n < 16 ? n : 16;
    unsigned char *at = units;
    for (size_t i = 0; i < chunk; ++i) AuPutDigitEC(&at, static_cast<unsigned char>(s[i]), kind, 1);
    if (!put_bytes(units, static_cast<uint64_t>(at - units), escaped_run)) return false;
    s += chunk;
    n -= chunk;
  }
  return true;
}
bool put_ascii(const char *s) { return put_ascii(s, strlen(s)); }

// The unit value at p in kind (the character's first unit).
uint32_t unit_at(const unsigned char *p, int kind) {
  switch (kind) {
    case A_ENC_UTF16LE: return p[0] | p[1] << 8;
    case A_ENC_UTF16BE: return p[1] | p[0] << 8;
    case A_ENC_UTF32LE: return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    case A_ENC_UTF32BE: return p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24;
    default: return p[0];
  }
}

// Writes text of n bytes, already in the output's kind, escaped or not.
void put_in_out_kind(const unsigned char *p, uint64_t n, bool escape) {
  if (!escape) {
    put_bytes(p, n, false);
    return;
  }
  const int kind = out_kind();
  const uint64_t unit = static_cast<uint64_t>(unit_size(kind));
  uint64_t run = 0, i = 0;
  // Steps by code unit, not by character. That is enough in UTF-8 and UTF-16, where no unit of a
  // longer character has the value of one of the five marks.
  while (i + unit <= n && code() == 0) {
    const char *entity = nullptr;
    switch (unit_at(p + i, kind)) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
    }
    if (!entity) {
      i += unit;
      continue;
    }
    // Flushes the plain text gathered before the mark. For "a<b" this writes "a", then the entity
    // goes out, run moves to 2, and "b" is left for the write after the loop.
    if (i > run && !put_bytes(p + run, i - run, true)) return;
    if (!put_ascii(entity, strlen(entity), true)) return;
    i += unit;
    run = i;
  }
  // Writes what follows the last entity, including an incomplete unit at the end that the loop did
  // not look at.
  if (code() == 0 && n > run) put_bytes(p + run, n - run, true);
}

// Writes n bytes of text in encoding kind, converted to the output's kind
// when they differ.
void put_text(const unsigned char *p, uint64_t n, int kind, bool escape) {
  if (code() != 0) return;
  const int to = out_kind();
  if (kind == to || n == 0) {
    put_in_out_kind(p, n, escape);
    return;
  }
  // Four bytes a character at most in any kind.
  static unsigned char work[kWorkSize];
  unsigned char *area = work;
  void *allocated = nullptr;
  // Computed in 64 bits, so a large n cannot wrap before the INT_MAX test below; the lengths
  // handed to the conversion are plain ints.
  const uint64_t need = n * 4 + 4;
  if (need > kWorkSize) {
    allocated = need <= INT_MAX ? Amalloc(static_cast<unsigned>(need), A_MEM_CLASS_OTHER, kSource, __LINE__,
                                          "Temporary encoding buffer", nullptr)
                                : nullptr;
    if (!allocated) {
      code() = 400;
      return;
    }
    area = static_cast<unsigned char *>(allocated);
  }
  EncodedText dst = {area, static_cast<int>(need > kWorkSize ? need : kWorkSize), to};
  EncodedText src = {const_cast<unsigned char *>(p), static_cast<int>(n), kind};
  const int chars = Areencode_string(&dst, &src, 0);
  // For UTF-8 the conversion's result is taken as a byte count; for other kinds it counts units
  // and has to be scaled by the unit size.
  const uint64_t bytes = to == A_ENC_UTF8 ? static_cast<uint64_t>(chars) : static_cast<uint64_t>(chars) * unit_size(to);
  // Text that could not fit even in an empty item is given up before anything of it is written,
  // with the position moved to the end as for an escaped run.
  if (bytes >= out_size()) {
    g_gen.pos = out_size();
    code() = 400;
  } else {
    put_in_out_kind(area, bytes, escape);
  }
  if (allocated) Afree(allocated, kSource, __LINE__, nullptr);
}

// Tells whether the name starts with a digit, which an XML name may not do. An empty name gives
// false.
bool is_digit_char(const Arg &name) {
  if (!name.a_address || name.a_size <= 0) return false;
  const uint32_t c = unit_at(name.a_address, item_kind(name));
  return c >= '0' && c <= '9';
}

void put_tag(const Arg &name, bool end, bool hex) {
  put_ascii(end ? "</" : "<");
  // The "hex." prefix already starts with a letter, so a leading digit then needs no underscore:
  // "1x" becomes "_1x" as a plain tag but "hex.1x" as a hex one. Start and end tags must be given
  // the same hex flag to match.
  if (hex) put_ascii("hex.");
  else if (is_digit_char(name)) put_ascii("_");
  if (name.a_address && name.a_size > 0) put_text(name.a_address, static_cast<uint64_t>(name.a_size), item_kind(name), true);
  put_ascii(">");
}

// Types 35 to 39 are also national types; put_data_element asks this question first, so they are
// written as numbers and never reach the hex or trimming steps.
bool numeric_type(int t) { return (t >= 1 && t <= 14) || t == 23 || (t >= 30 && t <= 33) || (t >= 35 && t <= 39); }

// Whether the value's characters need hex coding.
bool needs_hex(const Arg &data) {
  const unsigned char *p = data.a_address;
  const int64_t n = data.a_size;
  const int kind = item_kind(data);
  // Single-byte values are judged byte by byte: control characters below 0x20 and anything from
  // 0x80 up force hex, so "a\tb" is coded because of its tab.
  if (!national_type(data.a_type) || kind <= A_ENC_ASCII) {
    for (int64_t i = 0; i < n; ++i)
      if (p[i] < 0x20 || p[i] >= 0x80) return true;
    return false;
  }
  const int unit = unit_size(kind);
  int64_t i = 0;
  while (i < n) {
    int step = ACPByteInc(kind, p + i);
    if (i + step > n) step = static_cast<int>(n - i);
    // In national text only characters made of a single unit are tested, and only for a value of
    // zero or all bits set, such as 0xFFFF in a two-byte kind.
    if (step == unit && i + unit <= n) {
      const uint32_t v = unit_at(p + i, kind);
      const uint32_t high = unit == 1 ? 0xFF : unit == 2 ? 0xFFFF : 0xFFFFFFFF;
      if (v == 0 || v == high) return true;
    }
    i += step;
  }
  return false;
}

void put_number(const Arg &data) {
  char work[35];
  memset(work, ' ', sizeof work);
  Arg to = {};
  to.a_address = reinterpret_cast<unsigned char *>(work);
  to.a_size = sizeof work;
  to.a_type = Alphanum;
  Arg from = data;
  Aconvert(&to, &from, 0);
  // The conversion may write a point other than '.', so the same setting is looked up here: the
  // global override first, then the running program's, then '.'.
  const char point = static_cast<char>(Adecimal_point ? Adecimal_point : (Apgm ? Apgm->cvt.decimalPoint : '.'));
  int i = 0;
  if (work[0] == '+' || work[0] == '-') {
    put_ascii(work, 1);
    i = 1;
  }
  // Supplies the zero before a leading point. A converted "-.5" goes out as "-", then "0.", then
  // "5", giving "-0.5".
  if (i < 35 && work[i] == point) {
    const char zero[2] = {'0', point};
    put_ascii(zero, 2);
    ++i;
  }
  int j = i;
  while (j < 35 && work[j] != ' ') ++j;
  put_ascii(work + i, static_cast<size_t>(j - i));
}

void put_data_element(const Arg &name, const Arg &data) {
  if (numeric_type(data.a_type)) {
    put_tag(name, false, false);
    put_number(data);
    put_tag(name, true, false);
    return;
  }
  if (!data.a_address || data.a_size <= 0) {
    put_tag(name, false, false);
    put_tag(name, true, false);
    return;
  }
  // Decided before trimming, so a hex-coded value keeps its leading and trailing spaces as digits.
  if (needs_hex(data)) {
    put_tag(name, false, true);
    static const char kHex[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < data.a_size && code() == 0; ++i) {
      // High half first, each byte on its own: "a\tb" gives 610962.
      const char pair[2] = {kHex[data.a_address[i] >> 4], kHex[data.a_address[i] & 15]};
      put_ascii(pair, 2);
    }
    put_tag(name, true, true);
    return;
  }
  // The value without leading and trailing spaces of its kind.
  const int kind = item_kind(data);
  const int64_t unit = national_type(data.a_type) ? unit_size(kind) : 1;
  // The end is first cut to whole units so that the backward scan stays aligned. A value of spaces
  // only leaves b equal to e and produces an empty element.
  int64_t b = 0, e = data.a_size - data.a_size % unit;
  while (b < e && unit_at(data.a_address + b, unit == 1 ? A_ENC_ASCII : kind) == ' ') b += unit;
  while (e > b && unit_at(data.a_address + e - unit, unit == 1 ? A_ENC_ASCII : kind) == ' ') e -= unit;
  put_tag(name, false, false);
  put_text(data.a_address + b, static_cast<uint64_t>(e - b), kind, true);
  put_tag(name, true, false);
}

void append(const Record &r) {
  try {
    g_gen.records.push_back(r);
  } catch (const std::bad_alloc &) {
    // The exception is turned into XML-CODE 401 here, so it does not travel out through the C
    // entry point.
    code() = 401;
  }
}

// Replays the list from entry a with byte offset b: the index of the end
// entry at which its depth comes back to 0, or a + 1 when the list ends.
size_t replay(size_t a, int64_t b) {
  int depth = 0;
  for (size_t i = a; i < g_gen.records.size(); ++i) {
    Record &r = g_gen.records[i];
    switch (r.kind) {
      case 2:
        --depth;
        put_tag(r.name, true, false);
        if (depth == 0) return i;
        break;
      case 3: {
        Arg d = r.data;
        // The record holds the address within the first occurrence; b moves it to the current one.
        // A null address stays null and yields an empty element.
        d.a_address = d.a_address ? d.a_address + b : nullptr;
        const int32_t n = r.count > 0 ? r.count : 1;
        for (int32_t k = 0; k < n; ++k) {
          put_data_element(r.name, d);
          if (d.a_address) d.a_address += d.a_size;
        }
        break;
      }
      case 1:
        if (r.count > 0) {
          const int32_t n = r.count;
          const int64_t stride = r.stride;
          // With the count at zero, the recursive call on this same entry sees a plain start tag
          // and writes one occurrence instead of looping again.
          r.count = 0;
          size_t end = i;
          // Offsets add up over nested tables: with an outer stride of 20 and an inner one of 4,
          // the second outer and third inner occurrence lie at 20 + 8 = 28.
          for (int32_t k = 0; k < n; ++k) end = replay(i, b + k * stride);
          // Put back because an enclosing table replays this entry again for its next occurrence.
          g_gen.records[i].count = n;
          i = end;
        } else {
          put_tag(r.name, false, false);
          ++depth;
        }
        break;
      default:
        code() = 403;
    }
  }
  return a + 1;
}

void end_table_level() {
  if (g_gen.depth > 0) --g_gen.depth;
  if (g_gen.depth == 0) {
    // Only the end of the outermost table writes anything; inner ends just lower the depth, as
    // their entries are replayed as part of the outer one.
    replay(0, 0);
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<Record>().swap(g_gen.records);
  }
}

void store_count() {
  if (!g_gen.has_count) return;
  uint64_t v = g_gen.pos;
  Arg from = {};
  from.a_address = reinterpret_cast<unsigned char *>(&v);
  from.a_size = 8;
  from.a_type = NativeUnsigned;
  from.a_digits = 10;
  Aconvert(&g_gen.count, &from, 0);
}

}  // namespace

extern "C" COBEXEC_API int c_gen_xml(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) {
    code() = 600;
    return 0;
  }
  const int op = args[0].a_address && args[0].a_size > 0 ? args[0].a_address[0] : 0;
  switch (op) {
    case '0':
      if (argc == 1) {
        code() = 601;
        return 0;
      }
      g_gen.receiving = args[1];
      g_gen.has_receiving = true;
      if (argc >= 3) {
        g_gen.count = args[2];
        g_gen.has_count = true;
      }
      // Starting is what resets XML-CODE; an error left by an earlier statement would otherwise
      // block every write.
      code() = 0;
      g_gen.pos = 0;
      g_gen.depth = 0;
      std::vector<Record>().swap(g_gen.records);
      break;
    case '1': {
      // Two arguments mean a plain element and four or more a table. Three would be a count
      // without its stride.
      if (argc == 1 || argc == 3) {
        code() = 602;
        return 0;
      }
      Record r = {1, args[1], 0, 0, {}};
      if (argc >= 4) {
        r.count = static_cast<int32_t>(Ac_int_param(name, &args[2]));
        r.stride = static_cast<int32_t>(Ac_int_param(name, &args[3]));
        // Raised before the test below, so that the table's own start tag is recorded too.
        ++g_gen.depth;
      }
      if (g_gen.depth > 0) append(r);
      else put_tag(args[1], false, false);
      break;
    }
    case '2':
      if (argc == 1) {
        code() = 602;
        return 0;
      }
      if (g_gen.depth > 0) append({2, args[1], 0, 0, {}});
      else put_tag(args[1], true, false);
      if (argc >= 3) {
        (void)Ac_int_param(name, &args[2]);
        // The presence of the third argument marks the end of a table; its value is not used. The
        // end tag has to be recorded before this, because the replay may run at once.
        end_table_level();
      }
      break;
    case '3': {
      if (argc < 3) {
        code() = 603;
        return 0;
      }
      Record r = {3, args[1], 0, 0, args[2]};
      if (argc >= 4) {
        r.count = static_cast<int32_t>(Ac_int_param(name, &args[3]));
        // A repeated data element is a table of one record: the level is opened here and closed
        // right after the append, which replays it at once unless an outer table is open.
        ++g_gen.depth;
      }
      if (g_gen.depth > 0) append(r);
      else put_data_element(args[1], args[2]);
      if (argc >= 4) end_table_level();
      break;
    }
    case '4':
      g_gen.has_receiving = false;
      g_gen.has_count = false;
      g_gen.pos = 0;
      g_gen.depth = 0;
      std::vector<Record>().swap(g_gen.records);
      // Finishing leaves the count item and XML-CODE as they are, so the program can still read
      // both.
      if (code() != 0) cond2 = 1;
      return 0;
    default:
      break;
  }
  if (code() != 0) cond2 = 1;
  // Runs after each successful step, not just the last one; while a table is being recorded the
  // stored count stays at what was written before it.
  store_count();
  return 0;
}
