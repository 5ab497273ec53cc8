// Writes the engine's message file: fixed 64-byte records, blank-padded,
// message n in the record at byte n * 64 (record 0 stays blank). Messages 1
// to 16 are the built-in texts; 17 to 54 are the engine's, each with the
// meaning of its number beside it.
#include <cstdio>
#include <cstring>

namespace {

struct Message {
  int number;
  const char *text;
};

const Message kMessages[] = {
    {1, "Out of memory (Save all work then exit and restart)"},
    {2, "File error: $1 $2"},
    {3, "File $1 could not be opened"},
    {4, "DISPLAY: $1"},
    {5, "INTERNAL: $1"},
    {6, "Operands not compatible"},
    {7, "Illegal parameters for function $1"},
    {8, "Divide by ZERO"},
    {9, "Illegal DECODE format (from,val,code,val,code...[,default])"},
    {10, "Illegal data: '$1'. Expected format: '$2'"},
    {11, "Illegal format specification: '$1'"},
    {12, "Attempting to calculate the square root of a negative number"},
    {13, "VM error: $1"},
    {14, "DB error: $1"},
    {15, "$1 error: $2"},
    {16, "LIST error: $1 $2"},
    {17, "Unbalanced braces at $1"},                      // parser: open-brace count not 0
    {18, "Invalid character at $1"},                      // lexer: a byte that starts no token
    {19, "Name too long at $1"},                          // lexer: a name of more than 30
    {20, "Missing closing quote at $1"},                  // lexer: unterminated quote
    {21, "String too long at $1"},                        // lexer: a string over 4000 bytes
    {22, "Syntax error at $1: $2"},                       // parser: any other syntax error
    {23, "Unknown table qualifier $1"},                   // binder: qualifier names no table
    {24, "Number of values and columns differ"},          // binder: INSERT/UNION counts
    {25, "Wrong number of arguments for $1"},             // binder: built-in argument count
    {26, "Reserved message 26"},                          // not raised
    {27, "Too many tables in one query (max $1)"},        // normaliser: over 64 sources
    {28, "Column $1 not allowed here"},                   // binder: ROWID or grouping column
    {29, "Aggregate or GROUP BY not allowed here"},       // binder: misplaced aggregate
    {30, "Format argument must be a constant"},           // plan generator: TO_CHAR format
    {31, "Too many sort columns (max $1)"},               // more than 32 sort columns
    {32, "Unknown column id $1"},                         // plan generator: no such output
    {33, "Duplicate column name $1"},                     // CREATE TABLE: repeated column
    {34, "Duplicate table name $1"},                      // binder: name used twice in scope
    {35, "Nested outer join not allowed"},                // normaliser without OJNESTON
    {36, "Unknown user $1"},                              // GRANT/REVOKE: user not found
    {37, "Too many sub-queries at level $1 (max $2)"},    // binder: a 33rd sub-query
    {38, "Sub-query must return one column"},             // parser: sub-query columns
    {39, "Column types of the queries differ"},           // UNION: column count or type
    {40, "Privilege $1 required"},                        // rights: DBA or RESOURCE
    {41, "Invalid password"},                             // SET PASSWORD: old one wrong
    {42, "Value too long (max $1)"},                      // executor: longer than the column
    {43, "Reserved message 43"},                          // not raised
    {44, "Reserved message 44"},                          // not raised
    {45, "Reserved message 45"},                          // not raised
    {46, "Column list and query differ ($1, $2)"},        // CREATE VIEW: column counts
    {47, "NULL not allowed"},                             // executor: NOT NULL column
    {48, "Reserved message 48"},                          // not raised
    {49, "Invalid condition value"},                      // evaluation: not a truth value
    {50, "Too many value slots"},                         // more than 255 slots
    {51, "Function not supported: $1"},                   // evaluation: a code not computed
    {52, "Reserved message 52"},                          // not raised
    {53, "Unexpected node $1 in $2"},                     // internal: unknown node kind
    {54, "Reserved message 54"},                          // the highest number; not raised
};

constexpr int kRecord = 64;
constexpr int kHighest = 54;

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <sql.msg>\n", argv[0]);
    return 2;
  }
  static char file[(kHighest + 1) * kRecord];
  std::memset(file, ' ', sizeof file);
  for (const Message &m : kMessages) {
    const size_t n = std::strlen(m.text);
    if (m.number < 1 || m.number > kHighest || n > kRecord) {
      std::fprintf(stderr, "sqlmsg: message %d does not fit its record\n", m.number);
      return 1;
    }
    std::memcpy(file + m.number * kRecord, m.text, n);
  }
  FILE *f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(file, 1, sizeof file, f) == sizeof file;
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "sqlmsg: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
