// Debug information as objasm writes it: loading the symbols, source files
// and line table (also from damaged objects), translating addresses and
// lines, and the paragraph lookup.
#include "runtime/debug/dbgsyms.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "runtime/internal/loadtesting.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "support/library/internal/objfile.h"
#include "support/stdlib/internal/endian.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;

std::vector<std::uint8_t> assemble(const std::string &source) {
  objasm::Result r = objasm::assemble(source, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  return r.bytes;
}

// A program record for an image in memory (no loader): what the readers of
// the debug information look at.
class Image {
 public:
  explicit Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    mem_ = DebugMemoryImage{bytes_.data(), bytes_.size()};
    if (bytes_.size() >= o::kHeaderSize) {
      o::Header h{bytes_.data()};
      rec_.version = static_cast<std::uint8_t>(h.version());
      rec_.old_words[0] = h.u16(o::kHdrWord16);
      rec_.old_words[1] = h.u16(o::kHdrWord30);
    }
    strcpy(rec_.name, "DBGT");
  }
  ~Image() { Adbg_free(&rec_); }
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;
  DebugSource source() { return Adbg_memory_source(&mem_); }
  ProgramRecord *rec() { return &rec_; }
  DebugInfo *info() { return static_cast<DebugInfo *>(rec_.debug_syms); }
  // Loads the header (source files, line table) and the symbols.
  int load() { return Adbg_load_header(&rec_, source(), 1, nullptr, 0); }
  std::vector<std::uint8_t> &bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  DebugMemoryImage mem_{};
  ProgramRecord rec_{};
};

// The debug header block of an image (version 61 and up).
std::uint32_t debug_block(const std::vector<std::uint8_t> &b) { return kelmo::load_be32(b.data() + o::kHdrDebug); }
std::uint16_t debug_word(const std::vector<std::uint8_t> &b, int at) {
  return kelmo::load_be16(b.data() + o::block_offset(debug_block(b)) + at);
}

// Three source files and statements in code-address order: S1 (file 1,
// line 5) at 1, S2 (1, 8) at 3, S3 (1, 12) at 5, S4 (0, 3) at 6, S5 (2, 4)
// at 7, S6 (file 9, which does not exist, line 7) at 8, S7 (1, 20) at 9.
const char kLines[] =
    "        .program DBGT\n"
    "        .version 73\n"
    "        .code\n"
    "        NOP\n"
    "S1:     DbgStatement\n"
    "        NOP\n"
    "S2:     DbgStatement\n"
    "        NOP\n"
    "S3:     DbgStatement\n"
    "S4:     DbgStatement\n"
    "S5:     DbgStatement\n"
    "S6:     DbgStatement\n"
    "S7:     DbgStatement\n"
    "        Stop 0\n"
    "        .dbgfile \"/x/prog.cbl\"\n"
    "        .dbgfile \"/home/u/src/prog.cbl\"\n"
    "        .dbgfile \"/y/Prog.Cbl\"\n"
    "        .dbgline S1, 5, 1\n"
    "        .dbgline S2, 8, 1\n"
    "        .dbgline S3, 12, 1\n"
    "        .dbgline S4, 3, 0\n"
    "        .dbgline S5, 4, 2\n"
    "        .dbgline S6, 7, 9\n"
    "        .dbgline S7, 20, 1\n"
    "        .dbgpara \"MAIN\", S1\n"
    "        .end\n";

TEST(DebugLines, FileAndLineToAddress) {
  // Expected addresses follow the program above; the file matches are the
  // exact, tail and base-name rules in that order.
  struct Case {
    const char *file;
    long line;
    int result;
    unsigned long address;
  };
  const Case kCases[] = {
      {"/home/u/src/prog.cbl", 8, 1, 3},
      {"/HOME/U/SRC/PROG.CBL", 8, 1, 3},       // the whole name without regard to case
      {"C:\\work\\src\\prog.cbl", 8, 1, 3},    // tail match, 13 beats /x/prog.cbl's 9
      {"C:\\work\\src\\prog.cbl", 10, 1, 5},   // between two statements: the next one
      {"C:\\work\\src\\prog.cbl", 2, -4, 0},   // before the table's first statement
      {"C:\\work\\src\\prog.cbl", 21, -4, 0},  // after the file's last statement
      {"prog.cbl", 3, 1, 6},                   // base name, exact: the first file
      {"Prog.Cbl", 4, 1, 7},                   // base name, exact: the third file
      {"PROG.CBL", 3, 1, 6},                   // base name without regard to case
      {"other.cbl", 1, -3, 0},
      {"", 1, -3, 0},
  };
  Image img(assemble(kLines));
  ASSERT_EQ(img.load(), 1);
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line));
    std::string name = c.file;
    unsigned long address = 0;
    EXPECT_EQ(Adbg_translate_line(img.rec(), img.source(), &address, name.data(), c.line), c.result);
    if (c.result == 1) {
      EXPECT_EQ(address, c.address);
    }
    EXPECT_EQ(name.find('\\'), std::string::npos);
  }
}

