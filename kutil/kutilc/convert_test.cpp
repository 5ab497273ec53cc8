// -convert in process on foreign files made by writers_test.cpp: the
// recognition, the texts given to the library, and each reader's main
// paths, refusals and damaged files, the new file read back through the
// library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/kutilc/convert.h"
#include "kutil/kutilc/writers.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;
using namespace kutil::testing;

// Runs -convert inside the test process on small foreign files and checks the texts, the status
// and the new file's contents. Each format has a base specification that the tests alter in one
// respect and hand to its writer. The fixture's run calls cmd_convert and returns what was printed
// with the status; records and keys then reopen the result through the library. Refusals also
// check that no new file, or for damaged KX-85 data a temporary one, is left. Library settings and
// the run status are shared by the whole process, so run resets what a command may have changed.
struct Outcome {
  int status = 0;
  std::string out, err;
};

class Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    k5_init_cfg();
    // Five is the value run puts back after each command, so a test starts from the same version
    // whatever ran before it.
    ACSetValueShort("K_VERSION", 0, 5);
    ASSERT_TRUE(k5_init());
    bKForceOpen = 1;
  }

  static Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), {"kutil", "-convert"});
    std::vector<char *> argv;
    // The pointers refer into the strings of args, so args must not grow once this loop has begun.
    // The command name is inserted before it for that reason.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The status belongs to the process and outlives a call; without the reset a test would see
    // the failure of an earlier one.
    kutil::run().status = 0;
    // Empties the buffer before capture starts, so earlier output is not counted as the command's.
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    kutil::cmd_convert(static_cast<int>(args.size()), argv.data());
    // Buffered text has to reach the descriptor before the capture is read, or its tail would be
    // missing from the result.
    fflush(stdout);
    fflush(stderr);
    Outcome o;
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    o.status = kutil::run().status;
    // An option such as -a3 changes K_VERSION for the process, which would make later conversions
    // in this binary fail.
    ACSetValueShort("K_VERSION", 0, 5);
    return o;
  }

  // The records of a Keldra file along key 0 (their first `width` bytes).
  static std::vector<std::string> records(const std::string &path, size_t width = 0) {
    std::vector<std::string> out;
    void *h = k5_open(path.c_str(), kutil::kOpenRead, kutil::kOpenParams);
    EXPECT_NE(h, nullptr) << path;
    // The null check stands beside the expectation because EXPECT_NE records the failure but does
    // not leave the function.
    if (!h) return out;
    std::vector<char> buf(70000, 0);
    if (k5_start(h, buf.data(), 0, 0, kutil::kStartFirst)) {
      // k5_next gives the record's length, which is kept, so a variable-length record comes back
      // unpadded. A result of 0 or less ends the walk. A width of 0 keeps whole records.
      for (int n; (n = k5_next(h, buf.data())) > 0;)
        out.emplace_back(buf.data(), width && width < static_cast<size_t>(n) ? width : static_cast<size_t>(n));
    }
    k5_close(h);
    return out;
  }
  static std::vector<kutil::KeyDesc> keys(const std::string &path) {
    std::vector<kutil::KeyDesc> out;
    void *h = k5_open(path.c_str(), kutil::kOpenRead, kutil::kOpenParams);
    if (!h) return out;
    kutil::RecordSizes sizes;
    EXPECT_TRUE(kutil::info_record_sizes(h, sizes));
    for (unsigned k = 0; k < sizes.keys; ++k) {
      kutil::KeyDesc d;
      EXPECT_TRUE(kutil::info_key(h, static_cast<int>(k), d));
      out.push_back(d);
    }
    k5_close(h);
    return out;
  }
  static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  TempDir dir_;
};

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Checks the three texts without making a file. With min_length 0 the maximum is written twice,
// "80,80,2"; once it is 10 the text is "80,10,2". The storage cases pair an option with the file's
// own compression: -1 turns a compressed file off, 0 follows the file, and factor 70 appears only
// where compression is on.
TEST(ConvertTexts, KeyListStorageAndSizes) {
  kutil::ConvertRecord r;
  r.max_length = 80;
  r.keys = 2;
  r.key[0].segments = 1;
  r.key[0].size[0] = 8;
  r.key[1].segments = 2;
  r.key[1].duplicates = true;
  r.key[1].size[0] = 4;
  r.key[1].offset[0] = 10;
  r.key[1].size[1] = 3;
  r.key[1].offset[1] = 70;
  EXPECT_EQ(kutil::converted_key_list(r), "1,0,8,0,2,1,4,10,3,70");
  EXPECT_EQ(kutil::converted_sizes(r), "80,80,2");
  r.min_length = 10;
  EXPECT_EQ(kutil::converted_sizes(r), "80,10,2");
  // +c, -c and the foreign file's own compression.
  struct Case {
    int choice;
    bool compressed;
    int factor;
    const char *text;
  } cases[] = {{1, false, 1, "0,0,0,1,0"}, {-1, true, 1, "0,0,0,0,0"}, {0, true, 1, "0,0,0,1,0"},
               {0, false, 1, "0,0,0,0,0"}, {0, true, 70, "0,0,0,70,0"}};
  for (const Case &c : cases) {
    kutil::ConvertOptions o;
    o.compress = c.choice;
    o.factor = c.factor;
    r.compressed = c.compressed;
    EXPECT_EQ(kutil::converted_storage(r, o), c.text) << c.choice << c.compressed;
  }
}

