// Generated COBOL text: indentation into Area B, breaks at column 72 with
// continuation lines for words and open literals, literals with doubled
// quotes; the per-statement buffers the scanner fills and the translator
// reads; the WHENEVER actions and the built-in SQLCA and SQLDA records.
#include "preproc/internal/sqltext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/astring.h"
#include "kelmo/message.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/symbol.h"

namespace {

// Writes generated COBOL text one character at a time while tracking the column, so that a line is
// broken before it passes column 72. Text goes through put_cobol_char, which also tracks open
// quotes to choose the kind of break; copy lines and echoed source bypass it. Separately, the
// scanner's calls collect the statement text in save_string and host variable names in three
// arrays, with the saving switch deciding where a name goes. end_statement_output closes a
// statement: it writes the echoed lines and empties the name arrays. All state is file-wide, so
// one statement is handled at a time.
constexpr int kQuoteMax = 15;
constexpr int kEchoMax = 128;

// Nonzero puts text from column 12 with the continuation mark in column 7; zero puts text from
// column 6 with the mark in column 1.
int ansi_format = 0;
int column = 0; // 1-based column of the next character; 1: nothing on the line yet
int last_char = ' ';
// Entries run from 1 to 15 and slot 0 stays unused, hence the extra element in the stack.
int quote_depth = 0;
char quote_stack[kQuoteMax + 1];
// Quotes opened beyond the stack's 15: up to 64 more kept as bits (1 for an
// apostrophe), any deeper ones not tracked at all.
int quote_extra = 0;
unsigned long long quote_extra_bits = 0;

// Needs an open quote; put_cobol_char tests quote_depth first. With quote_extra at 1 the answer is
// bit 0, the sixteenth open quote.
int quote_top() {
  if (quote_extra > 0) return (quote_extra_bits >> (quote_extra - 1)) & 1 ? '\'' : '"';
  return quote_stack[quote_depth];
}

void quote_push(int c) {
  if (quote_depth < kQuoteMax) {
    quote_stack[++quote_depth] = static_cast<char>(c);
  } else if (quote_extra < 64) {
    unsigned long long bit = 1ull << quote_extra;
    // The bit is written both ways, because a popped apostrophe leaves its bit set.
    quote_extra_bits = c == '\'' ? quote_extra_bits | bit : quote_extra_bits & ~bit;
    ++quote_extra;
  }
}

// The extra bits are used only once the stack is full, so they must be emptied before the stack
// shrinks.
void quote_pop() {
  if (quote_extra > 0) --quote_extra;
  else --quote_depth;
}

// Chooses two things at once: whether text is added to save_string, and whether a name becomes a
// parameter or an INTO target.
int saving = 0;

// Allocated with the name's length added, so the name runs on past the one-character tail, which
// already gives room for the terminator. In flags, bit 0 marks a return parameter and bit 1 an
// output parameter.
struct NameRecord {
  unsigned flags;
  char *text;
  char name[1];
};
void *parameters = nullptr, *indicators = nullptr, *into_columns = nullptr;
int parameter_counter = 0, into_counter = 0;
int current_index = -1; // of the latest reference, in the array saving chose
bool current_is_parameter = true;

char *echo_lines[kEchoMax];
int echo_count = 0;
int echo_last_line = -1;

// At most one of the two names of a condition is set, and an empty string means no action.
std::string whenever[3][2]; // condition, GO TO / PERFORM

// Nothing is written while no output stream is open.
void out_str(const char *s) {
  if (yyout) std::fputs(s, yyout);
}
void out_char(int c) {
  if (yyout) std::fputc(c, yyout);
}

// Null covers a missing array, an index out of range and a slot that was emptied, so callers need
// one test only.
NameRecord *record_at(void *array, int index) {
  if (!array || index < 0 || index >= static_cast<int>(Array_count(array))) return nullptr;
  return static_cast<NameRecord **>(array)[index];
}

NameRecord *new_record(const char *name) {
  std::size_t n = std::strlen(name);
  auto *r = static_cast<NameRecord *>(Amalloc(static_cast<unsigned>(sizeof(NameRecord) + n), 0,
                                              __FILE__, __LINE__, "host variable name", nullptr));
  if (!r) return nullptr;
  r->flags = 0;
  std::memcpy(r->name, name, n + 1);
  // The text lies inside the record's own block, so a single Afree releases both.
  r->text = r->name;
  return r;
}

[[noreturn]] void out_of_memory() {
  report_error(message_get(612, 0, "Not enough memory"));
  std::exit(3);
}

// Breaks a full line: a continuation line ("-" in the indicator column)
// when a literal is open or a word is cut, a plain indented line when the
// break falls on a blank.
void break_line(int c) {
  // "AB" cut between the letters needs a continuation, while a blank on either side of the cut
  // allows a plain line. Inside a literal even a blank is content, so an open quote always
  // continues.
  bool cont = quote_depth > 0 || (last_char != ' ' && c != ' ');
  if (ansi_format) out_str(cont ? "\n      -    " : "\n           ");
  else out_str(cont ? "\n-    " : "\n     ");
  column = ansi_format ? 12 : 6;
  if (quote_depth > 0) {
    // The outermost quote is repeated because it delimits the literal; quotes nested in it are
    // only content.
    out_char(quote_stack[1]);
    ++column;
  }
}

// Unlike break_line, the caller supplies the quotes that open the new line, and they count towards
// the column.
void continuation(const char *quotes) {
  out_str(ansi_format ? "\n      -    " : "\n-    ");
  out_str(quotes);
  column = (ansi_format ? 12 : 6) + static_cast<int>(std::strlen(quotes));
}

// Leaves the next character at column col: pad_to("", 12) gives 11 blanks. A string already that
// long is returned unchanged.
std::string pad_to(std::string s, int col) {
  while (static_cast<int>(s.size()) < col - 1) s += ' ';
  return s;
}

// A data description line: level at lcol, name four columns on, the usage
// clause at column 32 and the PIC clause at column 39.
std::string field(int lcol, const char *level, const char *name, const char *usage,
                  const char *pic) {
  std::string s = pad_to("", lcol) + level + "  " + name;
  // The blank added before padding keeps the clauses apart even when the name already reaches the
  // target column.
  if (usage) s = pad_to(s + " ", 32) + usage;
  if (pic) s = pad_to(s + " ", 39) + pic;
  return s + ".";
}

std::string level88(const char *name, const char *v1, const char *v2) {
  std::string s = pad_to("", 20) + "88  " + name;
  s = pad_to(s + " ", 47) + "VALUE";
  s = pad_to(s + " ", 53) + v1;
  s = pad_to(s + " ", 57) + v2;
  return s + ".";
}

// done must run once, after the last line is added, because ptrs points into the strings of text.
// Moving the list keeps those strings in place, but a copy would still point into the source.
struct LineList {
  std::vector<std::string> text;
  std::vector<const char *> ptrs;
  void done() {
    for (auto &t : text) ptrs.push_back(t.c_str());
    ptrs.push_back(nullptr);
  }
};

} // namespace