TEST(DebugLines, AddressToFileAndLine) {
  struct Case {
    unsigned long address;
    int result;
    const char *file;  // null: none
    int line;
  };
  const Case kCases[] = {
      {0, 0, nullptr, 0},                     // below the first statement
      {1, 1, "/home/u/src/prog.cbl", 5},
      {4, 1, "/home/u/src/prog.cbl", 8},      // the last entry below it
      {6, 1, "/x/prog.cbl", 3},
      {8, 0, nullptr, 7},                     // file index 9 names no file
      {9, 1, "/home/u/src/prog.cbl", 20},
      {0x123456, 1, "/home/u/src/prog.cbl", 20},  // past the last entry
  };
  Image img(assemble(kLines));
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.address);
    const char *file = "x";
    int line = -1;
    // The line table loads on demand, with the header.
    EXPECT_EQ(Adbg_translate_address(img.rec(), img.source(), c.address, &file, &line, 1), c.result);
    EXPECT_EQ(line, c.line);
    if (c.file) {
      EXPECT_STREQ(file, c.file);
    } else {
      EXPECT_EQ(file, nullptr);
    }
  }
}

TEST(DebugLines, NoLineTable) {
  Image img(assemble("        .program P\n        .code\nA:      NOP\n        .dbgfile \"p.cbl\"\n"
                     "        .dbgpara \"A\", A\n"));
  std::string name = "p.cbl";
  unsigned long address = 0;
  EXPECT_EQ(Adbg_translate_line(img.rec(), img.source(), &address, name.data(), 1), -2);
  const char *file = nullptr;
  int line = 0;
  EXPECT_EQ(Adbg_translate_address(img.rec(), img.source(), 0, &file, &line, 1), -1);
  // Without debug information at all, and without asking for the header.
  Image plain(assemble("        .program P\n        .code\n        NOP\n"));
  EXPECT_EQ(Adbg_translate_line(plain.rec(), plain.source(), &address, name.data(), 1), -2);
  EXPECT_EQ(Adbg_translate_address(img.rec(), img.source(), 0, &file, &line, 0), -1);
}

// Data items, section titles and paragraphs with their trailers and tables.
const char kSymbols[] =
    "        .program DBGT\n"
    "        .version 73\n"
    "        .data\n"
    "REC:    .space 30\n"
    "        .desc\n"
    "        .word 0\n"
    "D-REC:  .descriptor type=12, size=30, at=REC\n"
    "D-AMT:  .descriptor type=16, size=3, at=REC, digits=3\n"
    "        .code\n"
    "        NOP\n"
    "P1:     NOP\n"
    "P2:     NOP\n"
    "        Stop 0\n"
    "        .dbgdata \"WORKING-STORAGE SECTION\", level=0\n"
    "        .dbgdata \"CUSTOMER-REC\", D-REC, level=1, quals=1\n"
    "        .dbgdata \"AMOUNT\", D-AMT, level=5, quals=2, parent=1, occurs=\"3:10\", value=7\n"
    "        .dbgpara \"P2\", P2\n"
    "        .dbgpara \"P1\", P1\n"
    "        .dbgfile \"dbgt.cbl\"\n"
    "        .end\n";