// Three ways to stay unknown: a file without a matching start and no .idx, an .idx with an
// unrecognised first byte, and no file at all. Only the second has an .idx to read, so it accounts
// for the "Header word" line, 12345678.
TEST_F(Convert, UnknownFormats) {
  std::string plain = dir_ / "plain", other = dir_ / "other";
  {
    FILE *f = fopen(plain.c_str(), "w");
    fputs("just text\n", f);
    fclose(f);
    f = fopen((other + ".idx").c_str(), "w");
    fputs("\x12\x34\x56\x78 rest", f);
    fclose(f);
  }
  Outcome o = run({"-a", plain, other, dir_ / "missing"});
  EXPECT_TRUE(has(o.err, plain + ": Unknown file type or file not found"));
  EXPECT_TRUE(has(o.err, other + ": Unknown file type or file not found"));
  EXPECT_TRUE(has(o.err, dir_ / "missing: Unknown file type or file not found"));
  EXPECT_TRUE(has(o.out, "Header word : 12345678\n"));
  EXPECT_NE(o.status, 0);
}

// Seven records whose first six digits run down from 70 to 10, so file order is the reverse of key
// order. Slots 2 and 5 (50 and 20) are deleted, which leaves five. The second key allows
// duplicates because its digits are i % 3; its other segment, at offset 20, lies past the 20
// characters of text.
CisamSpec cisam_base() {
  CisamSpec s;
  s.record_length = 24;
  s.keys = {{false, {{6, 0}}, 0}, {true, {{4, 10}, {2, 20}}, 1}};
  for (int i = 0; i < 7; ++i) {
    char r[32];
    snprintf(r, sizeof r, "%06d----%04dxxxxzz", 70 - i * 10, i % 3);
    s.records.push_back(r);
  }
  s.deleted = {2, 5};
  return s;
}

