// JSON PARSE and JSON GENERATE: the routines "$PARSEJSON" and "$GENJSON"
// that the compiled statements call once to start, once per item and once
// to finish, the status word JSON-CODE, and the runtime's wrappers over the
// JSON library.
#include <limits.h>
#include <string.h>

#include "cobexec/json.h"
#include "cobexec/memblock.h"
#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/jsonstr.h"
#include "kelmo/message.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/move.h"

namespace {

using Arg = ArgumentDescriptor;
constexpr const char *kSource = "runtime/json.c";
constexpr int kPathSize = 512;   // a path of at most 511 characters
constexpr int kSizesMax = 127;   // the subscript sizes text
constexpr int kLevels = 20;      // subscript levels of a path

// Zero while all is well. The start operation clears it, and a code set later stays until the next
// successful start. During generation a nonzero value turns put() and close_container() into
// no-ops.
int32_t g_code;

// The arguments are evaluated only when f_trace is 10 or more, so nothing the program depends on
// may be computed inside a trace call.
#define JTRACE(fn, fmt, ...)                                                          \
  do {                                                                                \
    if (f_trace >= 10) ATrace(0, 10, "[%-16.16s:%3d] " fmt, fn, __LINE__, ##__VA_ARGS__); \
  } while (0)

// External types read as numbers.
bool numeric_type(unsigned t) { return (t >= 1 && t <= 14) || t == 23 || (t >= 30 && t <= 33) || (t >= 35 && t <= 39); }
// The binary, packed and floating kinds: they take a JSON null as 0 and
// are written as numbers even when their first byte is zero.
bool binary_type(unsigned t) { return (t >= 6 && t <= 14) || t == 23 || (t >= 30 && t <= 33); }

// A missing or empty argument reads as '0', so that callers who subtract '0' get 0 for it.
int first_char(const Arg &a) { return a.a_address && a.a_size > 0 ? a.a_address[0] : '0'; }
// Gives 0, not '0', for a missing operation: 0 matches no case in the dispatch switches, while '0'
// would start a statement.
int operation(const Arg &a) { return a.a_address && a.a_size > 0 ? a.a_address[0] : 0; }

int clamp_int(int64_t n) { return n < 0 ? 0 : n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// The descriptor borrows p and copies nothing, so the buffer must outlive it. It serves for
// sources and for targets, as in put_number(), which is why the const is cast away.
Arg text_arg(const void *p, int64_t n) {
  Arg a = {};
  a.a_address = static_cast<unsigned char *>(const_cast<void *>(p));
  a.a_size = n;
  a.a_type = Alphanum;
  return a;
}

// An 8-byte item passed as a pointer (C$LCONVERT's pointer form) holds an
// address; an 8-byte alphanumeric item is JSON text like any other.
bool pointer_item(const Arg &a) { return a.a_address && a.a_size == 8 && a.a_type == NativeUnsigned; }

[[noreturn]] void out_of_memory() {
  run_abort("%s", message_get(878, 0, "Out of memory"));
  os_stop(255);
}

// A "Json data buffer" work area; the run stops when there is no memory.
char *work_area(int64_t n) {
  // The range test comes before the cast: a negative n would turn into a huge unsigned size.
  void *p = n >= 0 && n < INT_MAX ? Amalloc(static_cast<unsigned>(n), A_MEM_CLASS_OTHER, kSource, __LINE__,
                                            "Json data buffer", nullptr)
                                  : nullptr;
  if (!p) out_of_memory();
  return static_cast<char *>(p);
}

// Used in both directions: for parsing, a hit (a backslash above all) sends the token through
// unescaping; for generating, the hits are counted to size the work buffer.
bool needs_escape(char c) {
  return c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"' || c == '/' || c == '\\';
}

// ================= JSON PARSE =================

struct ParseLevel {
  int count;    // occurrences to iterate
  int size;     // bytes between occurrences
  int fixed;    // a fixed index, or -1
  int current;  // the index being stored
};

// State kept between the calls of one JSON PARSE. text points into the program's own storage and
// is not copied, so that storage must stay unchanged until the last item is stored. levels and
// nlevels are filled anew for each item with subscripts.
struct ParseData {
  const char *text;
  int length;
  bool utf8_to_latin1;
  int mode;  // 1: a missing item is an error
  ParseLevel levels[kLevels];
  int nlevels;
} g_parse;

// Stores a token of kind `kind` into the item.
void store_value(int kind, const char *p, int n, Arg item) {
  if (!item.a_address || item.a_size <= 0) return;
  if (kind == MJSON_TOK_NULL) {
    if (binary_type(item.a_type)) {
      Arg zero = text_arg("0", 1);
      Aconvert(&item, &zero, 1);
    } else {
      // The zero bytes are what put_item() later recognises as null, so a null read into such an
      // item can be generated as null again.
      memset(item.a_address, 0, static_cast<size_t>(item.a_size));
    }
    return;
  }
  char *work = nullptr;
  bool escaped = false;
  for (int i = 0; i < n && !escaped; ++i) escaped = needs_escape(p[i]);
  if (escaped) {
    // One byte more than the escaped text is enough, since unescaping does not lengthen it.
    work = work_area(static_cast<int64_t>(n) + 1);
    n = AJsonStringUnescape(work, n + 1, p, n);
    p = work;
  }
  Arg from = text_arg(p, n);
  // Numbers are tested first and so bypass the character translation, which matters just for text.
  if (numeric_type(item.a_type)) {
    Aconvert(&item, &from, 1);
  } else if (g_parse.utf8_to_latin1) {
    const int size = clamp_int(item.a_size);
    // r is the number of bytes written. With an item of 10 bytes and a result of 4, the last 6 are
    // filled with spaces; a negative result becomes code 301.
    const int r = translate_utf8_to_latin1(p, n, reinterpret_cast<char *>(item.a_address), size, 0);
    if (r < 0)
      g_code = 301;
    else if (r < size)
      memset(item.a_address + r, ' ', static_cast<size_t>(size - r));
  } else {
    Aconvert(&item, &from, 0);
  }
  // Freed after the conversions, because p and from point into it once the token has been
  // unescaped.
  if (work) Afree(work, kSource, __LINE__, nullptr);
}

// Looks the path up; false when it is absent (and in mode 1 JSON-CODE 503).
bool lookup_and_store(const char *path, Arg item) {
  const char *p = nullptr;
  int n = 0;
  // The token found is a stretch of g_parse.text itself, described by p and n, without a
  // terminating zero.
  int kind = mjson_find(g_parse.text, g_parse.length, path, &p, &n);
  if (kind == MJSON_TOK_INVALID) {
    JTRACE("get_json_value", "not found");
    // In other modes an absent item is no error: the receiving item keeps its contents and
    // JSON-CODE is left as it was.
    if (g_parse.mode == 1) {
      JTRACE("jsonparse_fill_item", "******");
      JTRACE("jsonparse_fill_item", "ERROR: cannot find item on search_path = %s", path);
      JTRACE("jsonparse_fill_item", "******");
      g_code = 503;
    }
    return false;
  }
  // A string token comes with its quotation marks: "ab" has n = 4 and is stored as the 2
  // characters between them. Other kinds go on as their raw text.
  if (kind == MJSON_TOK_STRING && n >= 2) {
    ++p;
    n -= 2;
  }
  store_value(kind, p, n, item);
  return true;
}

// The path with its first placeholder replaced by index. Only "%d" is a
// placeholder: the path is program data and never a C format. A path
// without one stays as it is. False for another "%" form or a result past
// 511 characters.
bool substitute(const char *path, int index, char *out) {
  // With index 12, "$.a[%d].b[%d]" becomes "$.a[12].b[%d]": head is 4, k is 2 and tail is 7, 13
  // characters in all. The second placeholder is left for the next level. out must not overlap
  // path.
  const char *pc = strchr(path, '%');
  if (!pc) {
    memcpy(out, path, strlen(path) + 1);
    return true;
  }
  if (pc[1] != 'd') return false;
  char digits[16];
  int k = 0;
  // Negating as unsigned avoids the overflow that negating INT_MIN as int would cause.
  unsigned v = index < 0 ? 0u - static_cast<unsigned>(index) : static_cast<unsigned>(index);
  // The digits come out lowest first and are reversed when copied. The do loop makes sure that 0
  // still yields one digit.
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (index < 0) digits[k++] = '-';
  const size_t head = static_cast<size_t>(pc - path), tail = strlen(pc + 2);
  if (head + static_cast<size_t>(k) + tail > kPathSize - 1) return false;
  memcpy(out, path, head);
  for (int i = 0; i < k; ++i) out[head + static_cast<size_t>(i)] = digits[k - 1 - i];
  // tail + 1 also copies the terminating zero.
  memcpy(out + head + k, pc + 2, tail + 1);
  return true;
}

// Handles one subscript level per recursion, outermost first. Each level replaces the leftmost
// remaining "%d", so the order of levels must match the order of brackets in the path. Sizes
// "3_20;2_5;" give 3 * 2 = 6 lookups.
void nested_occurs(int level, const char *path, Arg item) {
  ParseLevel &l = g_parse.levels[level];
  // A fixed level makes one pass with its own index; a count of 0 makes none.
  const int first = l.fixed >= 0 ? l.fixed : 0;
  const int last = l.fixed >= 0 ? l.fixed : l.count - 1;
  for (int j = first; j <= last; ++j) {
    // Must be set before going deeper: the innermost level adds up the current index of every
    // level to find the address.
    l.current = j;
    char next[kPathSize];
    if (!substitute(path, j, next)) {
      JTRACE("jsonparse_nested", "ERROR: unsupported subscript in path = %s", path);
      g_code = 502;
      return;
    }
    if (level + 1 < g_parse.nlevels) {
      nested_occurs(level + 1, next, item);
      if (g_code) return;
      continue;
    }
    // Fixed levels name the occurrence the receiving item already is.
    int64_t offset = 0;
    // With "3_20;2_5;" and indexes 2 and 1 the offset is 2 * 20 + 1 * 5 = 45 bytes from the first
    // occurrence.
    for (int k = 0; k < g_parse.nlevels; ++k)
      if (g_parse.levels[k].fixed < 0) offset += static_cast<int64_t>(g_parse.levels[k].current) * g_parse.levels[k].size;
    Arg at = item;
    at.a_address += offset;
    // An absent occurrence ends the loop just when a code is set; otherwise the remaining
    // occurrences are still looked up.
    if (!lookup_and_store(next, at) && g_code) return;
  }
}

// One entry per level: "N_S;" or "@K_S;". False when the text is malformed.
bool parse_sizes(const char *s, int nlevels) {
  // Reads a run of digits and moves s past it; fails when there is no digit at s.
  auto number = [&](int *v) {
    if (*s < '0' || *s > '9') return false;
    long n = 0;
    while (*s >= '0' && *s <= '9') {
      n = n * 10 + (*s++ - '0');
      if (n > INT_MAX) return false;
    }
    *v = static_cast<int>(n);
    return true;
  };
  for (int i = 0; i < nlevels; ++i) {
    ParseLevel &l = g_parse.levels[i];
    // fixed starts at -1 so that a level without "@" counts as an iterated one.
    l = {0, 0, -1, 0};
    // "@4_10;" gives fixed 4, count 1 and size 10; "5_20;" gives count 5, size 20 and leaves fixed
    // at -1.
    if (*s == '@') {
      ++s;
      if (!number(&l.fixed)) return false;
      l.count = 1;
    } else if (!number(&l.count)) {
      return false;
    }
    // The tests run left to right and stop at the first mismatch, so s is not read again after it
    // has stepped over the terminating zero.
    if (*s++ != '_' || !number(&l.size) || *s++ != ';') return false;
    JTRACE("jsonparse_fill_item", "o[%d]{ occurs = %d, idx = %d, size = %d }", i, l.count, l.fixed, l.size);
  }
  return true;
}

// An item's text up to its first zero byte, less trailing spaces, into a
// buffer of size bytes; false when it does not fit.
bool item_text(const Arg &a, char *buffer, int size) {
  int64_t n = 0;
  while (a.a_address && n < a.a_size && a.a_address[n] != 0) ++n;
  while (n > 0 && a.a_address[n - 1] == ' ') --n;
  // One byte is kept for the terminating zero: a 512-byte buffer takes 511 characters.
  if (n > size - 1) return false;
  if (n) memcpy(buffer, a.a_address, static_cast<size_t>(n));
  buffer[n] = '\0';
  return true;
}

// Arguments: 1 is the JSON text or a pointer to it, 2 the translation flag, 3 an optional area to
// blank, 4 the optional mode. The failure paths return before g_code is cleared at the end, so
// their code survives.
void parse_start(int argc, Arg *args) {
  if (argc < 3) {
    g_code = 501;
    return;
  }
  const char *text = reinterpret_cast<const char *>(args[1].a_address);
  int64_t length = args[1].a_size;
  if (pointer_item(args[1])) {
    // Copied bytewise because a program's item need not be aligned for a pointer.
    memcpy(&text, args[1].a_address, sizeof text);
    if (!text) {
      g_code = 303;
      return;
    }
    // Text passed by pointer has no size of its own, so it must end with a zero byte.
    length = static_cast<int64_t>(strlen(text));
  }
  g_parse.text = text;
  g_parse.length = clamp_int(length);
  g_parse.utf8_to_latin1 = first_char(args[2]) - '0' != 0;
  if (argc >= 4 && args[3].a_address && args[3].a_size > 0)
    memset(args[3].a_address, ' ', static_cast<size_t>(args[3].a_size));
  // Without a fifth argument missing items are errors; one that is present but empty gives mode 0.
  g_parse.mode = argc >= 5 ? first_char(args[4]) - '0' : 1;
  g_code = 0;
  cond2 = 0;
}

// Argument 2 is the receiving item, 7 the path and 8 the subscript sizes; the name in 1 serves the
// trace alone. A path without brackets needs one lookup, any other goes through nested_occurs().
void parse_item(int argc, Arg *args) {
  if (argc < 8) {
    JTRACE("jsonparse_fill_item", "ERROR: unsupported number of args for JSONPARSE_DATA_ITEM opcode");
    g_code = 502;
    return;
  }
  char path[kPathSize];
  if (!item_text(args[7], path, sizeof path)) {
    // Longer than 511 characters: cut, as a path never is.
    memcpy(path, args[7].a_address, kPathSize - 1);
    path[kPathSize - 1] = '\0';
  }
  JTRACE("jsonparse_fill_item", "OP=data, ITEMNAME=%.*s PATH=%s", clamp_int(args[1].a_size),
         args[1].a_address ? reinterpret_cast<const char *>(args[1].a_address) : "", path);
  int nlevels = 0;
  // Every "[" counts as a level, so the sizes text needs an entry for each of them.
  for (const char *c = path; *c; ++c) nlevels += *c == '[';
  if (nlevels == 0) {
    lookup_and_store(path, args[2]);
    return;
  }
  char sizes[kSizesMax + 1];
  // The test against kLevels must come before parse_sizes(), which writes nlevels entries into a
  // fixed array.
  if (nlevels > kLevels || argc < 9 || !item_text(args[8], sizes, sizeof sizes) || !parse_sizes(sizes, nlevels)) {
    JTRACE("jsonparse_fill_item", "ERROR: bad subscripts for path = %s", path);
    g_code = 502;
    return;
  }
  g_parse.nlevels = nlevels;
  nested_occurs(0, path, args[2]);
}

// ================= JSON GENERATE =================

struct JsonGenRecord {
  // One open, close or data call, kept until the outermost table is complete. name and data hold
  // addresses in the program's storage, so the bytes are read at replay. occurs is 0 for a
  // non-table entry, and real_occurs is -1 when there is no DEPENDING ON value.
  int32_t opcode;  // 1 open, 2 close, 3 data
  Arg name;
  int32_t occurs;
  int32_t real_occurs;
  int32_t data_size;
  uint8_t is_list;
  uint8_t is_jsonvalue;
  Arg data;
  uint8_t data_is_jsonvalue;
};

// State of the running JSON GENERATE. pos is the next byte to write. depth counts the tables still
// open; while it is above 0, calls are recorded instead of written.
struct GenData {
  bool active;
  Arg out;
  int64_t pos;
  int mode;
  long null_option;
  bool has_count;
  Arg count;
  int32_t depth;
  JsonGenRecord *records;
} g_gen;

// Appends a piece whole or not at all. The first piece that does not fit sets 301, after which
// nothing more is written.
void put(const char *bytes, int64_t n) {
  if (g_code || !g_gen.active || n <= 0) return;
  unsigned char *at = g_gen.out.a_address + g_gen.pos;
  if (g_gen.mode <= 0) {
    // The strict comparison leaves a byte for the final zero: with a size of 10 and pos 4, 5 bytes
    // fit and 6 do not.
    if (g_gen.pos + n < g_gen.out.a_size) {
      memcpy(at, bytes, static_cast<size_t>(n));
      g_gen.pos += n;
    } else {
      g_code = 301;
    }
    return;
  }
  // The last byte of the area stays for the final zero.
  const int64_t room = g_gen.out.a_size - 1 - g_gen.pos;
  // r can exceed n, since a Latin-1 character above 127 takes two bytes in UTF-8; pos therefore
  // moves by r.
  const int r = room > 0 ? translate_latin1_to_utf8(bytes, clamp_int(n), reinterpret_cast<char *>(at),
                                                    clamp_int(room), g_gen.mode == 4)
                         : -1;
  if (r < 0)
    g_code = 301;
  else
    g_gen.pos += r;
}
void put(const char *text) { put(text, static_cast<int64_t>(strlen(text))); }

void put_key(const Arg &name) {
  put("\"");
  put(reinterpret_cast<const char *>(name.a_address), name.a_address ? name.a_size : 0);
  put("\":");
}

// Writers put a comma after every value without knowing whether another follows; whoever closes
// the container takes the last one back.
void drop_trailing_commas() {
  if (!g_gen.active) return;
  while (g_gen.pos > 0 && g_gen.out.a_address[g_gen.pos - 1] == ',') --g_gen.pos;
}

// Closes an object ("}") or array ("]"). With the empty check and null
// option 2 an empty one goes, with its key when it has one.
void close_container(char bracket, bool empty_check) {
  if (g_code || !g_gen.active) return;
  drop_trailing_commas();
  unsigned char *o = g_gen.out.a_address;
  const char open = bracket == '}' ? '{' : '[';
  // With {"a":[ in the area, pos goes from 6 to 5, the colon before it is seen, and the scan back
  // passes the closing quotation mark and stops at the opening one, leaving pos at 1 and just the
  // "{". An array element has no key and loses its bracket alone.
  if (empty_check && g_gen.null_option == 2 && g_gen.pos > 0 && o[g_gen.pos - 1] == open) {
    --g_gen.pos;
    if (g_gen.pos > 0 && o[g_gen.pos - 1] == ':') {
      // Back to the key's opening quotation mark: the second unescaped one.
      int found = 0;
      for (int64_t i = g_gen.pos - 2; i >= 0; --i) {
        if (o[i] == '"' && (i == 0 || o[i - 1] != '\\') && ++found == 2) {
          g_gen.pos = i;
          break;
        }
      }
    }
    return;
  }
  const char text[3] = {bracket, ',', '\0'};
  put(text);
}

void put_number(const Arg &data) {
  char work[35];
  memset(work, ' ', sizeof work);
  Arg to = text_arg(work, sizeof work);
  const unsigned char saved = Adecimal_point;
  // JSON needs a point whatever decimal character the program uses. The setting is shared by the
  // whole runtime, so it is put back right after the conversion.
  Adecimal_point = '.';
  Arg from = data;
  Aconvert(&to, &from, 0);
  Adecimal_point = saved;
  int i = 0;
  // The sign goes out first so that a zero can be inserted behind it: "-.50" is written as "-",
  // "0." and "50".
  if (work[0] == '+' || work[0] == '-') put(work, 1), i = 1;
  if (i < 35 && work[i] == '.') {
    put("0.");
    ++i;
  } else if (i >= 35 || work[i] == ' ') {
    // A blank result is written as 0; the copy below then has length 0.
    put("0");
  }
  int j = i;
  while (j < 35 && work[j] != ' ') ++j;
  put(work + i, j - i);
}

// Takes the text up to its first zero byte and trims spaces at both ends; all spaces give an empty
// string. put_item() has already dealt with missing and empty items, so the address is not null
// here.
void put_text(const Arg &data) {
  const char *p = reinterpret_cast<const char *>(data.a_address);
  int64_t n = 0;
  while (n < data.a_size && p[n] != 0) ++n;
  int64_t start = 0;
  while (start < n && p[start] == ' ') ++start;
  while (n > start && p[n - 1] == ' ') --n;
  p += start;
  n -= start;
  int64_t special = 0;
  for (int64_t i = 0; i < n; ++i) special += needs_escape(p[i]);
  put("\"");
  if (special) {
    // Each special character grows by one backslash: a"b has n = 3 and special = 1, which makes 5
    // bytes with the terminating zero.
    char *work = work_area(n + special + 1);
    const int w = AJsonStringEscape(work, clamp_int(n + special + 1), p, clamp_int(n));
    put(work, w);
    Afree(work, kSource, __LINE__, nullptr);
  } else {
    put(p, n);
  }
  put("\"");
}

// is_value marks an array element or other value written without a key. A first byte of zero means
// null, except for binary kinds, where it is an ordinary part of a number.
void put_item(const Arg &name, const Arg &data, bool is_value) {
  const unsigned first = data.a_address && data.a_size > 0 ? data.a_address[0] : 0;
  const bool binary = binary_type(data.a_type);
  // Must come before the key is written: with a null option the item disappears entirely, and
  // inside an array the element is dropped.
  if (g_gen.null_option && first == 0 && !binary) return;
  if (!is_value) put_key(name);
  if (first == 0 && !binary) {
    put("null,");
    return;
  }
  if (numeric_type(data.a_type))
    put_number(data);
  else
    put_text(data);
  put(",");
}

void record(const JsonGenRecord &r) {
  if (!g_gen.records) {
    const AArrayDesc desc = {sizeof(JsonGenRecord), 0, A_MEM_CLASS_OTHER,
                             "Recording info for JSON GENERATE table elements"};
    g_gen.records = static_cast<JsonGenRecord *>(ARRAY_new(&desc, kSource, __LINE__));
    if (!g_gen.records) out_of_memory();
  }
  // Setting the element at index count appends it. The array may move as it grows, so the returned
  // pointer replaces the old one and older pointers to entries must not be kept.
  void *grown = ARRAY_set(g_gen.records, &r, static_cast<int>(Array_count(g_gen.records)), kSource, __LINE__);
  if (!grown) out_of_memory();
  g_gen.records = static_cast<JsonGenRecord *>(grown);
}

bool same_name(const Arg &a, const Arg &b) {
  return a.a_size == b.a_size && (a.a_size <= 0 || memcmp(a.a_address, b.a_address, static_cast<size_t>(a.a_size)) == 0);
}

// The nearest earlier open entry not closed before entry i, or -1.
int enclosing(int i) {
  // Going backwards, each close cancels one earlier open. For open A, open B, close B and i = 3,
  // the close raises closes to 1, B lowers it to 0, and A is returned.
  int closes = 0;
  for (int k = i - 1; k >= 0; --k) {
    if (g_gen.records[k].opcode == 2) ++closes;
    if (g_gen.records[k].opcode == 1 && closes-- == 0) return k;
  }
  return -1;
}

// Replays the entries from a on, with o added to every data address, and returns the index of the
// close that balances the open at a. c counts the opens of this call that are not closed yet. A
// table calls it again for each occurrence with a larger offset.
int rerun_from(int a, int64_t o) {
  const int count = static_cast<int>(Array_count(g_gen.records));
  int c = 0;
  for (int i = a; i < count; ++i) {
    JsonGenRecord &e = g_gen.records[i];
    const int enc = enclosing(i);
    // Members of a value list are written without keys.
    const bool keys = c == 0 || enc < 0 || !g_gen.records[enc].is_jsonvalue;
    const int n = e.real_occurs >= 0 ? e.real_occurs : e.occurs;
    JTRACE("jsongen_rerun", "open_count = %d, occurs = %d, real_occurs = %d, opcode = %d, is_list = %d, is_jsonvalue = %d",
           c, e.occurs, e.real_occurs, e.opcode, e.is_list, e.is_jsonvalue);
    switch (e.opcode) {
      case 2:
        if (c > 0)
          close_container(e.is_jsonvalue ? ']' : '}', true);
        else
          close_container('}', false);
        if (--c == 0) return i;
        break;
      case 3:
        if (!e.occurs) {
          Arg d = e.data;
          d.a_address += o;
          put_item(e.name, d, e.data_is_jsonvalue);
        } else {
          if (keys) put_key(e.name);
          put("[");
          Arg d = e.data;
          d.a_address += o;
          // The elements of an elementary table lie a_size bytes apart.
          for (int k = 0; k < n; ++k, d.a_address += d.a_size) put_item(e.name, d, true);
          close_container(']', true);
        }
        break;
      case 1:
        if (e.occurs) {
          if (keys) put_key(e.name);
          put("[");
          const int32_t occurs = e.occurs;
          // With occurs at 0 the recursive call sees this same entry as a plain open and writes
          // one element; left as it is, the call would start the table again without end.
          e.occurs = 0;
          int end = i;
          if (n <= 0) {
            // Nothing to write, but the entries of the table must still be skipped, up to the
            // close with the same name.
            for (end = i + 1; end < count; ++end)
              if (g_gen.records[end].opcode == 2 && same_name(g_gen.records[end].name, e.name)) break;
          } else {
            // Offsets add up over nested tables: occurrence 2 of an outer table with 100-byte
            // entries and occurrence 3 of an inner one with 10-byte entries give 230. Each pass
            // returns the same closing index.
            for (int k = 0; k < n; ++k) end = rerun_from(i, o + static_cast<int64_t>(k) * g_gen.records[i].data_size);
          }
          // Restored because an enclosing table replays this entry again for its next occurrence.
          g_gen.records[i].occurs = occurs;
          close_container(']', true);
          i = end;
        } else {
          ++c;
          // A list element has no key of its own: the key and "[" were written once, before the
          // first occurrence.
          if (!e.is_list) {
            put_key(e.name);
            put("{");
          } else {
            put(e.is_jsonvalue ? "[" : "{");
          }
        }
        break;
      default:
        g_code = 404;
        return i;
    }
    if (g_code) return i;
  }
  return a + 1;
}

// Ends one table. Inner tables just lower depth; the outermost one replays everything recorded and
// frees it, so that the next table starts with an empty record.
void stop_recording() {
  if (--g_gen.depth > 0) return;
  // Keeps depth from going negative, which would make the next table fail to record.
  g_gen.depth = 0;
  if (!g_gen.records) return;
  JTRACE("jsongen_stop_rec", "start RERUN");
  rerun_from(0, 0);
  JTRACE("jsongen_stop_rec", "rerun json output = %.*s", clamp_int(g_gen.pos),
         reinterpret_cast<const char *>(g_gen.out.a_address));
  JTRACE("jsongen_stop_rec", "end RERUN");
  ARRAY_free(g_gen.records, kSource, __LINE__);
  g_gen.records = nullptr;
}

void free_records() {
  if (g_gen.records) ARRAY_free(g_gen.records, kSource, __LINE__);
  g_gen.records = nullptr;
}

int int_arg(const char *name, Arg &a) { return static_cast<int>(Ac_int_param(name, &a)); }

// The count a DEPENDING ON value leaves in effect: never above the table's
// size, never below none.
int32_t in_effect(int occurs, int depending) {
  if (depending < 0) depending = 0;
  return depending < occurs ? depending : occurs;
}

void gen_start(const char *name, int argc, Arg *args) {
  if (argc < 3) {
    g_code = 401;
    return;
  }
  // Must precede the reset below, which would lose the pointer to records left by an unfinished
  // statement.
  free_records();
  g_gen = GenData{};
  Arg out = args[1];
  if (pointer_item(out)) {
    unsigned char *header = get_ptr(out.a_address);
    if (!header) {
      // A null pointer, or no block of ours whose size we could trust.
      g_code = 303;
      return;
    }
    int32_t size;
    // The block carries its size as 4 bytes at offset 4, and its data begins at offset 8.
    memcpy(&size, header + 4, sizeof size);
    out.a_address = header + 8;
    out.a_size = size;
  }
  const int mode = first_char(args[2]) - '0';
  // The optional arguments are told apart by how they are passed, not by position: by reference is
  // the count item, by value the null option.
  for (int i = 3; i < argc; ++i) {
    const unsigned passing = static_cast<unsigned>(args[i].a_passing & 0xFFFF);
    if (passing == 0) {
      g_gen.has_count = true;
      g_gen.count = args[i];
    } else if (passing == ARG_BY_VALUE) {
      g_gen.null_option = Ac_int_param(name, &args[i]);
    } else {
      g_code = 401;
      g_gen = GenData{};
      return;
    }
  }
  // Without a usable area the statement stays inactive and the later operations write nothing.
  g_gen.active = out.a_address && out.a_size > 0;
  g_gen.out = out;
  g_gen.mode = mode;
  g_code = 0;
  cond2 = 0;
  JTRACE("jsongen_init", "OP=init jsongen_data.a_address = %.*s", 0, "");
  // Opens the outermost object, which gen_finish() closes. The state above must be complete and
  // g_code zero, or put() would ignore it.
  put("{");
}

void gen_open(const char *name, int argc, Arg *args) {
  // Three arguments open a plain group, five a table and six a table with a DEPENDING ON value.
  // Four would give a number of occurrences without the entry size that replay needs.
  if (argc < 3 || argc == 4) {
    g_code = 402;
    return;
  }
  JsonGenRecord r = {};
  r.opcode = 1;
  r.name = args[1];
  r.is_jsonvalue = int_arg(name, args[2]) != 0;
  r.real_occurs = -1;
  const bool table = argc >= 5;
  if (table) {
    r.occurs = int_arg(name, args[3]);
    r.data_size = int_arg(name, args[4]);
    if (argc == 6) {
      r.real_occurs = in_effect(r.occurs, int_arg(name, args[5]));
    }
    r.is_list = r.occurs != 0;
    // Raised before the test below so that the table's own opening is recorded too.
    ++g_gen.depth;
  }
  JTRACE("jsongen_open", "OP=open ITEMNAME=%.*s", clamp_int(r.name.a_size), reinterpret_cast<const char *>(r.name.a_address));
  if (g_gen.depth > 0) {
    record(r);
    return;
  }
  put_key(r.name);
  put("{");
}

void gen_close(const char *name, int argc, Arg *args) {
  if (argc < 3) {
    g_code = 402;
    return;
  }
  JsonGenRecord r = {};
  r.opcode = 2;
  r.name = args[1];
  r.is_jsonvalue = int_arg(name, args[2]) != 0;
  r.real_occurs = -1;
  JTRACE("jsongen_close", "OP=close ITEMNAME=%.*s", clamp_int(r.name.a_size), reinterpret_cast<const char *>(r.name.a_address));
  if (g_gen.depth > 0) {
    record(r);
    // A fourth argument marks the end of a table. The close is recorded first, because the replay
    // needs it to find the end of each occurrence.
    if (argc >= 4) {
      int_arg(name, args[2]);
      stop_recording();
    }
    return;
  }
  drop_trailing_commas();
  put("},");
}

// Four arguments give a single item, more an elementary table. Such a table opens and closes in
// one call: depth goes up, the entry is recorded, and stop_recording() replays it at once unless
// an outer table is still open.
void gen_data(const char *name, int argc, Arg *args) {
  if (argc < 4) {
    g_code = 403;
    return;
  }
  JsonGenRecord r = {};
  r.opcode = 3;
  r.name = args[1];
  r.data = args[2];
  r.is_jsonvalue = r.data_is_jsonvalue = int_arg(name, args[3]) != 0;
  r.real_occurs = -1;
  const bool table = argc > 4;
  if (table) {
    r.occurs = int_arg(name, args[4]);
    if (argc >= 6) JTRACE("jsongen_data", "data size = %d", int_arg(name, args[5]));
    if (argc == 7) {
      r.real_occurs = in_effect(r.occurs, int_arg(name, args[6]));
    }
    ++g_gen.depth;
  }
  JTRACE("jsongen_data", "OP=data ITEMNAME=%.*s", clamp_int(r.name.a_size), reinterpret_cast<const char *>(r.name.a_address));
  if (g_gen.depth > 0) {
    record(r);
    if (table) stop_recording();
    return;
  }
  put_item(r.name, r.data, r.data_is_jsonvalue);
}

// Reports the bytes generated so far, without the final zero: {"a":1} gives 7.
void store_count() {
  if (!g_gen.has_count) return;
  uint64_t v = static_cast<uint64_t>(g_gen.pos);
  Arg from = {};
  from.a_address = reinterpret_cast<unsigned char *>(&v);
  from.a_size = 8;
  from.a_type = NativeUnsigned;
  from.a_digits = 20;
  Aconvert(&g_gen.count, &from, 0);
}

void gen_finish() {
  if (!g_gen.active) return;
  if (!g_code) {
    // The outermost brace is written directly, since close_container() would add a comma after it.
    // After an error the text is left unclosed.
    drop_trailing_commas();
    put("}");
  }
  if (g_gen.pos < g_gen.out.a_size) g_gen.out.a_address[g_gen.pos] = 0;
  JTRACE("jsongen_done", "OP=done jsongen_data.a_address = %.*s", clamp_int(g_gen.pos),
         reinterpret_cast<const char *>(g_gen.out.a_address));
  // Must come before the reset, which forgets the count item; the call at the end of c_gen_json()
  // then does nothing.
  store_count();
  free_records();
  g_gen = GenData{};
}

}  // namespace

extern "C" {

// Hands out the address, not the value, so the caller sees later changes and can also write the
// code.
COBEXEC_API int32_t *Ajson_get_code(void) { return &g_code; }

COBEXEC_API int Amjson(const char *text, int length) { return mjson(text, length, nullptr, nullptr); }

COBEXEC_API int Amjson_find(const char *text, int length, const char *path, const char **token, int *token_length) {
  return mjson_find(text, length, path, token, token_length);
}

// Failures are reported through g_code and cond2; the return value is 0 in every case.
COBEXEC_API int c_parse_json(const char *, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || !args) {
    g_code = 300;
  } else {
    switch (operation(args[0])) {
      case '0': parse_start(argc, args); break;
      case '1': parse_item(argc, args); break;
      case '2':
        // Drops the reference to the program's text but leaves g_code, so that JSON-CODE can still
        // be read after the statement.
        g_parse.text = nullptr;
        g_parse.length = 0;
        g_parse.utf8_to_latin1 = false;
        break;
      default: break;
    }
  }
  // Raised after every call while a code stands, not just after the call that failed.
  if (g_code) cond2 = 1;
  return 0;
}

COBEXEC_API int c_gen_json(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || !args) {
    g_code = 300;
  } else {
    switch (operation(args[0])) {
      case '0': gen_start(name, argc, args); break;
      case '1': gen_open(name, argc, args); break;
      case '2': gen_close(name, argc, args); break;
      case '3': gen_data(name, argc, args); break;
      case '4': gen_finish(); break;
      default: break;
    }
  }
  if (g_code) cond2 = 1;
  // Keeps the program's count item current after each operation, also when the statement fails
  // partway.
  store_count();
  return 0;
}

}  // extern "C"
