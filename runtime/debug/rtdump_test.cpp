// The runtime dump's item lines, its file and its fault guard.
#include "runtime/debug/rtdump.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/stdlib/internal/tempdir.h"

namespace {

// The lines Adump_item_value writes for an alphanumeric item of bytes.
std::string item_lines(const std::string &bytes, int width) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  OperandRecord op{};
  // The operand only borrows the string's bytes, and the cast is there because its address field
  // is not const.
  op.address = reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.data()));
  op.size = static_cast<int64_t>(bytes.size());
  // This type must not count as numeric, or each value would take the one-line form and the longer
  // forms would go untested.
  op.type = 10;
  char prefix[64];
  snprintf(prefix, sizeof prefix, "%02d %-30s = ", 5, "ITEM");
  Adump_item_value(out, prefix, op, width);
  // The stream's text and size are settled only by the close, so both are read after it; the
  // buffer is then this function's to free.
  fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

// It is 36 columns wide, as the format in item_lines makes it, and the column sums in the cases
// start from there.
const std::string kPrefix = "05 ITEM                           = ";

// One block line of a long item: the bytes in quotes padded to the block,
// four spaces, their hexadecimal form.
std::string block(const std::string &bytes, size_t size) {
  // The padding stands outside the closing quote, so trailing spaces of the item can be told from
  // filler.
  std::string line = "        \"" + bytes + "\"" + std::string(size - bytes.size(), ' ') + "    h";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    line += hex;
    if (i % 4 == 3 && i + 1 < bytes.size()) line += ' ';
  }
  return line + "\n";
}

