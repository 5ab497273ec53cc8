// The screen description decoder on assembled descriptions: the option
// forms and codes, the placement of items one after another, the host and
// wrap rules, and the refusal of defective items.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/scrsect.h"

namespace {

using cobexec::screen::decode_item;
using cobexec::screen::decode_option;
using cobexec::screen::DecodeError;
using cobexec::screen::DecodePass;
using cobexec::screen::scrn_item;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;

// The description at word 1 (DSCR), then the data items the options name:
// DNUM holds 2.5 (three digits, one decimal), DTAB the digits "0305", DTEXT
// five characters, DNAT a national item of 4 characters.
std::string program(const std::string &items, int version = 73, int convflags = 0) {
  // The assembler works out the description's size as SCREND - SCR, so a case can list items of
  // any length. The .word 0 takes word 0, which puts DSCR at word 1, the operand pass_for loads.
  // An entry put before DSCR would shift that number.
  return "        .program DEC\n        .version " + std::to_string(version) +
         "\n        .convflags " + std::to_string(convflags) + "\n        .data\nSCR:\n" + items +
         "SCREND:\nNUM:    .value \"025\"\nTAB:    .value \"0305\"\nTEXT:   .value \"HELLO\"\n"
         "NAT:    .space 8\n        .desc\n        .word 0\n"
         "DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR\n"
         "DNUM:   .descriptor type=16, size=3, at=NUM, digits=3, scale=-1\n"
         "DTAB:   .descriptor type=16, size=2, at=TAB, digits=2\n"
         "DTEXT:  .descriptor type=10, size=5, at=TEXT\n"
         "DNAT:   .descriptor type=32, size=8, at=NAT\n"
         // The end of the code: an older-format STOP RUN before version 50.
         "        .code\n        .byte " + (version < 50 ? "0x58, 0x00" : "226") + "\n        .end\n";
}

// A pass over the loaded description with the statement's base at line 5,
// column 10 (as DISPLAY ... AT 0510 leaves it).
DecodePass pass_for(int columns, bool plus_base) {
  // A_load_op fills the record that the global opPtr points to, so it is aimed at the local d for
  // this one call. It must be put back before returning, or opPtr would point at a record that no
  // longer exists.
  OperandRecord *saved = opPtr;
  OperandRecord d{};
  opPtr = &d;
  A_load_op(1);
  opPtr = saved;
  DecodePass pass{};
  pass.description = d.address;
  pass.size = d.size;
  pass.column_plus_base = plus_base;
  pass.window_columns = columns;
  // Wrapping is on in every pass made here; a case varies only the window width and the
  // column-plus base flag.
  pass.wrap = true;
  pass.base_line = 500;
  pass.base_column = 1000;
  // conio is global and still holds the results of the case before, such as size, colour and given
  // bits. It is cleared first, and then the running position is set to the same place as the base.
  memset(&conio, 0, sizeof conio);
  conio.line = 500;
  conio.column = 1000;
  return pass;
}

// The result of one decoded item, in hundredths of a cell: five characters make a size of 500. A
// skipped item is recorded too, with the place conio held after it.
struct Placed {
  int64_t line, column, size;
  bool skipped;
  bool operator==(const Placed &o) const {
    return line == o.line && column == o.column && size == o.size && skipped == o.skipped;
  }
};
// Lets gtest print the places in words when an expectation on a vector of them fails.
std::ostream &operator<<(std::ostream &os, const Placed &p) {
  return os << "{" << p.line << ", " << p.column << ", " << p.size << (p.skipped ? ", skipped}" : "}");
}

// Decodes every item of the description; the places in hundredths.
std::vector<Placed> decode_all(DecodePass &pass, int purpose, std::string *error) {
  // Walks the description by byte offset, each item giving the offset of the next. Only the first
  // call passes first as true. On a refusal the walk ends, error gets the reason and the item's
  // offset, and the places decoded so far are returned. Without a refusal error is left as the
  // caller had it.
  std::vector<Placed> out;
  int64_t at = 0;
  for (bool first = true; at < pass.size; first = false) {
    int64_t next = 0;
    bool skipped = false;
    DecodeError e{};
    if (!decode_item(pass, at, purpose, first, &next, &skipped, &e)) {
      *error = std::string(e.what) + " at " + std::to_string(e.item);
      break;
    }
    // The place is copied out at once, because the next decode_item writes its own into the same
    // conio.
    out.push_back({conio.line, conio.column, conio.size, skipped});
    at = next;
  }
  return out;
}

// Absolute positions count from 1, so the decoder adds them to the base less 100: column 30 on
// base column 1000 gives 1000 + 3000 - 100 = 3900. Relative ones start from the previous item's
// line or from the column after its end: 3900 + 500 = 4400, and COLUMN MINUS 10 gives 3400.
TEST(ScreenDescription, ItemsArePlacedFromTheBaseAndFromTheItemBefore) {
  // Expected places worked out from the placement rules: the base is line
  // 5 column 10 (500, 1000); LINE 1 COL 1 absolute is the base itself.
  struct Case {
    const char *what;
    const char *items;
    // The width at which a column wraps. With 80 columns, column 72 from the base is 1000 + 7200 -
    // 100 = 8100, one cell too far, so it becomes column 100 one line down. Column 162 gives
    // 17100, which is two whole widths of 8000 plus 1100, so the line grows by 200.
    int columns;
    // Whether COLUMN PLUS counts from the last cell of the item before or from the cell after it.
    // An item at 1000 of size 500 ends before 1500; PLUS 2 then gives 1600 with the flag and 1700
    // without.
    bool plus_base;
    // One entry per item, skipped ones included. The item for graphical hosts shows size 0 and
    // leaves the running column alone, so the item after it still starts at 1500, where the first
    // one ended.
    std::vector<Placed> expect;
  };
  const Case kCases[] = {
      {"absolute line 1, column 1 is the base; the next item follows its width",
       "  .sitem 0x15, DTEXT, 0, l2=100, l3=100\n  .sitem 0x05, DTEXT, 0, l2=100\n", 80, true,
       {{500, 1000, 500, false}, {500, 1500, 500, false}}},
      {"COLUMN PLUS 2 leaves one blank with the column-plus base flag",
       "  .sitem 0x15, DTEXT, 0, l2=100, l3=100\n  .sitem 0x25, DTEXT, 0, l2=100, w3=200\n", 80, true,
       {{500, 1000, 500, false}, {500, 1600, 500, false}}},
      {"COLUMN PLUS 2 leaves two blanks without it",
       "  .sitem 0x15, DTEXT, 0, l2=100, l3=100\n  .sitem 0x25, DTEXT, 0, l2=100, w3=200\n", 80, false,
       {{500, 1000, 500, false}, {500, 1700, 500, false}}},
      {"COLUMN PLUS 1 with the flag touches the item before",
       "  .sitem 0x15, DTEXT, 0, l2=100, l3=100\n  .sitem 0x25, DTEXT, 0, l2=100, l3=100\n", 80, true,
       {{500, 1000, 500, false}, {500, 1500, 500, false}}},
      {"COLUMN MINUS moves back from the running column",
       "  .sitem 0x15, DTEXT, 0, l2=100, w3=3000\n  .sitem 0x35, DTEXT, 0, l2=100, w3=1000\n", 80, false,
       {{500, 3900, 500, false}, {500, 3400, 500, false}}},
      {"an item for graphical hosts takes no room on a terminal",
       "  .sitem 0x15, DTEXT, 0, l2=100, l3=100\n  .sitem 0x05, DTEXT, 0, w31=0x8000\n"
       "  .sitem 0x05, DTEXT, 0\n",
       80, true, {{500, 1000, 500, false}, {500, 1000, 0, true}, {500, 1500, 500, false}}},
      {"an item for character hosts only is placed",
       "  .sitem 0x05, DTEXT, 0, w31=0x4000\n", 80, true, {{500, 1000, 500, false}}},
      {"line plus and line minus from the previous line",
       "  .sitem 0x15, DTEXT, 0, l2=100, l3=100\n  .sitem 0x19, DTEXT, 0, l2=200, l3=100\n"
       "  .sitem 0x1D, DTEXT, 0, l2=100, l3=100\n",
       80, true, {{500, 1000, 500, false}, {700, 1000, 500, false}, {600, 1000, 500, false}}},
      {"column 81 of an 80-column window goes to column 1 of the next line",
       "  .sitem 0x15, DTEXT, 0, w2=300, w3=7200\n", 80, true, {{800, 100, 500, false}}},
      {"a column well past the width wraps by whole lines",
       "  .sitem 0x15, DTEXT, 0, l2=100, w3=16200\n", 80, true, {{700, 1100, 500, false}}},
      {"a national item's width is halved, a SIZE too",
       "  .sitem 0x15, DNAT, 0, l2=100, l3=100\n  .sitem 0x15, DNAT, 0, l2=200, l3=100, w4=800\n", 80,
       true, {{500, 1000, 400, false}, {600, 1000, 400, false}}},
      {"an item without data is zero wide", "  .sitem 0x14, 0, 0, l2=100, l3=100\n  .sitem 0x00, 0, 0\n",
       80, true, {{500, 1000, 0, false}, {500, 1000, 0, false}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(c.items));
    ASSERT_NE(p, nullptr);
    // The program is loaded and bound before pass_for runs, since pass_for takes the description
    // from operand 1 of that program.
    Ainterp_bind();
    DecodePass pass = pass_for(c.columns, c.plus_base);
    std::string error;
    EXPECT_EQ(decode_all(pass, cobexec::screen::kDisplay, &error), c.expect);
    // decode_all writes error only on a refusal, so an empty string means that the walk reached
    // the description's end.
    EXPECT_EQ(error, "");
  }
}

TEST(ScreenDescription, OptionFormsAndCodes) {
  struct Case {
    const char *what;
    const char *items;
    // 1 decodes for DISPLAY and 2 for ACCEPT, which decides which of the value tables in options
    // 25 and 26 is taken.
    int purpose;
    // Runs after the decode and looks at the globals it filled: conio, scrn_item and opA.
    std::function<void(const ProgramRecord *)> check;
  };
  const Case kCases[] = {
      {"compact and 2-byte literals: line and column in hundredths",
       "  .sitem 0x14, 0, 0, l2=200, w3=1200\n", 1,
       [](const ProgramRecord *) {
         EXPECT_EQ(conio.line, 600);
         EXPECT_EQ(conio.column, 2100);
       }},
      {"the 0xFF form's 4-byte literal", "  .sitem 0x14, 0, 0, l2=100, L3=500\n", 1,
       [](const ProgramRecord *) { EXPECT_EQ(conio.column, 1400); }},
      {"a line from a data item holding 2.5 is 250 and variable", "  .sitem 0x14, 0, 0, x2=DNUM\n", 1,
       [](const ProgramRecord *) {
         // 2.5 lines become 250 hundredths, so the fraction is kept: 500 + 250 - 100 = 650.
         EXPECT_EQ(conio.line, 650);
         EXPECT_TRUE(scrn_item.changed_a & 0x01);
       }},
      {"the compact data-item form", "  .sitem 0x14, 0, 0, d2=DNUM\n", 1,
       [](const ProgramRecord *) { EXPECT_EQ(conio.line, 650); }},
      {"an offset slot moves a data item's address", "  .sitem 0x14, 0, 0, l40=2, extra=9, d3=DTAB\n", 1,
       [](const ProgramRecord *) {
         EXPECT_EQ(conio.column, 1400);  // "05" at TAB + 2
         // The offset stays in the slot that extra names, and the operand of the next option is
         // read 2 bytes further on.
         EXPECT_EQ(scrn_item.slots[9], 2u);
       }},
      {"a foreground after a colour's foreground leaves it", "  .sitem 0, 0, 0, l5=0x21, l43=4\n", 1,
       [](const ProgramRecord *) { EXPECT_EQ(conio.color, 0x21u); }},
      {"foreground and background into an empty colour", "  .sitem 0, 0, 0, l43=4, l44=2\n", 1,
       [](const ProgramRecord *) { EXPECT_EQ(conio.color, 5u | 3u << 5); }},
      {"SIZE sets the size-given bit", "  .sitem 0, DTEXT, 0, w4=800\n", 1,
       [](const ProgramRecord *) {
         // The SIZE of 8 cells replaces the 500 that the five characters of DTEXT would give.
         EXPECT_EQ(conio.size, 800);
         EXPECT_TRUE(conio.given & kGivenSize);
       }},
      {"visible 0 hides, enabled 0 disables", "  .sitem 0, 0, 0, l21=0, l22=0\n", 1,
       [](const ProgramRecord *) { EXPECT_EQ(conio.given & (kGivenHidden | kGivenDisabled), kGivenHidden | kGivenDisabled); }},
      {"the escape code and the 0x80 form with an escape", "  .sitem 0, 0, 0, l72=7, x64=6, l60=5\n", 1,
       [](const ProgramRecord *) {
         EXPECT_EQ(scrn_item.event_id, 7);
         EXPECT_EQ(scrn_item.creation[3], 6);  // 60, 61, 62, then 64
         EXPECT_EQ(scrn_item.creation[0], 5);
       }},
      {"procedures, prompt, accept options and attribute word",
       "  .sitem 0x02, DTEXT, 0x1234, l9=4, l10=5, l11=6, l6='*', w1=0x8040\n", 2,
       [](const ProgramRecord *) {
         EXPECT_EQ(scrn_item.before, 4);
         EXPECT_EQ(scrn_item.after, 5);
         EXPECT_EQ(scrn_item.exception, 6);
         EXPECT_EQ(conio.prompt_char, '*');
         EXPECT_EQ(conio.accept_options, 0x8040u);
         EXPECT_EQ(conio.attributes, 0x1234u);
         EXPECT_EQ(conio.screen_item_flags, 0x02);
       }},
      {"a value table with its count and step", "  .sitem 0, 0, 0, l41=3, extra=0x00050010\n", 1,
       [](const ProgramRecord *) {
         EXPECT_EQ(conio.value_table_item, 3);
         // The extra word holds two numbers: the upper half of 0x00050010 is the count, 5, and the
         // lower half is the step, 0x10 or 16.
         EXPECT_EQ(conio.value_table_count, 5);
         EXPECT_EQ(conio.value_table_step, 16);
       }},
      {"the DISPLAY value table counts only for DISPLAY",
       "  .sitem 0, 0, 0, l25=3, extra=0x00050010, l26=4, extra=0x00060020\n", 1,
       [](const ProgramRecord *) { EXPECT_EQ(conio.value_table_count, 5); }},
      {"the ACCEPT value table counts only for ACCEPT",
       "  .sitem 0, 0, 0, l25=3, extra=0x00050010, l26=4, extra=0x00060020\n", 2,
       [](const ProgramRecord *) { EXPECT_EQ(conio.value_table_count, 6); }},
      {"a property option ends the options of a DISPLAY decode", "  .sitem 0x80, DTEXT, 0, l5=1, l23=9, l6=65\n", 1,
       [](const ProgramRecord *) {
         EXPECT_EQ(scrn_item.properties_at, 8);  // length, flags, operand, attributes, option 5
         // Two options of 2 bytes each lie between the stop at 8 and the item's end at 12. They
         // are left for decode_option to read.
         EXPECT_EQ(scrn_item.item_end, 12);
         // Option 6 was not read: the prompt is SCRN_PROMPT's.
         EXPECT_EQ(conio.prompt_char, static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT", 0)));
       }},
      {"constructor arguments are passed over in pairs", "  .sitem 0x80, 0, 0, l70=1, d71=DTEXT, l6=66\n", 1,
       [](const ProgramRecord *) {
         EXPECT_EQ(scrn_item.constructor_first, 6);
         // First and last are both the offset of the pair's first option. They are equal here
         // because the item has a single pair, options 70 and 71.
         EXPECT_EQ(scrn_item.constructor_last, 6);
         // 66 is 'B'. Option 6 comes after the pair, so this shows that decoding goes on behind
         // constructor arguments, while a property option ends it.
         EXPECT_EQ(conio.prompt_char, 'B');
       }},
      {"the item's data offset moves its data", "  .sitem 0x01, DTEXT, 0, l7=1\n", 1,
       [](const ProgramRecord *) {
         ASSERT_NE(opA.address, nullptr);
         EXPECT_EQ(opA.address[0], 'E');  // "HELLO" from its second byte
       }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(c.items));
    ASSERT_NE(p, nullptr);
    Ainterp_bind();
    DecodePass pass = pass_for(80, true);
    int64_t next = 0;
    bool skipped = false;
    DecodeError e{};
    // A failed ASSERT leaves the whole test function, so the cases after it would not run.
    ASSERT_TRUE(decode_item(pass, 0, c.purpose, true, &next, &skipped, &e)) << e.what;
    // Each description holds one item, so the next offset is its end. This holds even where a
    // property option stopped the decode early.
    EXPECT_EQ(next, pass.size);
    c.check(p);
  }
}

TEST(ScreenDescription, LiteralPositionsOfOldObjectsAreInCells) {
  // Up to object version 23 a literal LINE 3 means 300; from 24 on the
  // compiler writes 300 itself.
  struct Case {
    int version;
    const char *items;
    int32_t line;
  };
  const Case kCases[] = {{23, "  .sitem 0x14, 0, 0, l2=3\n", 700}, {24, "  .sitem 0x14, 0, 0, w2=300\n", 700},
                         {24, "  .sitem 0x14, 0, 0, l2=3\n", 403}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(c.items, c.version));
    ASSERT_NE(p, nullptr);
    Ainterp_bind();
    DecodePass pass = pass_for(80, true);
    std::string error;
    decode_all(pass, 1, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(conio.line, c.line);
  }
}

TEST(ScreenDescription, LongItemsHaveTwoLengthBytes) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program("  .sitem 0x14, 0, 0, l2=200\n  .sitem 0x18, 0, 0, l2=100\n", 73, 0x8000));
  ASSERT_NE(p, nullptr);
  Ainterp_bind();
  DecodePass pass = pass_for(80, true);
  // Each item has two length bytes, one of flags, two of operand, two of attributes and a 2-byte
  // option: 9 in all. With one length byte it would be 8.
  EXPECT_EQ(pass.size, 2 * 9);
  std::string error;
  const std::vector<Placed> places = decode_all(pass, 1, &error);
  EXPECT_EQ(error, "");
  // The count is asserted before places[1] is read, which would be out of bounds if the second
  // item had been refused.
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[1].line, 700);
}

