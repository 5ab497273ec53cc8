// The sort command model: one SortCommand per SORT or MERGE statement, its
// fields, files, record and keys, the enumerations of the
// command language with their keyword tables, the settings that outlive a
// command and the parse state the grammar actions share.
#pragma once

#include <cstdint>

#include "kelmo/list.h"
#include "sort/value.h"

namespace zaksort {

enum CommandType : int32_t { COMMAND_UNDEFINED, COMMAND_SORT, COMMAND_MERGE };
enum Direction : int32_t { DIRECTION_UNDEFINED, DIRECTION_ASCENDING, DIRECTION_DESCENDING };
enum FileOrg : int32_t {
  FILE_ORG_UNDEFINED,
  FILE_ORG_SEQUENTIAL,
  FILE_ORG_LINE_SEQUENTIAL,
  FILE_ORG_RELATIVE,
  FILE_ORG_INDEXED
};
enum RecordFormat : int32_t { RECORD_FORMAT_UNDEFINED, RECORD_FORMAT_FIXED, RECORD_FORMAT_VARIABLE };
enum KeyType : int32_t {
  KEY_TYPE_UNDEFINED,
  KEY_TYPE_PRIMARY,
  KEY_TYPE_PRIMARY_DUPS,
  KEY_TYPE_ALTERNATE,
  KEY_TYPE_ALTERNATE_DUPS,
  KEY_TYPE_SEGMENT
};
enum CharMode : int32_t { CHAR_MODE_UNDEFINED, CHAR_MODE_ASCII, CHAR_MODE_EBCDIC };
enum SignMode : int32_t { SIGN_MODE_UNDEFINED, SIGN_MODE_ASCII, SIGN_MODE_EBCDIC };
enum NationalAlphabet : int32_t {
  NATIONAL_ALPHABET_UNDEFINED,
  NATIONAL_ALPHABET_UTF_8,
  NATIONAL_ALPHABET_UTF_16BE,
  NATIONAL_ALPHABET_UTF_16LE,
  NATIONAL_ALPHABET_UTF_32BE,
  NATIONAL_ALPHABET_UTF_32LE
};
enum FilterType : int32_t { FILTER_TYPE_UNDEFINED, FILTER_TYPE_INCLUDE, FILTER_TYPE_OMIT };
enum FilterExprType : int32_t {
  FILTER_EXPR_TYPE_UNDEFINED,
  FILTER_EXPR_TYPE_OPERAND,
  FILTER_EXPR_TYPE_BOOLEAN,
  FILTER_EXPR_TYPE_PAREN_OPEN,
  FILTER_EXPR_TYPE_RESULT
};
enum FilterExprOperandType : int32_t {
  FILTER_EXPR_OPERAND_TYPE_UNDEFINED,
  FILTER_EXPR_OPERAND_TYPE_REGION,
  FILTER_EXPR_OPERAND_TYPE_CONSTANT
};
enum ConstantType : int32_t {
  CONSTANT_TYPE_UNDEFINED,
  CONSTANT_TYPE_DECIMAL,
  CONSTANT_TYPE_STRING,
  CONSTANT_TYPE_UTF8,
  CONSTANT_TYPE_HEX,
  CONSTANT_TYPE_BINARY_MASK,
  CONSTANT_TYPE_BINARY_CONSTANT
};
enum ComparisonOperator : int32_t {
  COMPARISON_OPERATOR_UNDEFINED,
  COMPARISON_OPERATOR_EQ,
  COMPARISON_OPERATOR_NE,
  COMPARISON_OPERATOR_GT,
  COMPARISON_OPERATOR_GE,
  COMPARISON_OPERATOR_LT,
  COMPARISON_OPERATOR_LE
};
// The value is also the operator's precedence.
enum BooleanOperator : int32_t { BOOLEAN_OPERATOR_UNDEFINED, BOOLEAN_OPERATOR_OR, BOOLEAN_OPERATOR_AND };

enum DataType : int32_t {
  DATA_TYPE_UNDEFINED, DATA_TYPE_AQ, DATA_TYPE_BI, DATA_TYPE_C5, DATA_TYPE_C6, DATA_TYPE_CH,
  DATA_TYPE_CX, DATA_TYPE_FL, DATA_TYPE_FS, DATA_TYPE_LI, DATA_TYPE_LS, DATA_TYPE_NCH,
  DATA_TYPE_NLI, DATA_TYPE_NLS, DATA_TYPE_NNU, DATA_TYPE_NSS, DATA_TYPE_NTI, DATA_TYPE_NTS,
  DATA_TYPE_NU, DATA_TYPE_PD, DATA_TYPE_PD0, DATA_TYPE_S5, DATA_TYPE_SB, DATA_TYPE_SS,
  DATA_TYPE_TI, DATA_TYPE_TS, DATA_TYPE_Y2B, DATA_TYPE_Y2C, DATA_TYPE_Y2D, DATA_TYPE_Y2P,
  DATA_TYPE_Y2S, DATA_TYPE_Y2T, DATA_TYPE_Y2U, DATA_TYPE_Y2V, DATA_TYPE_Y2W, DATA_TYPE_Y2X,
  DATA_TYPE_Y2Y
};
constexpr int kDataTypeCount = 37;

// The rows of a C array indexed by data type, taken from the member f of a
// constexpr table object that fills them by name (the exported tables stay
// plain arrays; the table object keeps each row next to its type's name).
#define ZAKSORT_TYPE_ROWS(table)                                                                    \
  table.f[0], table.f[1], table.f[2], table.f[3], table.f[4], table.f[5], table.f[6], table.f[7],    \
      table.f[8], table.f[9], table.f[10], table.f[11], table.f[12], table.f[13], table.f[14],       \
      table.f[15], table.f[16], table.f[17], table.f[18], table.f[19], table.f[20], table.f[21],     \
      table.f[22], table.f[23], table.f[24], table.f[25], table.f[26], table.f[27], table.f[28],     \
      table.f[29], table.f[30], table.f[31], table.f[32], table.f[33], table.f[34], table.f[35],     \
      table.f[36]
static_assert(kDataTypeCount == 37, "ZAKSORT_TYPE_ROWS lists one row per data type");

struct FieldSpec {
  int64_t offset;  // 0-based
  int64_t length;
  DataType type;
  Direction direction;
};

struct RecSpec {
  RecordFormat format;
  int64_t min;  // equals max for fixed-length records
  int64_t max;
};

struct KeySpec {
  int64_t offset;  // 0-based
  int64_t length;
  KeyType type;
};

struct FileSpec {
  char *name;  // owned, quotes removed
  FileOrg org;
  RecSpec rec_spec;
  KeySpec *key_spec_array;  // dynamic array, or null without keys
  uint8_t keys_inherited;
  intptr_t handle;  // the open file; set by the engine
  uint8_t bom_pending;
};

struct FilterExprOperand {
  FilterExprOperandType type;
  int64_t offset;  // region: 0-based
  int64_t length;
  DataType data_type;
  uint8_t repeated;
  ConstantType constant_type;
  NumericValue number;
  char *text;  // owned copy of a STRING or UTF8 constant, zero-ended
  int64_t text_length;
  uint16_t *national_text;  // always null here: no national filters
  uint8_t ignore_mask[32];
};

struct FilterExpr {
  FilterExprType type;
  FilterExprOperand left;
  FilterExprOperand right;
  ComparisonOperator comparison;
  BooleanOperator boolean_operator;
  uint8_t result;
};

struct SortFilterSpec {
  FilterType type;
  DataType format;
  FilterExpr *expr_array;      // postfix order
  FilterExpr *operator_stack;  // BOOLEAN and PAREN_OPEN entries while parsing
};

struct SortCommand {
  CommandType type;
  FieldSpec *field_spec_array;
  uint8_t has_non_national;
  uint8_t has_national;
  AList *use_files_list;   // of FileSpec, owning
  AList *give_files_list;  // of FileSpec, owning
  uint8_t national_line_sequential;
  FileSpec *current_file_spec;  // not owning
  SortFilterSpec *filter_spec;  // owning, or null
};

// Settings that outlive a command.
extern CharMode char_mode;
extern SignMode sign_mode;
extern NationalAlphabet national_alphabet;

// Parse state shared by the actions.
struct ParseState {
  SortCommand *current_command;
  bool error_seen;
  bool memory_failure_reported;
  bool unicode_reported;
  bool command_checked;
  bool not_run_reported;
};
extern ParseState parse_state;

// Creates a command; null (the failure reported) when memory runs out.
SortCommand *sort_command_new(CommandType type);
void sort_command_free(SortCommand *command);
void file_spec_free(void *file_spec);
void filter_spec_free(SortFilterSpec *spec);

// Keyword tables: the code of the word, 0 when it is not in the table.
int lookup_data_type(const char *word);
int lookup_direction(const char *word);
int lookup_file_org(const char *word);
int lookup_record_format(const char *word);
int lookup_key_type(const char *word);
int lookup_cond_word(const char *word);
int lookup_comparison_operator(const char *word);
int lookup_boolean_operator(const char *word);
int lookup_national_alphabet(const char *word);

// Message 1929, once per run.
void report_memory_failure();

// The value names the dumps print; "" for a value outside the enumeration
// (data_type_name gives null there).
const char *data_type_name(int code);
const char *command_type_name(int value);
const char *direction_name(int value);
const char *file_org_name(int value);
const char *record_format_name(int value);
const char *key_type_name(int value);
const char *char_mode_name(int value);
const char *sign_mode_name(int value);
const char *national_alphabet_name(int value);
const char *filter_type_name(int value);
const char *filter_expr_type_name(int value);
const char *operand_type_name(int value);
const char *constant_type_name(int value);
const char *comparison_operator_name(int value);
const char *boolean_operator_name(int value);

// Puts the settings and the parse state back to their start (tests).
void reset_parse_state();

}  // namespace zaksort
