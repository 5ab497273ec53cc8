// Tests of the class tables on assembled class programs: what the loader
// reads into the record, and the damaged counts and indexes that fail the
// load as a corrupt program.
#include <string.h>

#include <functional>

#include "runtime/internal/loadtesting.h"
#include "runtime/internal/program.h"
#include "runtime/internal/oop.h"
#include "runtime/progmgmt/oop/oop_testing.h"
#include "runtime/progmgmt/linkguard.h"
#include "support/library/internal/objfile.h"

namespace {

namespace o = kelmo::obj;
using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;
using Bytes = std::vector<std::uint8_t>;

using cobexec::testing::kAccountClass;
constexpr const char *kClass = kAccountClass;

std::string class_source(const std::string &extra = kClass) { return program(80, extra, "ACCOUNT", "        NOP\n"); }

// Both arrays follow the order of the pairs in the class header block, so index 3 is the method
// table in each.
struct Tables {
  uint32_t block;
  uint16_t counts[4];  // locals data, locals entries, linkage data, methods
  uint16_t blocks[4];
};
Tables class_tables(const Bytes &f) {
  o::Header h{f.data()};
  Tables t{h.u16(o::kHdrClassBlock), {}, {}};
  const std::uint8_t *c = f.data() + o::block_offset(t.block);
  // Each pair takes four bytes, the count first. The method count is therefore at byte 12 and its
  // block number at byte 14, the offsets the damage cases below write to.
  for (int i = 0; i < 4; ++i) {
    t.counts[i] = kelmo::load_be16(c + 4 * i);
    t.blocks[i] = kelmo::load_be16(c + 4 * i + 2);
  }
  return t;
}
// Returns the 32 fixed bytes of record n, behind its two names. The walk runs over the file bytes
// without looking for block ends, so the records up to n must lie in one block. A record with
// three parameters is 32 + 12 bytes after its names.
std::uint8_t *method_record(Bytes &f, int n) {
  // Skip n records of the method block: names, 32 bytes, pairs.
  std::uint8_t *p = f.data() + o::block_offset(class_tables(f).blocks[3]);
  for (int i = 0; i <= n; ++i) {
    while (*p) ++p;
    ++p;
    while (*p) ++p;
    ++p;
    if (i == n) return p;
    p += 32 + 4 * kelmo::load_be16(p + 28);
  }
  return p;
}
void put16(std::uint8_t *p, unsigned v) { kelmo::store_be16(p, static_cast<std::uint16_t>(v)); }

// DEPOSIT has linkage items and no locals, BALANCE has locals and no linkage items, so both the
// filled and the kOopNone form of each range are checked.
TEST(OopTables, ClassLoadsItsMethodLinkageAndLocalsTables) {
  ObjectFiles files;
  Bytes f = assemble(class_source());
  Tables t = class_tables(f);
  ASSERT_NE(t.block, 0u);
  EXPECT_EQ(t.counts[0], 1);
  EXPECT_EQ(t.counts[1], 1);
  EXPECT_EQ(t.counts[2], 3);
  EXPECT_EQ(t.counts[3], 2);
  Loaded l = load_path(files.write("account", f));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramRecord *p = l.rec;
  EXPECT_EQ(p->is_class, 1);
  ASSERT_EQ(p->method_count, 2);
  ASSERT_EQ(p->oop_link_count, 3);
  ASSERT_EQ(p->locals_count, 1);
  const OopMethod &d = p->methods[0];
  EXPECT_STREQ(d.name, "DEPOSIT");
  EXPECT_STREQ(d.second, "ACCOUNT");
  // The key stored in the object file must equal the hash the runtime computes from the name.
  EXPECT_EQ(d.key, oop_string_hash("DEPOSIT"));
  EXPECT_EQ(d.link_first, 0);
  EXPECT_EQ(d.link_last, 2);
  EXPECT_EQ(d.link_size, 12u);
  EXPECT_EQ(d.entry, 1u);  // M1 follows the first NOP
  ASSERT_EQ(d.param_count, 3);
  EXPECT_EQ(d.params[1].link_index, 1);
  EXPECT_EQ(d.params[1].position, 2);
  EXPECT_EQ(d.params[2].position, kOopReturning);
  EXPECT_EQ(d.locals_first, kOopNone);
  const OopMethod &b = p->methods[1];
  EXPECT_STREQ(b.name, "BALANCE");
  EXPECT_EQ(b.link_first, kOopNone);
  EXPECT_EQ(b.locals_first, 0);
  EXPECT_EQ(b.locals_size, 8u);
  EXPECT_EQ(p->oop_link_data[1].size, 6u);
  // Item 1 starts at 4 and is 6 long, so item 2 starts at 10. The 12-byte buffer leaves it two
  // bytes.
  EXPECT_EQ(p->oop_link_data[1].offset, 4u);
  EXPECT_EQ(p->oop_link_data[2].offset, 10u);
  EXPECT_EQ(p->locals_data[0].std_count, 1);
  // Before a call the items point into the unpassed range.
  EXPECT_TRUE(Ais_unpassed_linkage(reinterpret_cast<void *>(p->std[1].address)));
  Afree_program(p);
}

// In a method record the offsets are 0 and 2 for the linkage range, 4 for the buffer size, 12 for
// the entry, 28 for the parameter count, 30 for the index, and 32 and 34 for the first parameter's
// item and position. In the linkage table, 1 + 1 + 6 passes the length byte, the skipped byte and
// a six-letter name; 4 more reaches the slot count and 10 more the first list entry.
TEST(OopTables, DamagedClassTablesFailTheLoadAsCorrupt) {
  struct Case {
    // Each case damages one field of a good file, so the failure comes from that field. A buffer
    // of 11 is one byte short of the items' end at 12, and a method index of 2 is the first one
    // outside a table of two.
    const char *what;
    std::function<void(Bytes &)> damage;
    short error;
  };
  // Code 3: a corrupt program; never a write outside the tables.
  const Case kCases[] = {
      {"method index at the method count", [](Bytes &f) { put16(method_record(f, 1) + 30, 2); }, 3},
      {"method index far above", [](Bytes &f) { put16(method_record(f, 0) + 30, 0xFFFF); }, 3},
      {"two records of one index", [](Bytes &f) { put16(method_record(f, 1) + 30, 0); }, 3},
      {"method count above the records",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).block) + 12, 3); }, 3},
      {"linkage count above the items",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).block) + 8, 9); }, 3},
      {"last linkage index beyond the table", [](Bytes &f) { put16(method_record(f, 0) + 2, 3); }, 3},
      {"linkage range beyond the buffer", [](Bytes &f) { kelmo::store_be32(method_record(f, 0) + 4, 11); }, 3},
      {"entry beyond the code", [](Bytes &f) { kelmo::store_be32(method_record(f, 0) + 12, 999); }, 3},
      {"parameter outside the method's items", [](Bytes &f) { put16(method_record(f, 0) + 32, 7); }, 3},
      {"USING position above the parameter count", [](Bytes &f) { put16(method_record(f, 0) + 34, 9); }, 3},
      {"parameter count beyond the file",
       [](Bytes &f) { put16(method_record(f, 1) + 28, 0x7FFF); }, 3},
      {"std index of an item above the table",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).blocks[2]) + 1 + 1 + 6 + 10, 9); }, 3},
      {"std index 0",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).blocks[2]) + 1 + 1 + 6 + 10, 0); }, 3},
      {"slot count of an item without an extra segment",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).blocks[2]) + 1 + 1 + 6 + 4, 1); }, 3},
      {"name length crossing the block",
       [](Bytes &f) { f[o::block_offset(class_tables(f).blocks[2])] = 250; }, 3},
      {"locals entry of no method",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).blocks[1]), 2); }, 3},
      {"locals range beyond the locals table",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).blocks[1]) + 4, 1); }, 3},
      {"locals buffer smaller than its item",
       [](Bytes &f) { kelmo::store_be32(f.data() + o::block_offset(class_tables(f).blocks[1]) + 6, 4); }, 3},
      {"method block beyond the file",
       [](Bytes &f) { put16(f.data() + o::block_offset(class_tables(f).block) + 14, 0x7000); }, 3},
  };
  ObjectFiles files;
  const Bytes good = assemble(class_source());
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damage does not add up.
    Bytes f = good;
    c.damage(f);
    std::string file = "c";
    file += std::to_string(n++);
    Loaded l = load_path(files.write(file, f));
    EXPECT_EQ(l.result, -1);
    EXPECT_EQ(l.error, c.error);
    // A failed load can still hand back a record. Freeing it runs the release code on tables that
    // were only partly filled.
    if (l.rec) Afree_program(l.rec);
  }
}