TEST(ScreenDescription, DefectiveItemsAreRefused) {
  struct Case {
    const char *what;
    const char *items;
    // Only pass.size shrinks; the bytes stay in memory. An item with one 2-byte option is 8 bytes
    // long, so a cut of 1 leaves its length byte claiming more than the 7 that remain. A bare
    // header of 6 bytes cut by 2 is refused before its length matters.
    int64_t cut;  // bytes taken from the description's end
    const char *error;
  };
  const Case kCases[] = {
      {"an option that runs past its item", "  .sitem 0, 0, 0, raw=x\"82\"\n", 0, "option past the item's end"},
      {"a 4-byte literal cut short", "  .sitem 0, 0, 0, raw=x\"FF0300\"\n", 0, "option past the item's end"},
      {"an escape without its code", "  .sitem 0, 0, 0, raw=x\"3F\"\n", 0, "option past the item's end"},
      {"a value table without its count", "  .sitem 0, 0, 0, raw=x\"290100\"\n", 0, "option past the item's end"},
      {"offset slot 40", "  .sitem 0, 0, 0, l40=1, extra=40\n", 0, "offset slot out of range"},
      {"an operand that does not exist", "  .sitem 0, 0, 0, D2=4000\n", 0, "operand does not exist"},
      {"a data operand that does not exist", "  .sitem 0, 4000, 0\n", 0, "operand does not exist"},
      {"a reference that does not exist", "  .sitem 0, 0, 0, w15=4000\n", 0, "operand does not exist"},
      {"option code 0", "  .sitem 0, 0, 0, raw=x\"00\"\n", 0, "unknown option code"},
      {"an escaped code above 72", "  .sitem 0, 0, 0, raw=x\"3F4901\"\n", 0, "unknown option code"},
      {"an item longer than the description", "  .sitem 0, 0, 0, l2=1\n", 1, "item length out of range"},
      {"a header cut short", "  .sitem 0, 0, 0\n", 2, "item header past the description's end"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(c.items));
    ASSERT_NE(p, nullptr);
    Ainterp_bind();
    DecodePass pass = pass_for(80, true);
    pass.size -= c.cut;
    std::string error;
    decode_all(pass, 1, &error);
    // The defective item is the only one in its description, so the offset reported is 0.
    EXPECT_EQ(error, std::string(c.error) + " at 0");
  }
}