TEST_F(Convert, CisamFileConverts) {
  // Each case has its own node size, and the name is built from it, so the three files do not
  // overwrite one another. One description per node spreads the two keys over a chain; plain_data
  // makes the reader fall back from .dat to the bare name.
  struct Case {
    const char *what;
    unsigned node_size;
    unsigned per_node;
    bool plain_data;
  } cases[] = {{"one node", 512, 100, false}, {"a chain of nodes", 256, 1, false}, {"data under the name", 1024, 100, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = dir_ / (std::string("ci") + std::to_string(c.node_size));
    CisamSpec s = cisam_base();
    s.node_size = c.node_size;
    s.per_node = c.per_node;
    s.plain_data = c.plain_data;
    write_cisam(name, s);
    Outcome o = run({"-a", name});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "Header word : fe53")) << o.out;
    EXPECT_TRUE(has(o.out, "Converting CISAM file " + name + "...5 records\n")) << o.out;
    std::vector<std::string> got = records(name + ".kel");
    // Live records in ascending key order, 10, 30, 40, 60, 70: indexes 6, 4, 3, 1, 0. They are
    // then padded with blanks to the record length of 24.
    std::vector<std::string> want = {s.records[6], s.records[4], s.records[3], s.records[1], s.records[0]};
    for (std::string &w : want) w.resize(s.record_length, ' ');
    EXPECT_EQ(got, want);
    std::vector<kutil::KeyDesc> k = keys(name + ".kel");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].segments, 1);
    EXPECT_FALSE(k[0].duplicates);
    EXPECT_EQ(k[0].size[0], 6u);
    EXPECT_EQ(k[1].segments, 2);
    EXPECT_TRUE(k[1].duplicates);
    EXPECT_EQ(k[1].size[0], 4u);
    EXPECT_EQ(k[1].offset[0], 10u);
    EXPECT_EQ(k[1].size[1], 2u);
    EXPECT_EQ(k[1].offset[1], 20u);
    std::string comment;
    void *h = k5_open((name + ".kel").c_str(), 0, kutil::kOpenParams);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(kutil::info_comment(h, comment));
    EXPECT_EQ(comment, "Converted CISAM file");
    k5_close(h);
  }
}

// Each refusal stops its file; the next file of the run converts.
TEST_F(Convert, CisamRefusalsStopOneFile) {
  // Keys of one-byte segments, one more than the limits allow: 17 against 16 on version 5, and 7
  // against 6 on version 3.
  std::vector<std::pair<unsigned, unsigned>> seventeen, six_plus;
  for (unsigned i = 0; i < 17; ++i) seventeen.push_back({1, i});
  for (unsigned i = 0; i < 7; ++i) six_plus.push_back({1, i});
  struct Case {
    const char *what;
    std::vector<std::string> options;
    CisamSpec spec;
    std::string message;
    bool good_made = true;  // our library makes files of version 5 only
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    CisamSpec s = cisam_base();
    change(s);
    return s;
  };
  cases.push_back({"primary duplicates", {"-a"}, with([](CisamSpec &s) { s.keys[0].duplicates = true; }),
                   "Primary key allows duplicates!\n"});
  cases.push_back({"17 segments on 5", {"-a"}, with([&](CisamSpec &s) {
                     s.record_length = 40;
                     s.keys[1].parts = seventeen;
                   }),
                   ": too many segments (16 max)\n"});
  // The options of a case apply to the whole command, so the good file also runs under version 3
  // and fails there in the library. That is why good_made is false.
  cases.push_back({"7 segments on 3", {"-a3"}, with([&](CisamSpec &s) { s.keys[1].parts = six_plus; }),
                   ": too many segments (6 max)\n", false});
  // 200 and 51 bytes make 251, one over the limit, though each segment alone would fit.
  cases.push_back({"251-byte key", {"-a"}, with([](CisamSpec &s) {
                     s.record_length = 300;
                     s.keys[1].parts = {{200, 0}, {51, 200}};
                   }),
                   ": key too large (250 bytes max)\n"});
  // The base has two keys, so a header that says 3 passes the range check and is caught only after
  // the chain has been read.
  cases.push_back({"key count", {"-a"}, with([](CisamSpec &s) { s.header_keys = 3; }),
                   ": Key mismatch.  Found 2, should have 3\n"});
  cases.push_back({"record length", {"-a"}, with([](CisamSpec &s) { s.record_length = 0x8001; }),
                   ": record or block size too large\n"});
  // 121 is one above the limit and is refused from the header alone, before a node is read.
  cases.push_back({"too many keys", {"-a"}, with([](CisamSpec &s) { s.header_keys = 121; }),
                   ": too many keys (120 max)\n"});
  cases.push_back({"looping chain", {"-a"}, with([](CisamSpec &s) {
                     s.node_size = 256;
                     s.per_node = 1;
                     s.loop = true;
                   }),
                   "the chain of key descriptions returns to node"});
  std::string good = dir_ / "good";
  write_cisam(good, cisam_base());
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = dir_ / "bad";
    write_cisam(bad, c.spec);
    std::vector<std::string> args = c.options;
    args.push_back(bad);
    // The good file comes second, so its five records show that the refusal before it did not end
    // the run.
    args.push_back(good);
    // The looping chain has to end at the first node met twice; the time limit catches a run that
    // takes far too long to stop.
    auto start = std::chrono::steady_clock::now();
    Outcome o = run(args);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(has(o.err, c.message)) << o.err;
    // These refusals come before the new file is created, so nothing may exist under the final
    // name.
    EXPECT_FALSE(exists(bad + ".kel"));
    if (c.good_made) {
      EXPECT_TRUE(has(o.out, "Converting CISAM file " + good + "...5 records\n")) << o.out << o.err;
      EXPECT_EQ(records(good + ".kel").size(), 5u);
    } else {
      EXPECT_TRUE(has(o.err, "not supported")) << o.err;
    }
    EXPECT_NE(o.status, 0);
  }
}

