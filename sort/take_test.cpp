// The scanner's tokens and positions, and the parser fed token codes that
// no text produces.
#include <cstring>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "sort/messages.h"
#include "sort/testing.h"
#include "take_parser.h"

namespace zaksort {
namespace {

// Drives the scanner through take_lex and the parser through parse_commands, and compares tokens,
// positions, messages and results with worked-out values. The scanner hands back a code, leaves a
// token's text in take_lval and pushes its position on the location stack; scan gathers the three
// into Token records, which compare and print as a whole. For codes the scanner does not produce,
// feed takes its place as the token source and plays a list held in g_feed and g_next. Scanner,
// parser and trace state is global, so the fixture resets it before and after a test.
struct Token {
  int code;
  std::string text;  // empty for tokens without a value
  uint32_t line, column;
  bool operator==(const Token &o) const {
    return code == o.code && text == o.text && line == o.line && column == o.column;
  }
};

std::ostream &operator<<(std::ostream &os, const Token &t) {
  return os << "{" << t.code << " '" << t.text << "' " << t.line << ":" << t.column << "}";
}

class ScannerTest : public SortTest {
 protected:
  // Every token of the text with its value and the entry it pushed.
  std::vector<Token> scan(const std::string &text) {
    // Replaces the scanner's input and resets the scanner, so a test may call scan again for
    // another text.
    input(text);
    std::vector<Token> out;
    for (int code; (code = take_lex()) != 0;) {
      Token t{code, "", 0, 0};
      // The codes from BOOLEAN_OP to WORD are taken as one unbroken range of tokens with a heap
      // text in take_lval. The text is copied and then freed here, because no parser runs to take
      // it over. A valued token placed outside this range would come out with an empty text.
      if (code >= BOOLEAN_OP && code <= WORD) {
        t.text = take_lval.text;
        Afree(take_lval.text, __FILE__, __LINE__, nullptr);
      }
      LocationEntry e{};
      // Index -1 reads the newest entry, which belongs to the token just returned. It has to be
      // read before the next take_lex call pushes another one.
      EXPECT_TRUE(location_get(-1, &e));
      t.line = e.line;
      t.column = e.column;
      out.push_back(t);
    }
    return out;
  }
};

// Expected tokens worked out from the scanner's rules: the longest match,
// the earlier rule between equal lengths, tab stops every 8 columns.
TEST_F(ScannerTest, TokensValuesAndPositions) {
  struct Case {
    const char *text;
    std::vector<Token> tokens;
  };
  // After USE or GIVE the next run of text is a PATH, so "USE=in.dat" gives the path "=in.dat",
  // and keywords count again after it. X'123' has an odd number of hex digits and C'' is empty, so
  // both fall apart into a word, quotes and a number. In the fourth line of the tab case, "ab"
  // starts at column 9 and ends at 10; the two tabs then lead to 17 and 25, where KEY stands.
  const Case kCases[] = {
      {"sort fields=(1,5,ch,a)",
       {{SORT, "", 1, 1}, {FIELDS, "", 1, 6}, {'(', "", 1, 13}, {NUMBER, "1", 1, 14},
        {NUMBER, "5", 1, 16}, {WORD, "ch", 1, 18}, {WORD, "a", 1, 21}, {')', "", 1, 22}}},
      {"C'it''s' C'' X'0a1B' X'123'",
       {{NUMBER, "C'it''s'", 1, 1}, {WORD, "C", 1, 10}, {'\'', "", 1, 11}, {'\'', "", 1, 12},
        {NUMBER, "X'0a1B'", 1, 14}, {WORD, "X", 1, 22}, {'\'', "", 1, 23}, {NUMBER, "123", 1, 24},
        {'\'', "", 1, 27}}},
      {"-12 +3 1A -", {{NUMBER, "-12", 1, 1}, {NUMBER, "+3", 1, 5}, {NUMBER, "1", 1, 8},
                       {WORD, "A", 1, 9}, {'-', "", 1, 11}}},
      {"AND and & | OR EQ EQUAL ge",
       {{BOOLEAN_OP, "AND", 1, 1}, {BOOLEAN_OP, "and", 1, 5}, {BOOLEAN_OP, "&", 1, 9},
        {BOOLEAN_OP, "|", 1, 11}, {BOOLEAN_OP, "OR", 1, 13}, {COMPARISON_OP, "EQ", 1, 16},
        {WORD, "EQUAL", 1, 19}, {COMPARISON_OP, "ge", 1, 25}}},
      {"SORTED SORT-1 Org ORG OR", {{WORD, "SORTED", 1, 1}, {WORD, "SORT-1", 1, 8}, {ORG, "", 1, 15},
                                    {ORG, "", 1, 19}, {BOOLEAN_OP, "OR", 1, 23}}},
      {"GIVE out.dat ORG", {{GIVE, "", 1, 1}, {PATH, "out.dat", 1, 6}, {ORG, "", 1, 14}}},
      {"USE=in.dat", {{USE, "", 1, 1}, {PATH, "=in.dat", 1, 4}}},
      {"use \"a \"\"b\"\" c\" key", {{USE, "", 1, 1}, {PATH, "\"a \"\"b\"\" c\"", 1, 5}, {KEY, "", 1, 17}}},
      {"\tSORT\n\t\tMERGE\n  *x\n\tab\t\tKEY",
       {{SORT, "", 1, 9}, {MERGE, "", 2, 17}, {WORD, "ab", 4, 9}, {KEY, "", 4, 25}}},
      {"x * comment\ny", {{WORD, "x", 1, 1}, {WORD, "y", 2, 1}}},
      {"x *", {{WORD, "x", 1, 1}, {'*', "", 1, 3}}},
      {"CHAR-ASCII char-ebcdic Sign-Ascii SIGN-EBCDIC INCLUDE OMIT COND FORMAT RECORD",
       {{CHAR_ASCII, "", 1, 1}, {CHAR_EBCDIC, "", 1, 12}, {SIGN_ASCII, "", 1, 24},
        {SIGN_EBCDIC, "", 1, 35}, {INCLUDE, "", 1, 47}, {OMIT, "", 1, 55}, {COND, "", 1, 60},
        {FORMAT, "", 1, 65}, {RECORD, "", 1, 72}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scan(c.text), c.tokens);
    // Without a parser nothing pops the positions, so the entries of one text are dropped before
    // the next is scanned.
    location_stack_free();
  }
}

TEST_F(ScannerTest, NulByteIsRefusedNotTheEnd) {
  // The explicit length 3 keeps the NUL and the "b" behind it; a string built from the bare
  // literal would end after "a".
  std::vector<Token> t = scan(std::string("a\0b", 3));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].code, kStopToken);
  EXPECT_EQ(t[2], (Token{WORD, "b", 1, 3}));
}

TEST_F(ScannerTest, ConstantsMaySpanLinesWithoutMovingTheLine) {
  std::vector<Token> t = scan("C'a\nb' next\nlast");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], (Token{NUMBER, "C'a\nb'", 1, 1}));
  EXPECT_EQ(t[1], (Token{WORD, "next", 1, 8}));
  EXPECT_EQ(t[2], (Token{WORD, "last", 2, 1}));
}