TEST(ScreenDescription, DecodeOptionReadsOneOptionAtTheCursor) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program("  .sitem 0x80, 0, 0, l23=9, w47=0x8005, l70=3\n"));
  ASSERT_NE(p, nullptr);
  Ainterp_bind();
  DecodePass pass = pass_for(80, true);
  int64_t next = 0;
  bool skipped = false;
  DecodeError e{};
  // This decode stops at option 23, the first property, and leaves the offset where decode_option
  // can take over.
  ASSERT_TRUE(decode_item(pass, 0, 1, true, &next, &skipped, &e));
  int64_t at = scrn_item.properties_at;
  // Option 23 is the first option, so the properties start right after the 6-byte header.
  ASSERT_EQ(at, 6);
  int code = 0;
  // decode_option moves the cursor past what it read, so the calls below walk the remaining
  // options in order.
  ASSERT_TRUE(decode_option(pass, &at, scrn_item.item_end, &code, &e));
  EXPECT_EQ(code, 23);
  EXPECT_EQ(scrn_item.property_code, 9u);
  ASSERT_TRUE(decode_option(pass, &at, scrn_item.item_end, &code, &e));
  EXPECT_EQ(code, 47);  // bit 15: a comment text's operand
  EXPECT_EQ(scrn_item.comment, 5);
  // The 9 from option 23 is gone: a comment operand leaves no property code behind.
  EXPECT_EQ(scrn_item.property_code, 0u);
  EXPECT_TRUE(scrn_item.single_value);
  ASSERT_TRUE(decode_option(pass, &at, scrn_item.item_end, &code, &e));
  EXPECT_EQ(code, 70);
  EXPECT_EQ(scrn_item.property_code, 3u);
  EXPECT_EQ(at, scrn_item.item_end);
  // With the cursor at the item's end there is no option left, and the call returns false.
  EXPECT_FALSE(decode_option(pass, &at, scrn_item.item_end, &code, &e));
}

}  // namespace
