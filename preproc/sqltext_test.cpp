// The output layer: layout of generated text, literals, copy lines, the
// statement buffers, the WHENEVER checks and the SQLCA/SQLDA texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kelmo/astring.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/sqltext.h"

namespace {

class Output : public ::testing::Test {
protected:
  void SetUp() override {
    echo_embedded_sql = 0;
    yyout = std::tmpfile();
    ASSERT_NE(yyout, nullptr);
    reset_output_state();
    set_output_format(0);
  }
  void TearDown() override {
    std::fclose(yyout);
    yyout = nullptr;
  }
  std::string text() {
    std::fflush(yyout);
    std::string r;
    std::rewind(yyout);
    int c;
    while ((c = std::fgetc(yyout)) != EOF) r += static_cast<char>(c);
    return r;
  }
};

const std::string kAnsiIndent(11, ' ');
const std::string kTermIndent(5, ' ');

// Lines break when column 73 is reached: a word cut there goes on after a
// "-" in the indicator column, a break on a blank goes on a plain line, an
// open literal repeats its quote first. Expected lines worked out by
// column: ANSI text starts in column 12, terminal text in column 6.
TEST_F(Output, LinesBreakAtColumn73) {
  struct Case {
    const char *name;
    int ansi;
    std::string in, out;
  } const kCases[] = {
      {"ansi word cut", 1, std::string(61, 'A') + "BCD",
       "\n" + kAnsiIndent + std::string(61, 'A') + "\n      -    BCD"},
      {"ansi break on blank", 1, std::string(61, 'A') + " X",
       "\n" + kAnsiIndent + std::string(61, 'A') + "\n" + kAnsiIndent + " X"},
      {"terminal word cut", 0, std::string(67, 'A') + "B",
       "\n" + kTermIndent + std::string(67, 'A') + "\n-    B"},
      {"terminal break on blank", 0, std::string(67, 'A') + " B",
       "\n" + kTermIndent + std::string(67, 'A') + "\n" + kTermIndent + " B"},
      {"ansi open literal", 1, std::string("'").append(60, 'X').append("YZ'"),
       "\n" + kAnsiIndent + "'" + std::string(60, 'X') + "\n      -    'YZ'"},
      {"terminal open literal", 0, std::string("\"").append(66, 'X').append("Y\""),
       "\n" + kTermIndent + "\"" + std::string(66, 'X') + "\n-    \"Y\""},
      // A tab in column 66 moves to column 73: the next character breaks.
      {"tab to column 73", 1, std::string(54, 'A') + "\tB",
       "\n" + kAnsiIndent + std::string(54, 'A') + "\t\n      -    B"},
      {"short text", 1, "MOVE 1 TO X", "\n" + kAnsiIndent + "MOVE 1 TO X"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    std::rewind(yyout);
    ASSERT_EQ(ftruncate(fileno(yyout), 0), 0);
    reset_output_state();
    start_statement_line(c.ansi);
    write_cobol_text(c.in.c_str());
    EXPECT_EQ(text(), c.out);
  }
}

// Quotes inside a literal are doubled; a pair that falls on columns 72 and
// 73 ends the line after the first and starts the next with two.
TEST_F(Output, LiteralsDoubleTheirQuotes) {
  struct Case {
    const char *name;
    int ansi;
    std::string in, out;
  } const kCases[] = {
      {"plain", 1, "SQL$START", "\n" + kAnsiIndent + "\"SQL$START\""},
      {"inner quote", 1, "A\"B", "\n" + kAnsiIndent + "\"A\"\"B\""},
      {"ansi quote at 72", 1, std::string(59, 'Q') + "\"R",
       "\n" + kAnsiIndent + "\"" + std::string(59, 'Q') + "\"\n      -    \"\"R\""},
      {"ansi quote at 73", 1, std::string(60, 'Q') + "\"R",
       "\n" + kAnsiIndent + "\"" + std::string(60, 'Q') + "\n      -    \"\"\"R\""},
      {"terminal quote at 72", 0, std::string(65, 'Q') + "\"R",
       "\n" + kTermIndent + "\"" + std::string(65, 'Q') + "\"\n-    \"\"R\""},
      {"terminal quote at 73", 0, std::string(66, 'Q') + "\"R",
       "\n" + kTermIndent + "\"" + std::string(66, 'Q') + "\n-    \"\"\"R\""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    std::rewind(yyout);
    ASSERT_EQ(ftruncate(fileno(yyout), 0), 0);
    reset_output_state();
    start_statement_line(c.ansi);
    write_cobol_literal(c.in.c_str());
    EXPECT_EQ(text(), c.out);
  }
}

// More open quotes than the stack holds are counted, never stored past it,
// and closing them all leaves no literal open.
TEST_F(Output, DeepQuotesStayBounded) {
  start_statement_line(1);
  std::string q;
  for (int i = 0; i < 20; ++i) q += (i % 2 ? '\'' : '"');
  write_cobol_text(q.c_str());
  std::string close(q.rbegin(), q.rend());
  write_cobol_text(close.c_str());
  write_cobol_text(std::string(40, 'A').c_str()); // breaks at column 73 as a word
  std::string out = text();
  EXPECT_NE(out.find("\n      -    A"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n      -    \""), std::string::npos) << out;
}

TEST_F(Output, EveryCallStartsOnANewLine) {
  start_statement_line(1);
  write_cobol_text("X END-CALL ");
  write_call_head("SQL$START", 1);
  write_call_head("SQL$END", 0);
  EXPECT_EQ(text(), "\n" + kAnsiIndent + "X END-CALL \n\n" + kAnsiIndent +
                        "CALL \"SQL$START\" USING \n" + kAnsiIndent + "CALL \"SQL$END\" ");
}

TEST_F(Output, CopyLinesAndTheBuiltInRecords) {
  int n = 0;
  for (const char *const *p = sqlca_lines(); *p; ++p) ++n;
  EXPECT_EQ(n, 25);
  n = 0;
  for (const char *const *p = sqlda_lines(); *p; ++p) ++n;
  EXPECT_EQ(n, 27);
  // Lines quoted in the record descriptions, with their columns.
  auto has = [](const char *const *lines, const std::string &line) {
    for (const char *const *p = lines; *p; ++p)
      if (line == *p) return true;
    return false;
  };
  for (const char *line : {"       01  SQLCA IS EXTERNAL.",
                           "           05  SQLCODE         COMP-5 PIC S9(9).",
                           "           05  SQLERRD OCCURS 6 TIMES COMP-5 PIC S9(9).",
                           "               10  SQLWARN0           PIC X.",
                           "               10  SQLWARNA           PIC X.",
                           "           05  SQLERRM-PREFIX.",
                           "               10  SQLERRPC           PIC X(70)."})
    EXPECT_TRUE(has(sqlca_lines(), line)) << line;
  for (const char *line :
       {"       01  SQLDA.", "           05  SQLDAID                PIC X(8)  VALUE \"SQLDA\".",
        "               10  SQLTYPE     COMP-5 PIC S9(4).",
        "                   88  SQLTYPE-FLOAT          VALUE 480 481.",
        "               10  SQLLEN      COMP-5 PIC S9(4).",
        "               10  SQLDATA            POINTER.", "               10  SQLNAME.",
        "                   15  SQLNAMEC        PIC X(30)."})
    EXPECT_TRUE(has(sqlda_lines(), line)) << line;
  EXPECT_STREQ(sqlda_lines()[26], "                   15  SQLNAMEC        PIC X(30).");
  EXPECT_STREQ(sqlda_lines()[20], "                   88  SQLTYPE-LONG-VARGRAPH  VALUE 472 473.");

  // ANSI keeps the whole line, terminal drops the first seven characters;
  // a copy line first ends an unfinished one.
  start_statement_line(1);
  write_cobol_text("X");
  write_sqlca();
  set_output_format(0);
  write_copy_line("       01  SQLCA IS EXTERNAL.");
  std::string out = text();
  EXPECT_EQ(out.rfind("\n" + kAnsiIndent + "X\n       01  SQLCA IS EXTERNAL.\n", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 23), "01  SQLCA IS EXTERNAL.\n");
}

TEST_F(Output, SqlChecksFollowTheWheneverActions) {
  for (int cond = 0; cond < 3; ++cond) set_whenever_action(cond, WHENEVER_CONTINUE, nullptr);
  start_statement_line(1);
  emit_sql_checks();
  EXPECT_EQ(text(), "\n\n");

  set_whenever_action(2, WHENEVER_PERFORM, "ERR-PARA");
  set_whenever_action(2, WHENEVER_GOTO, "ERR-EXIT"); // replaces the PERFORM
  set_whenever_action(0, WHENEVER_PERFORM, "NF");
  set_whenever_action(1, WHENEVER_GOTO, "W");
  set_whenever_action(1, WHENEVER_CONTINUE, nullptr); // clears both
  std::rewind(yyout);
  ASSERT_EQ(ftruncate(fileno(yyout), 0), 0);
  start_statement_line(0);
  emit_sql_checks();
  std::string want = "IF SQLCODE OF SQLCA = 100 THEN PERFORM NF END-IF "
                     "IF SQLCODE OF SQLCA < 0 THEN GO TO ERR-EXIT END-IF ";
  // Laid out over lines of 67 characters from column 6.
  std::string got = text(), flat;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == '\n') {
      i += 5; // the indentation or "-    " of the next line
      continue;
    }
    flat += got[i];
  }
  EXPECT_EQ(flat, want) << got;
  EXPECT_EQ(got.back(), '\n');
  for (int cond = 0; cond < 3; ++cond) set_whenever_action(cond, WHENEVER_CONTINUE, nullptr);
}

// The echo list is written when the statement ends: terminal lines after
// "*", ANSI lines with "*" in column 7 and short ones dropped.
TEST_F(Output, EchoListClosesTheStatement) {
  echo_embedded_sql = 1;
  clear_echo_list();
  start_statement_line(1);
  add_echo_line(1, "000100     EXEC SQL");
  add_echo_line(1, "000100     EXEC SQL"); // offered again under the same number
  add_echo_line(2, "\t\t\t");
  add_echo_line(3, "\x01" "23456 END-EXEC");
  end_statement_output(0);
  EXPECT_EQ(text(), "\n\n000100*    EXEC SQL\n 23456*END-EXEC\n" + kAnsiIndent);
  EXPECT_EQ(echo_line_count(), 0);

  std::rewind(yyout);
  ASSERT_EQ(ftruncate(fileno(yyout), 0), 0);
  start_statement_line(0);
  add_echo_line(4, "EXEC SQL");
  end_statement_output(1);
  EXPECT_EQ(text(), "\n\n*EXEC SQL");
  echo_embedded_sql = 0;
}

TEST(StatementBuffers, SaveBufferAndNameArrays) {
  yyout = std::tmpfile();
  saving_on();
  end_statement_output(1); // no names left from before
  save_string = ASTRINGNew("test save buffer", 100, __FILE__, __LINE__, nullptr);
  begin_statement_text();
  for (const char *t : {" ", "SELECT", " ", " ", "A", " ", "INTO"})
    save_statement_text(t);
  EXPECT_STREQ(statement_text(), "SELECT A INTO");
  drop_trailing_into();
  EXPECT_STREQ(statement_text(), "SELECT A");
  saving_off();
  save_statement_text(" FROM");
  EXPECT_STREQ(statement_text(), "SELECT A");

  // While saving is off the references are INTO targets, else parameters;
  // each has an indicator entry at its index.
  add_name_entry(":TARGET");
  set_indicator_entry(":TIND");
  saving_on();
  add_name_entry(":P1");
  add_name_entry("P2");
  mark_output_parameter();
  set_indicator_entry(":I2");
  EXPECT_EQ(into_column_count(), 1);
  EXPECT_STREQ(into_column_name(0), "TARGET");
  EXPECT_EQ(parameter_count(), 2);
  EXPECT_STREQ(parameter_name(0), "P1");
  EXPECT_STREQ(parameter_name(1), "P2");
  EXPECT_EQ(indicator_name(0), nullptr);
  EXPECT_STREQ(indicator_name(1), "I2");
  EXPECT_EQ(is_output_parameter(1), 1);
  EXPECT_EQ(is_return_parameter(1), 0);
  EXPECT_EQ(is_output_parameter(0), 0);
  EXPECT_EQ(parameter_name(5), nullptr);
  EXPECT_EQ(is_output_parameter(-1), 0);
  EXPECT_STREQ(strip_host_colon(":X"), "X");

  end_statement_output(1);
  EXPECT_EQ(parameter_count(), 0);
  EXPECT_EQ(into_column_count(), 0);
  add_name_entry(":AGAIN"); // counting starts afresh
  EXPECT_STREQ(parameter_name(0), "AGAIN");
  end_statement_output(1);
  ASTRINGDelete(save_string, __FILE__, __LINE__);
  save_string = 0;
  std::fclose(yyout);
  yyout = nullptr;
}

} // namespace