// A type above 2 brings a warning, not a refusal: the key is kept with its size and offset, and
// the five live records are still converted.
TEST_F(Convert, CisamUnsupportedTypeWarns) {
  std::string name = dir_ / "typed";
  CisamSpec s = cisam_base();
  s.keys[1].type = 5;
  write_cisam(name, s);
  Outcome o = run({"-a", name});
  EXPECT_TRUE(has(o.err, "Warning: Unsupported data type detected in key, (type = 5)\n"));
  EXPECT_EQ(records(name + ".kel").size(), 5u);
}

// Every header and node byte flipped in turn: each run ends, under the
// sanitizers, with a converted file or a message.
TEST_F(Convert, CisamDamagedHeadersEndCleanly) {
  std::string name = dir_ / "flip";
  CisamSpec s = cisam_base();
  // Small nodes with one key each make a chain of two, so the link between nodes can be damaged as
  // well.
  s.node_size = 64;
  s.per_node = 1;
  // Offsets 6 to 18 cover node size, key count, record length and first node. Those from 1024 on
  // match a node's layout: used bytes at +0, next node at +2 to +5, first description's length at
  // +6 and its first part at +13, which is 1037. 1093 is the last byte of the next link in the
  // following 64-byte node.
  for (size_t at : {6u, 7u, 8u, 9u, 13u, 14u, 15u, 16u, 17u, 18u, 1024u, 1025u, 1026u, 1029u, 1030u, 1031u, 1037u, 1088u + 5u}) {
    // These masks flip the lowest bit, the highest bit and the whole byte: a value off by one, a
    // sudden large value and a complement.
    for (unsigned char x : {0x01, 0x80, 0xFF}) {
      // Written afresh for each flip, so one damaged byte is tested at a time.
      write_cisam(name, s);
      FILE *f = fopen((name + ".idx").c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      fseek(f, static_cast<long>(at), SEEK_SET);
      int c = fgetc(f);
      // Goes back to the byte just read; C also requires a positioning call between reading and
      // writing on an update stream.
      fseek(f, static_cast<long>(at), SEEK_SET);
      fputc(c ^ x, f);
      fclose(f);
      // The outcome is not compared, since a flip may give a valid file or a refused one; the test
      // is that the call returns.
      run({"-a", name});
    }
  }
}

}  // namespace

