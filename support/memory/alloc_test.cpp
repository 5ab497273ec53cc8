// Tests of the tagged allocator and debug heap. Each test runs in a process
// of its own (RUN_ALONE), so the settings read at the first allocation come
// from the environment the test sets up first; tables over settings run each
// case in a forked child.
#include "kelmo/alloc.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/memory/internal/alloc.h"

namespace {

namespace fs = std::filesystem;

// Names cleared before a test sets its own. A variable left over from the calling shell would
// otherwise change the flags a test expects, so a further allocator setting that tests rely on has
// to be listed here too.
const char *const kSettingNames[] = {"A_MEM_DESC", "A_MEM_DESC_FILE", "TRACE", "A_DEBUG",
                                     "TEST_ALLOCATED_MEMORY_BOUNDS"};

// Clears every allocator setting, then sets the given ones.
void SetSettings(std::initializer_list<std::pair<const char *, std::string>> settings) {
  // Clearing comes first, so a name missing from the argument ends up unset rather than keeping an
  // earlier value.
  for (const char *name : kSettingNames) unsetenv(name);
  for (const auto &[name, value] : settings) setenv(name, value.c_str(), 1);
}

// A fresh directory made the current one, so that "dbgmalloc.log" lands in it.
class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place, which is why the template is a mutable string and not a
  // temporary. The old directory is noted before the change so that the destructor can return to
  // it.
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kelmo-alloc-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    old_ = fs::current_path();
    fs::current_path(path_);
  }
  // Goes back to the old directory before deleting, so the process does not stand in a directory
  // that no longer exists. The deletion also takes along trace files and logs that a test left
  // there.
  ~TempDir() {
    fs::current_path(old_);
    fs::remove_all(path_);
  }
  // A copy would delete the same directory a second time and reset the current directory at the
  // wrong moment.
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string file(const char *name) const { return (fs::path(path_) / name).string(); }

 private:
  fs::path path_;
  fs::path old_;
};

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// on the content instead of throwing. Binary mode keeps the bytes exactly as written.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// 1 when this process holds path open close-on-exec, 0 when open without
// the flag, -1 when not open.
int CloseOnExec(const std::string &path) {
  // The links in /proc/self/fd show resolved paths, so the wanted path is resolved the same way
  // before comparing. canonical throws when the file does not exist, so the file has to be there
  // even when the expected answer is -1.
  const fs::path want = fs::canonical(path);
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    fs::path target = fs::read_symlink(entry.path(), ec);
    // A descriptor whose link cannot be read is skipped, not treated as an error. Pipes and
    // sockets have link texts that are no file path and simply fail to match.
    if (ec || target != want) continue;
    // Each entry in this directory is named after its descriptor number. The first match decides;
    // later descriptors on the same file are not looked at.
    int fd = std::stoi(entry.path().filename().string());
    return (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? 1 : 0;
  }
  return -1;
}

// Formats with %p so that the text can be compared with addresses the allocator printed in its
// log.
std::string Addr(const void *p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// Replaces each printed address by a label, A0 for the first distinct
// address, A1 for the next, so traces compare exactly whatever the heap does.
std::string LabelAddresses(const std::string &text) {
  static const std::regex kAddress("0x[0-9a-f]+");
  std::map<std::string, std::string> labels;
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), kAddress), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    // The candidate label takes its number from the count of addresses seen so far, before the
    // insertion. For "0x10 0x20 0x10" the result is "A0 A1 A0": the third candidate would be A2,
    // but emplace keeps the entry already stored for 0x10 and returns it.
    std::string label(1, 'A');
    label += std::to_string(labels.size());
    auto pos = labels.emplace(it->str(), label).first;
    out += pos->second;
    last = (*it)[0].second;
  }
  // Copies the text after the last address; with no address at all this is the whole input.
  out.append(last, text.cend());
  return out;
}

// Builds the expected line from the allocator's own record size, so the tests keep matching if the
// record grows. For two live blocks it is twice that size.
std::string Overhead(long blocks) {
  return "memory description overhead: " + std::to_string(blocks * kelmo::kDescriptionRecordBytes) +
         " bytes\n";
}

// Runs body in a forked child and returns what it wrote to the pipe.
template <typename F>
std::string InChild(F body) {
  // The result travels only as text through this pipe. A failed EXPECT inside body would be
  // recorded in the child and lost, so body has to return what it wants checked, and the parent
  // compares it.
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string r = body();
    ssize_t ignored = write(fds[1], r.data(), r.size());
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(0);
  }
  // The parent has to give up its write end before reading, or read would never report end of file
  // and the loop would wait forever.
  close(fds[1]);
  std::string r;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, so a child with more output than the pipe holds
  // cannot block against a waiting parent. The exit status is not looked at: a child that dies
  // early shows up as a missing or short result.
  waitpid(pid, &status, 0);
  return r;
}