void reset_output_state() {
  // Column 0 differs from 1: no indentation is written until a line has been started.
  column = 0;
  last_char = ' ';
  quote_depth = quote_extra = 0;
}

void set_output_format(int flag) { ansi_format = flag; }
int get_output_format() { return ansi_format; }

void put_cobol_char(int c) {
  // The indentation waits for the first character, so a line that gets no text stays empty.
  if (column == 1) {
    out_str(ansi_format ? "           " : "     ");
    column = ansi_format ? 12 : 6;
  } else if (column >= 73) {
    // A tab may have jumped past column 73: such a line is broken too, so
    // nothing lands in the columns compilers ignore.
    break_line(c);
  }
  out_char(c);
  last_char = c;
  if (c == '"' || c == '\'') {
    // A quote equal to the innermost open one closes it; any other opens a new level. This follows
    // the break above, which must see the state before this character.
    if (quote_depth == 0 || quote_top() != c) quote_push(c);
    else quote_pop();
  }
  // Moves to the last column of the tab stop and the increment below steps past it: from column 66
  // to 72, then 73.
  if (c == '\t') column = 8 * ((column + 7) / 8);
  ++column;
}

void write_cobol_text(const char *text) {
  for (const char *p = text; *p; ++p) put_cobol_char(static_cast<unsigned char>(*p));
  // The blanks on both sides must arrive in the same piece of text; an END-CALL split over two
  // calls does not end the line.
  if (std::strstr(text, " END-CALL ")) end_output_line();
}

