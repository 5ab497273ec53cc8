// Turning the text of a debugger command into an operand: scanners, the
// operand syntax, the qualified-name search, subscripts and reference
// modification, and the decoding of one symbol entry under the recovery
// point of the debugger. Nothing of the interpreter's state is changed by a
// decode, failed or not.
#include "runtime/debug/dataref.h"

#include <ctype.h>
#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/jumpmark.h"
#include "kelmo/message.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/codecheck.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/program.h"
#include "cobexec/interp.h"
#include "support/stdlib/internal/endian.h"
#include "runtime/internal/msgtext.h"

// Literals of a command are carved from this area front to back through g_next_literal, and their
// operands point straight into it. They stay valid until AdbgResetLiteralArea rewinds the area and
// later literals overwrite them.
unsigned char AdbgScratchArea[kDbgScratchSize];
int Adbg_op_class = 0;
DispEntry *DispArray = nullptr;
int DispArrayCount = 0;
// A display-all is requested by setting this before AdbgParseOperand. AdbgFindSymbol then appends
// each match of an unqualified name to DispArray, and AdbgParseOperand clears the flag once the
// name is resolved to a data item.
int UseDispArray = 0;
int DispArrayLoaded = 0;
// Set by each successful AdbgScanWord: 1 when the word held digits only.
int AdbgWordIsDigits = 0;

namespace {

// set_error writes up to this many bytes, so a buffer passed as error must have at least this
// room.
constexpr size_t kErrSize = 200;

unsigned char *g_next_literal = nullptr;
// The last word scanned: the name a message about a file entry gives.
char g_last_word[61];

struct Figurative {
  const char *name;
  unsigned char ch;
};
// The position in this table is stored in ItemInfo::index for a figurative operand and read back
// by AdbgHandleOperand, so the order matters. The count 13 is repeated in the lookups below.
const Figurative kFiguratives[13] = {
    {"ZERO", '0'},        {"ZEROS", '0'},       {"ZEROES", '0'}, {"SPACE", ' '},  {"SPACES", ' '},
    {"LOW-VALUE", 0x00},  {"LOW-VALUES", 0x00}, {"NULL", 0x00},  {"NULLS", 0x00}, {"HIGH-VALUE", 0xFF},
    {"HIGH-VALUES", 0xFF}, {"QUOTE", '"'},      {"QUOTES", '"'},
};

void set_status(int *status, int value) {
  if (status && *status == 0) *status = value;
}

// The first message of a parse is kept, as its status is.
void set_error(char *error, int *status, int value, const char *text) {
  // With a null status only the error text tells whether a message was already given.
  if (status && *status != 0) return;
  set_status(status, value);
  if (error && !error[0]) snprintf(error, kErrSize, "%s", text);
}

void set_error_fmt(char *error, int *status, int value, int number, const char *fallback, const char *arg) {
  char text[kErrSize];
  cobexec::fill_message_cut(text, sizeof text, message_get(number, 0, fallback), arg);
  set_error(error, status, value, text);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes at most one comma, with spaces around it. Of ",,X" the second comma remains, which the
// scanners then see as an empty operand.
void skip_separator(char **cursor) {
  char *p = *cursor;
  while (is_space(*p)) ++p;
  if (*p == ',') {
    ++p;
    while (is_space(*p)) ++p;
  }
  *cursor = p;
}

// Room in the literal area for n bytes, or null.
unsigned char *literal_room(size_t n) {
  if (!g_next_literal) g_next_literal = AdbgScratchArea;
  // Compared against the room that is left, so a request that exactly fills the area still
  // succeeds and a refused one leaves g_next_literal where it was.
  if (n > static_cast<size_t>(AdbgScratchArea + kDbgScratchSize - g_next_literal)) return nullptr;
  unsigned char *at = g_next_literal;
  g_next_literal += n;
  return at;
}

// The symbols are loaded on first need. debug_syms is read again after the load, because the load
// may have set it; null means the program has no usable table.
DebugInfo *symbols() {
  ProgramRecord *p = Apgm;
  if (!p) return nullptr;
  DebugInfo *d = static_cast<DebugInfo *>(p->debug_syms);
  if (!d || !d->symbols) {
    (void)Aload_symbol_info();
    d = static_cast<DebugInfo *>(p->debug_syms);
  }
  return d && d->symbols ? d : nullptr;
}

// These types hold two bytes per character; reference modification counts in such units.
bool is_wide(int type) { return (type >= 32 && type <= 34) || (type >= 36 && type <= 38); }

bool in_range(const unsigned char *a, uint64_t size, const unsigned char *base, uint64_t limit) {
  // Subtracting the offset from the limit avoids an overflow in a + size. With limit 100 and an
  // offset of 90, a size of 10 passes and 11 does not.
  return base && a >= base && static_cast<uint64_t>(a - base) <= limit && size <= limit - static_cast<uint64_t>(a - base);
}

// Whether size bytes at a lie inside one of the running program's areas:
// its data, long data, per-thread data or a parameter passed to it.
bool known_area(const unsigned char *a, uint64_t size) {
  const ProgramRecord *p = Apgm;
  if (!p || !a) return false;
  if (in_range(a, size, p->dseg_alloc, p->dseg_total)) return true;
  if (p->dseg_count > 0 && in_range(a, size, p->dseg[0], p->dseg_total)) return true;
  if (in_range(a, size, p->long_data, p->long_data_len)) return true;
  if (in_range(a, size, p->thread_data, p->thread_data_size)) return true;
  // A parameter counts only with a positive length, so the cast to unsigned cannot turn a negative
  // length into a huge one.
  const ProgramThreadInfo *r = ApPTInfo;
  if (r && r->params)
    for (int i = 0; i < r->arg_count; ++i)
      if (r->params[i].length > 0 && in_range(a, size, r->params[i].address, static_cast<uint64_t>(r->params[i].length)))
        return true;
  return false;
}

bool is_file_entry(const DebugSymbol *e, int version) {
  // The masks drop flag bits that do not belong to the type: the top two from version 24 on, only
  // 0x20 before. So 0x5C is a file entry in version 24 (0x5C & 0x3F = 0x1C) but not in version 20.
  return (version >= 24 ? (e->desc[0] & 0x3F) : (e->desc[0] & 0xDF)) == 0x1C;
}

void figurative(OperandRecord *op, int index) {
  unsigned char *at = literal_room(1);
  // A full literal area still holds the character at its last byte.
  if (!at) at = AdbgScratchArea + kDbgScratchSize - 1;
  *at = kFiguratives[index].ch;
  op->address = at;
  op->size = 1;
  op->type = OP_FIGURATIVE;
  op->digits = op->scale = 0;
}

// Compares exactly, which works because AdbgScanWord has already upper-cased the word and turned
// '_' into '-'.
int figurative_index(const char *word) {
  for (int i = 0; i < 13; ++i)
    if (strcmp(word, kFiguratives[i].name) == 0) return i;
  return -1;
}

// Skips to the next comma or the end of the text.
void skip_to_comma(char **cursor) {
  char *p = *cursor;
  while (*p && *p != ',') ++p;
  *cursor = p;
}

// Digits past this stop counting (a long of 32 bits, in the i386 build,
// keeps 9 of them).
constexpr long kNumberCap = sizeof(long) == 8 ? 100000000000L : 100000000L;

// A decimal number after spaces, without the separator rules.
bool plain_number(char **cursor, long *value) {
  char *p = *cursor;
  while (is_space(*p)) ++p;
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  long v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    // Later digits are still consumed but no longer change the value, so v cannot overflow. With a
    // 64-bit long it ends with 12 digits at most.
    if (v < kNumberCap) v = v * 10 + (*p - '0');
    ++p;
  }
  *value = v;
  *cursor = p;
  return true;
}

}  // namespace