// A system allocator that counts calls, remembers the last raw block and
// fails on demand.
namespace fake {
// Counts allocate, allocate_zeroed and reallocate together, including the calls that fail; release
// is not counted. These variables are never reset, which works because each test has a process to
// itself.
int calls = 0;
int fail_on_call = 0;  // 1-based call number that fails; 0: none
bool fail_all = false;
int plain = 0;   // allocate calls
int zeroed = 0;  // allocate_zeroed calls
void *last_raw = nullptr;  // last block from allocate_zeroed
bool garble = false;        // fill fresh memory with 0xAA
bool lose_front = false;    // reallocate drops the first two bytes

// The counter goes up before the comparison, so the first call is number 1 and a fail_on_call of 0
// never matches. A numbered failure happens once: the counter then moves past it and later calls
// succeed without any reset.
bool fail_now() {
  ++calls;
  return fail_all || calls == fail_on_call;
}
void *allocate(size_t n) {
  ++plain;
  if (fail_now()) return nullptr;
  void *p = std::malloc(n);
  // Filling with a non-zero pattern shows whether the allocator cleared memory it was expected to
  // clear; fresh memory from malloc may happen to be zero.
  if (p && garble) std::memset(p, 0xAA, n);
  return p;
}
void *allocate_zeroed(size_t c, size_t n) {
  ++zeroed;
  if (fail_now()) return nullptr;
  // allocate and reallocate leave last_raw alone. It therefore still names the latest zeroed block
  // after other system calls, but goes stale once that block is moved by a reallocation.
  return last_raw = std::calloc(c, n);  // blocks of kind 0 only, not the guard table
}
void *reallocate(void *old, size_t n) {
  if (fail_now()) return nullptr;
  if (!garble && !lose_front) return std::realloc(old, n);
  // Always move, with fresh bytes that are not zero.
  void *p = std::malloc(n);
  // Returns before the old block is touched, so a failure leaves it valid, as realloc does.
  if (!p) return nullptr;
  std::memset(p, 0xAA, n);
  // The old requested size is not known here, so the usable size of the old block bounds the copy,
  // and n bounds it when the block shrinks.
  std::memcpy(p, old, std::min(n, malloc_usable_size(old)));
  // Done after the copy, so the two bytes are lost from the preserved contents. With guards on,
  // these are the first two bytes of the front guard.
  if (lose_front) std::memset(p, 0, 2);
  std::free(old);
  return p;
}
void release(void *p) { std::free(p); }

// The table is static because the allocator is handed a pointer to it and goes on using it after
// install returns. Tests install it before their first allocation, so call numbers count from the
// first block.
void install() {
  static const kelmo::SystemAllocator kFake = {allocate, allocate_zeroed, reallocate, release};
  kelmo::set_system_allocator(&kFake);
}
}  // namespace fake

TEST(Alloc, ReadsNothingBeforeFirstUse) {
  RUN_ALONE();
  SetSettings({{"TRACE", "1"}});
  // TRACE is already set here but has no effect until the first allocation. In the flag word
  // described below, 127 is level 63 plus 64; after Amalloc the environment's value, 64, replaces
  // it.
  EXPECT_EQ(Aget_memory_debug_flag(), 127);
  void *p = Amalloc(1, 0, __FILE__, __LINE__, "t", nullptr);
  EXPECT_EQ(Aget_memory_debug_flag(), 64);
  Afree(p, __FILE__, __LINE__, nullptr);
}