namespace {

std::vector<char> slurp(const std::string &path) {
  std::vector<char> b;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return b;
  for (int c; (c = fgetc(f)) != EOF;) b.push_back(static_cast<char>(c));
  fclose(f);
  return b;
}

KxSpec kx_base() {
  KxSpec s;
  s.max_length = 20;
  // Eight keys: the last ones continue in the next block.
  s.keys = {{0, 6, false}};
  // Keys 1 to 7 take two bytes at 6 + k with duplicates, so key 7 is at 13. Key 4 is the
  // exception: the last three digits of the number, 100 to 107, which do not repeat, so it can be
  // unique.
  for (unsigned k = 1; k < 8; ++k) s.keys.push_back(k == 4 ? KxKey{3, 3, false} : KxKey{6 + k, 2, true});
  for (int i = 0; i < 8; ++i) {
    char r[32];
    snprintf(r, sizeof r, "%06dabcdefghijk", 100 + i);
    // Lengths go 12, 13, 14 and round again, all below the maximum of 20, so the later keys reach
    // into the padding.
    s.data.push_back(std::string(r, 12 + i % 3));
  }
  return s;
}

std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string temp_left(const std::string &dir) {
  std::string found;
  for (const char *p : {"KTMP"}) {
    // Names with a dot are left out, so companion files with an extension do not count. The result
    // is the first match, or empty when nothing is left over.
    std::string cmd = "ls " + dir + " | grep '^" + p + "' | grep -v '\\.' | head -1";
    FILE *f = popen(cmd.c_str(), "r");
    char line[512] = {};
    if (f && fgets(line, sizeof line, f)) found = line;
    if (f) pclose(f);
  }
  if (!found.empty() && found.back() == '\n') found.pop_back();
  return found;
}

}  // namespace

TEST_F(Convert, KxConvertsInPlace) {
  std::string name = dir_ / "kx";
  KxSpec s = kx_base();
  write_kx(name, s);
  Outcome o = run({"-a", name});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(has(o.out, "Converting KX-85 file " + name + "...8 records\n")) << o.out << o.err;
  EXPECT_FALSE(has(o.out, "Header word"));
  std::vector<std::string> got = records(name), want;
  for (const std::string &d : s.data) want.push_back(padded(d, 20));
  EXPECT_EQ(got, want);
  std::vector<kutil::KeyDesc> k = keys(name);
  ASSERT_EQ(k.size(), 8u);
  EXPECT_EQ(k[7].offset[0], 13u);
  EXPECT_EQ(k[7].size[0], 2u);
  EXPECT_TRUE(k[3].duplicates);
  EXPECT_FALSE(k[4].duplicates);
  void *h = k5_open(name.c_str(), 0, kutil::kOpenParams);
  ASSERT_NE(h, nullptr);
  kutil::Storage st;
  EXPECT_TRUE(kutil::info_storage(h, st));
  EXPECT_EQ(st.compress, 0u);
  k5_close(h);
}

// Some literals are split in two because a hex escape takes every hex digit after it: "\x04BBBB"
// would be read as one escape. The explicit lengths keep zero bytes in the strings. The key is the
// four letters at offset 4, so AAAA, BBBB, CCCC is also the order expected back.
TEST_F(Convert, KxCompressedRecords) {
  KxSpec s;
  s.max_length = 20;
  s.compressed = true;
  s.fill1 = '*';
  s.fill2 = '-';
  s.keys = {{4, 4, false}};
  // Each code range once: fill 1, a run of a byte, plain bytes, fill 2, zeros.
  s.data = {std::string("\x82\xE9\x41", 3), std::string("\x82\x04" "BBBB\xC0\xD4\xEA\x43", 10),
            std::string("\x82\x04" "CCCC", 6)};
  // The file is compressed, so "-a" gives the default factor 1 and "-c" turns it off. In the last
  // case the f inside "-af" takes the following argument, 70.
  struct Case {
    std::vector<std::string> options;
    unsigned compress;
  } cases[] = {{{"-a"}, 1}, {{"-a", "-c"}, 0}, {{"+c", "-af", "70"}, 70}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.compress);
    std::string name = dir_ / "kxc";
    write_kx(name, s);
    std::vector<std::string> args = c.options;
    args.push_back(name);
    Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::string> got = records(name);
    std::vector<std::string> want = {padded("****AAAA", 20), std::string("****BBBB--\0\0CCCCC   ", 20),
                                     padded("****CCCC", 20)};
    EXPECT_EQ(got, want);
    void *h = k5_open(name.c_str(), 0, kutil::kOpenParams);
    ASSERT_NE(h, nullptr);
    kutil::Storage st;
    EXPECT_TRUE(kutil::info_storage(h, st));
    EXPECT_EQ(st.compress, c.compress);
    k5_close(h);
  }
}