InterpState Adbg_save_interp(void) {
  return InterpState{Ainterp, Acseg_base, Adseg0, Aindirects, cobexec::running_cvt(),
                     cobexec::arith::quotient_places()};
}

void Adbg_restore_interp(const InterpState &s) {
  // The saved pointer only tells whether there was a view; it is not stored back. Binding comes
  // first, so that the values assigned below stand over anything the bind sets.
  if (s.interp) Ainterp_bind();
  else Ainterp = nullptr;
  Acseg_base = s.cseg_base;
  Adseg0 = s.dseg0;
  Aindirects = s.indirects;
  cobexec::set_running_cvt(static_cast<const CvtInfo *>(s.cvt));
  cobexec::arith::set_quotient_places(s.quotient);
}

int Adbg_area_holds(const unsigned char *address, uint64_t size) { return known_area(address, size) ? 1 : 0; }

void AdbgResetLiteralArea(void) { g_next_literal = AdbgScratchArea; }

// AdbgFindSymbol appends to the array, so it has to be cleared before another display-all, or the
// old matches stay in the list.
void AdbgClearDispArray(void) {
  Afree(DispArray, __FILE__, __LINE__, nullptr);
  DispArray = nullptr;
  DispArrayCount = 0;
  DispArrayLoaded = 0;
}

int AdbgSkipSeparator(char **cursor) {
  skip_separator(cursor);
  return 1;
}

// The cursor and the value change only on success, so a caller can try another reading of the same
// text after a 0.
int AdbgScanNumber(char **cursor, long *value) {
  char *p = *cursor;
  skip_separator(&p);
  if (!isdigit(static_cast<unsigned char>(*p))) return 0;
  long v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    if (v < kNumberCap) v = v * 10 + (*p - '0');
    ++p;
  }
  // The number must end at a separator, a parenthesis or a colon. "12)" gives 12, while "12-ITEM"
  // is refused and can still be read as a name.
  if (*p && !is_space(*p) && *p != ',' && *p != '(' && *p != ')' && *p != ':') return 0;
  *value = v;
  *cursor = p;
  return 1;
}

// Hex letters are upper-cased in the command text itself, even when the number is then refused, so
// that subtracting 'A' is enough: "1f" becomes "1F" and gives 1 * 16 + 15 = 31.
int AdbgScanHex(char **cursor, unsigned long *value) {
  char *p = *cursor;
  skip_separator(&p);
  char *start = p;
  unsigned long v = 0;
  while (isxdigit(static_cast<unsigned char>(*p))) {
    *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    v = v << 4 | static_cast<unsigned long>(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : *p - 'A' + 10);
    ++p;
  }
  if (p == start || (*p && !is_space(*p) && *p != ',')) return 0;
  *value = v;
  *cursor = p;
  return 1;
}

// word needs max + 1 bytes. A longer word is cut to max characters but consumed whole, so the
// cursor never stops in the middle of a name.
int AdbgScanWord(char **cursor, char *word, int max) {
  char *p = *cursor;
  skip_separator(&p);
  if (!*p || *p == ',') return 0;
  int n = 0;
  bool digits = true;
  char *start = p;
  while (*p && !is_space(*p) && !strchr(",()+<=>", *p)) {
    // A period belongs to the word only when a digit follows: "A.5" is one word, "A." ends after
    // the A.
    if (*p == '.' && !isdigit(static_cast<unsigned char>(p[1]))) break;
    char c = *p;
    // Folding '_' to '-' and lower to upper case gives the form that the table names are compared
    // with. Bytes with the high bit set are left as they are.
    if (c == '_') c = '-';
    if (!(static_cast<unsigned char>(c) & 0x80)) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (!isdigit(static_cast<unsigned char>(c))) digits = false;
    if (n < max) word[n++] = c;
    ++p;
  }
  if (p == start) return 0;
  word[n] = '\0';
  if (strcmp(word, "FILLER") == 0 && (!*p || *p == ' ' || *p == '(' || *p == ',')) return 0;
  AdbgWordIsDigits = digits ? 1 : 0;
  snprintf(g_last_word, sizeof g_last_word, "%s", word);
  *cursor = p;
  return 1;
}