TEST_F(ScannerTest, LexerTraceLines) {
  trace_level = TRACE_LEXER;
  OutputCapture log;
  // The text is scanned while the capture is open, as log.text() ends it. Numbers and quoted
  // constants share the code NUMBER but are traced under different names.
  scan("SORT x 12 C'q' ( \nUSE \"p\"");
  EXPECT_EQ(log.text(), "<SORT>\n<WORD=x>\n<NUMBER=12>\n<CONST=C'q'>\n<'('>\n<USE>\n<PATH=\"p\">\n");
}

// The hidden statements: the parser fed the codes 273 and 274.
std::vector<std::pair<int, const char *>> g_feed;
std::size_t g_next = 0;
// Acts as the token source: returns 0, the end of input, once the list is used up. The text is a
// heap copy, as the scanner's own values are. g_next has already moved on when the position is
// pushed, so the first token stands at column 10 and the second at column 20.
int feed() {
  if (g_next >= g_feed.size()) return 0;
  auto [code, text] = g_feed[g_next++];
  take_lval.text = text ? ASTRDUP(text, __FILE__, __LINE__) : nullptr;
  location_push(1, static_cast<uint32_t>(g_next * 10));
  return code;
}

TEST_F(ScannerTest, HiddenStatementsOfTheParser) {
  g_feed = {{NATIONAL_ALPHABET, nullptr}, {WORD, "utf-16le"}, {CONVERTER_NAME, nullptr}, {WORD, "conv"},
            {CONVERTER_NAME, nullptr},    {WORD, "conv"},     {NATIONAL_ALPHABET, nullptr}, {WORD, "utf-16LE"}};
  g_next = 0;
  set_token_source(feed);
  EXPECT_EQ(parse_commands(), 0);
  EXPECT_EQ(national_alphabet, NATIONAL_ALPHABET_UTF_16LE);
  ASSERT_NE(converter_name(), nullptr);
  EXPECT_STREQ(converter_name(), "conv");
  // The parser has to pop the positions that feed pushed, down to an empty stack.
  EXPECT_EQ(location_count(), 0);

  // An unknown alphabet is no syntax error: the parse still returns 0, and the failure shows in
  // error_seen, in the message and in the alphabet, which falls back from the value set above.
  // Column 20 is the second token, the name itself.
  g_feed = {{NATIONAL_ALPHABET, nullptr}, {WORD, "latin-1"}};
  g_next = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_commands(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("zaksort: ") + take_source_name() + ": line 1, column 20: error: invalid NATIONAL-ALPHABET: latin-1\n");
  EXPECT_EQ(national_alphabet, NATIONAL_ALPHABET_UNDEFINED);
  EXPECT_TRUE(parse_state.error_seen);
}

TEST_F(ScannerTest, SyntaxErrorAtTheOffendingToken) {
  input("SORT FIELDS=(1,2,CH,A)\n  GIVE out");
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_commands(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("zaksort: ") + take_source_name() + ": line 2, column 3: parse error\n");
  EXPECT_EQ(exit_status(), 1);
  ASSERT_NE(parse_state.current_command, nullptr);  // released by parser_cleanup
}

}  // namespace
}  // namespace zaksort