// The sizes run from 2 to 21, a different one for each method, so an entry read from the wrong
// place or given to the wrong method shows up in the last loop.
TEST(OopTables, LocalsEntriesGoOnAtTheNextBlockAfterEighteen) {
  // 20 methods, each with a locals entry: the 19th and 20th sit at the
  // start of the second block of the table.
  std::string src = "M:      NOP\n        .std 3, 0, 2, 16, 2\n        .localdata \"L\", 2\n        .oopstd 1\n";
  for (int i = 0; i < 20; ++i)
    src += "        .method \"M" + std::to_string(i) + "\", \"C\", M, 0xFFFF, 0xFFFF, 0\n";
  for (int i = 0; i < 20; ++i) src += "        .localentry " + std::to_string(i) + ", 0, 0, " + std::to_string(2 + i) + "\n";
  ObjectFiles files;
  Bytes f = assemble(class_source(src));
  // The table goes on in the block numbered one higher. Its first field is the method index of the
  // entry, 18 for the 19th.
  const std::uint8_t *second = f.data() + o::block_offset(class_tables(f).blocks[1] + 1);
  EXPECT_EQ(kelmo::load_be16(second), 18);
  Loaded l = load_path(files.write("many", f));
  ASSERT_EQ(l.result, 1) << l.error;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(l.rec->methods[i].locals_size, 2u + i) << i;
  Afree_program(l.rec);
}