// Which settings each combination of variables gives after the first
// allocation (the flag word: level, +64 classes, +128 guards, +256 level 2).
TEST(Alloc, SettingsFromEnvironment) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("desc.out");
  struct Case {
    const char *name;
    std::vector<std::pair<const char *, std::string>> env;
    int flags;
    bool file_made;
  };
  // The level is cut to six bits before it enters the flag word: 70 is 64 + 6, and without the cut
  // the 64 would pass for the class counters. A level also needs a file that opens; otherwise it
  // becomes 0. A_DEBUG counts when TRACE gives nothing, and a bounds value of 5 acts like 2. The
  // last case adds up to 1 + 64 + 128 + 256 = 449.
  const Case kCases[] = {
      {"nothing set", {}, 0, false},
      {"TRACE above 0", {{"TRACE", "3"}}, 64, false},
      {"A_DEBUG when TRACE is 0", {{"TRACE", "0"}, {"A_DEBUG", "1"}}, 64, false},
      {"not numbers", {{"TRACE", "yes"}, {"A_DEBUG", "-1"}}, 0, false},
      {"bounds 1", {{"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}}, 128, false},
      {"bounds 2", {{"TEST_ALLOCATED_MEMORY_BOUNDS", "2"}}, 128 + 256, false},
      {"bounds 0", {{"TEST_ALLOCATED_MEMORY_BOUNDS", "0"}}, 0, false},
      {"level without file", {{"A_MEM_DESC", "6"}}, 0, false},
      {"level masked to 6 bits", {{"A_MEM_DESC", "70"}, {"A_MEM_DESC_FILE", file}}, 6, true},
      {"file without level", {{"A_MEM_DESC", "0"}, {"A_MEM_DESC_FILE", file}}, 0, false},
      {"file cannot be opened",
       {{"A_MEM_DESC", "3"}, {"A_MEM_DESC_FILE", dir.file("no/such/dir")}},
       0,
       false},
      {"all", {{"A_MEM_DESC", "1"}, {"A_MEM_DESC_FILE", file}, {"A_DEBUG", "2"},
               {"TEST_ALLOCATED_MEMORY_BOUNDS", "5"}}, 1 + 64 + 128 + 256, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case would make the existence check below pass or fail for the
    // wrong reason.
    fs::remove(file);
    // The settings are read once per process, so each case needs a fresh child. The parent makes
    // no allocation through Amalloc in this test, so each fork starts with the settings still
    // unread.
    std::string got = InChild([&] {
      for (const char *name : kSettingNames) unsetenv(name);
      for (const auto &[name, value] : c.env) setenv(name, value.c_str(), 1);
      // This allocation is what makes the allocator read the environment. The flags are taken
      // after it, since before it they would not reflect the case.
      void *p = Amalloc(8, 0, "c.c", 1, "probe", nullptr);
      std::string r = std::to_string(Aget_memory_debug_flag());
      Afree(p, "c.c", 2, nullptr);
      return r;
    });
    EXPECT_EQ(got, std::to_string(c.flags));
    EXPECT_EQ(fs::exists(file), c.file_made);
  }
  EXPECT_FALSE(fs::exists(dir.file("dbgmalloc.log")));
}

TEST(Alloc, ClearedUnlessAskedNotTo) {
  RUN_ALONE();
  SetSettings({});
  fake::install();
  fake::garble = true;
  auto *p = static_cast<unsigned char *>(Amalloc(64, 0, __FILE__, __LINE__, "t", nullptr));
  ASSERT_NE(p, nullptr);
  // Clearing is left to the system allocator's zeroing call. The garbled plain call is not
  // involved for this block.
  EXPECT_EQ(fake::zeroed, 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;

  auto *q = static_cast<unsigned char *>(Amalloc(64, 0x8000, __FILE__, __LINE__, "t", nullptr));
  ASSERT_NE(q, nullptr);
  // Bit 15 sends the request through the plain call, and the 0xAA seen below proves that nothing
  // cleared the data afterwards.
  EXPECT_EQ(fake::plain, 1);
  EXPECT_EQ(q[0], 0xAA);
  // Gives the old bytes a value that is neither 0 nor 0xAA, so the checks after growing can tell
  // kept, cleared and untouched bytes apart.
  std::memset(q, 7, 64);
  // Growing clears the new bytes even in an uncleared block.
  q = static_cast<unsigned char *>(Arealloc(q, 200, __FILE__, __LINE__, nullptr));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], 7) << i;
  for (int i = 64; i < 200; ++i) EXPECT_EQ(q[i], 0) << i;
  q = static_cast<unsigned char *>(Arealloc(q, 10, __FILE__, __LINE__, nullptr));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q[i], 7) << i;
  Afree(p, __FILE__, __LINE__, nullptr);
  Afree(q, __FILE__, __LINE__, nullptr);
  Afree(nullptr, __FILE__, __LINE__, nullptr);
  // Unlike the standard realloc, a null block is not turned into a new allocation; the result is
  // null.
  EXPECT_EQ(Arealloc(nullptr, 10, __FILE__, __LINE__, nullptr), nullptr);
}

TEST(Alloc, ClassCounters) {
  RUN_ALONE();
  SetSettings({{"TRACE", "1"}});
  struct Case {
    unsigned short kind;
    int mem_class;
  };
  // Bits 0-3 are the class, 6 to 15 count as 5, bit 15 only stops clearing.
  const Case kCases[] = {{0, 0},  {1, 1},  {2, 2},      {3, 3},      {4, 4},      {5, 5},
                         {6, 5},  {9, 5},  {15, 5},     {0x10, 0},   {0x8000, 0}, {0x8001, 1},
                         {0x8009, 5}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    // The checks compare with the counts before each case, and each case must return them to where
    // they were, so a leak in one case does not hide in the next.
    unsigned before[6];
    for (int k = 0; k < 6; ++k) before[k] = Aget_mem_used(k);
    unsigned static_before = Aget_static_used();
    // The static count covers classes 0 to 4 and leaves out class 5. With kind 9, which falls in
    // class 5, ten bytes move the class counter but not this one.
    unsigned static_step = c.mem_class < 5 ? 1 : 0;

    void *p = Amalloc(10, c.kind, __FILE__, __LINE__, "counted", nullptr);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Aget_mem_used(k), before[k] + (k == c.mem_class ? 10 : 0));
    EXPECT_EQ(Aget_static_used(), static_before + 10 * static_step);

    p = Arealloc(p, 25, __FILE__, __LINE__, nullptr);
    ASSERT_NE(p, nullptr);
    // A reallocation replaces the old size instead of adding to it: after 10 and then 25 bytes the
    // counter stands 25 above its start, not 35.
    EXPECT_EQ(Aget_mem_used(c.mem_class), before[c.mem_class] + 25);
    EXPECT_EQ(Aget_static_used(), static_before + 25 * static_step);

    Afree(p, __FILE__, __LINE__, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Aget_mem_used(k), before[k]);
    EXPECT_EQ(Aget_static_used(), static_before);
  }
  // A class number outside 0 to 5 gives 0, not an error.
  EXPECT_EQ(Aget_mem_used(6), 0u);
  EXPECT_EQ(Aget_mem_used(-1), 0u);

  // A block taken while counting is off never moves the counters.
  void *kept = Amalloc(10, 5, __FILE__, __LINE__, "counted", nullptr);
  // What matters is whether a block was counted when taken, not the flag at the time it is freed.
  // The two blocks test both directions: silent is taken with counting off and freed with it on,
  // kept the other way round and still subtracted.
  Aset_memory_debug_flag(0);
  void *silent = Amalloc(30, 2, __FILE__, __LINE__, "uncounted", nullptr);
  EXPECT_EQ(Aget_mem_used(2), 0u);
  Aset_memory_debug_flag(64);
  Afree(silent, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(Aget_mem_used(2), 0u);
  EXPECT_EQ(Aget_mem_used(5), 10u);
  Aset_memory_debug_flag(0);
  Afree(kept, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(Aget_mem_used(5), 0u);
}

TEST(Alloc, Strdup) {
  RUN_ALONE();
  SetSettings({{"TRACE", "1"}});
  EXPECT_EQ(ASTRDUP(nullptr, __FILE__, __LINE__), nullptr);
  char *s = ASTRDUP("hello", __FILE__, __LINE__);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hello");
  // Five characters and the terminating zero, counted in class 0.
  EXPECT_EQ(Aget_mem_used(0), 6u);
  Afree(s, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(Aget_mem_used(0), 0u);
}

// Level 4: header line, then for each operation a newline, the trace line and
// a full dump (two for a reallocation).
TEST(Alloc, FullTraceWithDumps) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("trace.out");
  SetSettings({{"A_MEM_DESC", "4"}, {"A_MEM_DESC_FILE", file}});

  void *p1 = Amalloc(10, 0, "f.c", 12, "first", nullptr);
  // A null description is printed as a fixed text, and the format with its arguments appears in
  // brackets after the size.
  void *p2 = Amalloc(20, 0x8000, "g.c", 34, nullptr, "ctx %d", 7);
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(Aget_memory_debug_flag(), 4);
  Afree(p2, "h.c", 5, nullptr);
  // Arealloc takes no description: the block keeps "first", while its recorded place changes from
  // f.c:12 to i.c:6.
  void *p3 = Arealloc(p1, 100, "i.c", 6, "grow %s", "big");
  ASSERT_NE(p3, nullptr);
  Afree(p3, "j.c", 7, "done");
  EXPECT_EQ(CloseOnExec(file), 1);
  // With argument 1 the dump is the last one: it writes the "final memory dump" heading, closes
  // the stream and sets the level to 0. With argument 0, as other tests use it, the dump has no
  // heading.
  Amem_dump(1);
  EXPECT_EQ(CloseOnExec(file), -1);
  EXPECT_EQ(Aget_memory_debug_flag(), 0);
  Amem_dump(0);  // the stream is gone: nothing more is written

  // p3 gets the label of whichever earlier address it reuses.
  const std::string a3 = p3 == p1 ? "A0" : p3 == p2 ? "A1" : "A2";
  const std::string l1 = "A0, 10: f.c:12, `first'\n";
  const std::string l2 = "A1, 20: g.c:34, `NULL DESCRIPTION'\n";
  const std::string empty = "usable memory allocated: 0 bytes\n" + Overhead(0);
  const std::string after_grow = a3 + ", 100: i.c:6, `first'\n"
                                 "usable memory allocated: 100 bytes\n" + Overhead(1);
  // Dumps list blocks by address, so the order of the first two depends on the heap, while their
  // labels stay fixed because the trace lines name them first. Both dumps of the reallocation, on
  // either side of "=====", already show the grown block. The dump after a free no longer lists
  // the freed block.
  const std::string expected =
      "address, bytes: file:line, `description'\n"
      "\nM_alloc(10) @ f.c:12 = A0 `first'\n" + l1 +
      "usable memory allocated: 10 bytes\n" + Overhead(1) +
      "\nM_alloc(20) (ctx 7) @ g.c:34 = A1 `NULL DESCRIPTION'\n" + (p1 < p2 ? l1 + l2 : l2 + l1) +
      "usable memory allocated: 30 bytes\n" + Overhead(2) +
      "\nM_free(A1) @ h.c:5 `NULL DESCRIPTION'\n" + l1 +
      "usable memory allocated: 10 bytes\n" + Overhead(1) +
      "\nM_realloc(A0, 100) (grow big) @ i.c:6 = " + a3 + " `first'\n" + after_grow + "=====\n" +
      after_grow +
      "\nM_free(" + a3 + ") (done) @ j.c:7 `first'\n" + empty +
      "\nfinal memory dump:\n" + empty;
  EXPECT_EQ(LabelAddresses(ReadFile(file)), expected);
}

// Level 2: trace lines only; the query of class 0 is traced too.
TEST(Alloc, TraceLinesOnly) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("trace.out");
  SetSettings({{"A_MEM_DESC", "2"}, {"A_MEM_DESC_FILE", file}, {"TRACE", "1"}});
  void *p = Amalloc(10, 1, "f.c", 12, "first", nullptr);
  char *s = ASTRDUP("abc", "s.c", 3);
  // Reading the counter is itself traced and prints classes 0 to 4 in one line. At this point
  // these are 4 for the copied "abc" with its zero, 10 for the kind 1 block and 0 for the rest.
  EXPECT_EQ(Aget_mem_used(0), 4u);
  Afree(s, "s.c", 4, nullptr);
  Afree(p, "f.c", 13, nullptr);
  Aset_memory_debug_flag(0);  // level without bit 1: no final dump
  EXPECT_EQ(LabelAddresses(ReadFile(file)),
            "M_alloc(10) @ f.c:12 = A0 `first'\n"
            "M_alloc(4) (Astrdup(string)) @ s.c:3 = A1 `duplicate string'\n"
            "Query memory: 4, 10, 0, 0, 0\n"
            "M_free(A1) @ s.c:4 `duplicate string'\n"
            "M_free(A0) @ f.c:13 `first'\n");
}

TEST(Alloc, FinalDumpWhenLevelTurnedOff) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("dump.out");
  SetSettings({{"A_MEM_DESC", "1"}, {"A_MEM_DESC_FILE", file}});
  void *a = Amalloc(10, 0, "a.c", 1, "alpha", nullptr);
  // An empty description has its own replacement text, different from the one for null.
  void *b = Amalloc(20, 0, "b.c", 2, "", nullptr);
  // Turning the level off writes the final dump and ends the output, so the Amem_dump that follows
  // adds nothing. Both blocks are still live and appear in the dump.
  Aset_memory_debug_flag(0);
  EXPECT_EQ(Aget_memory_debug_flag(), 0);
  Amem_dump(0);
  const std::string la = "A0, 10: a.c:1, `alpha'\n";
  const std::string lb = "A1, 20: b.c:2, `no description available'\n";
  // Label order follows the dump, which is in address order.
  const std::string lines = a < b ? la + lb : "A0, 20: b.c:2, `no description available'\n"
                                              "A1, 10: a.c:1, `alpha'\n";
  // At level 1 neither the column header nor the single operations are written; the file begins
  // with the dump.
  EXPECT_EQ(LabelAddresses(ReadFile(file)),
            "\nfinal memory dump:\n" + lines + "usable memory allocated: 30 bytes\n" + Overhead(2));
  Afree(a, __FILE__, __LINE__, nullptr);
  Afree(b, __FILE__, __LINE__, nullptr);
}

