// Tests of the class-name hash, the name normalisation and the searches for
// classes, objects and methods.
#include <string.h>

#include <string>

#include "runtime/internal/call.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/oop.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;

TEST(OopNames, HashWeighsEachCharacterByItsPosition) {
  // Expected sums wrap modulo 2^32: "a\x80" gives 97 + 2 * -128 = -159, stored as 0xFFFFFF61.
  struct Case {
    const char *name;
    uint32_t hash;  // by hand: the sum of position × signed character
  };
  const Case kCases[] = {
      {"", 0},
      {"A", 65},
      {"AB", 65 + 2 * 66},  // 197
      {"BA", 66 + 2 * 65},  // 196
      {"NEW", 78 + 2 * 69 + 3 * 87},
      {"\xFF", 0xFFFFFFFFu},  // a signed byte: -1
      {"a\x80", 97u + 2u * static_cast<uint32_t>(-128)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(oop_string_hash(c.name), c.hash);
  }
  EXPECT_NE(oop_string_hash("AB"), oop_string_hash("BA"));
}

TEST(OopNames, NormalisationDropsSpacesCutsAtSixtyFourAndAppliesTheCase) {
  struct Case {
    const char *text;
    int code_case;
    const char *want;
  };
  const std::string long_name(100, 'Q');
  const Case kCases[] = {
      {"  Ac count ", 0, "Account"},
      {"Dir/Sub/Acct", 1, "dir/sub/acct"},
      {"dir/sub/acct", 2, "DIR/SUB/ACCT"},
      {"Dir/Sub/Acct", 3, "Dir/Sub/acct"},
      {"Dir/Sub/Acct", 4, "Dir/Sub/ACCT"},
      {long_name.c_str(), 0, nullptr},  // cut at 64
  };
  // The settings are global, so they are put back at the end. The loop uses only EXPECT checks,
  // which carry on after a failure, so the restoring lines are still reached.
  const uint8_t saved_case = AcallConfig.code_case, saved_map = AcallConfig.code_mapping;
  AcallConfig.code_mapping = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    AcallConfig.code_case = static_cast<uint8_t>(c.code_case);
    // The array is eight bytes longer than the size passed below, and the 'X' fill makes a write
    // beyond that size visible.
    char buffer[kOopNameMax + 1 + 8];
    memset(buffer, 'X', sizeof buffer);
    // With a name given, the operand 0 is not loaded; the text and its length are used directly.
    oop_load_call_name(0, c.text, strlen(c.text), buffer, kOopNameMax + 1);
    if (c.want) {
      EXPECT_STREQ(buffer, c.want);
    } else {
      // Of the 100 letters 64 are kept at indices 0 to 63, the terminator takes index 64, and
      // index 65 is the first byte outside the size passed.
      EXPECT_EQ(std::string(buffer), std::string(kOopNameMax, 'Q'));
      EXPECT_EQ(buffer[kOopNameMax + 1], 'X');  // nothing written past the buffer
    }
  }
  AcallConfig.code_case = saved_case;
  AcallConfig.code_mapping = saved_map;
}

// SIZE stands second here but first in kSub, so the index found also tells which class answered.
const char kBase[] = R"(
M:      NOP
        .method "PRINT", "BASE", M, 0xFFFF, 0xFFFF, 0
        .method "SIZE", "BASE", M, 0xFFFF, 0xFFFF, 0
)";
const char kSub[] = R"(
M:      NOP
        .method "SIZE", "SUB", M, 0xFFFF, 0xFFFF, 0
)";

TEST(OopNames, ClassesObjectsAndMethodsAreFoundAlongTheClassAndOneSuperclass) {
  ObjectFiles files;
  Loaded base = load_path(files.write("base", assemble(program(80, kBase, "BASE"))));
  Loaded sub = load_path(files.write("sub", assemble(program(80, kSub, "SUB"))));
  ASSERT_EQ(base.result, 1);
  ASSERT_EQ(sub.result, 1);
  // The searches compare keys, not names, so each key must be the hash of the name looked up
  // later: "SUB" gives 83 + 2 * 85 + 3 * 66 = 451.
  base.rec->class_key = oop_string_hash("BASE");
  sub.rec->class_key = oop_string_hash("SUB");
  EXPECT_EQ(find_oop_classHoriz(oop_string_hash("SUB")), sub.rec);
  EXPECT_EQ(find_oop_classHoriz(oop_string_hash("BASE")), base.rec);
  EXPECT_EQ(find_oop_classHoriz(oop_string_hash("NONE")), nullptr);
  // A plain program's key is 0, yet it is no class.
  Loaded plain = load_path(files.write("plain", assemble(program(80))));
  ASSERT_EQ(plain.result, 1);
  EXPECT_EQ(find_oop_classHoriz(0), nullptr);
  Afree_program(plain.rec);
  EXPECT_EQ(verify_oop_handle(sub.rec), 1);
  // The handle check compares addresses against the thread's program list, so a record that was
  // never loaded fails whatever it holds.
  ProgramRecord stranger{};
  EXPECT_EQ(verify_oop_handle(&stranger), 0);
  EXPECT_EQ(verify_oop_handle(nullptr), 0);

  sub.rec->supers = base.rec;  // an array of one superclass
  sub.rec->super_count = 1;
  EXPECT_EQ(find_oop_classVert(sub.rec, oop_string_hash("BASE"), 0), base.rec);
  // Hint 7 is not below the count of 1, so it is skipped and the scan finds the entry. The class's
  // own key fails next, since only its superclasses are searched.
  EXPECT_EQ(find_oop_classVert(sub.rec, oop_string_hash("BASE"), 7), base.rec);  // a bad hint
  EXPECT_EQ(find_oop_classVert(sub.rec, oop_string_hash("SUB"), 0), nullptr);

  struct Case {
    const char *method;
    ProgramRecord *klass;
    int index;
  };
  const Case kCases[] = {
      {"SIZE", sub.rec, 0},    // the class's own comes first
      {"PRINT", base.rec, 0},  // only in the superclass
      {"GONE", nullptr, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.method);
    // A failed search leaves both outputs untouched, so "GONE" must still show these starting
    // values.
    ProgramRecord *klass = nullptr;
    int index = -1;
    EXPECT_EQ(oop_universal_search(sub.rec, oop_string_hash(c.method), &klass, &index), c.klass ? 1 : 0);
    EXPECT_EQ(klass, c.klass);
    EXPECT_EQ(index, c.index);
  }
  // Freeing a class also frees its superclass array. The base is a loaded program freed on its own
  // below, so it is detached first to avoid a double free.
  sub.rec->supers = nullptr;
  sub.rec->super_count = 0;
  Afree_program(sub.rec);
  Afree_program(base.rec);
}

}  // namespace
