// The source scanner on small sources: format detection, copied text,
// literals, EXEC SQL openings, declare sections, END-EXEC and long lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelmo/astring.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/sqltext.h"
#include "preproc/internal/tokens.h"

namespace {

struct Scan {
  std::vector<int> tokens;
  std::string output, errors;
};

std::string slurp(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string r;
  int c;
  while ((c = std::fgetc(f)) != EOF) r += static_cast<char>(c);
  return r;
}

// Scans the source whole; `format` is the -S setting, `preset` a job's
// preset format (0 none).
Scan scan(const std::string &source, int format = 0, int preset = 0) {
  // Every scan starts from the default settings but the keyword set.
  int mode = key_mode;
  esql_reset_settings();
  key_mode = mode;
  relaxed_mode = relaxed_mode_switch = 0;
  echo_embedded_sql = 0;
  reset_output_state();
  set_output_format(0);
  yyin = std::tmpfile();
  yyout = std::tmpfile();
  yyerr = std::tmpfile();
  std::fputs(source.c_str(), yyin);
  std::rewind(yyin);
  source_format = format;
  fileAndLineInErrors = 1;
  static char name[] = "in.sqb";
  inputfile = name;
  if (!save_string) save_string = ASTRINGNew("test save buffer", 100, __FILE__, __LINE__, nullptr);
  scanner_reset();
  if (preset) preset_source_format(preset);
  Scan s;
  for (int t; (t = next_token()) != END_OF_INPUT;) {
    s.tokens.push_back(t);
    if (t == END_EXEC || t == END_DECLARE_SECTION) end_statement_output(1);
  }
  s.output = slurp(yyout);
  s.errors = slurp(yyerr);
  for (FILE *f : {yyin, yyout, yyerr}) std::fclose(f);
  yyin = yyout = yyerr = nullptr;
  return s;
}

using T = std::vector<int>;
const std::string kAnsiData = "       DATA DIVISION.\n";
const std::string kTermData = "DATA DIVISION.\n";

TEST(Scanner, FormatFollowsTheFirstLine) {
  struct Case {
    const char *name;
    std::string source;
    int format, preset;
    int token;
  } const kCases[] = {
      {"heading in column 8", "       IDENTIFICATION DIVISION.\n", 0, 0, ANSI_FORMAT},
      {"heading in column 1", "IDENTIFICATION DIVISION.\n", 0, 0, TERMINAL_FORMAT},
      {"column 8 under -St", "       IDENTIFICATION DIVISION.\n", 2, 0, TERMINAL_FORMAT},
      {"column 1 under -Sa", "IDENTIFICATION DIVISION.\n", 1, 0, ANSI_FORMAT},
      {"sequence number", "000100 IDENTIFICATION DIVISION.\n", 0, 0, ANSI_FORMAT},
      {"blank lines decide nothing", "\n  \t\nIDENTIFICATION DIVISION.\n", 0, 0, TERMINAL_FORMAT},
      {"comment in column 1", "* NOTE\n", 0, 0, TERMINAL_FORMAT},
      {"comment in column 7", "000010* NOTE\n", 0, 0, ANSI_FORMAT},
      {"comment in columns 1 and 7", "*     * NOTE\n", 0, 0, TERMINAL_FORMAT},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Scan s = scan(c.source, c.format, c.preset);
    EXPECT_EQ(s.tokens, T{c.token});
    EXPECT_EQ(s.output, c.source);
  }
  // A preset format skips detection and the search for the data division.
  Scan s = scan("       IDENTIFICATION DIVISION.\n       EXEC SQL COMMIT END-EXEC\n", 0, 2);
  EXPECT_EQ(s.tokens, (T{EXEC_SQL, KW_COMMIT, END_EXEC}));
}

// Copied text: byte for byte before the data division, prepared lines
// after it; nothing inside literals or comment lines is recognised.
TEST(Scanner, CopiedText) {
  struct Case {
    const char *name;
    std::string source, output;
    T tokens;
  } const kCases[] = {
      {"EXEC SQL before the data division",
       "       ID DIVISION.\n\t  EXEC SQL INCLUDE SQLCA END-EXEC.\n",
       "       ID DIVISION.\n\t  EXEC SQL INCLUDE SQLCA END-EXEC.\n", {ANSI_FORMAT}},
      {"terminal tab", kTermData + "\tMOVE A TO B.\n", kTermData + "        MOVE A TO B.\n",
       {TERMINAL_FORMAT}},
      {"ansi sequence and tab", kAnsiData + "000100\tMOVE A TO B.\n",
       kAnsiData + "        MOVE A TO B.\n", {ANSI_FORMAT}},
      {"ansi identification area",
       kAnsiData + "       01 A." + std::string(60, ' ') + "IDENT123\n",
       kAnsiData + "       01 A." + std::string(60, ' ') + "        \n", {ANSI_FORMAT}},
      {"literal with a doubled quote",
       kAnsiData + "       01 A VALUE \"EXEC SQL \"\" EXEC SQL\".\n",
       kAnsiData + "       01 A VALUE \"EXEC SQL \"\" EXEC SQL\".\n", {ANSI_FORMAT}},
      {"apostrophe literal", kTermData + "01 A VALUE 'EXEC SQL '' X'.\n",
       kTermData + "01 A VALUE 'EXEC SQL '' X'.\n", {TERMINAL_FORMAT}},
      // A comment line is known by the line feed in front of it.
      {"terminal comment line", kTermData + "MOVE 1 TO A.\n*EXEC SQL COMMIT END-EXEC\n",
       kTermData + "MOVE 1 TO A.\n*EXEC SQL COMMIT END-EXEC\n", {TERMINAL_FORMAT}},
      {"ansi comment line", kAnsiData + "       MOVE 1 TO A.\n000200*EXEC SQL COMMIT END-EXEC\n",
       kAnsiData + "       MOVE 1 TO A.\n000200*EXEC SQL COMMIT END-EXEC\n", {ANSI_FORMAT}},
      {"in-line comment", kTermData + "MOVE 1 TO A | EXEC SQL\n",
       kTermData + "MOVE 1 TO A | EXEC SQL\n", {TERMINAL_FORMAT}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Scan s = scan(c.source);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.output, c.output);
    EXPECT_EQ(s.errors, "");
  }
}

// EXEC SQL openings and END-EXEC: the statement is not copied; in the
// procedure division the period after END-EXEC stays in the output.
TEST(Scanner, StatementsAndDeclareSections) {
  struct Case {
    const char *name;
    std::string source, output;
    T tokens;
    int relaxed;
  } const kCases[] = {
      {"data division drops the period", kTermData + "EXEC SQL COMMIT END-EXEC .\n",
       kTermData + "\n", {TERMINAL_FORMAT, EXEC_SQL, KW_COMMIT, END_EXEC}, 0},
      {"procedure division keeps it",
       kTermData + "PROCEDURE DIVISION.\n    EXEC SQL COMMIT END-EXEC .\n",
       kTermData + "PROCEDURE DIVISION.\n     .\n",
       {TERMINAL_FORMAT, EXEC_SQL, KW_COMMIT, END_EXEC}, 0},
      {"over lines", kAnsiData + "           EXEC SQL\n           COMMIT\n           END-EXEC\n",
       kAnsiData + "           \n", {ANSI_FORMAT, EXEC_SQL, KW_COMMIT, END_EXEC}, 0},
      {"relaxed", kTermData + "EXEC SQL RELAXED COMMIT END-EXEC\n", kTermData + "\n",
       {TERMINAL_FORMAT, EXEC_SQL_RELAXED, KW_COMMIT, END_EXEC}, 1},
      {"strict", kTermData + "EXEC  SQL\tSTRICT COMMIT END-EXEC\n", kTermData + "\n",
       {TERMINAL_FORMAT, EXEC_SQL, KW_COMMIT, END_EXEC}, 0},
      {"declare section in one piece",
       kTermData + "EXEC SQL BEGIN DECLARE SECTION END-EXEC.\n01 H PIC X(10).\n"
                   "EXEC SQL END DECLARE SECTION END-EXEC.\n",
       kTermData + "\n01 H PIC X(10).\n\n",
       {TERMINAL_FORMAT, BEGIN_DECLARE_SECTION, NUMERIC_LITERAL, IDENTIFIER, KW_PIC,
        PICTURE_STRING, '.', END_DECLARE_SECTION}, 0},
      {"declare section word by word",
       kAnsiData + "           EXEC SQL BEGIN\n           DECLARE SECTION\n           END-EXEC.\n"
                   "       01  H   PIC X(10).\n           EXEC SQL END DECLARE\n"
                   "           SECTION END-EXEC.\n",
       // Between the words the text is copied: the blank before SECTION too.
       kAnsiData + "           \n            \n           \n       01  H   PIC X(10).\n"
                   "           \n            \n",
       {ANSI_FORMAT, BEGIN_DECLARE_SECTION, NUMERIC_LITERAL, IDENTIFIER, KW_PIC,
        PICTURE_STRING, '.', END_DECLARE_SECTION}, 0},
      {"BEGIN then another word waits for DECLARE",
       kTermData + "EXEC SQL BEGIN WORK END-EXEC\nMOVE 1 TO A.\n",
       kTermData + " WORK END-EXEC\nMOVE 1 TO A.\n", {TERMINAL_FORMAT}, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Scan s = scan(c.source);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.output, c.output);
    EXPECT_EQ(relaxed_mode, c.relaxed);
  }
}

// SQL tokens: keywords by keyword set, names, numbers, literals, host
// variables and indicators.
TEST(Scanner, SqlTokens) {
  struct Case {
    const char *name;
    int mode;
    std::string sql;
    T tokens;
  } const kCases[] = {
      {"DESCRIBE under DB2", 0, "DESCRIBE", {IDENTIFIER}},
      {"DESCRIBE by default", 1, "DESCRIBE", {KW_DESCRIBE}},
      {"STATEMENT never", 2, "STATEMENT VERSION", {IDENTIFIER, IDENTIFIER}},
      {"shared tokens", 1, "CHAR CHARACTER years", {KW_CHAR, KW_CHAR, KW_YEAR}},
      {"longer name", 1, "SELECTED", {IDENTIFIER}},
      {"current server blanks", 1, "CURRENT  SERVER", {KW_CURRENT_SERVER}},
      // Lines are prepared before they are scanned: a tab is blanks by then.
      {"current server tab", 1, "CURRENT\tSERVER", {KW_CURRENT_SERVER}},
      {"current date", 1, "CURRENT DATE", {CURRENT_REGISTER}},
      {"current query optimization", 1, "CURRENT QUERY\tOPTIMIZATION", {CURRENT_REGISTER}},
      {"numbers", 1, "88 12 1.5 .5 1E3 1.5e-2", {LEVEL_88, NUMERIC_LITERAL, NUMERIC_LITERAL,
                                                 NUMERIC_LITERAL, FLOAT_LITERAL, FLOAT_LITERAL}},
      {"operators", 1, "A<>B<=C||D", {IDENTIFIER, COMPARISON_OP, IDENTIFIER, COMPARISON_OP,
                                      IDENTIFIER, KW_CONCAT, IDENTIFIER}},
      {"names", 1, "[T1] \"a b\"\"c\" X-1", {IDENTIFIER, IDENTIFIER, IDENTIFIER}},
      {"temp table under MSSQL", 2, "#T ##U", {TEMP_TABLE_NAME, TEMP_TABLE_NAME}},
      {"temp table elsewhere", 1, "#T X", {IDENTIFIER}},
      {"strings", 1, "'IT''S' N'ABC'", {STRING_LITERAL, STRING_LITERAL}},
      {"indicator", 1, ":X :I, :Y INDICATOR :J", {HOST_VARIABLE, HOST_VARIABLE, ',',
                                                  HOST_VARIABLE, KW_INDICATOR, HOST_VARIABLE}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    key_mode = c.mode;
    Scan s = scan(kTermData + "EXEC SQL " + c.sql + " END-EXEC\n");
    T want{TERMINAL_FORMAT, EXEC_SQL};
    want.insert(want.end(), c.tokens.begin(), c.tokens.end());
    want.push_back(END_EXEC);
    EXPECT_EQ(s.tokens, want);
  }
  key_mode = 1;
}

TEST(Scanner, TokenValues) {
  key_mode = 1;
  Scan s = scan(kTermData + "EXEC SQL SELECT N'IT''S' INTO :A.B.C FROM T WHERE #X\n");
  EXPECT_STREQ(latest_string, "N'IT'S'");
  EXPECT_STREQ(host_variable_text, ":C OF B OF A");
  EXPECT_STREQ(statement_text(), "SELECT N'IT''S' INTO FROM T WHERE ");
  EXPECT_EQ(s.errors, "in.sqb, line 2: MSSQL syntax found in non-MSSQL mode at #X\n");

  end_statement_output(1);
  // X's indicator is I, with or without INDICATOR; a comma separates two.
  scan(kTermData + "EXEC SQL VALUES (:X :I, :Y INDICATOR :J, :Z)\n");
  ASSERT_EQ(parameter_count(), 3);
  EXPECT_STREQ(parameter_name(0), "X");
  EXPECT_STREQ(indicator_name(0), "I");
  EXPECT_STREQ(parameter_name(1), "Y");
  EXPECT_STREQ(indicator_name(1), "J");
  EXPECT_STREQ(parameter_name(2), "Z");
  EXPECT_EQ(indicator_name(2), nullptr);
  end_statement_output(1);

  // Texts longer than their buffers are refused with a message.
  esql_return_code = 0;
  Scan big = scan(kTermData + "EXEC SQL X '" + std::string(400, 'A') + "'\n");
  EXPECT_EQ(big.errors, "");
  std::string name(130, 'N');
  Scan longname = scan(kTermData + "EXEC SQL " + name + "\n");
  EXPECT_EQ(longname.tokens, (T{TERMINAL_FORMAT, EXEC_SQL, SCAN_ERROR}));
  EXPECT_EQ(longname.errors, "in.sqb, line 2: Name is too long at " + name + "\n");
  EXPECT_EQ(esql_return_code, 2);
}

// Declare-section entries come as tokens and reach the output as written.
TEST(Scanner, DeclareTokens) {
  struct Case {
    const char *name;
    std::string entry;
    T tokens;
  } const kCases[] = {
      {"levels", "01 A. 05 B. 49 C. 88 D", {NUMERIC_LITERAL, IDENTIFIER, '.', NUMERIC_LITERAL,
                                           IDENTIFIER, '.', NUMERIC_LITERAL, IDENTIFIER, '.',
                                           LEVEL_88, IDENTIFIER}},
      {"usages", "COMP-3 COMPUTATIONAL-5 BINARY POINTER COMP", {KW_COMP_3, KW_COMP_5, KW_BINARY,
                                                             USAGE_CLASS, USAGE_CLASS}},
      {"figuratives", "ZEROES SPACES LOW-VALUE HIGH-VALUES ZEROED",
       {KW_ZERO, KW_SPACE, KW_LOW_VALUE, KW_HIGH_VALUE, IDENTIFIER}},
      {"value literal", "VALUE 'IT''S'", {KW_VALUE, STRING_LITERAL}},
      {"clauses", "OCCURS 10 TIMES SYNC JUSTIFIED", {KW_OCCURS, NUMERIC_LITERAL, KW_TIMES,
                                                    KW_SYNC, KW_JUST}},
      {"picture ends at editing", "PIC 999.99", {KW_PIC, PICTURE_STRING, '.', NUMERIC_LITERAL}},
      {"floats", "1E5 1.5 2.E3", {FLOAT_LITERAL, FLOAT_LITERAL, FLOAT_LITERAL}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string src = kTermData + "EXEC SQL BEGIN DECLARE SECTION END-EXEC\n" + c.entry + "\n";
    Scan s = scan(src);
    T want{TERMINAL_FORMAT, BEGIN_DECLARE_SECTION};
    want.insert(want.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(s.tokens, want);
    EXPECT_EQ(s.output, kTermData + "\n" + c.entry + "\n");
  }
}

// The picture descriptor: count, kind (bits 7-6) and scale (bits 5-0);
// the flag byte keeps its value where a picture does not set it.
TEST(Scanner, PictureDescriptors) {
  struct Case {
    const char *picture;
    unsigned count;
    int kind, scale;
  } const kCases[] = {
      {"S9(5)V9(2)", 5, 2, 2}, {"S9(9)", 9, 1, 2},   {"S999V99", 3, 2, 2}, {"X(30)", 30, 3, 2},
      {"XXX", 3, 3, 2},        {"X(10)", 10, 3, 2},  {"9(4)", 10, 3, 2},   {"A(5)", 10, 3, 2},
      {"S9V", 1, 2, 0},        {"s9(3)v9(70)", 3, 2, 6}, {"X(N-LEN)", 0, 3, 6},
  };
  picture_descriptor = {0, 0};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.picture);
    read_picture(c.picture);
    EXPECT_EQ(picture_descriptor.count, c.count);
    EXPECT_EQ(picture_descriptor.flags >> 6, c.kind);
    EXPECT_EQ(picture_descriptor.flags & 0x3F, c.scale);
  }
  // Through the scanner: the picture text stays out of the statement text.
  Scan s = scan(kTermData + "EXEC SQL BEGIN DECLARE SECTION END-EXEC\n01 H PIC S9(5)V9(2).\n");
  EXPECT_EQ(picture_descriptor.count, 5u);
  EXPECT_EQ(picture_descriptor.flags, (2 << 6) | 2);
  EXPECT_EQ(std::string(statement_text()).find("S9"), std::string::npos) << statement_text();
}

TEST(Scanner, StatementTextIsSaved) {
  Scan s = scan(kTermData + "EXEC SQL DELETE\n  FROM   T END-EXEC\n");
  EXPECT_STREQ(statement_text(), "DELETE FROM T ");
}

// A string literal goes on over continuation lines: "-" in the indicator
// column, then the text after the next quote (ANSI: to column 72).
TEST(Scanner, StringsOverContinuationLines) {
  struct Case {
    const char *name;
    std::string source, value, text;
  } const kCases[] = {
      {"ansi", kAnsiData + "           EXEC SQL SELECT 'ABC\n      -    'DEF''G' END-EXEC.\n",
       "'ABCDEF'G'", "SELECT 'ABCDEF''G' "},
      {"ansi to column 72",
       kAnsiData + "           EXEC SQL SELECT '" + std::string(44, 'A') + "ZZZZ\n"
           "      -    'B' END-EXEC.\n",
       std::string("'").append(44, 'A').append("B'"), std::string("SELECT '").append(44, 'A').append("B' ")},
      {"terminal", kTermData + "EXEC SQL SELECT N'ABC\n-   'DEF' FROM T END-EXEC.\n", "N'ABCDEF'",
       "SELECT N'ABCDEF' FROM T "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Scan s = scan(c.source);
    EXPECT_EQ(s.errors, "");
    EXPECT_STREQ(latest_string, c.value.c_str());
    EXPECT_STREQ(statement_text(), c.text.c_str());
    EXPECT_EQ(s.tokens.back(), END_EXEC);
  }
  // Without a continuation line the string is refused without a message
  // and the next line is scanned as it stands.
  Scan open = scan(kTermData + "EXEC SQL SELECT 'ABC\nEND-EXEC.\nEXEC SQL COMMIT END-EXEC.\n");
  EXPECT_EQ(open.errors, "");
  EXPECT_EQ(open.tokens, (T{TERMINAL_FORMAT, EXEC_SQL, KW_SELECT, SCAN_ERROR, END_EXEC, EXEC_SQL,
                            KW_COMMIT, END_EXEC}));
}

// A double quote that nothing closes: "Missing closing quote" (status 1,
// the run's status 2). In raw text a closed one is statement text.
TEST(Scanner, DoubleQuotes) {
  esql_return_code = 0;
  Scan s = scan(kTermData + "EXEC SQL SELECT \"A FROM T END-EXEC.\nMOVE 1 TO B.\n");
  EXPECT_EQ(s.tokens, (T{TERMINAL_FORMAT, EXEC_SQL, KW_SELECT, SCAN_ERROR}));
  EXPECT_EQ(s.errors.rfind("in.sqb, line 4: Missing closing quote at \"A FROM T", 0), 0u) << s.errors;
  EXPECT_EQ(esql_return_code, 2);
  Scan name = scan(kTermData + "EXEC SQL SELECT \"MY\nCOL\" FROM T END-EXEC.\n");
  EXPECT_EQ(name.tokens, (T{TERMINAL_FORMAT, EXEC_SQL, KW_SELECT, IDENTIFIER, KW_FROM, IDENTIFIER,
                            END_EXEC}));
}

// A delimited name over line ends: the lines after the first are prepared
// like any other (tabs expanded, ANSI columns 1-6 and 73 on blanked, 511
// characters at most) and counted; a line end is a blank in its text.
TEST(Scanner, DelimitedNamesOverLines) {
  key_mode = 1;
  struct Case {
    const char *name;
    std::string source, text;
    int error_line; // line of the MSSQL report after the statement
  } const kCases[] = {
      {"terminal with tabs", kTermData + "EXEC SQL SELECT \"MY\tCOL\n\tABC\" FROM #X END-EXEC.\n",
       "SELECT \"MY     COL         ABC\" FROM ", 3},
      // The quote in column 73 is blanked: the name goes on to line 4.
      {"ansi columns", kAnsiData + "           EXEC SQL SELECT \"AB\n123456 CD" + std::string(65, ' ') +
                           "\"\n123456 EF\" FROM #X END-EXEC.\n",
       "SELECT \"AB        CD" + std::string(66 + 1 + 7, ' ') + "EF\" FROM ", 4},
      {"three lines", kTermData + "EXEC SQL SELECT \"A\nB\nC\" FROM\n#X END-EXEC.\n",
       "SELECT \"A B C\" FROM ", 5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Scan s = scan(c.source);
    EXPECT_EQ(s.tokens, (T{s.tokens[0], EXEC_SQL, KW_SELECT, IDENTIFIER, KW_FROM, END_EXEC}));
    EXPECT_STREQ(statement_text(), c.text.c_str());
    EXPECT_EQ(s.errors, "in.sqb, line " + std::to_string(c.error_line) +
                            ": MSSQL syntax found in non-MSSQL mode at #X\n");
    end_statement_output(1);
  }
  // The name as latest_name.
  scan(kTermData + "EXEC SQL PREPARE \"S\n1\" FROM :V END-EXEC.\n");
  EXPECT_STREQ(latest_name, "\"S 1\"");
  end_statement_output(1);
  // A line of 512 characters inside the name is refused (1712) and the
  // scan goes on with the next line.
  esql_return_code = 0;
  std::string long_line(512, 'B');
  Scan bad = scan(kTermData + "EXEC SQL SELECT \"A\n" + long_line + "\"\n#X END-EXEC.\n");
  EXPECT_EQ(bad.tokens, (T{TERMINAL_FORMAT, EXEC_SQL, KW_SELECT, SCAN_ERROR, END_EXEC}));
  EXPECT_EQ(bad.errors, "in.sqb, line 3: Input source line is too long, maximum is 511 "
                        "characters at " + long_line + "\"\n"
                        "in.sqb, line 4: MSSQL syntax found in non-MSSQL mode at #X\n");
  EXPECT_EQ(esql_return_code, 2);
  end_statement_output(1);
}

// 511 characters are a line; 512 are refused with message 1712 (the
// terminal scan goes on, an ANSI scan ends the process with status 2).
TEST(Scanner, LongLines) {
  esql_return_code = 0;
  Scan ok = scan(kTermData + std::string(511, 'A') + "\n");
  EXPECT_EQ(ok.errors, "");
  EXPECT_EQ(esql_return_code, 0);
  std::string long_line(512, 'B');
  Scan bad = scan(kTermData + "MOVE 1 TO A.\n" + long_line + "\nMOVE 2 TO B.\n");
  EXPECT_EQ(bad.tokens, (T{TERMINAL_FORMAT, SCAN_ERROR}));
  EXPECT_EQ(bad.errors, "in.sqb, line 3: Input source line is too long, maximum is 511 "
                        "characters at " + long_line + "\n");
  EXPECT_EQ(bad.output, kTermData + "MOVE 1 TO A.\n\nMOVE 2 TO B.\n");
  EXPECT_EQ(esql_return_code, 2);
  // A tab-expanded line longer than 512 bytes is prepared whole.
  Scan tabs = scan(kTermData + std::string(100, '\t') + "X\n");
  EXPECT_EQ(tabs.output, kTermData + std::string(800, ' ') + "X\n");
}

TEST(ScannerDeath, LongAnsiLineEndsTheRun) {
  EXPECT_EXIT(scan(kAnsiData + std::string(600, 'C') + "\n"), ::testing::ExitedWithCode(2),
              "");
}

} // namespace