void write_cobol_literal(const char *text) {
  put_cobol_char('"');
  for (const char *p = text; *p; ++p) {
    if (*p != '"') {
      // The doubled quotes below bypass put_cobol_char, so its quote tracking sees no inner pair
      // and the pair cannot be split by an ordinary break.
      put_cobol_char(static_cast<unsigned char>(*p));
    } else if (column == 72) {
      // Column 72 holds just the first quote of the pair. The next line then starts with two: one
      // reopens the literal and one completes the pair. In ANSI format, 59 characters after the
      // opening quote at column 12 lead here.
      out_char('"');
      continuation("\"\"");
    } else if (column >= 73) {
      // The line is already full, so the whole pair moves down behind the reopening quote, making
      // three.
      continuation("\"\"\"");
    } else {
      out_str("\"\"");
      column += 2;
    }
  }
  put_cobol_char('"');
}

// Leaves the line open after the routine name, so that the caller can add the arguments.
void write_call_head(const char *routine, int using_flag) {
  end_output_line();
  write_cobol_text("CALL ");
  write_cobol_literal(routine);
  write_cobol_text(using_flag ? " USING " : " ");
}

void end_output_line() {
  out_char('\n');
  column = 1;
}

void start_statement_line(int format) {
  ansi_format = format;
  out_char('\n');
  column = 1;
}

void write_copy_line(const char *text) {
  if (column != 1) out_char('\n');
  // Terminal format drops the seven leading columns; a line shorter than that becomes an empty
  // line.
  out_str(ansi_format || std::strlen(text) < 7 ? (ansi_format ? text : "") : text + 7);
  out_char('\n');
  column = 1;
}

void end_statement_output(int keep_line) {
  for (int i = 0; i < echo_count; ++i) {
    const char *line = echo_lines[i];
    if (!ansi_format) {
      out_char('\n');
      out_char('*');
      // Terminal format echoes the whole line behind the asterisk, without cutting any columns.
      out_str(line);
    } else if (std::strlen(line) > 7) {
      out_char('\n');
      for (int k = 0; k < 6; ++k) {
        unsigned char ch = static_cast<unsigned char>(line[k]);
        // Tabs and other control characters would shift the asterisk out of column 7, so each
        // becomes one blank.
        out_char(ch < 32 || ch > 127 ? ' ' : ch);
      }
      out_char('*');
      // The asterisk replaces the source's seventh character, so copying resumes at index 7.
      out_str(line + 7);
    }
    Afree(echo_lines[i], __FILE__, __LINE__, nullptr);
    echo_lines[i] = nullptr;
  }
  echo_count = 0;
  if (!keep_line) {
    out_str(ansi_format ? "\n           " : "\n     ");
    column = ansi_format ? 12 : 6;
  }
  for (void *array : {parameters, indicators, into_columns}) {
    if (!array) continue;
    // Deleting from the end keeps the remaining indexes valid. The arrays themselves stay
    // allocated for the next statement.
    for (int i = static_cast<int>(Array_count(array)) - 1; i >= 0; --i) {
      NameRecord *r = record_at(array, i);
      if (r) Afree(r, __FILE__, __LINE__, nullptr);
      Array_delete_multi(array, i, 1);
    }
  }
  // The counters supply the next index, so they must return to zero together with the arrays.
  parameter_counter = into_counter = 0;
  current_index = -1;
}

void begin_statement_text() {
  // Only the text is cleared here; names stay until end_statement_output.
  if (save_string) AStringClear(save_string);
  saving = 1;
}
void saving_off() { saving = 0; }
void saving_on() { saving = 1; }
int saving_is_on() { return saving; }

void save_statement_text(const char *text) {
  if (!saving || !save_string) return;
  // A lone blank is dropped when the text already ends in one, so "A", " ", " ", "B" is stored as
  // "A B". On an empty buffer it is kept, and statement_text skips it.
  if (std::strcmp(text, " ") == 0) {
    unsigned n = AStringGetLength(save_string);
    if (n > 0 && AStringGet(save_string)[n - 1] == ' ') return;
  }
  ASTRINGAppend(save_string, text, __FILE__, __LINE__, nullptr);
}

// The result points into save_string, or to an empty literal, and is not the caller's to free.
const char *statement_text() {
  const char *s = save_string ? AStringGet(save_string) : nullptr;
  if (!s) return "";
  while (*s == ' ') ++s;
  return s;
}

void drop_trailing_into() {
  if (!save_string) return;
  unsigned n = AStringGetLength(save_string);
  // The match ignores case and includes the blank before the word, so "SELECT A INTO" becomes
  // "SELECT A". A blank after INTO prevents the match.
  if (n >= 5 && strncasecmp(AStringGet(save_string) + n - 5, " into", 5) == 0)
    AStringDropTail(save_string, 5);
}

