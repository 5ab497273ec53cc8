// The object-context stack of a COBOL thread: pushes that grow it by ten,
// POP and USE outside an application host, SET and RELEASE.
#include <gtest/gtest.h>

#include "kelmo/alloc.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/program.h"
#include "zakterm/thinpack.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/thread.h"

namespace {

using cobexec::testing::ObjectFiles;

TEST(ObjectContexts, TheStackGrowsByTenAndPopNeedsADisplayHost) {
  ObjectFiles files;  // a started runtime with its first thread
  ThreadRecord *t = ApCurThread;
  ASSERT_NE(t, nullptr);
  // The thread may come from an earlier test: its stack starts empty here.
  auto empty = [t] {
    Afree(t->object_contexts, __FILE__, __LINE__, nullptr);
    t->object_contexts = nullptr;
    t->object_context_count = t->object_context_capacity = 0;
    Aset_object_context(0);
  };
  empty();
  for (uint32_t i = 1; i <= 11; ++i) {
    Aset_object_context(0x100 + i);
    Apush_object();
    EXPECT_EQ(Acurrent_object_context(), 0u);  // a push leaves no context
    EXPECT_EQ(t->object_context_capacity, i <= 10 ? 10 : 20);
  }
  EXPECT_EQ(t->object_context_count, 11);
  // Outside an application host POP keeps the stack; USE sees its top.
  Apop_object();
  EXPECT_EQ(t->object_context_count, 11);
  Ause_object();
  EXPECT_EQ(Acurrent_object_context(), 0x10Bu);
  Aset_object_context(0);
  // A property call on an object answers 0 without a display host.
  EXPECT_EQ(Ahost_property_call(1, 0, 0, nullptr, 0), 0);
  empty();
}

// An object call's parameters reach the display host with their own type,
// digits and scale: a numeric item with digits keeps its type.
TEST(ObjectCalls, ParametersBecomeParamInfoFieldByField) {
  unsigned char a[8] = {}, b[3] = {};
  const CallParameter from[] = {{a, 8, 31, 9, 2, 0}, {b, 3, 10, 0, 0, 2}, {nullptr, 0, 16, 18, -3, 0}};
  PARAM_INFO to[3];
  memset(to, 0x5A, sizeof to);
  Aparam_info_from_call(from, 3, to);
  struct Want {
    void *addr;
    int64_t size;
    int16_t type;
    unsigned char digits, scale;
  };
  const Want kWant[] = {{a, 8, 31, 9, 2}, {b, 3, 10, 0, 0}, {nullptr, 0, 16, 18, static_cast<unsigned char>(-3)}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(to[i].addr, kWant[i].addr);
    EXPECT_EQ(to[i].size, kWant[i].size);
    EXPECT_EQ(to[i].type, kWant[i].type);
    EXPECT_EQ(to[i].flags1, kWant[i].digits);
    EXPECT_EQ(to[i].flags2, kWant[i].scale);
    EXPECT_EQ(to[i].extra, 0);
  }
}

TEST(ObjectContexts, UseOfAnEmptyStackKeepsTheContext) {
  ObjectFiles files;
  ThreadRecord *t = ApCurThread;
  ASSERT_NE(t, nullptr);
  Afree(t->object_contexts, __FILE__, __LINE__, nullptr);
  t->object_contexts = nullptr;
  t->object_context_count = t->object_context_capacity = 0;
  Aset_object_context(0x77);
  Ause_object();
  EXPECT_EQ(Acurrent_object_context(), 0x77u);
  EXPECT_EQ(t->object_context_count, 0);
  // POP of the empty stack does nothing either.
  Apop_object();
  EXPECT_EQ(t->object_context_count, 0);
  Aset_object_context(0);
}

TEST(MessageBoxStatement, TypeWords) {
  struct Case {
    int64_t type;
    uint32_t mode;
    int32_t control_id;
    int want;
  };
  // The statement counts types from 1; anything outside 1 to 4 is the
  // plain box; mode and control id add the default-button bits.
  const Case kCases[] = {
      {0, 0, 0, 0},      {1, 0, 0, 0},      {2, 0, 0, 1},      {4, 0, 0, 3},     {5, 0, 0, 0},
      {-3, 0, 0, 0},     {2, 2, 0, 0x1001}, {4, 2, 0, 0x1003}, {3, 2, 0, 2},     {4, 3, 0, 0x2003},
      {3, 3, 0, 0x1002}, {2, 0, 2, 0x101},  {2, 0, 3, 0x201},  {4, 3, 2, 0x2103},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type * 1000 + c.mode * 10 + c.control_id);
    EXPECT_EQ(Amessage_box_type(c.type, c.mode, c.control_id), c.want);
  }
}

}  // namespace