// Consumes pairs of OF or IN and a name, and moves the cursor only after a whole pair. A following
// word that is neither OF nor IN is therefore left for the caller. names[0] is the item itself,
// and the qualifiers follow from the innermost outwards.
int AdbgScanQualifiers(char **cursor, QualifiedName *name, char *error, int *status) {
  for (;;) {
    char *p = *cursor;
    char word[61];
    if (!AdbgScanWord(&p, word, 60) || (strcmp(word, "OF") != 0 && strcmp(word, "IN") != 0)) return 1;
    char qual[61];
    if (!AdbgScanWord(&p, qual, 60)) {
      set_error(error, status, 1, message_get(1291, 0, "Syntax error\n"));
      return 0;
    }
    // A fifth qualifier does not fit the name record.
    if (name->count >= 5) {
      set_error(error, status, 1, message_get(1291, 0, "Syntax error\n"));
      return 0;
    }
    snprintf(name->names[name->count++], 61, "%s", qual);
    *cursor = p;
  }
}

int AdbgScanFileLine(char **cursor, char *file, int size, long *line) {
  char *p = *cursor;
  skip_separator(&p);
  char *start = p;
  // A drive letter ("C:" followed by neither a digit nor the end) belongs
  // to the name.
  char *search = p;
  if (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] && !isdigit(static_cast<unsigned char>(p[2])))
    search = p + 2;
  char *colon = nullptr;
  for (char *q = search; *q && q - start < 60; ++q)
    if (*q == ':') {
      colon = q;
      break;
    }
  if (!colon || colon == start) return 0;
  char *after = colon + 1;
  long v = 0;
  if (!plain_number(&after, &v)) return 0;
  const int n = static_cast<int>(colon - start);
  // The name must leave room for its terminating zero; a longer one is refused rather than cut.
  if (n >= size) return 0;
  memcpy(file, start, static_cast<size_t>(n));
  file[n] = '\0';
  *line = v;
  *cursor = after;
  return 1;
}

// Works from the outermost qualifier inwards. For "A OF B" it takes the first B in the table, say
// at index 10, and then the first A at index 10 or later. Null with the status untouched means not
// found, which lets AdbgParseOperand go on to the address form; an ambiguous name sets status 16.
DebugSymbol *AdbgFindSymbol(QualifiedName *name, char *error, int *status) {
  DebugInfo *d = symbols();
  if (!d || !name || name->count < 1) return nullptr;
  // Entries below data_count are data items and can be decoded; the ones behind them can be found
  // here but give no operand.
  const int total = d->data_count + d->para_count;
  long bound = 0;
  DebugSymbol *found = nullptr;
  for (int k = name->count - 1; k >= 0; --k) {
    const char *n = name->names[k];
    DebugSymbol *best = nullptr;
    int matches = 0, deep = 0;
    DebugSymbol *deep_one = nullptr;
    // Different names can share a hash chain, so the name is compared as well.
    for (DebugSymbol *e = d->hash[hash_id(n, static_cast<int>(strlen(n)))]; e; e = e->hash_next) {
      if (strcmp(e->name, n) != 0) continue;
      const long i = e - d->symbols;
      if (i < bound || i >= total) continue;
      ++matches;
      if (e->qualifiers > 0) ++deep, deep_one = e;
      // The chain need not follow table order, so the lowest entry is picked explicitly.
      if (!best || e < best) best = e;
      if (UseDispArray && name->count == 1) {
        const unsigned bytes = static_cast<unsigned>((DispArrayCount + 1) * sizeof(DispEntry));
        DispEntry *grown = static_cast<DispEntry *>(
            DispArray ? Arealloc(DispArray, bytes, __FILE__, __LINE__, nullptr)
                      : Amalloc(bytes, 0, __FILE__, __LINE__, "display all", nullptr));
        // DispArray and its count change only once the larger block is there; a match without room
        // is left out of the list.
        if (!grown) continue;
        DispArray = grown;
        DispEntry &de = DispArray[DispArrayCount];
        memset(&de, 0, sizeof de);
        de.symbol = e;
        // The full name: the item, then " OF " and each parent's name.
        snprintf(de.full_name, sizeof de.full_name, "%s", e->name);
        const DebugSymbol *q = e;
        // Climbs the parents while there is more than one qualifier: A with 3, its parent B with 2
        // and that one's parent C with 1 give "A OF B OF C". The guard ends the climb if the
        // parent links form a loop.
        for (int guard = 0; q->qualifiers > 1 && q->parent >= 0 && q->parent < d->data_count && guard < 64; ++guard) {
          q = &d->symbols[q->parent];
          const size_t len = strlen(de.full_name);
          snprintf(de.full_name + len, sizeof de.full_name - len, " OF %s", q->name);
        }
        if (e - d->symbols < d->data_count) {
          int st = 0;
          // An entry that fails to decode stays in the list with its error text and a null
          // address, so one bad item does not end the display.
          if (!AdbgLoadOp(&de.op, e, de.error, &st)) de.op.address = nullptr;
        }
        ++DispArrayCount;
      }
    }
    if (!best) return nullptr;
    if (name->count == 1 && matches > 1 && !UseDispArray) {
      // When exactly one of several matches has qualifiers, it is taken. Otherwise the bare name
      // is ambiguous.
      if (deep == 1) return deep_one;
      char full[kErrSize];
      cobexec::fill_message_cut(full, sizeof full, message_get(25, 0, "Ambiguous identifier: %1"), n);
      snprintf(full + strlen(full), sizeof full - strlen(full), "\n");
      if (error) set_error(error, status, 16, full);
      else set_status(status, 16);
      return nullptr;
    }
    if (UseDispArray && name->count == 1) DispArrayLoaded = 1;
    // The next inner name is accepted only from this position on.
    bound = best - d->symbols;
    found = best;
  }
  return found;
}