TEST(DebugSymbols, LoadsEntriesNamesAndHash) {
  Image img(assemble(kSymbols));
  ASSERT_EQ(img.load(), 1);
  const DebugInfo *d = img.info();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->data_count, 3);
  ASSERT_EQ(d->para_count, 2);
  EXPECT_EQ(d->flags, 8);
  const DebugSymbol *s = d->symbols;
  EXPECT_STREQ(s[0].name, "WORKING-STORAGE SECTION");
  EXPECT_EQ(s[0].parent, -1);
  EXPECT_STREQ(s[1].name, "CUSTOMER-REC");
  EXPECT_EQ(s[1].level, 1);
  EXPECT_EQ(s[1].qualifiers, 1);
  EXPECT_EQ(s[1].desc[0], 12);
  EXPECT_EQ(s[1].occurs, nullptr);
  EXPECT_STREQ(s[2].name, "AMOUNT");
  EXPECT_EQ(s[2].parent, 1);
  ASSERT_NE(s[2].occurs, nullptr);
  EXPECT_EQ(s[2].occurs->stride[0], 3);
  EXPECT_EQ(s[2].occurs->max[0], 10);
  EXPECT_EQ(s[2].occurs->stride[1], 0);
  EXPECT_EQ(s[2].occurs->value, 7);
  // Paragraphs in address order whatever the source order was.
  EXPECT_STREQ(s[3].name, "P1");
  EXPECT_STREQ(s[4].name, "P2");
  // Each name's chain holds it.
  for (int i = 0; i < 5; ++i) {
    const DebugSymbol *e = d->hash[hash_id(s[i].name, static_cast<int>(strlen(s[i].name)))];
    while (e && e != &s[i]) e = e->hash_next;
    EXPECT_EQ(e, &s[i]) << s[i].name;
  }
}

TEST(DebugSymbols, OlderObjectsUseTheHeaderWords) {
  // Version 32: symbols from header word 28, counts in words 16 and 30,
  // 4-byte dimension entries, no trailers.
  Image img(assemble(
      "        .program OLD\n        .version 32\n        .code\nA:      NOP\nB:      NOP\n"
      "        .dbgdata \"X\", \"\\x10\\x03\\x00\\x00\\x03\\x00\", occurs=\"3:4\"\n"
      "        .dbgpara \"A\", A\n        .dbgpara \"B\", B\n"));
  const std::vector<std::uint8_t> &b = img.bytes();
  ASSERT_GT(b.size(), o::kHeaderSize);
  const long first = kelmo::load_be16(b.data() + o::kHdrDebug);
  const long names = kelmo::load_be16(b.data() + o::kHdrMaxDigits) * 16;
  ASSERT_GT(first, 0);
  ASSERT_EQ(Adbg_load_symbols(img.rec(), img.source(), first, 0, static_cast<uint64_t>(names)), 1);
  ASSERT_EQ(img.info()->data_count, 1);
  ASSERT_EQ(img.info()->para_count, 2);
  ASSERT_NE(img.info()->symbols[0].occurs, nullptr);
  EXPECT_EQ(img.info()->symbols[0].occurs->max[0], 4);
  EXPECT_STREQ(img.info()->symbols[2].name, "B");
}

TEST(DebugSymbols, EmptySymbolBlockContributesNothing) {
  std::string src = kSymbols;
  src.insert(src.find("        .dbgdata \"AMOUNT\""), "        .dbgemptyblock\n");
  Image img(assemble(src));
  ASSERT_EQ(img.load(), 1);
  EXPECT_EQ(img.info()->data_count, 3);
  EXPECT_EQ(img.info()->para_count, 2);
  EXPECT_STREQ(img.info()->symbols[2].name, "AMOUNT");
}

TEST(DebugSymbols, AllOnesDebugBlockLoadsNothing) {
  std::string src = kSymbols;
  src.insert(src.find("        .end"), "        .header 28, 4, 0xFFFFFFFF\n");
  Image img(assemble(src));
  EXPECT_EQ(img.load(), 0);
  EXPECT_TRUE(!img.info() || !img.info()->symbols);
  EXPECT_EQ(img.rec()->no_debug_stop, 1);
}

TEST(DebugSymbols, SourceNameLengthNeverSplitsAcrossBlocks) {
  // The first entry takes 2 + 253 bytes: one byte is left in its block.
  const std::string longname(252, 'a');
  Image img(assemble("        .program P\n        .code\nA:      NOP\n        .dbgfile \"" + longname +
                     "\"\n        .dbgfile \"second.cbl\"\n        .dbgline A, 1, 1\n"));
  ASSERT_EQ(img.load(), 1);
  ASSERT_EQ(img.info()->source_count, 2);
  EXPECT_EQ(img.info()->source_files[0], longname);
  EXPECT_STREQ(img.info()->source_files[1], "second.cbl");
}

