// The breakpoint table: the location syntax (file:line, paragraph names,
// hexadecimal addresses with their program part), the breakpoint command
// with its skip counts and WHEN conditions, clearing, and the remembered
// file:line commands that the loader issues again.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/message.h"
#include "kelmo/stdzname.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"

namespace {

// Breakpoints live in one growable array in dbginfo, where entry 0 is kept for the temporary
// breakpoint and the user's entries start at 1. An entry whose skip is 0 is free; clearing leaves
// it in place, so the indices of the others hold. A command goes through AdbgParseLocation, which
// turns text into segment, offset and program, and then through its options into a matching, free
// or new entry. File:line commands are also kept in a linked list that AdbgProgramLoaded goes
// through again. AdbgInitBreakpoints has to run before the first user breakpoint, because it
// reserves entry 0.
constexpr int kGrowBy = 5;
// Entries allocated, not entries in use; dbginfo.breakpoint_count says how many have been handed
// out.
int g_capacity = 0;
// The text a file:line location is rewritten into.
char g_rewritten[320];

// A remembered "b" command with a file:line location.
struct PendingCommand {
  int32_t line;
  // The file name as AdbgPendingKey standardizes it, so that find_pending compares like with like;
  // this handle and the command's belong to the entry.
  AHandle file;
  AHandle command;
  PendingCommand *next;
};
// The list head is stored in the debugger record under another type; returning a reference lets
// callers assign to it and take its address as the first link.
PendingCommand *&pending_head() { return reinterpret_cast<PendingCommand *&>(dbginfo.breakpoint_commands); }

// A string handle holding text (0 when memory ran out).
AHandle new_string(const char *description, const char *text) {
  const AHandle h = ASTRINGNew(description, 0, __FILE__, __LINE__, nullptr);
  // A failed append deletes the half-made string, so the caller gets either a complete handle or
  // 0.
  if (h && ASTRINGAppend(h, text, __FILE__, __LINE__, nullptr) < 0) {
    ASTRINGDelete(h, __FILE__, __LINE__);
    return 0;
  }
  return h;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
char *skip_blanks(char *p) {
  while (is_blank(*p)) ++p;
  return p;
}
// Spaces and at most one comma with the spaces after it.
char *skip_one_comma(char *p) {
  // A second comma is left standing, which lets the caller tell an omitted part from a present
  // one.
  p = skip_blanks(p);
  if (*p == ',') p = skip_blanks(p + 1);
  return p;
}

const char *running_name() { return Apgm ? Apgm->name : ""; }

void free_file_name(BreakpointRecord &b) {
  if (b.file_name) ASTRINGDelete(b.file_name, __FILE__, __LINE__);
  b.file_name = 0;
}

// An entry to store into: a free one from 1 on, or a new one (-1 when the
// array cannot grow).
int grow_entry() {
  // This appends only; DBGBreakpointCommand looks for a free entry before it calls. With 5 entries
  // used of 5, the array grows to 10. Growing may move it, so a reference to an entry must be
  // taken after this call.
  if (dbginfo.breakpoint_count >= g_capacity || !dbginfo.breakpoints) {
    const int capacity = g_capacity + kGrowBy;
    void *grown = dbginfo.breakpoints
                      ? Arealloc(dbginfo.breakpoints, static_cast<unsigned>(capacity * sizeof(BreakpointRecord)),
                                 __FILE__, __LINE__, nullptr)
                      : Amalloc(static_cast<unsigned>(capacity * sizeof(BreakpointRecord)), 0, __FILE__, __LINE__,
                                "debugger breakpoints array", nullptr);
    // The old array and its capacity stay valid when growing fails.
    if (!grown) return -1;
    dbginfo.breakpoints = static_cast<BreakpointRecord *>(grown);
    g_capacity = capacity;
  }
  const int i = dbginfo.breakpoint_count++;
  memset(&dbginfo.breakpoints[i], 0, sizeof(BreakpointRecord));
  return i;
}

void redraw_marks() { AdbgRedrawMarks(); }

// The paragraph of that name in the running program's name hash: 1 and the
// address, 0 when the first entry of the name is a data item or there is
// none.
int find_paragraph(const char *name, unsigned long *address) {
  // The caller must have had true from has_symbols, since neither Apgm nor the hash is checked
  // here.
  const DebugInfo *d = static_cast<const DebugInfo *>(Apgm->debug_syms);
  for (DebugSymbol *e = d->hash[hash_id(name, static_cast<int>(strlen(name)))]; e; e = e->hash_next) {
    if (strcmp(e->name, name) != 0) continue;
    // Data items occupy the first data_count symbols, so the position in the array tells a data
    // item from a paragraph.
    if (e - d->symbols < d->data_count) return 0;
    uint16_t offset, segment;
    // The descriptor starts with a two-byte offset followed by a two-byte segment; memcpy reads
    // them without any demand on alignment.
    memcpy(&offset, e->desc, 2);
    memcpy(&segment, e->desc + 2, 2);
    *address = static_cast<unsigned long>(segment) << 16 | offset;
    return 1;
  }
  return 0;
}

bool has_symbols() {
  if (!Apgm) return false;
  const DebugInfo *d = static_cast<const DebugInfo *>(Apgm->debug_syms);
  if (!d || !d->symbols) (void)Aload_symbol_info();
  // Fetched again because loading the symbols may have set the pointer.
  d = static_cast<const DebugInfo *>(Apgm->debug_syms);
  return d && d->symbols && d->hash;
}

// File and line into an address: the running program first, then every
// other loaded one. The translation's result; the program's name in
// program on success.
int translate_file_line(char *file, long line, unsigned long *address, char *program, size_t size) {
  // 1 is success and -3 an unknown file; AdbgParseLocation reports -2 as missing line numbers and
  // -4 as a line without an address. Without a running program the search starts as if the file
  // were unknown.
  int result = Apgm ? Atranslate_line(address, file, line) : -3;
  if (result == 1) {
    snprintf(program, size, "%s", running_name());
    return 1;
  }
  // The search goes on only while the file is unknown, so the running program's -2 or -4 is final
  // and the first other program with 1 or -4 ends it.
  for (ProgramRecord *p = head_pgm; p && result == -3; p = p->next) {
    if (p == Apgm || p->cancelled) continue;
    // Another program counts only when it has the file.
    const int r = Adbg_translate_line(p, Adbg_file_source(p), address, file, line);
    if (r == 1) snprintf(program, size, "%s", p->name);
    if (r == 1 || r == -4) result = r;
  }
  return result;
}

void print_set(const char *address, const char *program) {
  char text[A_MESSAGE_BUFFER];
  msprintf(text, AdbgText(768, "Breakpoint set at %1 of %2\n"), 2, address, program);
  AdbgPrint(text);
}

bool word_is(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// The WHEN text from p: its end (the comma that ends it, or the end), or
// null for an unclosed double quote.
char *condition_end(char *p, char point) {
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    // A comma directly before a digit belongs to the condition, as in a subscript: in A(1,2) = 3,
    // SKIP 4 the text ends at the second comma. Where the decimal point is itself a comma, no
    // comma ends the condition and it runs to the end of the line.
    if (*p == ',' && !quoted && point != ',' && !isdigit(static_cast<unsigned char>(p[1]))) return p;
  }
  return quoted ? nullptr : p;
}

// The options after the location: 1, or 0 after the command error.
int parse_options(char *p, BreakpointRecord &b, long *count) {
  // The old form: a bare number right after the location.
  char *q = skip_one_comma(p);
  // The number is looked for past one comma, but p moves only if there is one; a later SKIP
  // replaces this count.
  if (isdigit(static_cast<unsigned char>(*q))) {
    char *end = nullptr;
    *count = strtol(q, &end, 10);
    p = end;
  }
  const char point = Apgm && Apgm->cvt.decimalPoint ? static_cast<char>(Apgm->cvt.decimalPoint) : '.';
  for (;;) {
    while (is_blank(*p) || *p == ',') ++p;
    if (!*p) return 1;
    // Kept so that an error is reported from the start of the offending option, not from where
    // parsing gave up.
    char *keyword = p;
    char word[21];
    int n = 0;
    while (*p && !is_blank(*p) && *p != ',') {
      // Characters past the twentieth are dropped but still consumed; so long a word matches
      // neither keyword anyway.
      if (n < 20) word[n++] = *p;
      ++p;
    }
    word[n] = '\0';
    if (word_is(word, "SKIP")) {
      char *r = skip_blanks(p);
      if (!isdigit(static_cast<unsigned char>(*r))) return AdbgCommandError(keyword), 0;
      char *end = nullptr;
      *count = strtol(r, &end, 10);
      // The number has to end at a blank, a comma or the end of the text: SKIP 3X is refused, not
      // read as 3.
      if (*end && !is_blank(*end) && *end != ',') return AdbgCommandError(keyword), 0;
      p = end;
    } else if (word_is(word, "WHEN")) {
      char *r = skip_blanks(p);
      char *end = condition_end(r, point);
      if (!end) return AdbgCommandError(keyword), 0;
      char *last = end;
      while (last > r && is_blank(last[-1])) --last;
      const size_t length = static_cast<size_t>(last - r);
      // The condition field holds 200 characters: a longer text is refused.
      if (length == 0 || length >= sizeof b.condition) return AdbgCommandError(keyword), 0;
      memcpy(b.condition, r, length);
      b.condition[length] = '\0';
      p = end;
    } else {
      return AdbgCommandError(keyword), 0;
    }
  }
}

}  // namespace

void AdbgInitBreakpoints(void) {
  if (dbginfo.breakpoints) return;
  g_capacity = 0;
  dbginfo.breakpoint_count = 0;
  // The count was just set to 0, so the first entry must come out as 0; any other result means
  // that the allocation failed.
  if (grow_entry() != 0) Amem_failure();
}

int AdbgAppendBreakpoint(const BreakpointRecord &record) {
  if (!dbginfo.breakpoints) AdbgInitBreakpoints();
  const int i = grow_entry();
  if (i < 0) return 0;
  dbginfo.breakpoints[i] = record;
  // The string handle stays with the caller's record. Two entries holding the same handle would
  // both delete it.
  dbginfo.breakpoints[i].file_name = 0;
  dbginfo.breakpoints[i].file_line = 0;
  return 1;
}

int AdbgBreakpointLine(int index, char *line, size_t size) {
  if (!line || size == 0) return 0;
  line[0] = '\0';
  if (!dbginfo.breakpoints || index < 1 || index >= dbginfo.breakpoint_count) return 0;
  const BreakpointRecord &b = dbginfo.breakpoints[index];
  if (!b.skip) return 0;
  size_t n = 0;
  auto add = [&](const char *format, auto... values) {
    if (n >= size) return;
    const int w = snprintf(line + n, size - n, format, values...);
    // After a cut-off piece n stops at size - 1, the terminator's place. With size 10 and n 6, a
    // piece of 8 characters adds 3 and n becomes 9, so later pieces find no room and the line
    // stays terminated.
    if (w > 0) n += static_cast<size_t>(w) < size - n ? static_cast<size_t>(w) : size - n - 1;
  };
  // An enabled entry at segment 0, offset 40 hex in PROG with skip 4 ends up as "+.000040, prog,
  // skip 3" when no paragraph is shown; a blank replaces the plus for a disabled one.
  add("%c.%02X%04X, %s", b.disabled ? ' ' : '+', static_cast<unsigned>(static_cast<uint16_t>(b.segment)),
      static_cast<unsigned>(b.offset), b.program);
  const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
  // The symbols at hand are the running program's, so a paragraph is named only for its own
  // breakpoints.
  if (Apgm && strcmp(b.program, Apgm->name) == 0 && d && d->symbols) {
    char where[70];
    AdbgParagraphText(b.offset, static_cast<unsigned>(static_cast<uint16_t>(b.segment)), where, 1);
    add(" (%s)", where);
  }
  // skip holds the passes to skip plus one, so 1 means stop at once and is not shown.
  if (b.skip > 1) add(", skip %d", b.skip - 1);
  if (b.condition[0]) add(", when %s", b.condition);
  for (char *c = line; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  return 1;
}

int AdbgUserBreakpoints(void) {
  int n = 0;
  for (int i = 1; dbginfo.breakpoints && i < dbginfo.breakpoint_count; ++i)
    if (dbginfo.breakpoints[i].skip > 0) ++n;
  return n;
}

void AdbgFreeBreakpoints(void) {
  // The entries own their file name strings, which must go before the array that holds the
  // handles.
  if (dbginfo.breakpoints)
    for (int i = 0; i < dbginfo.breakpoint_count; ++i) free_file_name(dbginfo.breakpoints[i]);
  Afree(dbginfo.breakpoints, __FILE__, __LINE__, nullptr);
  dbginfo.breakpoints = nullptr;
  dbginfo.breakpoint_count = 0;
  g_capacity = 0;
  for (PendingCommand *c = pending_head(); c;) {
    PendingCommand *next = c->next;
    ASTRINGDelete(c->file, __FILE__, __LINE__);
    ASTRINGDelete(c->command, __FILE__, __LINE__);
    Afree(c, __FILE__, __LINE__, nullptr);
    c = next;
  }
  pending_head() = nullptr;
}

// Returns 1 for an address, 2 for a paragraph, 0 for no location, and -1 to -4 for errors. The
// cursor moves only on results of 0 and above. After a file:line it points into g_rewritten, so
// the options must be read before the next call overwrites that buffer. A file name left in b
// belongs to the caller.
int AdbgParseLocation(char **cursor, BreakpointRecord *b, int required) {
  memset(b, 0, sizeof *b);
  char *p = skip_one_comma(*cursor);
  // file:line
  char file[256];
  long line = 0;
  char *after = p;
  if (AdbgScanFileLine(&after, file, sizeof file, &line)) {
    b->file_name = new_string("Scan address filename", file);
    b->file_line = static_cast<int32_t>(line);
    unsigned long address = 0;
    const int r = translate_file_line(file, line, &address, b->program, sizeof b->program);
    if (r != 1) {
      char text[A_MESSAGE_BUFFER];
      if (r == -2) AdbgPrint(AdbgText(1401, "Line numbers not available\n"));
      else if (r == -4) AdbgPrintMessage(1403, "Unknown address for %1\n", skip_blanks(*cursor));
      else AdbgPrint(AdbgText(1851, "Unknown filename, breakpoint saved for future COBOL module\n"));
      // Only a command kept for a later program was set at all.
      if (r == -3) {
        char number[24];
        snprintf(number, sizeof number, "%ld", line);
        msprintf(text, AdbgText(768, "Breakpoint set at %1 of %2\n"), 2, number, file);
        AdbgPrint(text);
      }
      free_file_name(*b);
      return r == -2 || r == -4 ? r : -3;
    }
    // The program is named, so that what follows the line is read as
    // options (a number: the skip count).
    snprintf(g_rewritten, sizeof g_rewritten, ".%lx,%s%s", address, b->program, after);
    // The rest is parsed as if the user had typed the address: segment 2, offset 40 hex in PROG
    // followed by " skip 3" becomes ".20040,PROG skip 3".
    p = g_rewritten;
  }
  p = skip_one_comma(p);
  char word[61];
  unsigned long value = 0;
  // A leading point forces an address. Without it a paragraph name wins over a hexadecimal
  // reading: A100 is the paragraph if there is one, .A100 is the address.
  if (*p == '.') {
    char *w = p + 1;
    if (!AdbgScanWord(&w, word, 60)) {
      AdbgCommandError(p);
      return -1;
    }
    p = w;
  } else {
    char *w = p;
    if (!AdbgScanWord(&w, word, 60)) {
      // An empty location is an error for clearing, but for the breakpoint command it asks for the
      // list.
      if (required) AdbgPrint(AdbgText(733, "Symbol/address required\n"));
      *cursor = p;
      return 0;
    }
    p = w;
    if (has_symbols() && find_paragraph(word, &value)) {
      b->offset = static_cast<uint16_t>(value & 0xFFFFu);
      b->segment = static_cast<int16_t>((value >> 16) & 0xFF);
      snprintf(b->program, sizeof b->program, "%s", running_name());
      *cursor = p;
      return 2;
    }
  }
  bool hex = word[0] != '\0';
  // The whole word must be hexadecimal, because strtoul would quietly stop at the first other
  // character.
  for (const char *c = word; hex && *c; ++c) hex = isxdigit(static_cast<unsigned char>(*c)) != 0;
  if (!hex) {
    if (has_symbols()) AdbgPrintMessage(740, "Unknown paragraph: %1\n", word);
    else AdbgPrint(AdbgText(731, "Symbols not available\n"));
    return -1;
  }
  value = strtoul(word, nullptr, 16);
  // The program part: a second comma or no name (or a number) means the
  // running program.
  char *q = skip_blanks(p);
  char *after_comma = nullptr;
  if (*q == ',') after_comma = q = q + 1;
  q = skip_blanks(q);
  // For a file:line the program found by the translation is already here and must not be replaced
  // by the running one.
  if (b->program[0] == '\0') snprintf(b->program, sizeof b->program, "%s", running_name());
  // In .40,,SKIP 3 the program is left out and the options start at the second comma. Without that
  // comma, SKIP would be read as the program name.
  if (after_comma && *q == ',') {
    p = q;
  } else {
    char *w = q;
    char name[31];
    // A word of digits is no program name: in .40,5 the 5 is left for parse_options as the skip
    // count. The flag belongs to the word just scanned, so it is tested after the scan.
    if (*w && *w != ',' && AdbgScanWord(&w, name, 30) && !AdbgWordIsDigits) {
      snprintf(b->program, sizeof b->program, "%s", name);
      p = w;
    } else if (after_comma) {
      p = after_comma;
    }
  }
  b->offset = static_cast<uint16_t>(value & 0xFFFFu);
  // Eight bits of segment are kept, the same as for a paragraph above, so both forms of one
  // location give equal entries.
  b->segment = static_cast<int16_t>((value >> 16) & 0xFF);
  *cursor = p;
  return 1;
}

// Entry 0 is passed over, so a temporary breakpoint does not count as set. Disabled entries do
// count.
int AdbgFindBreakpoint(unsigned long address, const char *program) {
  for (int i = 1; i < dbginfo.breakpoint_count; ++i) {
    const BreakpointRecord &b = dbginfo.breakpoints[i];
    if (b.skip && b.offset == (address & 0xFFFFu) && static_cast<uint16_t>(b.segment) == ((address >> 16) & 0xFFFFu) &&
        strcmp(b.program, program) == 0)
      return i;
  }
  return -1;
}

void AdbgClearBreakpoint(int index) {
  if (index < 1 || index >= dbginfo.breakpoint_count) return;
  BreakpointRecord &b = dbginfo.breakpoints[index];
  free_file_name(b);
  // Zeroing sets skip to 0, which marks the entry free; the count does not shrink.
  memset(&b, 0, sizeof b);
}

int DBGBreakpointCommand(const char *argument, int quiet, int *status) {
  char copy[256];
  snprintf(copy, sizeof copy, "%s", argument ? argument : "");
  char *p = copy;
  BreakpointRecord parsed;
  const int found = AdbgParseLocation(&p, &parsed, 0);
  // Each way out reports its code both to the caller's status, if wanted, and through
  // AdbgSendStatus; the return value only tells success from failure.
  auto finish = [&](int code, int result) {
    if (status) *status = code;
    AdbgSendStatus(code);
    return result;
  };
  if (found < 0) return finish(found == -4 ? 10 : found == -3 ? 9 : found == -2 ? 8 : 1, 0);
  if (found == 0) {
    // The Breakpoints dialog's lines, listed in the command area.
    for (int i = 1; i < dbginfo.breakpoint_count; ++i) {
      char line[400];
      if (!AdbgBreakpointLine(i, line, sizeof line)) continue;
      AdbgPrint(line);
      AdbgNewLine();
    }
    return finish(0, 1);
  }
  const unsigned long address = static_cast<unsigned long>(static_cast<uint16_t>(parsed.segment)) << 16 | parsed.offset;
  // A breakpoint at the same place is overwritten; next comes the first free entry, and the array
  // grows only when there is neither.
  int entry = AdbgFindBreakpoint(address, parsed.program);
  for (int i = 1; entry < 0 && i < dbginfo.breakpoint_count; ++i)
    if (dbginfo.breakpoints[i].skip == 0) entry = i;
  if (entry < 0) entry = grow_entry();
  if (entry < 0) {
    free_file_name(parsed);
    AdbgPrint(AdbgText(1288, "Too many breakpoints set\n"));
    return finish(12, 0);
  }
  BreakpointRecord &b = dbginfo.breakpoints[entry];
  // The old entry's string goes first, as the assignment overwrites its handle. Ownership of the
  // parsed file name then passes to the entry, so parsed must not be freed after this.
  free_file_name(b);
  b = parsed;
  long count = 0;
  if (!parse_options(p, b, &count)) {
    // A failed option leaves the entry free: the breakpoint that stood
    // here is gone too.
    AdbgClearBreakpoint(entry);
    redraw_marks();
    return finish(1, 0);
  }
  // SKIP 3 is stored as 4. Zero would mark the entry free, so a missing count gives 1, as does one
  // of 32766 or more; the largest stored value, 32766, fits the 16-bit field.
  b.skip = static_cast<int16_t>(count > 0 && count < 32766 ? count + 1 : 1);
  // AdbgSourceLine is given an address without a program, so the line is looked up only for the
  // running program.
  if (strcmp(b.program, running_name()) == 0 && Apgm) {
    b.line_index = AdbgSourceLine(address);
    b.has_line = 1;
  }
  char where[16];
  snprintf(where, sizeof where, ".%02lX%04lX", static_cast<unsigned long>(static_cast<uint16_t>(b.segment)),
           static_cast<unsigned long>(b.offset));
  if (!quiet) print_set(where, b.program);
  redraw_marks();
  return finish(0, 1);
}

// Null when the text is no file:line, which is how callers tell commands to remember from the
// rest. The caller releases the key with AdbgFreePendingKey.
PendingKey *AdbgPendingKey(const char *text) {
  char copy[256];
  snprintf(copy, sizeof copy, "%s", text ? text : "");
  char *p = copy;
  char file[256];
  long line = 0;
  if (!AdbgScanFileLine(&p, file, sizeof file, &line)) return nullptr;
  // Standardized before it is stored, so that a set and a later clear of the same file meet in
  // find_pending.
  stdz_name(file, -3, STDZ_IN_PLACE | STDZ_SLASH);
  PendingKey *key = static_cast<PendingKey *>(Adbgalloc(sizeof(PendingKey)));
  key->line = line;
  key->file = new_string("Debugger filename", file);
  return key;
}

void AdbgFreePendingKey(PendingKey *key) {
  if (!key) return;
  // The handle is 0 once AdbgBreakCommand has moved it into the list.
  if (key->file) ASTRINGDelete(key->file, __FILE__, __LINE__);
  Afree(key, __FILE__, __LINE__, nullptr);
}

namespace {

// Gives the address of the link that points to the match, so the caller can unlink the first entry
// and a later one in the same way.
PendingCommand **find_pending(const PendingKey *key) {
  for (PendingCommand **c = &pending_head(); *c; c = &(*c)->next)
    if ((*c)->line == key->line && AStringCmpStr((*c)->file, AStringGet(key->file)) == 0) return c;
  return nullptr;
}

void forget_pending(const char *text) {
  PendingKey *key = AdbgPendingKey(text);
  if (!key) return;
  if (PendingCommand **c = find_pending(key)) {
    PendingCommand *gone = *c;
    *c = gone->next;
    ASTRINGDelete(gone->file, __FILE__, __LINE__);
    ASTRINGDelete(gone->command, __FILE__, __LINE__);
    Afree(gone, __FILE__, __LINE__, nullptr);
  }
  AdbgFreePendingKey(key);
}

}  // namespace

int AdbgBreakCommand(const char *argument) {
  if (PendingKey *key = AdbgPendingKey(argument)) {
    // A file and line already in the list gets no second entry.
    if (!find_pending(key)) {
      PendingCommand *c = static_cast<PendingCommand *>(Adbgalloc(sizeof(PendingCommand)));
      c->line = static_cast<int32_t>(key->line);
      c->file = key->file;
      // The list entry owns the string now; clearing the handle keeps AdbgFreePendingKey from
      // deleting it.
      key->file = 0;
      c->command = new_string("Breakpoint command", argument);
      c->next = pending_head();
      pending_head() = c;
    }
    AdbgFreePendingKey(key);
  }
  (void)DBGBreakpointCommand(argument, 0, nullptr);
  return 1;
}

void AdbgReissueBreakpoints(void) {
  if (!Adbg_ready) return;
  // IDE replies are held back (link flag bit 0) while the loader works.
  const unsigned char saved = dbginfo.link_flags;
  dbginfo.link_flags |= 1;
  // The commands are issued through DBGBreakpointCommand and not AdbgBreakCommand, so the list
  // does not change while it is walked.
  for (PendingCommand *c = pending_head(); c; c = c->next) {
    const char *text = AStringGet(c->command);
    BreakpointRecord probe;
    char copy[256];
    snprintf(copy, sizeof copy, "%s", text ? text : "");
    // Only a command whose file the loaded programs now have is set; the
    // others stay waiting without a message.
    char *p = copy;
    char file[256];
    long line = 0;
    unsigned long address = 0;
    if (!AdbgScanFileLine(&p, file, sizeof file, &line)) continue;
    if (translate_file_line(file, line, &address, probe.program, sizeof probe.program) != 1) continue;
    // Setting it again would start its skip count afresh, so a breakpoint that already stands is
    // left alone.
    if (AdbgFindBreakpoint(address, probe.program) >= 0) continue;
    (void)DBGBreakpointCommand(text, 1, nullptr);
  }
  // Only bit 0 goes back to its earlier value; changes made to the other bits meanwhile are kept.
  dbginfo.link_flags = static_cast<unsigned char>((dbginfo.link_flags & ~1) | (saved & 1));
}

int AdbgClearCommand(const char *argument) {
  // Done before the location is resolved, because a waiting command may name a file that no loaded
  // program has, and the parse below then returns early.
  forget_pending(argument);
  char copy[256];
  snprintf(copy, sizeof copy, "%s", argument ? argument : "");
  char *p = copy;
  BreakpointRecord parsed;
  const int found = AdbgParseLocation(&p, &parsed, 1);
  // Clearing needs just the address and program, so the string is released here, ahead of all the
  // returns.
  free_file_name(parsed);
  if (found <= 0) {
    AdbgSendStatus(7);
    return 1;
  }
  if (AdbgCommandError(p)) {
    AdbgSendStatus(7);
    return 1;
  }
  const unsigned long address = static_cast<unsigned long>(static_cast<uint16_t>(parsed.segment)) << 16 | parsed.offset;
  const int entry = AdbgFindBreakpoint(address, parsed.program);
  if (entry < 0) {
    AdbgPrint(AdbgText(785, "Breakpoint not set\n"));
    AdbgSendStatus(11);
    return 1;
  }
  AdbgClearBreakpoint(entry);
  redraw_marks();
  AdbgSendStatus(0);
  return 1;
}

int AdbgClearAllCommand(void) {
  // Entry 0, the temporary breakpoint, is left as it is.
  for (int i = 1; i < dbginfo.breakpoint_count; ++i) AdbgClearBreakpoint(i);
  for (PendingCommand *c = pending_head(); c;) {
    PendingCommand *next = c->next;
    ASTRINGDelete(c->file, __FILE__, __LINE__);
    ASTRINGDelete(c->command, __FILE__, __LINE__);
    Afree(c, __FILE__, __LINE__, nullptr);
    c = next;
  }
  pending_head() = nullptr;
  redraw_marks();
  AdbgSendStatus(0);
  return 1;
}

// Reuses entry 0, so a new temporary breakpoint replaces the previous one. The count is stored as
// given, without the added one of the user's SKIP: a count of 3 is stored as 3, and a count out of
// range as 1.
void AdbgTemporaryBreakpoint(unsigned long address, long count) {
  if (!dbginfo.breakpoints) AdbgInitBreakpoints();
  BreakpointRecord &b = dbginfo.breakpoints[0];
  free_file_name(b);
  memset(&b, 0, sizeof b);
  b.offset = static_cast<uint16_t>(address & 0xFFFFu);
  b.segment = static_cast<int16_t>((address >> 16) & 0xFF);
  b.skip = static_cast<int16_t>(count > 0 && count < 32767 ? count : 1);
  snprintf(b.program, sizeof b.program, "%s", running_name());
}

void AdbgProgramLoaded(ProgramRecord *program) {
  AdbgMonitorsLoaded(program);
  AdbgReissueBreakpoints();
}

void AdbgRedrawMarks(void) {
  if (!Apgm || !Adbg_canvas || AdbgLineCount() <= 0) return;
  // The view keeps its place and its cursor line.
  AdbgView.redraw_all = 1;
  // A negative top means the view has no place to return to, so the current position is shown
  // instead.
  if (AdbgView.top < 0) AdbgShowCurrent();
  else AdbgScrollTo(AdbgView.top, AdbgView.cursor);
}