TEST(Alloc, DumpListsBlocksInAddressOrder) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("dump.out");
  SetSettings({{"A_MEM_DESC", "1"}, {"A_MEM_DESC_FILE", file}});
  std::vector<void *> blocks;
  for (unsigned i = 0; i < 40; ++i)
    blocks.push_back(Amalloc(1 + i * 37 % 300, 0, "o.c", static_cast<int>(i), "ordered", nullptr));
  // One third is freed, one third grown and one third left alone, so that the records are removed,
  // possibly moved and kept in a mixed order. The index serves as line number, which lets the
  // check below find each block again.
  for (unsigned i = 0; i < blocks.size(); ++i) {
    if (i % 3 == 0) {
      Afree(blocks[i], "o.c", 0, nullptr);
      blocks[i] = nullptr;
    } else if (i % 3 == 1) {
      blocks[i] = Arealloc(blocks[i], 500 + i, "o.c", static_cast<int>(i), nullptr);
    }
  }
  Amem_dump(0);
  for (void *p : blocks) Afree(p, "o.c", 0, nullptr);

  static const std::regex kLine(R"((0x[0-9a-f]+), (\d+): o\.c:(\d+), `ordered')");
  std::istringstream in(ReadFile(file));
  std::string line;
  std::uintptr_t previous = 0;
  unsigned listed = 0, total = 0;
  // The loop ends on the total line and leaves it in line, where the last check reads it.
  while (std::getline(in, line) && line.rfind("usable", 0) != 0) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
    std::uintptr_t address = std::stoull(m[1].str(), nullptr, 16);
    // Strictly greater, so a block listed twice fails as well as one out of order.
    EXPECT_GT(address, previous) << line;
    previous = address;
    unsigned i = static_cast<unsigned>(std::stoul(m[3].str()));
    ASSERT_LT(i, blocks.size());
    EXPECT_NE(blocks[i], nullptr) << line;
    // % binds before +, so block 11, for example, has 1 + (407 % 300) = 108 bytes if not grown.
    // Blocks 1, 4, 7 and so on were resized to 500 + i.
    EXPECT_EQ(std::stoul(m[2].str()), i % 3 == 1 ? 500 + i : 1 + i * 37 % 300) << line;
    total += static_cast<unsigned>(std::stoul(m[2].str()));
    ++listed;
  }
  // Of 40 blocks the 14 with indexes 0, 3, ... 39 were freed, which leaves 26.
  EXPECT_EQ(listed, 26u);
  EXPECT_EQ(line, "usable memory allocated: " + std::to_string(total) + " bytes");
}