// Reads a subscript, or the start of a reference modification, as a number or a numeric operand,
// optionally followed by "+ n" or "- n". An operand goes through AdbgParseOperand and so may have
// subscripts of its own. The result lies from 1 to maximum; on failure neither value nor cursor
// changes.
int AdbgParseSubscript(char **cursor, long *value, long maximum, char *error, int *status) {
  char *p = *cursor;
  skip_separator(&p);
  char *text = p;
  long v = 0;
  if (!AdbgScanNumber(&p, &v)) {
    OperandRecord op;
    // AdbgParseOperand empties the error buffer it gets, so it is given its own; the caller's
    // earlier message survives.
    char err[kErrSize] = "";
    int st = 0;
    if (!AdbgParseOperand(&p, &op, 0, err, &st, nullptr)) {
      set_error(error, status, 2, message_get(745, 0, "Subscript expected\n"));
      return 0;
    }
    const CvtInfo *cvt = Apgm ? &Apgm->cvt : cobexec::running_cvt();
    if (!cobexec::is_numeric_type(op.type) && !op.valueInside) {
      set_error_fmt(error, status, 2, 1289, "Data item %1 not numeric\n", g_last_word);
      return 0;
    }
    int64_t whole = 0;
    if (cobexec::plain_integer_value(&op, &whole)) {
      // Beyond a long (the i386 build) it is out of bounds all the same.
      v = whole > LONG_MAX ? LONG_MAX : whole < LONG_MIN ? LONG_MIN : static_cast<long>(whole);
    } else {
      // The conversion works on a copy, which A_op_to_num turns into its work form.
      OperandRecord work = op;
      bool digits_ok = A_op_to_num(&work, cvt) == 0;
      // A decimal value: every digit of its work form must be 0 to 9.
      if (digits_ok && work.type != OP_FLOAT && work.type != OP_NBS) {
        const int w = cobexec::work_length(cvt);
        // The digits stand at the right end of the work form: with w = 20 and sigDigits = 3,
        // positions 17 to 19 are tested. Clamping keeps the loop inside the work area for an odd
        // sigDigits.
        const int used = work.sigDigits > w ? w : (work.sigDigits < 0 ? 0 : work.sigDigits);
        for (int i = w - used; i < w && digits_ok; ++i) digits_ok = work.decDigits[i] <= 9;
      }
      if (!digits_ok) {
        set_error_fmt(error, status, 2, 1290, "Nonnumeric data in %1\n", g_last_word);
        return 0;
      }
      v = work.type == OP_FLOAT ? static_cast<long>(work.floatValue) : static_cast<long>(A_cvt_long(&work, cvt));
    }
  }
  // A relative subscript: "+ n" or "- n".
  char *q = p;
  while (is_space(*q)) ++q;
  if (*q == '+' || *q == '-') {
    const char sign = *q++;
    long n = 0;
    if (!plain_number(&q, &n)) {
      set_error(error, status, 1, message_get(1291, 0, "Syntax error\n"));
      return 0;
    }
    v = sign == '+' ? v + n : v - n;
    p = q;
  }
  if (v < 1 || v > maximum) {
    char shown[64];
    // The message shows the subscript as typed, cut to 63 characters.
    const size_t n = static_cast<size_t>(p - text) < sizeof shown - 1 ? static_cast<size_t>(p - text) : sizeof shown - 1;
    memcpy(shown, text, n);
    shown[n] = '\0';
    char msg[kErrSize];
    char value[24];
    snprintf(value, sizeof value, "%ld", static_cast<long>(v));
    cobexec::fill_message_cut(msg, sizeof msg, message_get(1292, 0, "Index '%1': value %2 out of bounds\n"), shown, value);
    set_error(error, status, 3, msg);
    return 0;
  }
  *value = v;
  *cursor = p;
  return 1;
}

