// The file and directory routines called from assembled programs on real
// files in the program's scratch directory.
#include "runtime/lib/libprogtest.h"

#include <sys/stat.h>
#include <utime.h>

namespace {

using cobexec::testing::read_file;
using libprog::be_value;
using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;
using libprog::run;

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
// Opened in binary mode, so sizes are exactly those of the text. The ASSERT leaves this helper
// only; the calling test goes on.
void write(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}
// n must not be less than the length of s: the unsigned difference would wrap round and the string
// constructor would throw.
std::string padded(const std::string &s, size_t n) { return s + std::string(n - s.size(), ' '); }

TEST(FileRoutines, CopyRenameAndDeleteRealFiles) {
  Program p;
  p.text("SRC", padded("a.txt", 12));
  p.text("TXT", padded("b.txt", 12));
  p.text("KT", "T");
  p.text("NEW", padded("c.txt", 12));
  // Type 21 with four bytes is what the status check accepts. The 0xFF filler makes the zero of a
  // successful rename visible.
  p.add("ST", std::string("\xFF\xFF\xFF\xFF", 4), 21, 9);
  p.text("MISS", padded("missing.txt", 12));
  p.add("ST2", std::string("\xFF\xFF\xFF\xFF", 4), 21, 9);
  // The calls build on each other: a.txt is copied to b.txt, b.txt becomes c.txt, and a.txt is
  // deleted. Only c.txt may be left, and the later calls on missing.txt must not create anything.
  p.call_rc("C$COPY", {"SRC", "TXT", "KT"}, "R1");
  p.call("RENAME", {"TXT", "NEW", "ST"});
  p.call("RENAME", {"MISS", "TXT", "ST2"});
  p.call_rc("C$DELETE", {"SRC"}, "R2");
  p.call_rc("C$DELETE", {"MISS"}, "R3");
  p.call_rc("C$COPY", {"MISS", "TXT"}, "R4");
  run(p, [](const std::string &dir) { write(dir + "/a.txt", "line one\nline two\n"); },
      [](const Outcome &o) {
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(native32_value(o.at("R1", 4)), 0);
        EXPECT_EQ(be_value(o.at("ST", 4)), 0u);
        EXPECT_NE(be_value(o.at("ST2", 4)), 0u);  // the file error number
        EXPECT_EQ(native32_value(o.at("R2", 4)), 0);
        EXPECT_EQ(native32_value(o.at("R3", 4)), 1);
        EXPECT_EQ(native32_value(o.at("R4", 4)), 1);
        // The text copy has to keep both lines and their line ends.
        EXPECT_EQ(read_file(o.dir + "/c.txt"), "line one\nline two\n");
        EXPECT_FALSE(exists(o.dir + "/a.txt"));
        EXPECT_FALSE(exists(o.dir + "/b.txt"));
      });
}

TEST(FileRoutines, RenameStatusMustBeFourByteBinary) {
  Program p;
  p.text("A", "a.txt");
  p.text("B", "b.txt");
  // The right type but two bytes instead of four, so only the size can cause the refusal.
  p.add("ST", std::string("\0\0", 2), 21, 4);
  p.call("RENAME", {"A", "B", "ST"});
  run(p, [](const std::string &dir) { write(dir + "/a.txt", "x"); },
      [](const Outcome &o) {
        EXPECT_EQ(o.code, 255);
        EXPECT_NE(o.err.find("RENAME"), std::string::npos) << o.err;
        EXPECT_TRUE(exists(o.dir + "/a.txt"));  // refused before anything moved
      });
}

TEST(FileRoutines, FileInfoRecord) {
  Program p;
  p.text("F", padded("info.dat", 10));
  // Filled with 0xEE so that a part of the record left unwritten cannot pass for a valid size,
  // date or time.
  p.add("REC", std::string(16, '\xEE'), 10);
  p.text("M", padded("none.dat", 10));
  p.add("REC2", std::string(16, '\xEE'), 10);
  p.call_rc("C$FILEINFO", {"F", "REC"}, "R1");
  p.call_rc("C$FILEINFO", {"M", "REC2"}, "R2");
  run(p,
      [](const std::string &dir) {
        // The record holds local time, so the zone is fixed before the program runs; otherwise the
        // expected date and time would depend on the machine.
        setenv("TZ", "UTC0", 1);
        tzset();
        write(dir + "/info.dat", std::string(1234, 'x'));
        // 2021-03-04 05:06:07 UTC.
        struct utimbuf t = {1614834367, 1614834367};
        utime((dir + "/info.dat").c_str(), &t);
      },
      [](const Outcome &o) {
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(native32_value(o.at("R1", 4)), 0);
        const std::string rec = o.at("REC", 16);
        // Eight bytes of size come first, then the date as 2021 * 10000 + 3 * 100 + 4 = 20210304.
        EXPECT_EQ(be_value(rec.substr(0, 8)), 1234u);
        EXPECT_EQ(be_value(rec.substr(8, 4)), 20210304u);
        // The time is 5 * 1000000 + 6 * 10000 + 7 * 100 = 5060700, the last two digits being below
        // the second.
        EXPECT_EQ(be_value(rec.substr(12, 4)), 5060700u);
        EXPECT_EQ(native32_value(o.at("R2", 4)), 1);
      });
}

TEST(FileRoutines, FullNameSearchesFilePrefix) {
  Program p;
  p.text("F", padded("found.dat", 10));
  p.add("OUT", std::string(60, '-'), 10);
  p.add("REC", std::string(16, '\0'), 10);
  p.text("M", padded("nowhere.dat", 12));
  // Short, because nothing should be written: the dashes must still be there after the failed
  // search.
  p.add("OUT2", std::string(8, '-'), 10);
  p.call_rc("C$FULLNAME", {"F", "OUT", "REC"}, "R1");
  // No record argument here, which takes c_fullname through its own 16-byte buffer.
  p.call_rc("C$FULLNAME", {"M", "OUT2"}, "R2");
  run(p,
      [](const std::string &dir) {
        mkdir((dir + "/one").c_str(), 0755);
        mkdir((dir + "/two").c_str(), 0755);
        write(dir + "/two/found.dat", "12345");
        // The file is in the second directory only, so the search has to get past a miss in the
        // first.
        setenv("FILE_PREFIX", (dir + "/one:" + dir + "/two").c_str(), 1);
      },
      [](const Outcome &o) {
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(native32_value(o.at("R1", 4)), 0);
        EXPECT_EQ(o.at("OUT", 60), padded(o.dir + "/two/found.dat", 60));
        // The first eight bytes of the record are the size, 5 for "12345".
        EXPECT_EQ(be_value(o.at("REC", 8)), 5u);
        EXPECT_EQ(native32_value(o.at("R2", 4)), 1);
        EXPECT_EQ(o.at("OUT2", 8), std::string(8, '-'));
      });
}

TEST(FileRoutines, MakeChangeAndListDirectories) {
  Program p;
  p.text("D", padded("sub", 8));
  p.add("ST", std::string("\xFF\xFF\xFF\xFF", 4), 21, 9);
  p.add("EMPTY", std::string(100, ' '), 10);
  // A recognisable value that is neither 0 nor a likely error number, to show whether the status
  // was written.
  p.add("ST2", std::string("\x12\x34\x56\x78", 4), 21, 9);
  p.text("BAD", padded("nothere", 8));
  p.add("ST3", std::string(4, '\0'), 21, 9);
  p.number("OPEN", 1);
  p.number("NEXT", 2);
  p.number("CLOSE", 3);
  p.text("DOT", ".");
  // The pattern leaves out other.dat, so the second read is already past the end.
  p.text("PAT", "*.txt");
  p.add("E1", std::string(12, '?'), 10);
  p.add("INFO", std::string(33, '?'), 10);
  p.add("E2", std::string(12, '?'), 10);
  // The file of the listing is made by a command in sub/.
  p.text("MK", "printf abcdef > only.txt; : > other.dat");
  p.call_rc("C$MAKEDIR", {"D"}, "RM");
  // The order matters from here: the command must run in sub for its files to land there, and "."
  // is listed only after that.
  p.call("C$CHDIR", {"D", "ST"});
  p.call("C$SYSTEM", {"MK"});
  p.call("C$CHDIR", {"EMPTY", "ST2"});
  // The failed change must leave the program in sub, or the listing would find no only.txt.
  p.call("C$CHDIR", {"BAD", "ST3"});
  // The return code is kept in H, which the calls below pass back as the handle.
  p.call_rc("C$LIST-DIRECTORY", {"OPEN", "DOT", "PAT"}, "H");
  p.call("C$LIST-DIRECTORY", {"NEXT", "H", "E1", "INFO"});
  p.call("C$LIST-DIRECTORY", {"NEXT", "H", "E2"});
  p.call("C$LIST-DIRECTORY", {"CLOSE", "H"});
  run(p, {}, [](const Outcome &o) {
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(native32_value(o.at("RM", 4)), 0);
    EXPECT_EQ(be_value(o.at("ST", 4)), 0u);
    EXPECT_TRUE(exists(o.dir + "/sub/only.txt"));
    // An empty name returns the current directory, status untouched.
    EXPECT_EQ(o.at("EMPTY", 100), padded(o.dir + "/sub", 100));
    EXPECT_EQ(be_value(o.at("ST2", 4)), 0x12345678u);
    EXPECT_EQ(be_value(o.at("ST3", 4)), static_cast<uint64_t>(ENOENT));
    // A return code of 0 would mean that the listing did not open.
    EXPECT_GT(native32_value(o.at("H", 4)), 0);
    EXPECT_EQ(o.at("E1", 12), padded("only.txt", 12));
    const std::string info = o.at("INFO", 33);
    EXPECT_EQ(info[0], 'F');
    EXPECT_EQ(be_value(info.substr(25, 4)), 0u);
    // The size is split in two 4-byte halves: 0 above and 6, the length of "abcdef", below.
    EXPECT_EQ(be_value(info.substr(29, 4)), 6u);
    // Past the last entry the name is all spaces.
    EXPECT_EQ(o.at("E2", 12), std::string(12, ' '));
  });
}

TEST(FileRoutines, FileSystemEnumeration) {
  Program p;
  p.number("FIRST", 0);
  p.number("NEXT", 1);
  p.number("TEST", 2);
  p.number("COUNT", 3);
  // One byte longer than the five that are copied, so the '?' left at the end shows that the
  // routine stops there.
  p.add("N1", std::string(6, '?'), 10);
  p.add("N2", std::string(6, '?'), 10);
  // Lower case and a trailing space: neither may prevent the match with KELDR.
  p.text("KN", "keldr ");
  p.text("XN", "nosuch");
  p.call_rc("C$FILESYS", {"COUNT"}, "RC");
  p.call_rc("C$FILESYS", {"FIRST", "N1"}, "R1");
  p.call_rc("C$FILESYS", {"NEXT", "N2"}, "R2");
  p.call_rc("C$FILESYS", {"TEST", "KN"}, "RK");
  p.call_rc("C$FILESYS", {"TEST", "XN"}, "RX");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // Only a lower bound, since the number of file systems differs between builds; two are needed
  // for the calls with N1 and N2.
  EXPECT_GE(native32_value(o.at("RC", 4)), 2);
  EXPECT_EQ(native32_value(o.at("R1", 4)), 1);
  EXPECT_EQ(o.at("N1", 6), "KELDR?");
  EXPECT_EQ(native32_value(o.at("R2", 4)), 1);
  // The i386 build has no engine client: the XML file system comes next.
#ifdef COBEXEC_NO_ENGINE
  EXPECT_EQ(o.at("N2", 6), std::string("XML\0\0?", 6));
#else
  EXPECT_EQ(o.at("N2", 6), "VEXEL?");
#endif
  EXPECT_EQ(native32_value(o.at("RK", 4)), 1);
  EXPECT_EQ(native32_value(o.at("RX", 4)), 0);
}

TEST(FileRoutines, ResourceLoadAndRelease) {
  Program p;
  p.number("LOAD", 1);
  p.number("FREE", 2);
  p.text("F", padded("res.cfg", 10));
  p.text("M", padded("none.cfg", 10));
  p.number("H", 0);
  // H receives the set number from the load and is the handle released below.
  p.call_rc("C$RESOURCE", {"LOAD", "F"}, "H");
  // A missing file is not an error that ends the program: it returns 0, as the check on R2
  // expects.
  p.call_rc("C$RESOURCE", {"LOAD", "M"}, "R2");
  p.call("C$RESOURCE", {"FREE", "H"});
  // The runtime's own configuration (set 0) is no resource: untouched.
  p.number("ZERO", 0);
  // Handle 0 returns early in c_resource; the test asks only that the program still ends normally.
  p.call("C$RESOURCE", {"FREE", "ZERO"});
  run(p, [](const std::string &dir) { write(dir + "/res.cfg", "MY_VALUE 1\n"); },
      [](const Outcome &o) {
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_GT(native32_value(o.at("H", 4)), 0);
        EXPECT_EQ(native32_value(o.at("R2", 4)), 0);
      });
}

}  // namespace