TEST(Alloc, StreamOpenedBeforeSettingsAreRead) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("named.out");
  SetSettings({{"A_MEM_DESC", "4"}});
  // No file is named in the environment, which alone would reduce the level to 0. A stream that is
  // already open when the settings are read lets level 4 stand, so this call has to come before
  // the first allocation.
  Aset_mem_file_name(file.c_str());
  void *p = Amalloc(3, 0, "n.c", 1, "named", nullptr);
  EXPECT_EQ(Aget_memory_debug_flag(), 4);
  Afree(p, "n.c", 2, nullptr);
  Aset_memory_debug_flag(0);
  // Only the start of the file is compared, because an address follows it.
  EXPECT_EQ(ReadFile(file).rfind("address, bytes: file:line, `description'\n\nM_alloc(3) @ n.c:1", 0),
            0u);
}

TEST(Alloc, SetMemFileName) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({});
  void *before = Amalloc(5, 0, "x.c", 1, "before", nullptr);  // reads the settings
  Aset_memory_debug_flag(2);
  const std::string missing = dir.file("no/such/file");
  testing::internal::CaptureStderr();
  Aset_mem_file_name(missing.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "can't open \"" + missing + "\" for writing!");
  // A failed open also drops the level that was set just before, so it is set again below once a
  // file is open.
  EXPECT_EQ(Aget_memory_debug_flag(), 0);

  const std::string file = dir.file("later.out");
  Aset_mem_file_name(file.c_str());
  EXPECT_EQ(CloseOnExec(file), 1);
  Aset_memory_debug_flag(2);
  void *p = Amalloc(7, 0, "y.c", 2, "later", nullptr);
  Afree(p, "y.c", 3, nullptr);
  Afree(before, "x.c", 4, nullptr);  // taken without a record: not traced
  EXPECT_EQ(LabelAddresses(ReadFile(file)),
            "M_alloc(7) @ y.c:2 = A0 `later'\nM_free(A0) @ y.c:3 `later'\n");
  // Opening another file truncates it and drops the first stream.
  Aset_mem_file_name(file.c_str());
  Amem_dump(0);
  // The earlier trace lines are gone because the same file was opened anew, and both blocks have
  // been freed, so the dump counts none.
  EXPECT_EQ(ReadFile(file), "usable memory allocated: 0 bytes\n" + Overhead(0));
}

