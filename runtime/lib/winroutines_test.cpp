// The window routines called directly with argument descriptors, with the
// display host's side played by fakes: what reaches the screen manager
// and what comes back into the program's records.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/lib/routines.h"
#include "zakterm/scrmgr.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

namespace {

ArgumentDescriptor arg(void *bytes, int64_t size, unsigned type = Alphanum) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(bytes);
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  return a;
}

// Plays the display host for one test: the application-host flag and the
// hooks it sets are put back afterwards.
class HostSide : public ::testing::Test {
 protected:
  void SetUp() override { *Aui_w_application_host() = 1; }
  void TearDown() override {
    *Aui_w_application_host() = 0;
    Athinapp_w_opensaveFunc = saved_opensave_;
    Athinapp_w_keybufFunc = saved_keybuf_;
  }
  void *saved_opensave_ = Athinapp_w_opensaveFunc;
  void *saved_keybuf_ = Athinapp_w_keybufFunc;
};

struct OpenSaveSeen {
  std::string ext, title, filters, dir;
  int flags = 0, index = 0;
  bool title_null = false;
} g_seen;
std::string g_chosen;

int fake_opensave(int, void *record) {
  THIN_OPENSAVE *o = static_cast<THIN_OPENSAVE *>(record);
  g_seen.ext = o->text1 ? o->text1 : "";
  g_seen.title_null = o->text2 == nullptr;
  g_seen.filters = o->text3 ? o->text3 : "";
  g_seen.dir = o->text4 ? o->text4 : "";
  g_seen.flags = o->number1;
  g_seen.index = o->number2;
  snprintf(o->file, static_cast<size_t>(o->file_capacity), "%s", g_chosen.c_str());
  return 1;
}

TEST_F(HostSide, OpenSaveBoxRecordBothWays) {
  Athinapp_w_opensaveFunc = reinterpret_cast<void *>(fake_opensave);
  // The record with a guard behind it: nothing may be written past it.
  std::vector<unsigned char> buffer(1120 + 16, '#');
  unsigned char *r = buffer.data();
  memset(r, ' ', 1120);
  memcpy(r, "old.txt", 7);
  r[256] = 0x00, r[257] = 0x05;  // flags
  memcpy(r + 258, "txt", 3);
  memcpy(r + 350, "Text|*.txt", 10);
  r[862] = 0, r[863] = 0;  // index 0 is taken as 1
  memcpy(r + 864, "/tmp", 4);
  // A chosen name longer than the base-name field.
  g_chosen = "/data/" + std::string(240, 'n');
  int32_t op = 2;
  ArgumentDescriptor a[2] = {arg(&op, 4, NativeSigned), arg(r, 1120)};
  c_opensavebox("C$OPENSAVEBOX", 2, a, 1);
  EXPECT_EQ(g_seen.ext, "txt");
  EXPECT_TRUE(g_seen.title_null) << "an all-space title is no text";
  EXPECT_EQ(g_seen.filters, "Text|*.txt|");
  EXPECT_EQ(g_seen.index, 1);
  EXPECT_EQ(g_seen.flags, 5);
  EXPECT_EQ(g_seen.dir, "/tmp");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r), 246), g_chosen);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r) + 246, 10), std::string(10, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r) + 992, 128), std::string(128, 'n'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r) + 1120, 16), std::string(16, '#'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r) + 350, 12), "Text|*.txt| ");
}

std::vector<int> g_pieces;
int fake_keybuf(int operation, const char *, int length) {
  if (operation == 1) g_pieces.push_back(length);
  return 1;
}

TEST_F(HostSide, KeyBufferPiecesOfAtMost256Bytes) {
  Athinapp_w_keybufFunc = reinterpret_cast<void *>(fake_keybuf);
  g_pieces.clear();
  std::string keys(600, 'k');
  int32_t op = 1;
  ArgumentDescriptor a[2] = {arg(&op, 4, NativeSigned), arg(keys.data(), 600)};
  w_keybuf_routine("W$KEYBUF", 2, a, 1);
  EXPECT_EQ(g_pieces, (std::vector<int>{256, 256, 88}));
}

// The described blocks of the memory dump whose description is name.
int described(const std::string &dump_file, const char *name) {
  Aset_mem_file_name(dump_file.c_str());  // a fresh dump each time
  Amem_dump(0);
  std::ifstream in(dump_file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str(), wanted = std::string("`") + name + "'";
  int n = 0;
  for (size_t at = 0; (at = text.find(wanted, at)) != std::string::npos; at += wanted.size())
    ++n;
  return n;
}

TEST(KeyMapRoutine, HotKeyTablesPushedAndPoppedWithTheirNames) {
  char dir[] = "/tmp/keymapXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string dump = std::string(dir) + "/dump.out";
  const int saved_flags = Aget_memory_debug_flag();
  Aset_mem_file_name(dump.c_str());
  Aset_memory_debug_flag(1);  // describe the blocks
  const int saved_hotkey_flag = Ahotkey_flag;
  {
    // Key maps other tests left pushed go first.
    int32_t drain = 0;
    int16_t ignored = 0;
    ArgumentDescriptor d[2] = {arg(&drain, 4, NativeSigned), arg(&ignored, 2)};
    Ahotkey_flag = 0;
    for (int i = 0; i < 10; ++i) c_keymap("C$KEYMAP", 2, d, 1);
  }
  Ahotkey_flag = 1;
  char program[] = "HOTPROG";
  char *const saved_program = Ahotkey[0].program;
  Ahotkey[0].program = static_cast<char *>(Amalloc(sizeof program, 0, __FILE__, __LINE__, "test hot key", nullptr));
  memcpy(Ahotkey[0].program, program, sizeof program);

  int32_t push = 1, pop = 0;
  int16_t result = 0;
  ArgumentDescriptor a[2] = {arg(&push, 4, NativeSigned), arg(&result, 2)};
  c_keymap("C$KEYMAP", 2, a, 1);
  EXPECT_NE(result, 0);
  // One node of the table, one copy of each hot key's program name.
  EXPECT_EQ(described(dump, "hotkey stack node"), 1);
  EXPECT_EQ(described(dump, "hotkey program name"), 1);
  c_keymap("C$KEYMAP", 2, a, 1);
  EXPECT_EQ(described(dump, "hotkey stack node"), 2);

  a[0] = arg(&pop, 4, NativeSigned);
  c_keymap("C$KEYMAP", 2, a, 1);
  c_keymap("C$KEYMAP", 2, a, 1);
  EXPECT_NE(result, 0);
  EXPECT_EQ(described(dump, "hotkey stack node"), 0);
  // The table is back with a name of its own; the copies are freed.
  ASSERT_NE(Ahotkey[0].program, nullptr);
  EXPECT_STREQ(Ahotkey[0].program, "HOTPROG");
  EXPECT_EQ(described(dump, "hotkey program name"), 1);
  c_keymap("C$KEYMAP", 2, a, 1);
  EXPECT_EQ(result, 0) << "nothing left to pop";

  Afree(Ahotkey[0].program, __FILE__, __LINE__, nullptr);
  Ahotkey[0].program = saved_program;
  Ahotkey_flag = saved_hotkey_flag;
  Aset_memory_debug_flag(0);  // closes the dump
  Aset_memory_debug_flag(saved_flags == 127 ? 0 : saved_flags);
  unlink(dump.c_str());
  rmdir(dir);
}

}  // namespace