// Returns a pointer into the argument and removes one colon at most.
const char *strip_host_colon(const char *name) { return name[0] == ':' ? name + 1 : name; }

void add_name_entry(const char *name) {
  // The three arrays are created together, so testing one is enough.
  if (!parameters) {
    // Elements are pointers to name records.
    AArrayDesc p = {sizeof(NameRecord *), 100, 0, "parameter names array"};
    AArrayDesc i = {sizeof(NameRecord *), 100, 0, "indicator names array"};
    AArrayDesc c = {sizeof(NameRecord *), 100, 0, "into column names array"};
    parameters = ARRAY_new(&p, __FILE__, __LINE__);
    indicators = ARRAY_new(&i, __FILE__, __LINE__);
    into_columns = ARRAY_new(&c, __FILE__, __LINE__);
    if (!parameters || !indicators || !into_columns) out_of_memory();
  }
  // A parameter stands in the statement text as one place-holder per
  // elementary item.
  if (saving) {
    // A group of three elementary items adds "?, ?, ?" to the text but still takes a single entry
    // in the parameter array.
    int items = count_elementary_items(strip_host_colon(name));
    for (int k = 0; k < items; ++k) save_statement_text(k ? ", ?" : "?");
  }
  NameRecord *r = new_record(strip_host_colon(name));
  if (!r) out_of_memory();
  NameRecord *none = nullptr;
  // Remembered because saving may be switched before an indicator or a mark for this name arrives.
  current_is_parameter = saving != 0;
  void *&target = saving ? parameters : into_columns;
  int &counter = saving ? parameter_counter : into_counter;
  current_index = counter++;
  // Parameters and INTO targets share the indicator array's indexes: a
  // later reference replaces the entry at its index.
  if (NameRecord *old = record_at(indicators, current_index)) Afree(old, __FILE__, __LINE__, nullptr);
  // The new entry starts with an empty indicator slot. The globals take over the returned arrays
  // only after both calls have succeeded.
  void *t = ARRAY_set(target, &r, current_index, __FILE__, __LINE__);
  void *ind = t ? ARRAY_set(indicators, &none, current_index, __FILE__, __LINE__) : nullptr;
  if (!t || !ind) out_of_memory();
  target = t;
  indicators = ind;
}

// Acts only when the latest reference is an INTO target. Its slot is emptied but not removed and
// the counter does not go back, so other targets keep their indexes and into_column_count still
// includes it.
void drop_last_into_column() {
  if (!into_columns || current_is_parameter || current_index < 0) return;
  NameRecord *none = nullptr;
  if (NameRecord *r = record_at(into_columns, current_index)) Afree(r, __FILE__, __LINE__, nullptr);
  into_columns = ARRAY_set(into_columns, &none, current_index, __FILE__, __LINE__);
  if (NameRecord *r = record_at(indicators, current_index)) Afree(r, __FILE__, __LINE__, nullptr);
  indicators = ARRAY_set(indicators, &none, current_index, __FILE__, __LINE__);
  if (!into_columns || !indicators) out_of_memory();
  // With no current reference, a following indicator or mark is ignored.
  current_index = -1;
}

// Belongs to the latest add_name_entry, so it must be called before the next name is added. A
// second indicator for the same name replaces the first.
void set_indicator_entry(const char *name) {
  if (!indicators || current_index < 0) return;
  NameRecord *r = new_record(strip_host_colon(name));
  if (!r) out_of_memory();
  NameRecord *old = record_at(indicators, current_index);
  if (old) Afree(old, __FILE__, __LINE__, nullptr);
  void *ind = ARRAY_set(indicators, &r, current_index, __FILE__, __LINE__);
  if (!ind) out_of_memory();
  indicators = ind;
}

int parameter_count() { return static_cast<int>(Array_count(parameters)); }
int into_column_count() { return static_cast<int>(Array_count(into_columns)); }

// The name stays valid until end_statement_output frees its record; the same holds for the two
// lookups below.
const char *parameter_name(int index) {
  NameRecord *r = record_at(parameters, index);
  return r ? r->text : nullptr;
}
const char *into_column_name(int index) {
  NameRecord *r = record_at(into_columns, index);
  return r ? r->text : nullptr;
}
const char *indicator_name(int index) {
  NameRecord *r = record_at(indicators, index);
  return r ? r->text : nullptr;
}

void mark_return_parameter() {
  // INTO targets use the same index range, so without the test a mark meant for target 0 would
  // land on parameter 0.
  NameRecord *r = current_is_parameter ? record_at(parameters, current_index) : nullptr;
  if (r) r->flags |= 1u;
}
void mark_output_parameter() {
  NameRecord *r = current_is_parameter ? record_at(parameters, current_index) : nullptr;
  if (r) r->flags |= 2u;
}
int is_return_parameter(int index) {
  NameRecord *r = record_at(parameters, index);
  return r ? static_cast<int>(r->flags & 1u) : 0;
}
int is_output_parameter(int index) {
  NameRecord *r = record_at(parameters, index);
  // The shift turns the stored 2 into 1, so the answer is 0 or 1.
  return r ? static_cast<int>((r->flags >> 1) & 1u) : 0;
}

// Discards the lines unwritten and forgets the last line number, which end_statement_output keeps.
void clear_echo_list() {
  for (int i = 0; i < echo_count; ++i) Afree(echo_lines[i], __FILE__, __LINE__, nullptr);
  echo_count = 0;
  echo_last_line = -1;
}

void add_echo_line(int line_number, const char *line) {
  if (line_number == echo_last_line) return;
  // Recorded before the next test, so a line skipped because echoing is off or the list is full
  // still counts as offered.
  echo_last_line = line_number;
  if (!echo_embedded_sql || echo_count >= kEchoMax) return;
  std::size_t n = std::strlen(line);
  char *copy = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n + 1), 0, __FILE__, __LINE__, "echo line", nullptr));
  if (!copy) out_of_memory();
  std::memcpy(copy, line, n + 1);
  echo_lines[echo_count++] = copy;
}

int echo_line_count() { return echo_count; }

void set_whenever_action(int condition, int action, const char *target) {
  if (condition < 0 || condition > 2) return;
  // Both names go first, so a new GO TO replaces an earlier PERFORM, and any other action leaves
  // the condition without a check.
  whenever[condition][0].clear();
  whenever[condition][1].clear();
  if (action == WHENEVER_GOTO || action == WHENEVER_PERFORM)
    whenever[condition][action] = std::string(target ? target : "").substr(0, 255);
}

void emit_sql_checks() {
  // The rows are the conditions in the order of whenever: not found, warning, error. The columns
  // are GO TO and PERFORM, and set_whenever_action uses the action constant itself as this index,
  // so those constants must stay 0 and 1.
  static const char *const kHeads[3][2] = {
      {"IF SQLCODE OF SQLCA = 100 THEN GO TO ", "IF SQLCODE OF SQLCA = 100 THEN PERFORM "},
      {"IF SQLWARN0 OF SQLCA = 'W' OR (SQLCODE OF SQLCA NOT = 100 AND SQLCODE OF SQLCA > 0) "
       "THEN GO TO ",
       "IF SQLWARN0 OF SQLCA = 'W' OR (SQLCODE OF SQLCA NOT = 100 AND SQLCODE OF SQLCA > 0) "
       "THEN PERFORM "},
      {"IF SQLCODE OF SQLCA < 0 THEN GO TO ", "IF SQLCODE OF SQLCA < 0 THEN PERFORM "},
  };
  for (int cond = 0; cond < 3; ++cond) {
    int kind = !whenever[cond][0].empty() ? 0 : !whenever[cond][1].empty() ? 1 : -1;
    if (kind < 0) continue;
    write_cobol_text(kHeads[cond][kind]);
    write_cobol_text(whenever[cond][kind].c_str());
    write_cobol_text(" END-IF ");
  }
  // The line is ended even when no condition has an action.
  end_output_line();
}

const char *const *sqlca_lines() {
  // Built on the first call and kept, so the returned pointers stay valid; the list ends with a
  // null pointer.
  static LineList list = [] {
    LineList l;
    auto &t = l.text;
    // Every line carries at least seven leading blanks, which write_copy_line cuts off in terminal
    // format.
    t.push_back("       01  SQLCA IS EXTERNAL.");
    t.push_back(field(12, "05", "SQLCAID", nullptr, "PIC X(8)"));
    t.push_back(field(12, "05", "SQLCABC", "COMP-5", "PIC S9(9)"));
    t.push_back(field(12, "05", "SQLCODE", "COMP-5", "PIC S9(9)"));
    t.push_back(field(12, "05", "SQLERRM", nullptr, nullptr));
    t.push_back(field(16, "10", "SQLERRML", "COMP-5", "PIC S9(4)"));
    t.push_back(field(16, "10", "SQLERRMC", nullptr, "PIC X(70)"));
    t.push_back(field(12, "05", "SQLERRP", nullptr, "PIC X(8)"));
    t.push_back("           05  SQLERRD OCCURS 6 TIMES COMP-5 PIC S9(9).");
    t.push_back(field(12, "05", "SQLWARN", nullptr, nullptr));
    for (const char *w : {"SQLWARN0", "SQLWARN1", "SQLWARN2", "SQLWARN3", "SQLWARN4", "SQLWARN5",
                          "SQLWARN6", "SQLWARN7", "SQLWARN8", "SQLWARN9", "SQLWARNA"})
      t.push_back(field(16, "10", w, nullptr, "PIC X"));
    t.push_back(field(12, "05", "SQLSTATE", nullptr, "PIC X(5)"));
    t.push_back(field(12, "05", "SQLERRM-PREFIX", nullptr, nullptr));
    t.push_back(field(16, "10", "SQLERRPL", "COMP-5", "PIC S9(4)"));
    t.push_back(field(16, "10", "SQLERRPC", nullptr, "PIC X(70)"));
    l.done();
    return l;
  }();
  return list.ptrs.data();
}

const char *const *sqlda_lines() {
  static LineList list = [] {
    LineList l;
    auto &t = l.text;
    t.push_back("       01  SQLDA.");
    t.push_back("           05  SQLDAID                PIC X(8)  VALUE \"SQLDA\".");
    t.push_back("           05  SQLDABC         COMP-5 PIC S9(8) VALUE 13216.");
    t.push_back("           05  SQLN            COMP-5 PIC S9(4) VALUE 750.");
    t.push_back("           05  SQLD            COMP-5 PIC S9(4) VALUE 0.");
    // The upper bound equals the initial SQLN above, so the two must change together.
    t.push_back("           05  SQLVAR OCCURS 1 TO 750 TIMES DEPENDING ON SQLN.");
    t.push_back(field(16, "10", "SQLTYPE", "COMP-5", "PIC S9(4)"));
    // Each condition name covers a code and the one after it, such as 480 and 481.
    static const char *const kTypes[14][3] = {
        {"SQLTYPE-FLOAT", "480", "481"},         {"SQLTYPE-DECIMAL", "484", "485"},
        {"SQLTYPE-SMALLINT", "500", "501"},      {"SQLTYPE-INTEGER", "496", "497"},
        {"SQLTYPE-DATE", "384", "385"},          {"SQLTYPE-TIME", "388", "389"},
        {"SQLTYPE-TIMESTAMP", "392", "393"},     {"SQLTYPE-CHAR", "452", "453"},
        {"SQLTYPE-VARCHAR", "448", "449"},       {"SQLTYPE-LONG-VARCHAR", "456", "457"},
        {"SQLTYPE-VAR-ONUL-CHAR", "460", "461"}, {"SQLTYPE-GRAPHIC", "468", "469"},
        {"SQLTYPE-VARGRAPH", "464", "465"},      {"SQLTYPE-LONG-VARGRAPH", "472", "473"},
    };
    // Level 88 entries belong to the item just before them, so they must directly follow SQLTYPE.
    for (const auto &ty : kTypes) t.push_back(level88(ty[0], ty[1], ty[2]));
    t.push_back(field(16, "10", "SQLLEN", "COMP-5", "PIC S9(4)"));
    t.push_back(field(16, "10", "SQLDATA", nullptr, "POINTER"));
    t.push_back(field(16, "10", "SQLIND", nullptr, "POINTER"));
    t.push_back(field(16, "10", "SQLNAME", nullptr, nullptr));
    t.push_back("                   15  SQLNAMEL COMP-5 PIC S9(4).");
    t.push_back("                   15  SQLNAMEC        PIC X(30).");
    l.done();
    return l;
  }();
  return list.ptrs.data();
}

// Uses the output format in force at the time of the call, so that must be set first.
void write_sqlca() {
  for (const char *const *p = sqlca_lines(); *p; ++p) write_copy_line(*p);
}
void write_sqlda() {
  for (const char *const *p = sqlda_lines(); *p; ++p) write_copy_line(*p);
}