TEST(Alloc, DebugFlagRoundTrip) {
  RUN_ALONE();
  SetSettings({});
  struct Case {
    int set;
    int get;
  };
  // Nine bits survive: six for the level and one each for 64, 128 and 256. 0x241 loses its 0x200
  // and reads back as 0x41, and -1 reads back as 0x1FF. No stream is needed for a level set this
  // way.
  const Case kCases[] = {{0, 0},       {63, 63},       {64 + 5, 69},        {128, 128},
                         {256, 256},   {0x1FF, 0x1FF}, {0x200 | 0x41, 0x41}, {-1, 0x1FF}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.set);
    Aset_memory_debug_flag(c.set);
    EXPECT_EQ(Aget_memory_debug_flag(), c.get);
  }
  Aset_memory_debug_flag(0);
}

TEST(Alloc, SettingsAreReadOnce) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("once.out");
  SetSettings({{"A_MEM_DESC", "2"}, {"A_MEM_DESC_FILE", file}});
  kelmo::read_memory_settings();
  EXPECT_EQ(Aget_memory_debug_flag(), 2);
  void *p = Amalloc(1, 0, "x.c", 1, "one", nullptr);  // must not reopen the file
  // The environment still asks for level 2, so a second reading would show up as the flag going
  // back from 0 to 2 in the check below.
  Aset_memory_debug_flag(0);
  kelmo::read_memory_settings();
  Aset_mem_fail_handler(nullptr);
  EXPECT_EQ(Aget_memory_debug_flag(), 0);
  void *q = Amalloc(1, 0, "x.c", 2, "two", nullptr);
  Afree(q, "x.c", 3, nullptr);
  Afree(p, "x.c", 4, nullptr);
  // A reopened file would have been truncated and lost this line. The second block and both frees
  // happened with the level at 0 and leave no trace.
  EXPECT_EQ(LabelAddresses(ReadFile(file)), "M_alloc(1) @ x.c:1 = A0 `one'\n");
}

// Layouts for every combination of options: the data stays 16-byte aligned,
// and each block is resized and released by the options it was taken with,
// whatever the settings are by then.
TEST(Alloc, EveryLayoutAlignedAndReleasedByItsOwnOptions) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({});
  // The list mixes description records, class counters and guards, each alone and in combinations,
  // since each changes what has to be stored with a block.
  const int kFlags[] = {0, 1, 8, 64, 128, 64 | 128, 1 | 64, 1 | 128, 63 | 64 | 128 | 256};
  const unsigned kSizes[] = {0, 1, 15, 16, 17, 100};
  struct Live {
    unsigned char *p;
    unsigned size;
  };
  std::vector<Live> live;
  for (int flags : kFlags) {
    Aset_memory_debug_flag(flags);
    for (unsigned size : kSizes) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " size " << size);
      // Kind 0x8003 is class 3 without clearing. A size of 0 must still give a block that is
      // aligned and can be resized and freed.
      auto *p = static_cast<unsigned char *>(Amalloc(size, 0x8003, "l.c", 1, "layout", nullptr));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
      std::memset(p, 0x5A, size);
      live.push_back({p, size});
    }
  }
  const size_t nflags = sizeof kFlags / sizeof kFlags[0];
  for (size_t i = 0; i < live.size(); ++i) {
    if (i % 2) continue;
    // Sets flags that are mostly unlike those the block was taken with: block 0 was taken with
    // flags 0 and is resized under 64. Every second block is left alone, so the final loop frees
    // both resized and original layouts.
    Aset_memory_debug_flag(kFlags[(i + 3) % nflags]);
    Live &b = live[i];
    b.p = static_cast<unsigned char *>(Arealloc(b.p, b.size + 33, "l.c", 2, nullptr));
    ASSERT_NE(b.p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % 16, 0u);
    for (unsigned k = 0; k < b.size; ++k) ASSERT_EQ(b.p[k], 0x5A) << i << " " << k;
    for (unsigned k = b.size; k < b.size + 33; ++k) ASSERT_EQ(b.p[k], 0) << i << " " << k;
    b.size += 33;
  }
  // Guards are switched on for the check itself; the blocks taken with guards earlier are still
  // registered. Writing the full length of each block must not have touched any guard.
  Aset_memory_debug_flag(128);
  EXPECT_EQ(dbg_test("all live"), 0);
  for (size_t i = 0; i < live.size(); ++i) {
    Aset_memory_debug_flag(kFlags[(i + 5) % nflags]);
    Afree(live[i].p, "l.c", 3, nullptr);
  }
  // Some of these blocks were counted in class 3 and others were not, so zero here shows that each
  // one was subtracted exactly when it had been added.
  EXPECT_EQ(Aget_mem_used(3), 0u);
  Aset_memory_debug_flag(1 | 128);
  EXPECT_EQ(dbg_test("none left"), 0);
  Amem_dump(0);  // no stream: nothing happens
  EXPECT_FALSE(fs::exists("dbgmalloc.log"));
}

