// Tests of MOVE between the character kinds (expected values from the
// COBOL rules of padding, truncation and justification).
#include <gtest/gtest.h>

#include <string>

#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "runtime/convert/testutil.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/move.h"
#include "runtime/internal/startup.h"

namespace {

using namespace cobexec::testing;
namespace mv = cobexec::mv;

// The expected bytes come from the library's own conversion, so they follow the character set
// active when this is called.
std::string dbc(int c) {
  const unsigned v = todbc(c);
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
std::string dbc_space() {
  const unsigned v = Aget_dbc_space();
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
// Stops at the first zero byte, so it builds plain characters alone; pairs with a non-zero high
// byte are spelled out in the tests.
std::string w(const char *s) {
  std::string out;
  for (; *s; ++s) out += std::string{'\0', *s};
  return out;
}

TEST(MoveAlpha, Table) {
  start_convert();
  struct Case {
    const char *what;
    std::string sender;
    int sender_type;
    std::string receiver;
    int receiver_type;
    std::string want;
  };
  // The question marks in the receivers would show up in the result if a byte were left unwritten.
  // The rows with a national sender and an odd receiver check that half a character becomes a
  // space.
  const Case kCases[] = {
      {"ALL literal repeats", "AB", OP_FIGURATIVE, "?????", OP_ALPHANUM, "ABABA"},
      {"one-byte literal fills", "*", OP_FIGURATIVE, "????", OP_ALPHANUM, "****"},
      {"shorter sender padded", "ABC", OP_ALPHANUM, "?????", OP_ALPHANUM, "ABC  "},
      {"longer sender cut on the right", "ABCDEF", OP_ALPHANUM, "???", OP_ALPHANUM, "ABC"},
      {"justified pads on the left", "AB", OP_ALPHANUM, "?????", OP_JUST_ALPHANUM, "   AB"},
      {"justified cuts on the left", "ABCDEF", OP_ALPHANUM, "???", OP_JUST_ALPHABETIC, "DEF"},
      {"national sender, odd receiver: last byte a space", "ABC", OP_NATIONAL, "???",
       OP_ALPHANUM, "AB "},
      {"national sender into odd justified: first stored byte a space", "ABCDEF",
       OP_NATIONAL, "?????", OP_JUST_ALPHANUM, " CDEF"},
      {"national sender, receiver not filled", "AB", OP_NATIONAL, "???", OP_ALPHANUM, "AB "},
      {"wide sender compacted", w("AB"), OP_WIDE, "???", OP_ALPHANUM, "AB "},
      {"same size copied whole", "ABC", OP_ALPHANUM, "???", OP_ALPHANUM, "ABC"},
      {"empty sender: all padding", "", OP_ALPHANUM, "???", OP_ALPHANUM, "   "},
      {"alphabetic sender padded", "AB", OP_ALPHABETIC, "????", OP_ALPHANUM, "AB  "},
      {"into alphabetic receiver padded", "AB", OP_ALPHANUM, "????", OP_ALPHABETIC, "AB  "},
      {"large receiver padded to its end", "AB", OP_ALPHANUM, std::string(70000, '?'), OP_ALPHANUM,
       "AB" + std::string(69998, ' ')},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string s = c.sender, r = c.receiver;
    OperandRecord b = item(s, c.sender_type, 0), a = item(r, c.receiver_type, 0);
    mv::move_alpha(&a, &b);
    EXPECT_EQ(r, c.want);
    // The sender must come back unchanged, which matters most for the wide row, where the move
    // reads a compacted copy.
    EXPECT_EQ(s, c.sender);
  }
}

TEST(MoveAlpha, PadByteAndNumericValueInRecord) {
  start_convert();
  std::string r = "??????";
  std::string s = "12";
  OperandRecord a = item(r, OP_ALPHANUM, 0), b = item(s, OP_ALPHANUM, 0);
  // The padding byte is process-wide. It is put back straight after the move, or later tests would
  // pad with zeros.
  Apadch = '0';
  mv::move_alpha(&a, &b);
  Apadch = ' ';
  EXPECT_EQ(r, "120000");
  // 123.45 held in the record as five digits gives its digit text.
  std::string num = "12345";
  OperandRecord v = item(num, OP_NSU, 5, -2);
  const CvtInfo cvt = settings();
  cobexec::set_running_cvt(&cvt);
  ASSERT_EQ(A_op_to_num(&v, &cvt), 0);
  // This flag makes move_alpha take the digits from the record instead of the storage. The scale
  // of -2 leaves no trace in the text, and the seven-byte receiver gets two spaces after the five
  // digits.
  v.valueInside = 1;
  v.digits = 5;
  r = "???????";
  a = item(r, OP_ALPHANUM, 0);
  mv::move_alpha(&a, &v);
  EXPECT_EQ(r, "12345  ");
  // The settings are a local of this test, so the running pointer must not outlive them.
  cobexec::set_running_cvt(nullptr);
}

// At 70,000 bytes the receiver is over the 65,536 limit, so the text stays on the left although
// the type is justified.
TEST(MoveAlpha, LargeJustifiedItemFilledFromTheLeft) {
  std::string r(70000, '?'), s = "XYZ";
  OperandRecord a = item(r, OP_JUST_ALPHANUM, 0), b = item(s, OP_ALPHANUM, 0);
  mv::move_alpha(&a, &b);
  EXPECT_EQ(r.substr(0, 3), "XYZ");
  EXPECT_EQ(r.find_first_not_of(' ', 3), std::string::npos);
}

TEST(MoveAlpha, LargeWideSenderKeepsItsValue) {
  // 300 bytes, pairs with a non-zero high byte among them: a compaction
  // made over the item would not come back as it was.
  std::string s;
  // Every third character, beginning with the first, is the pair 8E B1 and the others have a zero
  // high byte. Compacted, 50 pairs and 100 single bytes make 200 bytes, which fits the static
  // buffer.
  for (int i = 0; i < 150; ++i) s += i % 3 ? std::string{'\0', static_cast<char>('a' + i % 26)}
                                           : std::string{'\x8E', '\xB1'};
  const std::string before = s;
  std::string r(300, '?');
  OperandRecord a = item(r, OP_ALPHANUM, 0), b = item(s, OP_WIDE, 0);
  mv::move_alpha(&a, &b);
  EXPECT_EQ(s, before);
  EXPECT_EQ(b.size, 300);
  // The record has to point at the item again, not at the buffer the move read from.
  EXPECT_EQ(b.address, reinterpret_cast<unsigned char *>(s.data()));
  // The literal is split because "b" is a hexadecimal digit and would be read as part of the
  // escape before it.
  EXPECT_EQ(r.substr(0, 4), "\x8E\xB1" "bc");
}

TEST(MoveAlpha, VeryLargeWideSenderCompactedOutsideTheItem) {
  // 10,000 bytes: the compacted text no longer fits the static buffer.
  std::string s;
  for (int i = 0; i < 5000; ++i) s += std::string{'\0', static_cast<char>('A' + i % 26)};
  // Makes the second character the pair (0x8E, B), the one place where compaction keeps both
  // bytes.
  s[2] = '\x8E';
  const std::string before = s;
  std::string r(6000, '?');
  OperandRecord a = item(r, OP_ALPHANUM, 0), b = item(s, OP_WIDE, 0);
  mv::move_alpha(&a, &b);
  EXPECT_EQ(s, before);
  // The pair (0x8E, B) stays two bytes: 5001 bytes of text.
  EXPECT_EQ(r.substr(0, 4), "A\x8E" "BC");
  // The last of 5,000 letters has index 4999, and 4999 % 26 is 7, so this is an H. The 999 bytes
  // after it are padding.
  EXPECT_EQ(r[5000], 'A' + 4999 % 26);
  EXPECT_EQ(r.substr(5001), std::string(999, ' '));
}

TEST(MoveNational, Table) {
  // Has to come before the table, whose expected strings are built by dbc() under this character
  // set.
  Aset_dbc_set(1);  // EUC-JP: full-width forms are double-byte characters
  struct Case {
    const char *what;
    std::string sender;
    int sender_type;
    int receiver_size;
    int receiver_type;
    std::string want;
  };
  // With two characters into one, the ordinary national receiver keeps X and the justified one
  // keeps Y: the cut falls on the side away from the alignment.
  const Case kCases[] = {
      {"literal space fills", " ", OP_FIGURATIVE, 4, OP_NATIONAL, dbc(' ') + dbc(' ')},
      {"ALL literal repeats", "AB", OP_FIGURATIVE, 6, OP_NATIONAL, dbc('A') + dbc('B') + dbc('A')},
      {"alphanumeric converted and padded", "AB", OP_ALPHANUM, 6, OP_NATIONAL,
       dbc('A') + dbc('B') + dbc_space()},
      {"justified alphanumeric", "AB", OP_ALPHANUM, 6, OP_JUST_NATIONAL,
       dbc_space() + dbc('A') + dbc('B')},
      {"national copied", dbc('X') + dbc('Y'), OP_NATIONAL, 2, OP_NATIONAL, dbc('X')},
      {"justified national keeps the last characters", dbc('X') + dbc('Y'), OP_NATIONAL, 2,
       OP_JUST_NATIONAL, dbc('Y')},
      {"wide compacted then converted", w("A"), OP_WIDE, 4, OP_NATIONAL, dbc('A') + dbc_space()},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string s = c.sender, r(c.receiver_size, '?');
    OperandRecord b = item(s, c.sender_type, 0), a = item(r, c.receiver_type, 0);
    mv::move_national(&a, &b);
    EXPECT_EQ(r, c.want);
  }
}

TEST(MoveWide, Table) {
  struct Case {
    const char *what;
    std::string sender;
    int sender_type;
    int receiver_size;
    int receiver_type;
    std::string want;
  };
  // None of the senders contains 0x8E, so the results are the same whether or not katakana pairs
  // are recognised. "ABCD" into four bytes has room for two characters and keeps CD when
  // justified.
  const Case kCases[] = {
      {"one-byte literal", "Z", OP_FIGURATIVE, 4, OP_WIDE, w("ZZ")},
      {"ALL literal", "AB", OP_FIGURATIVE, 6, OP_WIDE, w("ABA")},
      {"expanded and padded", "AB", OP_ALPHANUM, 6, OP_WIDE, w("AB ")},
      {"justified", "AB", OP_ALPHANUM, 6, OP_JUST_WIDE, w(" AB")},
      {"justified, cut on the left", "ABCD", OP_ALPHANUM, 4, OP_JUST_WIDE, w("CD")},
      {"wide copied", w("XYZ"), OP_WIDE, 4, OP_WIDE, w("XY")},
      {"wide justified", w("X"), OP_WIDE, 6, OP_JUST_WIDE, w("  X")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string s = c.sender, r(c.receiver_size, '?');
    OperandRecord b = item(s, c.sender_type, 0), a = item(r, c.receiver_type, 0);
    mv::move_wide(&a, &b);
    EXPECT_EQ(r, c.want);
  }
}

using MoveUnicode = Utf16Settings;

std::string le(const char *s) { return utf16le(s); }

TEST_F(MoveUnicode, EncodedSenderPaddedWithSpaces) {
  // Two declared characters reserve eight bytes.
  std::string s = le("AB") + std::string(4, '\0'), r(8, '?');
  s = le("A") + le("B") + le("  ");
  OperandRecord b = item(s, OP_UALPHANUM, 0), a = item(r, OP_UALPHANUM, 0);
  // Eight bytes count as two declared characters, so four bytes of text are copied and the other
  // four are filled with two UTF-16 spaces.
  std::string src = le("XY") + le("  ");
  b = item(src, OP_UALPHANUM, 0);
  mv::move_unicode(&a, &b);
  EXPECT_EQ(r, le("XY  "));
}

TEST_F(MoveUnicode, JustifiedItemMovesTrailingSpacesToTheFront) {
  // Four declared characters reserve 16 bytes; the text is their first 8.
  std::string src = le("AB  ") + le("    "), r(16, '?');
  // The measured text is "AB  ", 8 bytes. Its two trailing spaces move to the front; the
  // comparison covers those four characters.
  OperandRecord b = item(src, OP_UALPHANUM, 0), a = item(r, OP_JUST_UALPHANUM, 0);
  mv::move_unicode(&a, &b);
  EXPECT_EQ(r.substr(0, 8), le("  AB"));
}

TEST_F(MoveUnicode, AlphanumericSenderReencoded) {
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";  // encoded items convert through it
  std::string src = "XY", r(16, '?');
  OperandRecord b = item(src, OP_ALPHANUM, 0), a = item(r, OP_UALPHANUM, 0);
  mv::move_unicode(&a, &b);
  EXPECT_EQ(r.substr(0, 8), le("XY  "));
  // The length is given because the text begins with a zero byte, which would otherwise end it at
  // once.
  std::string wide = std::string("\0Q", 2);
  b = item(wide, OP_WIDE, 0);
  mv::move_unicode(&a, &b);
  EXPECT_EQ(r.substr(0, 8), le("Q   "));
}

TEST_F(MoveUnicode, OneByteLiteralFills) {
  std::string src = "0", r(8, '?');
  OperandRecord b = item(src, OP_FIGURATIVE, 0), a = item(r, OP_UALPHANUM, 0);
  mv::move_unicode(&a, &b);
  // Eight bytes hold four UTF-16 units, and the one literal byte is repeated in all of them.
  EXPECT_EQ(r, le("0000"));
}

TEST(MoveSpecial, CommandLineBothWays) {
  // The command line is process-wide, so it is blanked first to keep the result independent of
  // what was there.
  std::memset(Acmd_line, ' ', kCmdLineSize);
  std::memcpy(Acmd_line, "ARGS", 4);
  std::string r(6, '?');
  OperandRecord a = item(r, OP_ALPHANUM, 0), work{};
  mv::Amove_special(&a, &work, 0);
  EXPECT_EQ(r, "ARGS  ");
  std::string s = "NEW";
  a = item(s, OP_ALPHANUM, 0);
  mv::Amove_special(&a, &work, 1);
  EXPECT_EQ(std::string(Acmd_line, 5), "NEW  ");
  // The last byte shows that a three-byte sender is padded over the whole command line.
  EXPECT_EQ(Acmd_line[1023], ' ');
}

TEST(MoveNumericDescriptors, IndexesAndBounds) {
  start_convert();
  const CvtInfo cvt = settings();
  cobexec::set_running_cvt(&cvt);
  std::string data = "xx0123" "????";
  // The descriptors are used by number from 1, so entry 0 stays blank and the count is 2.
  StdDescriptor std[3] = {};
  std[1].address = reinterpret_cast<uintptr_t>(data.data());
  std[1].size = 4;
  std[1].type = OP_NSU;
  std[1].digits = 4;
  std[2].address = 6;  // thread-relative
  std[2].flags = kStdThreadRelative;
  std[2].size = 3;
  std[2].type = OP_NSU;
  std[2].digits = 3;
  ProgramRecord p{};
  p.std = std;
  p.std_count = 2;
  p.thread_data = reinterpret_cast<unsigned char *>(data.data());
  Apgm = &p;
  // The thread-relative item is in this record's data, not in the copy of
  // whatever program an earlier test left running.
  ProgramThreadInfo *const saved_pt = ApPTInfo;
  ApPTInfo = nullptr;
  Arca.index = 2;  // the sender's subscript
  Arca.index2 = 0;
  // The subscript 2 moves the sender from "xx01" to "0123". The target has three digits, so the
  // high-order zero is dropped and 123 is stored at offset 6.
  mv::AmoveNumeric(1, 2);
  EXPECT_EQ(data, "xx0123" "123?");
  EXPECT_EQ(Arca.index, 0);
  // A target outside the table stores nothing.
  data = "xx0999" "????";
  mv::AmoveNumeric(1, 3);
  EXPECT_EQ(data, "xx0999" "????");
  // The program record is a local as well, so the global pointer is cleared before it goes out of
  // scope.
  Apgm = nullptr;
  ApPTInfo = saved_pt;
  cobexec::set_running_cvt(nullptr);
}

}  // namespace