TEST(DumpItemLine, EveryForm) {
  struct Case {
    const char *what;
    std::string bytes;
    int width;
    std::string want;
  };
  // Thirteen bytes are the fewest that pass V at width 80, so those cases leave the one-line form
  // by a single byte. "ABCDEFGHIJ" ends in column 48 with its quotes, and three spaces bring the
  // "h" to column 52. "LOW-VALUES x 13" already ends in column 51 and still gets its one space.
  const std::string a16(16, 'A'), x16(16, 'X');
  // Width 80: V 12, C 51 (the "h" in column 52), blocks of 16; width 120:
  // V 24, blocks of 32.
  const Case kCases[] = {
      {"one line", "ABCDEFGHIJ", 80, kPrefix + "\"ABCDEFGHIJ\"   h41424344 45464748 494A\n"},
      {"padded to column 52", "ABCD", 80, kPrefix + "\"ABCD\"" + std::string(9, ' ') + "h41424344\n"},
      {"longer at a wider dump", std::string(20, 'Z'), 120,
       kPrefix + "\"" + std::string(20, 'Z') + "\"" + std::string(5, ' ') +
           "h5A5A5A5A 5A5A5A5A 5A5A5A5A 5A5A5A5A 5A5A5A5A\n"},
      {"low-values", std::string(13, '\0'), 80, kPrefix + "LOW-VALUES x 13 h00\n"},
      {"high-values past column 51", std::string(40, '\xFF'), 80, kPrefix + "HIGH-VALUES x 40 hFF\n"},
      {"quotes", std::string(20, '"'), 80, kPrefix + "QUOTES x 20    h22\n"},
      {"another byte", std::string(13, 'A'), 80, kPrefix + "\"A\" x 13       h41\n"},
      {"one repeated line is written again", a16 + a16 + "BBBBBBBB", 80,
       kPrefix + "\n" + block(a16, 16) + block(a16, 16) + block("BBBBBBBB", 16)},
      {"repeats before a different line", x16 + x16 + x16 + std::string(16, 'Y'), 80,
       kPrefix + "\n" + block(x16, 16) + "        (repeats 2 times)\n" + block(std::string(16, 'Y'), 16)},
      {"repeats at the end", x16 + x16 + x16 + "Q" + x16.substr(1) + x16 + x16 + x16, 80,
       kPrefix + "\n" + block(x16, 16) + "        (repeats 2 times)\n" + block("Q" + x16.substr(1), 16) +
           block(x16, 16) + "        (repeats 2 times)\n"},
      {"blocks of 32", std::string(32, 'C') + "DDDDDDDD", 120,
       kPrefix + "\n" + block(std::string(32, 'C'), 32) + block("DDDDDDDD", 32)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(item_lines(c.bytes, c.width), c.want);
  }
}

// The cases depend on their order: each file stays in the directory and takes its name from the
// next case, so "dump" is tried three times to reach ".2".
TEST(DumpFile, NewFilesAreNumberedAndPrivate) {
  kelmo::testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string base = dir.path() + "/run.d/dump";
  ASSERT_EQ(mkdir((dir.path() + "/run.d").c_str(), 0700), 0);
  struct Case {
    const char *template_text;
    std::string want;
  };
  // A dot in a directory name is no extension.
  const Case kCases[] = {
      {"dump", base},
      {"dump", base + ".1"},
      {"dump", base + ".2"},
      {"dump.txt", base + ".txt"},
      {"dump.txt", base + ".1.txt"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    const std::string text = dir.path() + "/run.d/" + c.template_text;
    char name[1024];
    FILE *f = Adump_open(text.c_str(), name, sizeof name);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(std::string(name), c.want);
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    // The mode is compared whole, so a bit for the group or for others fails the test.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(DumpFile, AppendingNeedsTheUsersOwnRegularFile) {
  kelmo::testing::TempDir dir;
  const std::string file = dir.path() + "/log", link = dir.path() + "/link", sub = dir.path() + "/sub";
  // The link's target does not exist yet, but the two appends below create it. The later refusal
  // is therefore due to the link and not to a missing file.
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  char name[1024];
  FILE *f = Adump_open(("+" + file).c_str(), name, sizeof name);
  ASSERT_NE(f, nullptr);
  fputs("one\n", f);
  fclose(f);
  // The second open must keep the first line, which tells appending from truncating.
  f = Adump_open(("+" + file).c_str(), name, sizeof name);
  ASSERT_NE(f, nullptr);
  fputs("two\n", f);
  fclose(f);
  EXPECT_EQ(kelmo::testing::read_file(file), "one\ntwo\n");
  errno = 0;
  EXPECT_EQ(Adump_open(("+" + link).c_str(), name, sizeof name), nullptr);  // not through the link
  // This is the error O_NOFOLLOW gives for a link, so the refusal came from the open itself and
  // not from the owner check, which sets EPERM.
  EXPECT_EQ(errno, ELOOP);
  // A directory cannot be opened for writing, so this too fails at the open.
  EXPECT_EQ(Adump_open(("+" + sub).c_str(), name, sizeof name), nullptr);
  // A name with %p is the process's own: taken, it is refused, not numbered.
  const std::string pid = dir.path() + "/d.%p";
  f = Adump_open(pid.c_str(), name, sizeof name);
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(std::string(name), dir.path() + "/d." + std::to_string(getpid()));
  // The file from the first call is still there, so the exclusive create fails, and EEXIST comes
  // back instead of a numbered name.
  EXPECT_EQ(Adump_open(pid.c_str(), name, sizeof name), nullptr);
  EXPECT_EQ(errno, EEXIST);
}

int g_steps = 0;
// The second step is reached only if raise returns. Under the guard the handler jumps away first,
// so the count stops at 1.
void faulting_body(void *) {
  ++g_steps;
  raise(SIGSEGV);
  ++g_steps;
}
void plain_body(void *) { ++g_steps; }

TEST(DumpGuard, AFaultEndsTheBodyAndTheHandlersComeBack) {
  struct sigaction before {}, after {};
  sigaction(SIGSEGV, nullptr, &before);
  g_steps = 0;
  EXPECT_EQ(Adump_guarded(faulting_body, nullptr), 0);
  EXPECT_EQ(g_steps, 1);
  // A second run after the fault shows that the guard can be used again and that a body which ends
  // normally gives 1.
  EXPECT_EQ(Adump_guarded(plain_body, nullptr), 1);
  EXPECT_EQ(g_steps, 2);
  sigaction(SIGSEGV, nullptr, &after);
  // The guard has run once with a fault and once without, so this covers putting the handler back
  // on both ways out.
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace
