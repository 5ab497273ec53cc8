// Tests of method binding on an assembled class: the linkage and locals
// buffers, arguments by reference, by content and by value, the RETURNING
// item, the argument count check and the entry and method stacks.
#include <string.h>

#include "runtime/internal/loadtesting.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/oop.h"
#include "runtime/progmgmt/oop/oop_testing.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;

using cobexec::testing::kAccountClass;
constexpr const char *kClass = kAccountClass;

struct OopBind : ::testing::Test {
  void SetUp() override {
    Adbg_ready = 1;  // keeps the item names for oop_getdebug_sym
    l = load_path(files.write("account", assemble(program(80, kClass, "ACCOUNT"))));
    Adbg_ready = 0;
    ASSERT_EQ(l.result, 1) << l.error;
    p = l.rec;
  }
  void TearDown() override {
    if (p) {
      while (pop_oop_entry_stack(p)) {
      }
      Afree_program(p);
    }
  }
  unsigned char *item(int std_index) { return reinterpret_cast<unsigned char *>(p->std[std_index].address); }
  ObjectFiles files;
  Loaded l;
  ProgramRecord *p = nullptr;
};

TEST_F(OopBind, ArgumentsBindByReferenceAndCopyByContentCutToTheItem) {
  unsigned char amount[4] = {'1', '2', '3', '4'};
  unsigned char note[20];
  memset(note, 'N', sizeof note);
  unsigned char result[2] = {0, 0};
  CallParameter args[2] = {};
  args[0].address = amount;
  args[0].length = 4;
  args[0].mode = 0;
  args[1].address = note;
  args[1].length = sizeof note;  // longer than NOTE's 6 bytes
  args[1].mode = 1;
  unsigned char *entry = nullptr;
  ASSERT_EQ(patch_oop_linkage(p, 0, 0, &entry, 2, args, result), 0);
  EXPECT_EQ(entry, p->cseg[0] + 1);
  EXPECT_EQ(item(1), amount);  // by reference: the caller's own bytes
  ASSERT_NE(p->methods[0].link_buffer, nullptr);
  EXPECT_EQ(item(2), p->methods[0].link_buffer + 4);
  EXPECT_EQ(memcmp(item(2), "NNNNNN", 6), 0);
  EXPECT_EQ(p->methods[0].link_buffer[10], 0);  // the 7th byte of the argument went nowhere
  EXPECT_EQ(item(3), result);
  EXPECT_EQ(p->entry_used, 1);
  EXPECT_EQ(oop_getdebug_sym("AMOUNT"), nullptr);  // p is not the running program
  ProgramRecord *saved = Apgm;
  Apgm = p;
  EXPECT_EQ(oop_getdebug_sym("AMOUNT"), amount);
  EXPECT_EQ(oop_getdebug_sym("RESULT"), result);
  EXPECT_EQ(oop_getdebug_sym("TOTAL"), nullptr);  // not DEPOSIT's
  Apgm = saved;
  // By value: copied likewise.
  args[0].mode = 2;
  ASSERT_EQ(patch_oop_linkage(p, 0, 0, &entry, 2, args, nullptr), 0);
  EXPECT_EQ(item(1), p->methods[0].link_buffer);
  EXPECT_EQ(memcmp(item(1), "1234", 4), 0);
  EXPECT_EQ(p->entry_used, 2);
  pop_oop_entry_stack(p);
  EXPECT_NE(p->methods[0].link_buffer, nullptr);  // the outer activation keeps it
  pop_oop_entry_stack(p);
  EXPECT_EQ(p->methods[0].link_buffer, nullptr);
}

TEST_F(OopBind, BindingFailuresGiveTheirCodes) {
  unsigned char one[4] = {};
  CallParameter args[2] = {};
  args[0].address = one;
  args[0].length = 4;
  struct Case {
    const char *what;
    int method;
    uint32_t key;
    int argc;
    int result;
  };
  const Case kCases[] = {
      {"two USING parameters, one argument", 0, 0, 1, 3},
      {"two USING parameters, three arguments", 0, 0, 3, 3},
      {"method number at the count", 2, 0, 2, 1},
      {"no method has the key", -1, 12345, 2, 1},
      {"by key", -1, oop_string_hash("DEPOSIT"), 2, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    unsigned char *entry = nullptr;
    EXPECT_EQ(patch_oop_linkage(p, c.key, c.method, &entry, c.argc, args, nullptr), c.result);
  }
  EXPECT_EQ(p->entry_used, 1);  // only the successful binding was pushed
}

TEST_F(OopBind, LocalsBindOnceAndAMethodWithoutLinkageIsPushedByTheLocals) {
  unsigned char *entry = nullptr;
  ASSERT_EQ(patch_oop_linkage(p, 0, 1, &entry, 0, nullptr, nullptr), 0);
  EXPECT_EQ(entry, p->cseg[0] + 2);
  EXPECT_EQ(p->entry_used, 0);  // no linkage items: no check, no push
  ASSERT_EQ(patch_oop_locals(p, 0, 1), 0);
  ASSERT_NE(p->methods[1].locals_buffer, nullptr);
  EXPECT_EQ(item(4), p->methods[1].locals_buffer);
  EXPECT_EQ(p->entry_used, 1);
  EXPECT_EQ(patch_oop_locals(p, 0, 5), 1);
  EXPECT_EQ(patch_oop_locals(p, 99, -1), 1);
  EXPECT_EQ(patch_oop_locals(p, 0, 0), 0);  // DEPOSIT has no locals: nothing pushed
  EXPECT_EQ(p->entry_used, 1);
}

TEST_F(OopBind, MethodStackKeepsResumeAddressesInOrderAndGrows) {
  unsigned char code[12];
  for (int i = 0; i < 12; ++i) ASSERT_EQ(push_oop_pc_stack(p, code + i), 0);
  EXPECT_GE(p->pc_cap, 12);
  for (int i = 11; i >= 0; --i) EXPECT_EQ(pop_oop_pc_stack(p), code + i);
  EXPECT_EQ(pop_oop_pc_stack(p), nullptr);
}

}  // namespace