// Every operation checks all guards and names itself (or the caller's trace
// text) in the log.
TEST(AllocGuards, EndGuardDamageLoggedWithContext) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({{"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}});
  fake::install();
  auto *p = static_cast<char *>(Amalloc(8, 0, "g.c", 1, "guarded", nullptr));
  ASSERT_NE(p, nullptr);
  // The log names the raw system block plus 4, not the pointer the caller holds. It is taken now
  // because the next cleared allocation changes last_raw.
  const std::string address = Addr(static_cast<char *>(fake::last_raw) + 4);
  EXPECT_EQ(dbg_test("clean"), 0);
  p[8] = 'x';  // one byte past the block
  void *q = Amalloc(4, 0, "g.c", 2, "next", nullptr);
  // dbg_test returns the number of damaged guards found and formats its text like printf. The
  // undamaged block q adds nothing.
  EXPECT_EQ(dbg_test("check %d", 1), 1);
  q = Arealloc(q, 40, "g.c", 3, nullptr);
  void *r = Amalloc(4, 0, "g.c", 4, "third", "ctx %s", "here");
  Afree(r, "g.c", 5, nullptr);
  Afree(q, "g.c", 6, "bye %d", 2);
  EXPECT_EQ(dbg_test(nullptr), 1);
  // The end guard begins with 'y', so writing it back makes the block whole again and the final
  // Afree logs nothing.
  p[8] = 'y';
  EXPECT_EQ(dbg_test("mended"), 0);
  Afree(p, "g.c", 7, nullptr);
  const std::string tail = ": Block overwritten (at end), addr = " + address + "\n";
  // One line for each check made while p was damaged, in call order. The operation's name stands
  // in front unless the caller passed a trace text, and a null text to dbg_test gives its own
  // name.
  EXPECT_EQ(ReadFile("dbgmalloc.log"), "malloc" + tail + "check 1" + tail + "realloc" + tail +
                                           "ctx here" + tail + "free" + tail + "bye 2" + tail +
                                           "dbg_test" + tail);
}

TEST(AllocGuards, FrontGuardDamage) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({{"TEST_ALLOCATED_MEMORY_BOUNDS", "2"}, {"A_DEBUG", "1"}});
  fake::install();
  auto *p = static_cast<char *>(Amalloc(16, 1, "g.c", 1, "guarded", nullptr));
  ASSERT_NE(p, nullptr);
  auto *raw = static_cast<unsigned char *>(fake::last_raw);
  const std::string address = Addr(raw + 4);
  ASSERT_EQ(std::memcmp(raw, "abab", 4), 0);  // the front guard opens the system block
  raw[3] = 'B';
  EXPECT_EQ(dbg_test("front"), 1);
  // The block has 16 bytes, so p[16] holds the guard's 'y' and p[17] its 'z'.
  p[17] = 'Z';  // second byte of the end guard
  // Each guard counts by itself, so a single block can add two. The log reports the front before
  // the end.
  EXPECT_EQ(dbg_test("both"), 2);
  raw[3] = 'b';
  p[17] = 'z';
  EXPECT_EQ(dbg_test("mended"), 0);
  Afree(p, "g.c", 2, nullptr);
  EXPECT_EQ(ReadFile("dbgmalloc.log"),
            "front: Block overwritten (at front), addr = " + address + "\n"
            "both: Block overwritten (at front), addr = " + address + "\n"
            "both: Block overwritten (at end), addr = " + address + "\n");
}

TEST(AllocGuards, ReallocMovesTheEndGuard) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({{"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}});
  fake::install();
  fake::garble = true;  // every reallocation moves the block
  void *other = Amalloc(4, 0, "g.c", 1, "other", nullptr);
  auto *q = static_cast<char *>(Amalloc(8, 0, "g.c", 2, "moving", nullptr));
  q = static_cast<char *>(Arealloc(q, 100, "g.c", 3, nullptr));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(dbg_test("grown"), 0);
  q[100] = '!';
  EXPECT_EQ(dbg_test("past new end"), 1);
  q[100] = 'y';
  // The end guard follows the data: after shrinking to 3 bytes it starts at q[3]. A guard still
  // looked for at the old end would be reported as damage here.
  q = static_cast<char *>(Arealloc(q, 3, "g.c", 4, nullptr));
  EXPECT_EQ(dbg_test("shrunk"), 0);
  Afree(q, "g.c", 5, nullptr);
  Afree(other, "g.c", 6, nullptr);
  EXPECT_EQ(dbg_test("empty"), 0);
  // The address is matched by pattern because the block has moved and last_raw no longer names it.
  // Matching the whole log shows that the one deliberate overwrite is all that was reported.
  const std::string log = ReadFile("dbgmalloc.log");
  EXPECT_TRUE(std::regex_match(
      log, std::regex("past new end: Block overwritten \\(at end\\), addr = 0x[0-9a-f]+\n")))
      << log;
}

TEST(AllocGuards, ReallocThatLosesTheFrontGuard) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({{"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}});
  fake::install();
  fake::lose_front = true;
  void *p = Amalloc(8, 0, "g.c", 1, "lost", nullptr);
  p = Arealloc(p, 64, "g.c", 2, nullptr);
  ASSERT_NE(p, nullptr);
  Afree(p, "g.c", 3, nullptr);
  // The call still returns a usable block, and the Afree after it reports no damaged front guard,
  // so this line is the whole log.
  EXPECT_EQ(ReadFile("dbgmalloc.log"), "Realloc did not preserve contents\n");
}

TEST(AllocGuards, FirstGuardTableCannotBeAllocated) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({{"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}});
  fake::install();
  fake::fail_on_call = 2;  // the block succeeds, the table does not
  // A block that cannot be registered for checking is still returned to the caller; the failure is
  // only logged.
  void *p = Amalloc(8, 0, "g.c", 1, "unregistered", nullptr);
  ASSERT_NE(p, nullptr);
  const std::string address = Addr(static_cast<char *>(fake::last_raw) + 4);
  p = Arealloc(p, 16, "g.c", 2, nullptr);  // unknown; registered afresh
  ASSERT_NE(p, nullptr);
  Afree(p, "g.c", 3, nullptr);
  // The reallocation finds no entry for the old address and says so, then registers the block
  // under its new one. That is why the last Afree adds no further line.
  EXPECT_EQ(ReadFile("dbgmalloc.log"), "Not enough memory for 4000 entries\n"
                                       "Free or realloc of unallocated area, addr = " +
                                           address + "\n");
}

TEST(AllocGuards, GuardTableGrowsBy4000) {
  RUN_ALONE();
  TempDir dir;
  SetSettings({{"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}});
  fake::install();
  std::vector<void *> blocks;
  for (int i = 0; i < 4000; ++i) blocks.push_back(Amalloc(1, 0, "g.c", i, "many", nullptr));
  // The first 4000 blocks fill the table, so the next request makes two system calls. The first
  // one succeeds and the growth to 4000 + 4000 = 8000 entries fails.
  fake::fail_on_call = fake::calls + 2;  // the 4001st block, then the growth
  void *unregistered = Amalloc(1, 0, "g.c", 4000, "many", nullptr);
  ASSERT_NE(unregistered, nullptr);
  const std::string address = Addr(static_cast<char *>(fake::last_raw) + 4);
  EXPECT_EQ(ReadFile("dbgmalloc.log"), "Not enough memory for 8000 entries\n");
  Afree(unregistered, "g.c", 1, nullptr);
  // Growth works once memory is back.
  for (int i = 0; i < 2; ++i) blocks.push_back(Amalloc(1, 0, "g.c", i, "more", nullptr));
  // These blocks have one byte, so index 1 is the start of the end guard. Finding this damage
  // shows that blocks registered after the growth are checked too.
  static_cast<char *>(blocks.back())[1] = 0;
  EXPECT_EQ(dbg_test("grown"), 1);
  static_cast<char *>(blocks.back())[1] = 'y';
  for (void *b : blocks) Afree(b, "g.c", 2, nullptr);
  // last_raw still belongs to the last block of the list, since releasing does not change it.
  EXPECT_EQ(ReadFile("dbgmalloc.log"),
            "Not enough memory for 8000 entries\n"
            "Free or realloc of unallocated area, addr = " + address + "\n"
            "grown: Block overwritten (at end), addr = " +
                Addr(static_cast<char *>(fake::last_raw) + 4) + "\n");
}

namespace oom {
int calls = 0;
unsigned last = 0;
// Keeps the size as the handler receives it, which the tests compare with the size the caller
// asked for.
void record(unsigned size) {
  ++calls;
  last = size;
}
// A handler that itself runs out of memory.
void nested(unsigned size) {
  record(size);
  EXPECT_EQ(Amalloc(7, 0, "h.c", 1, "in handler", nullptr), nullptr);
}
}  // namespace oom

TEST(AllocOutOfMemory, HandlerCalledOncePerFailedRequest) {
  RUN_ALONE();
  SetSettings({});
  fake::install();
  EXPECT_EQ(Aset_mem_fail_handler(oom::record), nullptr);
  fake::fail_all = true;
  struct Case {
    unsigned size;
    unsigned short kind;
  };
  // The sizes cover an ordinary request, one close to the top of the unsigned range and zero. The
  // handler has to receive each as it was asked for, without any bytes added for records or
  // guards.
  const Case kCases[] = {{100, 0}, {0xFFFFFFF0u, 0x8000}, {0, 5}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    int before = oom::calls;
    EXPECT_EQ(Amalloc(c.size, c.kind, "h.c", 2, "too big", nullptr), nullptr);
    EXPECT_EQ(oom::calls, before + 1);
    EXPECT_EQ(oom::last, c.size);
  }
  EXPECT_EQ(ASTRDUP("abc", "h.c", 3), nullptr);
  EXPECT_EQ(oom::last, 4u);

  // Setting a handler returns the one it replaces, here the recording one.
  EXPECT_EQ(Aset_mem_fail_handler(oom::nested), oom::record);
  int before = oom::calls;
  EXPECT_EQ(Amalloc(50, 0, "h.c", 4, "too big", nullptr), nullptr);
  // The handler's own request for 7 bytes fails as well. Had that called the handler again, the
  // count would be higher and the last size would be 7 instead of 50.
  EXPECT_EQ(oom::calls, before + 1);  // not again for the handler's own failure
  EXPECT_EQ(oom::last, 50u);

  // Null removes the handler; the next failure returns null and leaves the count where it was.
  EXPECT_EQ(Aset_mem_fail_handler(nullptr), oom::nested);
  EXPECT_EQ(Amalloc(50, 0, "h.c", 5, "too big", nullptr), nullptr);
  EXPECT_EQ(oom::calls, before + 1);
}

TEST(AllocOutOfMemory, FailedReallocKeepsTheBlock) {
  RUN_ALONE();
  TempDir dir;
  const std::string file = dir.file("dump.out");
  SetSettings({{"A_MEM_DESC", "1"}, {"A_MEM_DESC_FILE", file}, {"TRACE", "1"},
               {"TEST_ALLOCATED_MEMORY_BOUNDS", "1"}});
  fake::install();
  Aset_mem_fail_handler(oom::record);
  auto *p = static_cast<char *>(Amalloc(50, 2, "k.c", 9, "kept", nullptr));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'k', 50);
  // Failures start only after the block and what is recorded about it are in place, so the
  // reallocation is the one request that fails.
  fake::fail_all = true;
  EXPECT_EQ(Arealloc(p, 1000, "k.c", 10, nullptr), nullptr);
  fake::fail_all = false;
  EXPECT_EQ(oom::calls, 1);
  EXPECT_EQ(oom::last, 1000u);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(p[i], 'k') << i;
  EXPECT_EQ(Aget_mem_used(2), 50u);
  EXPECT_EQ(dbg_test("after"), 0);
  Amem_dump(0);
  EXPECT_EQ(LabelAddresses(ReadFile(file)),
            "A0, 50: k.c:9, `kept'\nusable memory allocated: 50 bytes\n" + Overhead(1));
  Afree(p, "k.c", 11, nullptr);
  EXPECT_EQ(Aget_mem_used(2), 0u);
  EXPECT_FALSE(fs::exists("dbgmalloc.log"));
}

}  // namespace