TEST(DebugSymbols, BackslashesBecomeSlashes) {
  Image img(assemble("        .program P\n        .code\nA:      NOP\n        .dbgfile \"C:\\\\src\\\\p.cbl\"\n"
                     "        .dbgline A, 1\n"));
  ASSERT_EQ(img.load(), 1);
  EXPECT_STREQ(img.info()->source_files[0], "C:/src/p.cbl");
}

// The block offset of the first symbol record of an image.
std::size_t symbols_at(const std::vector<std::uint8_t> &b) { return o::block_offset(debug_word(b, 6)); }

TEST(DebugSymbols, DamagedRecordsEndTheirBlock) {
  // Each damage is made in the record of CUSTOMER-REC (the second record);
  // the records before it in its block stay, those after it are lost.
  struct Case {
    const char *what;
    std::size_t at;  // from the start of CUSTOMER-REC's record
    std::uint8_t value;
    int data_after;
  };
  const std::size_t name = strlen("CUSTOMER-REC") + 1;
  const Case kCases[] = {
      {"descriptor length 17", name, 17, 1},
      {"trailer length 6", name + 1 + 4 + 1, 6, 1},  // descriptor: 4 bytes of type 12
      {"trailer running past the block", name + 1 + 4 + 1, 255, 1},
  };
  const std::vector<std::uint8_t> good = assemble(kSymbols);
  const std::size_t rec = symbols_at(good) + strlen("WORKING-STORAGE SECTION") + 1 + 2 + 7;
  ASSERT_EQ(std::string(reinterpret_cast<const char *>(good.data() + rec)), "CUSTOMER-REC");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bad = good;
    bad[rec + c.at] = c.value;
    Image img(bad);
    (void)img.load();
    ASSERT_NE(img.info(), nullptr);
    EXPECT_EQ(img.info()->data_count, c.data_after);
    EXPECT_EQ(img.info()->para_count, 0);
  }
}

TEST(DebugSymbols, NameWithoutZeroByteEndsTheBlock) {
  std::vector<std::uint8_t> b = assemble(kSymbols);
  const std::size_t at = symbols_at(b);
  // Fill the whole block with letters: no record can be read.
  for (std::size_t i = 0; i < o::kBlockSize; ++i) b[at + i] = 'A';
  Image img(b);
  EXPECT_EQ(img.load(), 1);  // the source-less header still loads
  EXPECT_TRUE(!img.info()->symbols);
}

TEST(DebugSymbols, NamesAreaBoundedByTheBlocks) {
  std::vector<std::uint8_t> b = assemble(kSymbols);
  const std::size_t h = o::block_offset(debug_block(b));
  // 16 x 0xFFFF + 1 MB x 0xFFFF: some 68 GB.
  b[h + 10] = b[h + 11] = b[h + 22] = b[h + 23] = 0xFF;
  Image img(b);
  ASSERT_EQ(img.load(), 1);
  EXPECT_EQ(img.info()->data_count, 3);
  EXPECT_LE(img.info()->names_size, 5u * 256u);
}

TEST(DebugSymbols, ParagraphsStoredOutOfOrderAreSorted) {
  std::vector<std::uint8_t> b = assemble(kSymbols);
  // Swap the two paragraph records' offsets (P1 at 1, P2 at 2).
  std::size_t at = symbols_at(b);
  std::vector<std::size_t> offsets;
  for (std::size_t i = at; i + 3 < at + o::kBlockSize; ++i)
    if (b[i] == 'P' && (b[i + 1] == '1' || b[i + 1] == '2') && b[i + 2] == 0 && b[i + 3] == 127) offsets.push_back(i + 4);
  ASSERT_EQ(offsets.size(), 2u);
  std::swap(b[offsets[0] + 1], b[offsets[1] + 1]);
  Image img(b);
  ASSERT_EQ(img.load(), 1);
  const DebugInfo *d = img.info();
  ASSERT_EQ(d->para_count, 2);
  // Now P2 is at 1 and P1 at 2: the table is in address order again.
  EXPECT_STREQ(d->symbols[3].name, "P2");
  EXPECT_EQ(Adbg_paragraph_at(d, 2), &d->symbols[4]);
}