// Refused headers leave the file as it was; damaged data keeps the original
// and the records read under the temporary name, status 2.
TEST_F(Convert, KxRefusalsAndEarlyEnds) {
  struct Case {
    const char *what;
    KxSpec spec;
    std::string message;
    int status;
    long kept_records;  // -1: no new file
  };
  auto with = [](auto change) {
    KxSpec s = kx_base();
    change(s);
    return s;
  };
  // The uncut size is measured on a probe file, so the cuts can be counted back from the end
  // whatever the size of the header blocks.
  size_t whole = 0;
  {
    std::string probe = dir_ / "probe";
    write_kx(probe, kx_base());
    whole = slurp(probe).size();
  }
  std::vector<Case> cases;
  cases.push_back({"incomplete", with([](KxSpec &s) { s.flags33 = 0x10; }), ": incomplete indexed file\n", 255, -1});
  cases.push_back({"code set", with([](KxSpec &s) { s.code_set = 1; }),
                   ": non-ASCII code-set or collating sequence\n", 255, -1});
  cases.push_back({"collating", with([](KxSpec &s) { s.collating = 3; }),
                   ": non-ASCII code-set or collating sequence\n", 255, -1});
  cases.push_back({"long key", with([](KxSpec &s) {
                     s.max_length = 400;
                     s.keys[1].length = 251;
                   }),
                   ": key too large (250 bytes max)\n", 255, -1});
  // Two spacings off the end remove the last two of eight records, which leaves 6.
  cases.push_back({"cut at a block", with([&](KxSpec &s) { s.cut = whole - 2 * s.spacing; }),
                   "Warning: expected to find 8 records\n", 2, 6});
  cases.push_back({"cut in a block", with([&](KxSpec &s) { s.cut = whole - s.spacing + 20; }),
                   "Error: the chain of records appears to be corrupt!\n", 2, 6});
  cases.push_back({"fewer than announced", with([](KxSpec &s) { s.header_records = 9; }),
                   "Warning: expected to find 9 records\n", 2, 8});
  // Index 2 is the third record, so the two before it are the ones kept.
  cases.push_back({"compressed past the end", with([](KxSpec &s) {
                     s.compressed = true;
                     for (std::string &d : s.data) d = static_cast<char>(d.size()) + d;
                     s.data[2] = std::string("\x06" "000102\xBF", 8);
                   }),
                   "Error: the chain of records appears to be corrupt!\n", 2, 2});
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case, so temp_left cannot find the temporary file of an earlier one.
    TempDir here;
    std::string name = here / "kx";
    write_kx(name, c.spec);
    std::vector<char> before = slurp(name);
    Outcome o = run({"-a", name});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(has(o.err, c.message)) << o.err;
    // Holds for refusals and early ends alike: the original must be the same byte for byte, since
    // the move onto its name did not happen.
    EXPECT_EQ(slurp(name), before);
    std::string temp = temp_left(here.path());
    // Refused headers must leave no temporary file; the other cases must leave one that opens and
    // holds exactly the records counted in the message.
    if (c.kept_records < 0) {
      EXPECT_EQ(temp, "");
      continue;
    }
    ASSERT_NE(temp, "");
    EXPECT_TRUE(has(o.err, name + " is kept as it was; the " + std::to_string(c.kept_records) +
                               " records read are in " + here / temp))
        << o.err;
    EXPECT_EQ(records(here / temp).size(), static_cast<size_t>(c.kept_records));
  }
}