// The second argument of load_path is a record already loaded from the same file. The object
// shares that record's code segment but gets method tables of its own.
TEST(OopTables, AnObjectRunsItsClassCodeAndHasItsOwnTables) {
  ObjectFiles files;
  const std::string path = files.write("account", assemble(class_source()));
  Loaded klass = load_path(path);
  ASSERT_EQ(klass.result, 1) << klass.error;
  Loaded object = load_path(path, klass.rec);
  ASSERT_EQ(object.result, 1) << object.error;
  EXPECT_EQ(object.rec->cseg[0], klass.rec->cseg[0]);
  EXPECT_EQ(object.rec->owns_code, 0);
  ASSERT_EQ(object.rec->method_count, 2);
  EXPECT_NE(object.rec->methods, klass.rec->methods);
  // A first copy without a method table, at depth 0, gives its code to none.
  const std::string plain = files.write("plain", assemble(program(80)));
  // The same two loads for a program without methods: here the second copy must get its own code
  // segment and own it.
  Loaded a = load_path(plain);
  Loaded b = load_path(plain, a.rec);
  ASSERT_EQ(b.result, 1) << b.error;
  EXPECT_NE(b.rec->cseg[0], a.rec->cseg[0]);
  EXPECT_EQ(b.rec->owns_code, 1);
  // The object goes before its class, because its code segment is the class's and it does not own
  // it.
  Afree_program(object.rec);
  Afree_program(klass.rec);
  Afree_program(b.rec);
  Afree_program(a.rec);
}

// The class header block exists but its method block number is 0, so opp_GetHdrValues returns
// success at once. The program still counts as a class.
TEST(OopTables, ClassWithoutMethodBlockReadsNothingElse) {
  ObjectFiles files;
  Bytes f = assemble(class_source("        .class\n"));
  ASSERT_NE(class_tables(f).block, 0u);
  Loaded l = load_path(files.write("empty", f));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_EQ(l.rec->is_class, 1);
  EXPECT_EQ(l.rec->method_count, 0);
  EXPECT_EQ(l.rec->methods, nullptr);
  Afree_program(l.rec);
}

// Every used byte of the class tables flipped (the tables fill the first 128
// bytes of their blocks; the rest is padding), two ways: the load fails with
// a load code, or loads and both methods bind, inside their buffers (the
// sanitizer sees any write outside them).
TEST(OopTables, EveryFlippedTableByteFailsTheLoadOrBindsSafely) {
  ObjectFiles files;
  const Bytes good = assemble(class_source());
  const size_t from = o::block_offset(class_tables(good).block);
  const std::string path = files.write("flip", good);
  unsigned char arg[32];
  memset(arg, 'A', sizeof arg);
  // Four arguments of 32 bytes, all on the same storage; methods asking for more than four are
  // passed over below.
  CallParameter args[4] = {};
  for (CallParameter &a : args) {
    a.address = arg;
    a.length = sizeof arg;
    a.mode = 1;
  }
  int loaded = 0;
  // Runs from the class header block to the end of the file. Each byte is changed once in its
  // lowest bit and once in all bits: 0x03 becomes 0x02, then 0xFC.
  for (size_t i = from; i < good.size(); ++i)
    for (std::uint8_t x : {0x01, 0xFF}) {
      if (i % o::kBlockSize >= 128) continue;
      Bytes f = good;
      f[i] ^= x;
      files.write("flip", f);
      Loaded l = load_path(path);
      if (l.result != 1) {
        // Only codes 3 and 4 are accepted, so a flip that fails the load with some other code is
        // reported with its position.
        EXPECT_TRUE(l.error == 3 || l.error == 4) << i << " ^ " << int{x} << ": " << l.error;
        if (l.rec) Afree_program(l.rec);
        continue;
      }
      ++loaded;
      ProgramRecord *p = l.rec;
      for (int m = 0; m < p->method_count; ++m) {
        unsigned char *entry = nullptr;
        // The returning item is not passed as an argument. DEPOSIT has three parameters, one of
        // them returning, so it is called with two.
        int using_count = 0;
        for (int k = 0; k < p->methods[m].param_count; ++k)
          if (p->methods[m].params[k].position != kOopReturning) ++using_count;
        if (using_count > 4) continue;
        (void)patch_oop_linkage(p, 0, m, &entry, using_count, args, arg);
        (void)patch_oop_locals(p, 0, m);
      }
      // Takes back the entries left by the bindings above until none remains, before the record is
      // freed.
      while (pop_oop_entry_stack(p)) {
      }
      Afree_program(p);
    }
  // If every flip failed the load, the binding half of the test would not have run at all, and the
  // test would still pass without this check.
  EXPECT_GT(loaded, 0);  // padding and names change nothing that matters
}

}  // namespace
