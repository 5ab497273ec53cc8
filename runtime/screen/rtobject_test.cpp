// The object-context stack of a COBOL thread: pushes that grow it by ten,
// POP and USE outside an application host, SET and RELEASE.
#include <gtest/gtest.h>

#include "kelmo/alloc.h"
#include "runtime/internal/loadtesting.h"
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

}  // namespace