// More records than announced still convert, with the warning.
TEST_F(Convert, KxMoreThanAnnounced) {
  std::string name = dir_ / "kxm";
  KxSpec s = kx_base();
  // The header says 5 and the file holds 8. Unlike a header of 9, which leaves the result under
  // its temporary name, this one completes under the original name.
  s.header_records = 5;
  write_kx(name, s);
  Outcome o = run({"-a", name});
  EXPECT_TRUE(has(o.err, "Warning: expected to find 5 records\n"));
  EXPECT_EQ(records(name).size(), 8u);
}

namespace {

// The first key has two segments out of record order: four digits at offset 2, then two letters at
// 0. "ab0004xyz" therefore sorts as "0004ab". The second key, three bytes at 6, allows duplicates
// because "xyz" occurs three times.
QvSpec qv_base(unsigned max_length = 40) {
  QvSpec s;
  s.max_length = max_length;
  s.keys = {{{{4, 2}, {2, 0}}, false, 0}, {{{3, 6}}, true, 0}};
  // Stored out of key order; lengths differ.
  const char *base[] = {"ab0004xyz", "cd0001xyzextra", "ef0003xyz", "gh0002abc", "ij0005abq"};
  for (const char *b : base) s.records.push_back(b);
  return s;
}

std::vector<std::string> by_first_key(const QvSpec &s, size_t count) {
  // The cut is made before sorting, because the limit counts records as stored. With 3 the set is
  // ab0004, cd0001, ef0003, which sorts to cd, ef, ab.
  std::vector<std::string> r(s.records.begin(), s.records.begin() + static_cast<long>(count));
  std::sort(r.begin(), r.end(), [](const std::string &a, const std::string &b) {
    return a.substr(2, 4) + a.substr(0, 2) < b.substr(2, 4) + b.substr(0, 2);
  });
  return r;
}

}  // namespace

TEST_F(Convert, QuenVikConverts) {
  // The 5000 case is there for the wider length field; the last case has index entries for five
  // records but data that ends after three, so three are expected.
  struct Case {
    const char *what;
    unsigned max_length;
    bool as_dat;
    size_t end_data;  // records before End of data (0: all)
  } cases[] = {{"two-level index", 40, false, 0},
               {"data only as .dat", 40, true, 0},
               {"4-byte lengths", 5000, false, 0},
               {"entries past End of data", 40, false, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    std::string name = here / "qv";
    QvSpec s = qv_base(c.max_length);
    s.data_as_dat = c.as_dat;
    s.end_data_records = c.end_data;
    write_qv(name, s);
    Outcome o = run({"-a", name});
    size_t n = c.end_data ? c.end_data : s.records.size();
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_TRUE(has(o.out, "Header word : 30")) << o.out;
    EXPECT_TRUE(has(o.out, "Converting QuenVik file " + name + "..." + std::to_string(n) + " records\n"))
        << o.out << o.err;
    // Compared without padding, so this also checks that the differing lengths, 9 and 14, are
    // preserved.
    EXPECT_EQ(records(name + ".kel"), by_first_key(s, n));
    std::vector<kutil::KeyDesc> k = keys(name + ".kel");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].segments, 2);
    EXPECT_EQ(k[0].offset[0], 2u);
    EXPECT_EQ(k[0].size[1], 2u);
    EXPECT_TRUE(k[1].duplicates);
  }
}