// Decodes an entry by copying its descriptor into the program's own descriptor area and running
// the interpreter's A_load_op on it, then puts back all it borrowed. A table item comes out at its
// first occurrence; the callers apply subscripts. Some refusals return 0 without setting an error.
int AdbgLoadOp(OperandRecord *out, DebugSymbol *entry, char *error, int *status) {
  ProgramRecord *p = Apgm;
  DebugInfo *d = p ? static_cast<DebugInfo *>(p->debug_syms) : nullptr;
  // The entry must lie in the data part of this program's table, since its name and descriptor are
  // used below.
  if (!p || !d || !d->symbols || !entry || entry < d->symbols || entry >= d->symbols + d->data_count) return 0;
  const int v = p->version;
  if (is_file_entry(entry, v)) {
    set_error_fmt(error, status, 6, 742, "%1 is a file\n", g_last_word);
    return 0;
  }
  // The scratch slot is descriptor word 1 and the 16 bytes behind it.
  // The decoder reads the running program's view: made for the decode
  // when there is none (outside the loop) and put back afterwards.
  const InterpState before = Adbg_save_interp();
  const bool bound_here = !Ainterp || Ainterp->desc != p->xseg;
  if (bound_here) Ainterp_bind();
  // The slot starts at byte 2 and is 16 bytes long, hence at least 18 bytes.
  if (!Ainterp || Ainterp->desc != p->xseg || !p->xseg || p->xseg_size < 18) {
    if (bound_here) Adbg_restore_interp(before);
    return 0;
  }
  unsigned char *slot = p->xseg + 2;
  unsigned char kept[16];
  memcpy(kept, slot, sizeof kept);
  const OperandRecord saved_a = opA;
  OperandRecord *const saved_ptr = opPtr;
  const int64_t saved_index = Arca.index;
  const uint16_t saved_table = Arca.regA;
  const uint16_t saved_refmod = Arca.refmod;
  memcpy(slot, entry->desc, 16);
  // Only the copy loses this bit. It is the mark of a name carrier, which the EXTERNAL case below
  // still reads from the entry itself.
  if (v >= 20 && v <= 23) slot[0] &= static_cast<unsigned char>(~0x20);
  if (v >= 24 && (slot[0] & 0x40)) slot[0] &= static_cast<unsigned char>(~0x80);
  // Volatile, so that its value is still defined after a jump back to the setjmp.
  volatile int ok = 0;
  int reason = 0;
  if (Acheck_program_descriptor(p, 1)) {
    // Index and reference modification of the interrupted statement must not influence the decode,
    // so they are zeroed; regA gets the entry's own table value.
    Arca.index = 0;
    Arca.refmod = 0;
    Arca.regA = entry->occurs ? entry->occurs->value : 0;
    jmp_buf *jb = Asetjmp_new(kRecoveryFrame);
    if (jb) {
      // A run-time error inside A_load_op comes back here with a nonzero reason instead of ending
      // the debugger command.
      reason = setjmp(*jb);
      if (reason == 0) {
        A_in_debugger = 1;
        opPtr = &opA;
        (void)A_load_op(1);
        A_in_debugger = 0;
        Asetjmp_remove(kRecoveryFrame);
        ok = 1;
      } else {
        // The jump skipped the reset after A_load_op, so the flag is cleared here as well.
        A_in_debugger = 0;
      }
    }
  }
  // Copied before opA is restored, which would otherwise overwrite the decoded operand.
  OperandRecord result = opA;
  if (bound_here) Adbg_restore_interp(before);
  memcpy(slot, kept, sizeof kept);
  opA = saved_a;
  opPtr = saved_ptr;
  Arca.index = saved_index;
  Arca.regA = saved_table;
  Arca.refmod = saved_refmod;
  if (!ok) {
    // Reason 1 is the one with a message of its own; for the others the caller sees just the 0.
    if (reason == 1)
      set_error_fmt(error, status, 17, 1793, "%1 is linkage, not passed by the caller\n", entry->name);
    return 0;
  }
  // EXTERNAL data: the address of the item whose name an earlier entry
  // carries.
  if (v > 19 && (entry->desc[0] & 0x40)) {
    const unsigned char carrier_bit = v >= 24 ? 0x80 : 0x20;
    // The search starts with the entry itself, which may be its own carrier, and goes towards the
    // start of the table.
    const DebugSymbol *c = entry;
    while (c >= d->symbols && !(c->desc[0] & carrier_bit)) --c;
    if (c < d->symbols) {
      // With no carrier found, the operand becomes this text and the decode succeeds, so the user
      // sees it in place of the item's value.
      const char *text = message_get(741, 0, "Symbol table corrupt!");
      const size_t n = strlen(text);
      unsigned char *at = literal_room(n);
      if (!at) return 0;
      memcpy(at, text, n);
      memset(&result, 0, sizeof result);
      result.address = at;
      result.size = static_cast<int64_t>(n);
      result.type = OP_ALPHANUM;
    } else if ((c->desc[0] & 0x80) && (c->desc[0] & 0x20)) {
      result.address = oop_getdebug_sym(c->name);
    } else {
      // The big-endian offset lies at byte 2 of the descriptor, or, if desc[1] is 0, at byte 4, or
      // byte 6 with flag 0x4000. It is the item's own offset, added to the base found under the
      // carrier's name.
      const unsigned char *q = entry->desc + (entry->desc[1] == 0 ? ((p->cvt.flags & 0x4000) ? 4 : 2) : 0);
      unsigned char *base = Aextern_addr(c->name, static_cast<int>(strlen(c->name)), 0, 0);
      result.address = base ? base + kelmo::load_be32(q + 2) : nullptr;
      if (!base) return 0;
    }
  }
  *out = result;
  return 1;
}

// Subscripts and reference modification after the name of entry e, from p
// on: they move op's address and shorten its size, and p follows. 0 when
// the operand is refused (the error set; *cursor moved past a bad
// reference modification); errors that still leave an operand only set
// the error.
static int apply_tables(const DebugSymbol *e, OperandRecord *op, char *&p, char **cursor, char *error, int *status,
                        ItemInfo *info) {
  unsigned char *const base = op->address;
  const OccursInfo *occ = e->occurs;
  if (occ && occ->stride[0] != 0 && occ->max[0] > 0) {
    int dims = 0;
    while (dims < 4 && occ->stride[dims] != 0) ++dims;
    char *q = p;
    while (is_space(*q)) ++q;
    if (*q == '(') {
      ++q;
      int given = 0;
      for (;;) {
        while (is_space(*q) || *q == ',') ++q;
        if (*q == ')' || !*q) break;
        // The count is tested before stride[given] is read, which keeps the index below 4.
        if (given >= 4 || occ->stride[given] == 0) {
          set_error(error, status, 8, message_get(744, 0, "Too many subscripts\n"));
          break;
        }
        long n = 0;
        if (!AdbgParseSubscript(&q, &n, occ->max[given], error, status)) return 0;
        // Subscripts count from 1. With strides 100 and 10, "(2, 3)" moves the address by 100 + 20
        // = 120.
        op->address += (n - 1) * static_cast<int64_t>(occ->stride[given]);
        // Kept so that AdbgHandleOperand can apply the same subscripts later.
        if (info) info->subscripts[given] = static_cast<int32_t>(n);
        ++given;
      }
      if (*q == ')') ++q;
      else if (!status || *status == 0) set_error(error, status, 9, message_get(746, 0, "Missing ')'\n"));
      // With too few subscripts the missing dimensions stay at their first occurrence, and the
      // operand is still delivered beside the error.
      if (given < dims) set_error(error, status, 10, message_get(747, 0, "More subscripts required\n"));
      p = q;
    } else {
      set_error(error, status, 11, message_get(748, 0, "Array subscript required\n"));
    }
  }
  // Reference modification: (start:length) in characters of the item.
  char *q = p;
  while (is_space(*q)) ++q;
  if (*q == '(') {
    ++q;
    const int unit = is_wide(op->type) ? 2 : 1;
    // The start is limited to the item's characters: 20 bytes of a two-byte type allow 1 to 10.
    const long units = static_cast<long>(op->size / unit);
    long start = 0;
    bool bad = false;
    if (!AdbgParseSubscript(&q, &start, units, error, status)) {
      bad = true;
    } else {
      while (is_space(*q)) ++q;
      if (*q != ':') {
        set_error(error, status, 1, message_get(743, 0, "Not a table\n"));
        bad = true;
      } else {
        ++q;
        // For a 10-byte item, "(3:4)" first moves the address by 2 and leaves 8 bytes; the length
        // then cuts the size to 4.
        op->address += (start - 1) * unit;
        op->size -= (start - 1) * unit;
        long length = 0;
        // A missing or zero length means the rest of the item, and one that is too long does not
        // extend it: "(8:9)" on 10 bytes gives 3.
        if (plain_number(&q, &length) && length >= 1) {
          if (length * unit < op->size) op->size = length * unit;
        }
        while (is_space(*q)) ++q;
        if (*q == ')') ++q;
        else {
          set_error(error, status, 9, message_get(746, 0, "Missing ')'\n"));
          bad = true;
        }
      }
    }
    if (bad) {
      // Moving on to the next comma lets the caller continue with the following operand.
      skip_to_comma(&q);
      *cursor = q;
      return 0;
    }
    p = q;
  }
  // An entry's tables move the address: the result must stay inside an
  // area the program has.
  if (op->address != base && !known_area(op->address, static_cast<uint64_t>(op->size))) {
    set_error(error, status, 3, "Address out of range\n");
    return 0;
  }
  return 1;
}

