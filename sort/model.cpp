// The command model: keyword tables, value names, creation and release of
// commands, their files and filters, and the shared parse state.
#include "sort/model.h"

#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/casemap.h"
#include "sort/messages.h"

namespace zaksort {

// These three start values are repeated in reset_parse_state; change both together, or a reset
// gives other settings than a fresh start.
CharMode char_mode = CHAR_MODE_ASCII;
SignMode sign_mode = SIGN_MODE_ASCII;
NationalAlphabet national_alphabet = NATIONAL_ALPHABET_UTF_8;
ParseState parse_state = {};

namespace {

constexpr const char *kSource = "sort/parsed.c";

// A null word ends a table, since lookup gets no length. Code 0 means "not found" and equals the
// UNDEFINED value of the enumerations, so no real entry may use it.
struct Keyword {
  const char *word;
  int code;
};

// Each table ascends case-insensitively and ends with an empty entry.
const Keyword kDataTypes[] = {
    {"aq", 1},   {"bi", 2},   {"c5", 3},   {"c6", 4},   {"ch", 5},   {"clo", 9},  {"csf", 8},
    {"csl", 10}, {"cst", 25}, {"cto", 24}, {"cx", 6},   {"fi", 22},  {"fl", 7},   {"fs", 8},
    {"li", 9},   {"ls", 10},  {"nch", 11}, {"nli", 12}, {"nls", 13}, {"nnu", 14}, {"nss", 15},
    {"nti", 16}, {"nts", 17}, {"nu", 18},  {"ol", 9},   {"ot", 24},  {"pd", 19},  {"pd0", 20},
    {"s5", 21},  {"sb", 22},  {"ss", 23},  {"ti", 24},  {"ts", 25},  {"y2b", 26}, {"y2c", 27},
    {"y2d", 28}, {"y2p", 29}, {"y2s", 30}, {"y2t", 31}, {"y2u", 32}, {"y2v", 33}, {"y2w", 34},
    {"y2x", 35}, {"y2y", 36}, {"y2z", 27}, {"zd", 24},  {nullptr, 0}};
const Keyword kDirections[] = {{"a", 1}, {"d", 2}, {nullptr, 0}};
const Keyword kFileOrgs[] = {{"ix", 4}, {"ls", 2}, {"rl", 3}, {"sq", 1}, {nullptr, 0}};
const Keyword kRecordFormats[] = {{"f", 1}, {"v", 2}, {nullptr, 0}};
const Keyword kKeyTypes[] = {{"a", 3}, {"ad", 4}, {"c", 5}, {"p", 1}, {"pd", 2}, {nullptr, 0}};
const Keyword kCondWords[] = {{"all", 1}, {"none", 2}, {nullptr, 0}};
const Keyword kComparisons[] = {{"eq", 1}, {"ge", 4}, {"gt", 3}, {"le", 6},
                                {"lt", 5}, {"ne", 2}, {nullptr, 0}};
// The order is by character code, which puts "|" after the letters. Moved up beside "&", it would
// compare greater than "and", and lookup would give up there and return 0 for a valid word.
const Keyword kBooleans[] = {{"&", 2}, {"and", 2}, {"or", 1}, {"|", 1}, {nullptr, 0}};
const Keyword kAlphabets[] = {{"utf-16be", 2}, {"utf-16le", 3}, {"utf-32be", 4},
                              {"utf-32le", 5}, {"utf-8", 1},    {nullptr, 0}};

// Scans from the start and uses the sort order to stop early. For "gg" in kComparisons, eq and ge
// are smaller and gt is greater, so 0 comes back without a look at the rest. A null word gives 0
// as well.
int lookup(const Keyword *table, const char *word) {
  if (!word) return 0;
  for (const Keyword *k = table; k->word; ++k) {
    int c = stricmp(k->word, word);
    if (c == 0) return k->code;
    if (c > 0) return 0;  // ascending: no later entry can match
  }
  return 0;
}

const char *name_of(const char *const *names, int count, int value) {
  return value >= 0 && value < count ? names[value] : "";
}

// Indexed by the DataType code, so the order has to follow the enumeration. A name left out would
// shift the later ones and leave the last entry null.
const char *const kDataTypeNames[kDataTypeCount] = {
    "DATA_TYPE_UNDEFINED", "DATA_TYPE_AQ",  "DATA_TYPE_BI",  "DATA_TYPE_C5",  "DATA_TYPE_C6",
    "DATA_TYPE_CH",        "DATA_TYPE_CX",  "DATA_TYPE_FL",  "DATA_TYPE_FS",  "DATA_TYPE_LI",
    "DATA_TYPE_LS",        "DATA_TYPE_NCH", "DATA_TYPE_NLI", "DATA_TYPE_NLS", "DATA_TYPE_NNU",
    "DATA_TYPE_NSS",       "DATA_TYPE_NTI", "DATA_TYPE_NTS", "DATA_TYPE_NU",  "DATA_TYPE_PD",
    "DATA_TYPE_PD0",       "DATA_TYPE_S5",  "DATA_TYPE_SB",  "DATA_TYPE_SS",  "DATA_TYPE_TI",
    "DATA_TYPE_TS",        "DATA_TYPE_Y2B", "DATA_TYPE_Y2C", "DATA_TYPE_Y2D", "DATA_TYPE_Y2P",
    "DATA_TYPE_Y2S",       "DATA_TYPE_Y2T", "DATA_TYPE_Y2U", "DATA_TYPE_Y2V", "DATA_TYPE_Y2W",
    "DATA_TYPE_Y2X",       "DATA_TYPE_Y2Y"};

// Builds a name function from a list indexed by the enumeration value, so file_org_name(4) gives
// "FILE_ORG_INDEXED". The bound comes from the list itself, but the strings must stay in
// enumeration order.
#define NAMES(fn, ...)                                              \
  const char *fn(int value) {                                      \
    static const char *const names[] = {__VA_ARGS__};              \
    return name_of(names, sizeof names / sizeof names[0], value);  \
  }

}  // namespace

// Several words share a code: "cto", "ot" and "zd" give 24 just as "ti" does, so data_type_name
// returns "DATA_TYPE_TI" for all four and the word typed cannot be recovered from the code.
int lookup_data_type(const char *w) { return lookup(kDataTypes, w); }
int lookup_direction(const char *w) { return lookup(kDirections, w); }
int lookup_file_org(const char *w) { return lookup(kFileOrgs, w); }
int lookup_record_format(const char *w) { return lookup(kRecordFormats, w); }
int lookup_key_type(const char *w) { return lookup(kKeyTypes, w); }
int lookup_cond_word(const char *w) { return lookup(kCondWords, w); }
int lookup_comparison_operator(const char *w) { return lookup(kComparisons, w); }
int lookup_boolean_operator(const char *w) { return lookup(kBooleans, w); }
int lookup_national_alphabet(const char *w) { return lookup(kAlphabets, w); }

// Gives null rather than "" outside the range, for example for -1 or 37, so a caller has to test
// the result before printing it.
const char *data_type_name(int code) {
  return code >= 0 && code < kDataTypeCount ? kDataTypeNames[code] : nullptr;
}
NAMES(command_type_name, "COMMAND_UNDEFINED", "COMMAND_SORT", "COMMAND_MERGE")
NAMES(direction_name, "DIRECTION_UNDEFINED", "DIRECTION_ASCENDING", "DIRECTION_DESCENDING")
NAMES(file_org_name, "FILE_ORG_UNDEFINED", "FILE_ORG_SEQUENTIAL", "FILE_ORG_LINE_SEQUENTIAL",
      "FILE_ORG_RELATIVE", "FILE_ORG_INDEXED")
NAMES(record_format_name, "RECORD_FORMAT_UNDEFINED", "RECORD_FORMAT_FIXED", "RECORD_FORMAT_VARIABLE")
NAMES(key_type_name, "KEY_TYPE_UNDEFINED", "KEY_TYPE_PRIMARY", "KEY_TYPE_PRIMARY_DUPS",
      "KEY_TYPE_ALTERNATE", "KEY_TYPE_ALTERNATE_DUPS", "KEY_TYPE_SEGMENT")
NAMES(char_mode_name, "CHAR_MODE_UNDEFINED", "CHAR_MODE_ASCII", "CHAR_MODE_EBCDIC")
NAMES(sign_mode_name, "SIGN_MODE_UNDEFINED", "SIGN_MODE_ASCII", "SIGN_MODE_EBCDIC")
NAMES(national_alphabet_name, "NATIONAL_ALPHABET_UNDEFINED", "NATIONAL_ALPHABET_UTF_8",
      "NATIONAL_ALPHABET_UTF_16BE", "NATIONAL_ALPHABET_UTF_16LE", "NATIONAL_ALPHABET_UTF_32BE",
      "NATIONAL_ALPHABET_UTF_32LE")
NAMES(filter_type_name, "FILTER_TYPE_UNDEFINED", "FILTER_TYPE_INCLUDE", "FILTER_TYPE_OMIT")
NAMES(filter_expr_type_name, "FILTER_EXPR_TYPE_UNDEFINED", "FILTER_EXPR_TYPE_OPERAND",
      "FILTER_EXPR_TYPE_BOOLEAN", "FILTER_EXPR_TYPE_PAREN_OPEN", "FILTER_EXPR_TYPE_RESULT")
NAMES(operand_type_name, "FILTER_EXPR_OPERAND_TYPE_UNDEFINED", "FILTER_EXPR_OPERAND_TYPE_REGION",
      "FILTER_EXPR_OPERAND_TYPE_CONSTANT")
NAMES(constant_type_name, "CONSTANT_TYPE_UNDEFINED", "CONSTANT_TYPE_DECIMAL", "CONSTANT_TYPE_STRING",
      "CONSTANT_TYPE_UTF8", "CONSTANT_TYPE_HEX", "CONSTANT_TYPE_BINARY_MASK",
      "CONSTANT_TYPE_BINARY_CONSTANT")
NAMES(comparison_operator_name, "COMPARISON_OPERATOR_UNDEFINED", "COMPARISON_OPERATOR_EQ",
      "COMPARISON_OPERATOR_NE", "COMPARISON_OPERATOR_GT", "COMPARISON_OPERATOR_GE",
      "COMPARISON_OPERATOR_LT", "COMPARISON_OPERATOR_LE")
NAMES(boolean_operator_name, "BOOLEAN_OPERATOR_UNDEFINED", "BOOLEAN_OPERATOR_OR",
      "BOOLEAN_OPERATOR_AND")

void report_memory_failure() {
  print_message(msg::kNoMemory);
  // The flag is set here but not tested; sort_command_new tests it before calling, so a further
  // failure there stays silent until reset_parse_state clears it.
  parse_state.memory_failure_reported = true;
}

SortCommand *sort_command_new(CommandType type) {
  auto *c = static_cast<SortCommand *>(
      Amalloc(sizeof(SortCommand), 0, kSource, __LINE__, "sort command structure", nullptr));
  bool ok = c != nullptr;
  if (c) {
    c->type = type;
    AArrayDesc fields{sizeof(FieldSpec), 8, 0, "field spec array"};
    c->field_spec_array = static_cast<FieldSpec *>(ARRAY_new(&fields, kSource, __LINE__));
    // Both lists get file_spec_free as the release function for their files, which is why it takes
    // a void pointer.
    AListDesc use{"use files list", file_spec_free};
    AListDesc give{"give files list", file_spec_free};
    c->use_files_list = L_NEW(&use, kSource, __LINE__, nullptr);
    c->give_files_list = L_NEW(&give, kSource, __LINE__, nullptr);
    // All three are created before this one check, so any failure takes the same path and the
    // caller gets a complete command or null.
    ok = c->field_spec_array && c->use_files_list && c->give_files_list;
    if (!ok) {
      sort_command_free(c);
      c = nullptr;
    }
  }
  if (!ok && !parse_state.memory_failure_reported) report_memory_failure();
  return c;
}

void file_spec_free(void *data) {
  auto *f = static_cast<FileSpec *>(data);
  if (!f) return;
  Afree(f->name, kSource, __LINE__, nullptr);
  if (f->key_spec_array) ARRAY_free(f->key_spec_array, kSource, __LINE__);
  Afree(f, kSource, __LINE__, nullptr);
}

// The expressions are walked for the texts they own before their array goes. The operator stack
// needs no walk, since its BOOLEAN and PAREN_OPEN entries carry no constants.
void filter_spec_free(SortFilterSpec *s) {
  if (!s) return;
  ARRAY_free(s->operator_stack, kSource, __LINE__);
  unsigned n = Array_count(s->expr_array);
  for (unsigned i = 0; i < n; ++i) {
    FilterExpr &e = s->expr_array[i];
    // Only the right side of an operand entry is searched, so that is where an owned constant text
    // has to be kept.
    if (e.type != FILTER_EXPR_TYPE_OPERAND || e.right.type != FILTER_EXPR_OPERAND_TYPE_CONSTANT) continue;
    if (e.right.constant_type == CONSTANT_TYPE_STRING || e.right.constant_type == CONSTANT_TYPE_UTF8)
      Afree(e.right.text, kSource, __LINE__, nullptr);
    Afree(e.right.national_text, kSource, __LINE__, nullptr);
  }
  ARRAY_free(s->expr_array, kSource, __LINE__);
  Afree(s, kSource, __LINE__, nullptr);
}

// current_file_spec is left alone because it does not own its FileSpec. The caller's own pointer
// to the command stays set and must not be used afterwards.
void sort_command_free(SortCommand *c) {
  if (!c) return;
  L_FREE(c->give_files_list, kSource, __LINE__, nullptr);
  L_FREE(c->use_files_list, kSource, __LINE__, nullptr);
  c->give_files_list = c->use_files_list = nullptr;
  ARRAY_free(c->field_spec_array, kSource, __LINE__);
  filter_spec_free(c->filter_spec);
  Afree(c, kSource, __LINE__, nullptr);
}

void reset_parse_state() {
  char_mode = CHAR_MODE_ASCII;
  sign_mode = SIGN_MODE_ASCII;
  national_alphabet = NATIONAL_ALPHABET_UTF_8;
  // Has to come before the assignment below, which overwrites current_command and would leak the
  // command. Without a command the null pointer makes this call return at once.
  sort_command_free(parse_state.current_command);
  parse_state = {};
}

}  // namespace zaksort