TEST_F(Convert, QuenVikRefusals) {
  struct Case {
    const char *what;
    QvSpec spec;
    std::vector<std::string> out;
  };
  std::vector<Case> cases;
  QvSpec s = qv_base();
  s.keys[1].flags = 1;
  cases.push_back({"compressed keys", s, {"Key compression not supported yet.\n", "Couldn't read keys\n"}});
  s = qv_base();
  s.root_loops = true;
  cases.push_back({"a block pointing at itself", s, {"Couldn't read keys\n"}});
  s = qv_base();
  // One byte over the maximum of 40. This shows up while records are being copied, so the new file
  // already exists and has to be removed, which the last two checks confirm.
  s.records[1] = std::string(41, 'L');  // longer than the maximum record length
  cases.push_back({"a record too long", s, {"error!\n"}});
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    std::string name = here / "qv";
    write_qv(name, c.spec);
    auto start = std::chrono::steady_clock::now();
    Outcome o = run({"-a", name});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // This reader's refusals are looked for on standard output, unlike the C-ISAM messages, which
    // go to the error output.
    for (const std::string &line : c.out) EXPECT_TRUE(has(o.out, line)) << o.out;
    EXPECT_NE(o.status, 0);
    EXPECT_FALSE(exists(name + ".kel"));
    EXPECT_EQ(temp_left(here.path()), "");
  }
  // A header cut short.
  std::string name = dir_ / "short";
  FILE *f = fopen((name + ".idx").c_str(), "w");
  // The character 0 is 0x30, inside the range taken for this format, so four bytes are enough to
  // be recognised but not to supply a header.
  fputs("0123", f);
  fclose(f);
  f = fopen(name.c_str(), "w");
  fclose(f);
  EXPECT_TRUE(has(run({"-a", name}).out, "Couldn't read headers\n"));
}

// Every allocation of the QuenVik reader that fails prints its own text on
// the error output and stops that file's conversion, leaving no new file.
TEST_F(Convert, QuenVikOutOfMemory) {
  struct Case {
    const char *allocation, *text, *then;
  } cases[] = {
      {"hdr", "Out of memory allocating hdr in qv_ReadHeader()!\n", "Couldn't read headers\n"},
      {"curr_kc", "Out of memory allocating curr_kc in qv_ReadKeyComponents()!\n", "Couldn't read keys\n"},
      {"key_buff", "Out of memory allocating key_buff in qv_ReadKeys()!\n", "Couldn't read keys\n"},
      {"curr_key", "Out of memory allocating curr_key in qv_ReadKeys()!\n", "Couldn't read keys\n"},
      {"curr_kb", "Out of memory allocating curr_kb in qv_ReadKeyBlocks()!\n", "Couldn't read keys\n"},
      {"kp", "Out of memory allocating kp in qv_ReadKeyInfo()!\n", "Couldn't read keys\n"},
      {"k", "Out of memory allocating k in qv_ReadKeyInfo()!\n", "Couldn't read keys\n"},
      {"data", "Out of memory allocating data in qv_GetRecord()!\n", "error!\n"},
      {"data->rec_Data", "Out of memory allocating data->rec_Data in qv_GetRecord()!\n", "error!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.allocation);
    TempDir here;
    std::string name = here / "qv";
    write_qv(name, qv_base());
    // The setting stays in force for the process, so it is cleared straight after the run, before
    // a check can fail or another case starts.
    kutil::qv_fail_allocation(c.allocation);
    Outcome o = run({"-a", name});
    kutil::qv_fail_allocation(nullptr);
    // Compared from the start of the error output: the allocation's own text must come before any
    // other message.
    EXPECT_EQ(o.err.substr(0, strlen(c.text)), c.text);
    EXPECT_TRUE(has(o.out, c.then)) << o.out;
    EXPECT_NE(o.status, 0);
    EXPECT_FALSE(exists(name + ".kel"));
    EXPECT_EQ(temp_left(here.path()), "");
  }
}

// With -d the new file is made and left in the directory under the final
// name; the original stays.
TEST_F(Convert, DirectoryOption) {
  TempDir here, there;
  std::string name = here / "kx";
  write_kx(name, kx_base());
  std::vector<char> before = slurp(name);
  // No -a is needed: -d already suppresses the overwrite question, which would otherwise wait for
  // an answer.
  Outcome o = run({"-d", there.path(), name});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(slurp(name), before);
  EXPECT_EQ(records(there / "kx").size(), 8u);
}