// Tries the forms in a fixed order: numeric literal, quoted literal, figurative constant, data
// name, and last a hex address with a size. A name therefore wins over an address spelled the same
// way, and a leading period goes straight to the address form. Empty text is an error only if
// required is set.
int AdbgParseOperand(char **cursor, OperandRecord *op, int required, char *error, int *status, ItemInfo *info) {
  memset(op, 0, sizeof *op);
  if (error) error[0] = '\0';
  if (!g_next_literal) g_next_literal = AdbgScratchArea;
  char *p = *cursor;
  skip_separator(&p);
  if (!*p || *p == ',') {
    if (required) set_error(error, status, 4, message_get(733, 0, "Symbol/address required\n"));
    return 0;
  }
  const ProgramRecord *pg = Apgm;
  const char point = pg && pg->cvt.decimalPoint ? static_cast<char>(pg->cvt.decimalPoint) : '.';
  const bool address_form = *p == '.';
  if (address_form) ++p;
  if (!address_form) {
    // A numeric literal: a sign, or a run of digits and the decimal point
    // that ends the operand.
    char *r = p;
    while (isdigit(static_cast<unsigned char>(*r)) || *r == point) ++r;
    // Digits alone are a literal only if they make up the whole word, so "12-ITEM" remains a name.
    // An address made of decimal digits needs the leading period, as in ".100 8".
    const bool run = r > p && (!*r || is_space(*r) || *r == ',');
    if (*p == '+' || *p == '-' || run) {
      char sign = '+';
      char *q = p;
      if (*q == '+' || *q == '-') sign = *q++;
      char digits[64];
      int n = 0, after = 0;
      bool seen_point = false, bad = false;
      while (isdigit(static_cast<unsigned char>(*q)) || *q == point) {
        if (*q == point) {
          // Only one decimal point is allowed and a digit must follow it, so "1." and "1.2.3" are
          // refused.
          if (seen_point || !isdigit(static_cast<unsigned char>(q[1]))) bad = true;
          seen_point = true;
        } else {
          if (n < 63) digits[n++] = *q;
          if (seen_point) ++after;
        }
        ++q;
      }
      if (bad || n == 0 || (*q && !is_space(*q) && *q != ',')) {
        set_error(error, status, 5, message_get(1295, 0, "Badly formed literal\n"));
        return 0;
      }
      unsigned char *at = literal_room(static_cast<size_t>(n) + 1);
      if (!at) {
        set_error(error, status, 5, "Literal too long\n");
        return 0;
      }
      // The sign is stored in front of the digits and the point is dropped: "-12.5" becomes "-125"
      // with size 4, digits 3 and scale -1.
      at[0] = static_cast<unsigned char>(sign);
      memcpy(at + 1, digits, static_cast<size_t>(n));
      op->address = at;
      op->size = n + 1;
      op->type = OP_NSS_LEADING;
      op->digits = static_cast<int16_t>(n);
      op->scale = static_cast<int16_t>(-after);
      *cursor = q;
      return 1;
    }
    if (*p == '\'' || *p == '"') {
      const char delim = *p;
      char *q = p + 1;
      // Collected here first, so that an unclosed or overlong literal takes nothing from the
      // literal area.
      unsigned char text[kDbgScratchSize];
      size_t n = 0;
      bool closed = false, too_long = false;
      while (*q) {
        if (*q == delim) {
          // A doubled delimiter stands for one character: 'it''s' gives it's.
          if (q[1] == delim) {
            if (n < sizeof text) text[n++] = static_cast<unsigned char>(delim);
            else too_long = true;
            q += 2;
            continue;
          }
          closed = true;
          ++q;
          break;
        }
        if (n < sizeof text) text[n++] = static_cast<unsigned char>(*q);
        else too_long = true;
        ++q;
      }
      if (!closed) {
        set_error(error, status, 5, message_get(1295, 0, "Badly formed literal\n"));
        return 0;
      }
      // An empty literal still takes one byte, so its address lies inside the area; its size stays
      // 0.
      unsigned char *at = too_long ? nullptr : literal_room(n ? n : 1);
      if (!at) {
        set_error(error, status, 5, "Literal too long\n");
        return 0;
      }
      memcpy(at, text, n);
      op->address = at;
      op->size = static_cast<int64_t>(n);
      op->type = OP_ALPHANUM;
      *cursor = q;
      return 1;
    }
  }
  char word[61];
  if (!AdbgScanWord(&p, word, 60)) {
    set_error(error, status, 1, message_get(1291, 0, "Syntax error\n"));
    return 0;
  }
  QualifiedName qn;
  memset(&qn, 0, sizeof qn);
  qn.count = 1;
  snprintf(qn.names[0], sizeof qn.names[0], "%s", word);
  if (!address_form && !AdbgScanQualifiers(&p, &qn, error, status)) return 0;
  // A qualified word is not taken as a figurative constant, so "ZERO OF X" is looked up as data.
  if (!address_form && qn.count == 1) {
    const int f = figurative_index(word);
    if (f >= 0) {
      figurative(op, f);
      if (info) {
        memset(info, 0, sizeof *info);
        snprintf(info->program, sizeof info->program, "%s", pg ? pg->name : "");
        info->index = f;
        info->flags = kItemFigurative;
      }
      *cursor = p;
      return 1;
    }
  }
  DebugInfo *d = symbols();
  if (!address_form && d) {
    // A status of its own separates an ambiguous name, which ends the parse, from one not found,
    // which may still be an address.
    int find_status = 0;
    DebugSymbol *e = AdbgFindSymbol(&qn, error, &find_status);
    if (find_status) {
      set_status(status, find_status);
      return 0;
    }
    if (e && e - d->symbols < d->data_count) {
      if (!AdbgLoadOp(op, e, error, status)) return 0;
      if (info) {
        memset(info, 0, sizeof *info);
        snprintf(info->program, sizeof info->program, "%s", pg->name);
        info->index = static_cast<int32_t>(e - d->symbols);
      }
      // Display-all: the same subscripts and reference modification for
      // every item of the name; a name inside a subscript is looked up
      // plainly.
      const bool every = UseDispArray && DispArrayLoaded;
      UseDispArray = 0;
      char *const after_name = p;
      if (!apply_tables(e, op, p, cursor, error, status, info)) return 0;
      if (every) {
        for (int i = 0; i < DispArrayCount; ++i) {
          DispEntry &de = DispArray[i];
          OperandRecord final = de.op;
          char *q = after_name;
          // Takes the cursor movement of a refused entry, so that the real cursor follows the
          // first item only.
          char *unused = q;
          int st = 0;
          de.error[0] = '\0';
          const int ok = apply_tables(de.symbol, &final, q, &unused, de.error, &st, nullptr);
          // A result of 1 is not enough, because errors such as a missing subscript set st and
          // still leave an operand.
          if (ok && !st) {
            de.op.address = final.address;
            de.op.size = final.size;
          } else if (!de.error[0]) {
            snprintf(de.error, sizeof de.error, "%s", message_get(1291, 0, "Syntax error\n"));
          }
        }
      }
      *cursor = p;
      return 1;
    }
  }
  // The address form, and names that are no data item.
  if (!status || *status == 0) {
    char *h = qn.count == 1 ? word : nullptr;
    unsigned long value = 0;
    bool hex = h && *h;
    // The word is already upper-cased, so the conversion handles only 0 to 9 and A to F.
    for (char *c = h; hex && *c; ++c) hex = isxdigit(static_cast<unsigned char>(*c)) != 0;
    if (hex) {
      for (char *c = h; *c; ++c) value = value << 4 | static_cast<unsigned long>(isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : *c - 'A' + 10);
      long size = 0;
      if (!AdbgScanNumber(&p, &size) || size <= 0) {
        set_error(error, status, 14, message_get(750, 0, "Size missing\n"));
        return 0;
      }
      long param = 0;
      char *q = p;
      skip_separator(&q);
      // An optional P and number select a passed parameter: ".100 8 P2" means 8 bytes at offset
      // 256 of the second one.
      if (*q == 'P' || *q == 'p') {
        ++q;
        if (!AdbgScanNumber(&q, &param) || param < 1) {
          set_error(error, status, 15, message_get(751, 0, "Param # missing\n"));
          return 0;
        }
        p = q;
      }
      unsigned char *base = nullptr;
      uint64_t limit = 0, offset = 0;
      const ProgramRecord *r = Apgm;
      const ProgramThreadInfo *t = ApPTInfo;
      if (!r) return 0;
      if (param) {
        int ordinal = static_cast<int>(param) - 1;
        // A negative map slot leaves the ordinal as typed.
        if (r->version > 51 && t && t->entry && ordinal < kEntryMapSlots && t->entry->map[ordinal] >= 0)
          ordinal = t->entry->map[ordinal];
        // For a parameter that was not passed base stays null, and the range test below refuses
        // the address.
        if (t && t->params && ordinal < t->arg_count) {
          base = t->params[ordinal].address;
          limit = static_cast<uint64_t>(t->params[ordinal].length);
        }
        offset = r->version >= 73 ? value : (value < 0x40000000ul ? value % 65536 : value & 0x3FFFFFFFul);
      } else if (r->version >= 73 || value >= 0x40000000ul) {
        base = r->dseg_count > 0 ? r->dseg[0] : nullptr;
        limit = r->dseg_total;
        offset = r->version >= 73 ? value : (value & 0x3FFFFFFFul);
      } else if (r->dseg_count > 0) {
        // Here the address is a segment number above a 16-bit offset: 0x20010 is offset 16 in
        // segment 2 when there are at least three. The modulo keeps the segment inside the table.
        const int seg = static_cast<int>((value / 65536) % static_cast<unsigned long>(r->dseg_count));
        base = r->dseg[seg];
        limit = r->dseg_size[seg];
        offset = value % 65536;
      }
      // Testing offset against limit first keeps limit - offset from wrapping below zero.
      if (!base || offset > limit || static_cast<uint64_t>(size) > limit - offset) {
        set_error(error, status, 3, "Address out of range\n");
        return 0;
      }
      op->address = base + offset;
      op->size = size;
      op->type = OP_ALPHANUM;
      *cursor = p;
      return 1;
    }
    if (d) set_error_fmt(error, status, 12, 749, "Unknown variable: %1\n", word);
    else set_error(error, status, 13, message_get(731, 0, "Symbols not available\n"));
  }
  return 0;
}