TEST(DebugSymbols, SourceTableCutShort) {
  std::vector<std::uint8_t> b = assemble(kLines);
  const std::size_t files = o::block_offset(debug_word(b, 16));
  // The second name's length runs past the end of the object.
  const std::size_t second = files + 2 + strlen("/x/prog.cbl") + 1;
  b[second] = 0xFF;
  b[second + 1] = 0xFF;
  b.resize(files + o::kBlockSize);
  Image img(b);
  (void)img.load();
  ASSERT_NE(img.info(), nullptr);
  EXPECT_EQ(img.info()->source_count, 1);
}

TEST(ParagraphLookup, Bisection) {
  Image img(assemble(kSymbols));
  ASSERT_EQ(img.load(), 1);
  const DebugInfo *d = img.info();
  struct Case {
    unsigned long address;
    const char *name;
  };
  const Case kCases[] = {{0, "P1"}, {1, "P1"}, {2, "P2"}, {3, "P2"}, {0x50000, "P2"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.address);
    const DebugSymbol *e = Adbg_paragraph_at(d, c.address);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, c.name);
  }
}

TEST(ParagraphLookup, Texts) {
  Image img(assemble(kSymbols));
  ASSERT_EQ(img.load(), 1);
  struct Case {
    unsigned offset, segment;
    int prefix;
    const char *text;
  };
  const Case kCases[] = {
      {0, 0, 1, "at Start"}, {0, 3, 1, "at Start"}, {1, 0, 1, "Unknown paragraph"},
      {0, 4, 1, "in P2"},    {4, 0, 1, "in P2"},    {4, 0, 0, "P2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char text[70];
    Adbg_paragraph_text(img.rec(), c.offset, c.segment, text, c.prefix);
    EXPECT_STREQ(text, c.text);
  }
  Image none(assemble("        .program P\n        .code\n        NOP\n"));
  char text[70];
  Adbg_paragraph_text(none.rec(), 8, 0, text, 1);
  EXPECT_STREQ(text, "No symbols");
}

TEST(DebugSymbols, DamagedImagesNeverReadOutside) {
  // Every byte inverted in turn, and the image cut every 64 bytes: the
  // loads and translations stay inside the image (ASan watches).
  const std::vector<std::uint8_t> good = assemble(std::string(kSymbols).replace(
      std::string(kSymbols).find("        .end"), 0, "        .dbgline P1, 3\n        .dbgsrc 3, \"  MOVE A TO B\", P1\n"));
  auto exercise = [](std::vector<std::uint8_t> bytes) {
    Image img(std::move(bytes));
    (void)img.load();
    const char *file = nullptr;
    int line = 0;
    (void)Adbg_translate_address(img.rec(), img.source(), 1, &file, &line, 1);
    std::string name = "dbgt.cbl";
    unsigned long address = 0;
    (void)Adbg_translate_line(img.rec(), img.source(), &address, name.data(), 3);
    (void)Adbg_load_listing_index(img.rec(), img.source());
    char text[70];
    Adbg_paragraph_text(img.rec(), 2, 0, text, 1);
  };
  const std::size_t from = o::block_offset(debug_block(good));
  for (std::size_t i = from; i < good.size(); ++i) {
    std::vector<std::uint8_t> bad = good;
    bad[i] = static_cast<std::uint8_t>(~bad[i]);
    exercise(bad);
  }
  for (std::size_t n = 0; n < good.size(); n += 64) exercise(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
}

}  // namespace

namespace {

TEST(DebugListing, IndexAndOptions) {
  std::string src = kLines;
  src.insert(src.find("        .end"),
             "        .cmdline \"-Zd prog.cbl\"\n"
             "        .dbgsrc 4, \"       PROCEDURE DIVISION.\"\n"
             "        .dbgsrc 5, \"           DISPLAY 1.\", S1\n"
             "        .dbgsrc 8, \"           DISPLAY 2.\", S2\n"
             "        .dbgsrc 12, \"           STOP RUN.\", S3\n");
  Image img(assemble(src));
  char options[8];
  ASSERT_EQ(Adbg_load_header(img.rec(), img.source(), 0, options, sizeof options), 1);
  EXPECT_STREQ(options, "-Zd pro");  // cut to the buffer
  const std::uint64_t listing = img.info()->listing_pos;
  ASSERT_NE(listing, 0u);
  ASSERT_EQ(Adbg_load_listing_index(img.rec(), img.source()), 1);
  const DebugInfo *d = img.info();
  // The first and the last line are marked; the last mark is the last line.
  ASSERT_EQ(d->mark_count, 2);
  EXPECT_EQ(d->marks[0].line, 4u);
  EXPECT_EQ(d->marks[0].segment, 127);
  EXPECT_EQ(d->marks[0].record, 0u);
  EXPECT_EQ(d->marks[1].line, 12u);
  EXPECT_EQ(d->marks[1].offset, 5);
  // Record offsets count from the byte after the index (3-byte lines).
  EXPECT_EQ(d->listing_pos, listing + 2 + 2 * 10);
  const std::vector<std::uint8_t> &b = img.bytes();
  const std::size_t first = static_cast<std::size_t>(d->listing_pos);
  EXPECT_EQ(b[first], 3 + 5 + strlen("PROCEDURE DIVISION."));  // n
  EXPECT_EQ(b[first + 7], 7);                                    // leading spaces
  // Symbols were not asked for.
  EXPECT_EQ(d->symbols, nullptr);
  // The records, one after the other, to the listing's end.
  ListingLine l;
  std::uint64_t at = 0;
  std::vector<std::string> texts;
  while (Adbg_read_listing_record(img.rec(), img.source(), at, &l)) {
    texts.push_back(std::to_string(l.line) + ":" + std::to_string(l.spaces) + ":" + l.text);
    at = l.next;
  }
  const std::vector<std::string> want = {"4:7:PROCEDURE DIVISION.", "5:11:DISPLAY 1.", "8:11:DISPLAY 2.",
                                         "12:11:STOP RUN."};
  EXPECT_EQ(texts, want);
  // A record whose n is below its fixed part ends the listing there.
  std::vector<std::uint8_t> bad = img.bytes();
  bad[first + 1 + 3 + 5 + strlen("PROCEDURE DIVISION.")] = 7;
  Image damaged(bad);
  ASSERT_EQ(Adbg_load_header(damaged.rec(), damaged.source(), 0, nullptr, 0), 1);
  ASSERT_EQ(Adbg_load_listing_index(damaged.rec(), damaged.source()), 1);
  ASSERT_EQ(Adbg_read_listing_record(damaged.rec(), damaged.source(), 0, &l), 1);
  EXPECT_EQ(Adbg_read_listing_record(damaged.rec(), damaged.source(), l.next, &l), 0);
}

TEST(DebugLoader, SymbolsComeWithTheProgramWhileProfiling) {
  cobexec::testing::ObjectFiles files;
  const std::string path = files.write("dbgt.obj", assemble(kSymbols));
  const unsigned char saved = dbginfo.link_flags;
  dbginfo.link_flags = kDbgProfiling;
  cobexec::testing::Loaded l = cobexec::testing::load_path(path);
  dbginfo.link_flags = saved;
  ASSERT_EQ(l.result, 1);
  const DebugInfo *d = static_cast<const DebugInfo *>(l.rec->debug_syms);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->data_count, 3);
  EXPECT_EQ(d->para_count, 2);
  EXPECT_EQ(d->source_count, 1);
  Afree_program(l.rec);
  // Without the debugger or the profiler they wait until asked for.
  l = cobexec::testing::load_path(path);
  ASSERT_EQ(l.result, 1);
  d = static_cast<const DebugInfo *>(l.rec->debug_syms);
  EXPECT_TRUE(!d || !d->symbols);
  Afree_program(l.rec);
}

TEST(TraceSettings, BindTheTwoFlags) {
  const unsigned char p = dbginfo.paragraph_trace, s = dbginfo.screen_trace;
  struct Case {
    const char *name;
    AHandle set;
    long value;
    int paragraph, screen;
  };
  const Case kCases[] = {
      {"PARAGRAPH_TRACE", 1, 1, 1, 0}, {"SCREEN_TRACE", 1, 1, 1, 1}, {"PARAGRAPH_TRACE", 0, 1, 0, 1},
      {"OTHER_TRACE", 1, 1, 0, 1},     {"SCREEN_TRACE", 1, 0, 0, 0},
  };
  dbginfo.paragraph_trace = dbginfo.screen_trace = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Aset_trace_vars(c.name, c.set, c.value, 0);
    EXPECT_EQ(dbginfo.paragraph_trace, c.paragraph);
    EXPECT_EQ(dbginfo.screen_trace, c.screen);
  }
  dbginfo.paragraph_trace = p;
  dbginfo.screen_trace = s;
}

}  // namespace