namespace {
// A handle of the op class made with it: the class number is still ours
// while the handle tables give this object for it.
AHandle g_op_sentinel = 0;
void *g_op_sentinel_object = nullptr;
}  // namespace

// Declares the handle class on first use and again when the sentinel no longer yields its object,
// since the class number may then belong to something else. Returns 0 if the class cannot be set
// up.
AHandle AdbgNewOpHandle(const ItemInfo *info) {
  if (Adbg_op_class && H_get(g_op_sentinel, Adbg_op_class) != g_op_sentinel_object) Adbg_op_class = 0;
  if (!Adbg_op_class) {
    AHandleType t{};
    t.size = sizeof(ItemInfo);
    Adbg_op_class = H_declare(&t);
    if (!Adbg_op_class) return 0;
    g_op_sentinel = HBUILDV(Adbg_op_class, sizeof(ItemInfo), nullptr, __FILE__, __LINE__, "debugger op handle", nullptr);
    g_op_sentinel_object = g_op_sentinel ? H_get(g_op_sentinel, Adbg_op_class) : nullptr;
    if (!g_op_sentinel_object) {
      // Undone completely, so that the next call starts from the beginning.
      H_undeclare(Adbg_op_class);
      Adbg_op_class = 0;
      return 0;
    }
  }
  AHandle h = HBUILDV(Adbg_op_class, sizeof(ItemInfo), nullptr, __FILE__, __LINE__, "debugger op handle", nullptr);
  ItemInfo *it = h ? static_cast<ItemInfo *>(H_get(h, Adbg_op_class)) : nullptr;
  if (it && info) *it = *info;
  return h;
}

const char *Adbg_figurative_name(int index) { return index >= 0 && index < 13 ? kFiguratives[index].name : ""; }

// A handle holds an index into one program's symbol table, so it counts only while a program of
// the same name is running. The sentinel describes no operand and is refused.
int AdbgHandleValid(AHandle handle) {
  if (!Adbg_op_class || !Apgm || handle == g_op_sentinel) return 0;
  if (H_get(g_op_sentinel, Adbg_op_class) != g_op_sentinel_object) return 0;
  const ItemInfo *it = static_cast<const ItemInfo *>(H_get(handle, Adbg_op_class));
  return it && strncmp(it->program, Apgm->name, sizeof it->program) == 0 ? 1 : 0;
}

// Decodes the item anew on each call, so the address fits the present state of the program. On any
// failure op is left untouched, and the caller must have given it a defined value before. Just the
// subscripts are reapplied; a reference modification is not part of ItemInfo.
void AdbgHandleOperand(AHandle handle, OperandRecord *op) {
  if (!AdbgHandleValid(handle)) return;
  const ItemInfo *it = static_cast<const ItemInfo *>(H_get(handle, Adbg_op_class));
  if (it->flags & kItemFigurative) {
    if (it->index >= 0 && it->index < 13) figurative(op, it->index);
    return;
  }
  DebugInfo *d = symbols();
  if (!d || it->index < 0 || it->index >= d->data_count) return;
  DebugSymbol *e = &d->symbols[it->index];
  OperandRecord r;
  if (!AdbgLoadOp(&r, e, nullptr, nullptr)) return;
  unsigned char *const base = r.address;
  // A parsed subscript is at least 1, so 0 marks the end of those that were given.
  if (e->occurs)
    for (int k = 0; k < 4 && it->subscripts[k] != 0; ++k) r.address += (it->subscripts[k] - 1) * static_cast<int64_t>(e->occurs->stride[k]);
  if (r.address != base && !known_area(r.address, static_cast<uint64_t>(r.size))) return;
  *op = r;
}
