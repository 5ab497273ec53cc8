// Tests of handles: typed tables, numbering and reuse, display-host aliases,
// hidden and pointer handles, callbacks and status codes.
#include "kelmo/handle.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kelmo/hosttype.h"
#include "kelmo/threaddata.h"

namespace {

struct Rec {
  int a;
  int b;
};

AHandleType plain_type(unsigned int size) {
  AHandleType t{};
  t.size = size;
  return t;
}

AHandle make(int type, unsigned int size = 0, void *argument = nullptr) {
  return HBUILDV(type, size, argument, __FILE__, __LINE__, "test object", nullptr);
}

AHandle make_alias(int type, AHandle number) {
  return HNEWALIASV(type, 0, number, __FILE__, __LINE__, "test alias", nullptr);
}

void release(AHandle h) { H_FREE(h, __FILE__, __LINE__, nullptr); }

// What the callbacks saw, reset by each test that uses them.
std::vector<AHandle> g_released;
std::vector<void *> g_released_objects;
std::vector<void *> g_init_arguments;
int g_type_of_callbacks;

int accept_init(AHandle h, void *argument) {
  g_init_arguments.push_back(argument);
  return H_get(h, g_type_of_callbacks) != nullptr;
}
int refuse_init(AHandle, void *argument) {
  g_init_arguments.push_back(argument);
  return 0;
}
void record_release(AHandle h) {
  g_released.push_back(h);
  g_released_objects.push_back(H_get(h, g_type_of_callbacks));  // still live here
}

void reset_callbacks() {
  g_released.clear();
  g_released_objects.clear();
  g_init_arguments.clear();
  g_type_of_callbacks = 0;
}

}  // namespace

TEST(Handle, TypedTablesCheckNumberAndType) {
  RUN_ALONE();  // numbering and type tables of a fresh process
  AHandleType ta = plain_type(sizeof(Rec));
  AHandleType tb = plain_type(16);
  int a = H_declare(&ta);
  int b = H_declare(&tb);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  AHandle ha = make(a);
  AHandle hb = make(b);
  EXPECT_EQ(ha, 1u);  // without an alias table numbering starts at 1
  EXPECT_EQ(hb, 2u);
  auto *r = static_cast<Rec *>(H_get(ha, a));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->a, 0);  // objects of class 0 start zeroed
  EXPECT_EQ(r->b, 0);
  r->b = 42;
  EXPECT_EQ(static_cast<Rec *>(H_get(ha, a))->b, 42);
  EXPECT_EQ(H_lock(ha), r);
  EXPECT_EQ(H_type(ha), a);
  EXPECT_EQ(H_type(hb), b);

  // A live handle of another type gives null and leaves the status alone.
  Amem_status()[1] = 0;
  EXPECT_EQ(H_get(ha, b), nullptr);
  EXPECT_EQ(H_get(hb, a), nullptr);
  EXPECT_EQ(H_last_error(), 0);

  // Trace formats and their arguments go to the allocator.
  AHandle traced = HBUILDV(b, 0, nullptr, __FILE__, __LINE__, "traced", "obj %d of %s", 5, "b");
  ASSERT_NE(traced, 0u);
  EXPECT_NE(H_get(traced, b), nullptr);
  H_FREE(traced, __FILE__, __LINE__, "free %d", 5);
  EXPECT_EQ(H_type(traced), 0);

  release(ha);
  EXPECT_EQ(H_next(ha, a), 0u);  // a walk cannot continue from a released handle
  EXPECT_EQ(H_get(ha, a), nullptr);
  EXPECT_EQ(H_last_error(), H_ERR_NOTLIVE);
  EXPECT_EQ(H_type(ha), 0);
  release(ha);  // releasing again is harmless
  release(0);
  release(123456);
  EXPECT_NE(H_get(hb, b), nullptr);

  // A second creation after a release gets a different number.
  AHandle again = make(a);
  EXPECT_NE(again, ha);
  EXPECT_NE(again, 0u);
  release(again);
  release(hb);
  H_undeclare(a);
  H_undeclare(b);
}

TEST(Handle, SizeRulesAndUndeclaredTypes) {
  AHandleType fixed = plain_type(8);
  AHandleType open = plain_type(0);
  int tf = H_declare(&fixed);
  int to = H_declare(&open);
  struct Case {
    const char *name;
    int type;
    unsigned int size;
    int status;  // 0: a handle is made
  };
  const Case kCases[] = {
      {"fixed size, size 0 takes it", tf, 0, 0},
      {"fixed size, same size given", tf, 8, 0},
      {"fixed size, other size", tf, 9, H_ERR_BADSIZE},
      {"own size given", to, 100, 0},
      {"own size missing", to, 0, H_ERR_NOSIZE},
      {"type 0", 0, 8, H_ERR_UNDECLARED},
      {"negative type", -3, 8, H_ERR_UNDECLARED},
      {"type above the table", 31, 8, H_ERR_UNDECLARED},
      {"free descriptor in the table", to + 1, 8, H_ERR_UNDECLARED},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Amem_status()[1] = -1;
    AHandle h = make(c.type, c.size);
    if (c.status == 0) {
      EXPECT_NE(h, 0u);
      EXPECT_EQ(H_type(h), c.type);
      EXPECT_EQ(H_last_error(), -1);  // success leaves the status word alone
      release(h);
    } else {
      EXPECT_EQ(h, 0u);
      EXPECT_EQ(H_last_error(), c.status);
      EXPECT_EQ(Amem_status()[1], c.status);
    }
  }
  H_undeclare(tf);
  H_undeclare(to);
}

TEST(Handle, NoTablesMeansUndeclared) {
  RUN_ALONE();  // numbering and type tables of a fresh process
  EXPECT_EQ(make(1, 8), 0u);
  EXPECT_EQ(H_last_error(), H_ERR_UNDECLARED);
  EXPECT_EQ(H_get(1, 1), nullptr);
  EXPECT_EQ(H_last_error(), H_ERR_NOTLIVE);
  EXPECT_EQ(H_lock(1), nullptr);
  EXPECT_EQ(H_type(1), 0);
  EXPECT_EQ(H_next(0, 1), 0u);
  EXPECT_FALSE(H_is_alias(1));
  EXPECT_FALSE(H_is_hidden(1));
  H_hide(1, 1);
  release(1);
  H_undeclare(1);
  EXPECT_EQ(H_declare(nullptr), 0);
}

TEST(Handle, FreedNumbersComeBackFirstInFirstOut) {
  RUN_ALONE();  // numbering and type tables of a fresh process
  AHandleType t = plain_type(4);
  int type = H_declare(&t);
  AHandle first = make(type);
  release(first);
  // The released number joins the tail of the free list: the 999 slots ahead
  // of it go first, and the list is topped up behind it before it is taken.
  std::vector<AHandle> live;
  for (int i = 1; i <= 999; ++i) {
    AHandle h = make(type);
    ASSERT_NE(h, 0u);
    ASSERT_NE(h, first) << "came back after " << i << " creations";
    live.push_back(h);
  }
  EXPECT_EQ(make(type), first);
  // Released numbers come back in the order they were released.
  release(live[10]);
  release(live[3]);
  std::vector<AHandle> back;
  for (int i = 0; i < 1200 && back.size() < 2; ++i) {
    AHandle h = make(type);
    if (h == live[10] || h == live[3]) back.push_back(h);
  }
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], live[10]);
  EXPECT_EQ(back[1], live[3]);
  H_undeclare(type);  // releases every handle of the type
}

TEST(Handle, StatusCodesOfFailedCalls) {
  RUN_ALONE();  // the alias table of a fresh process
  reset_callbacks();
  Aset_host_type(0, A_HOST_DISPLAY);  // for the alias that cannot fit
  AHandleType fixed = plain_type(4);
  AHandleType open = plain_type(0);
  AHandleType refusing = plain_type(4);
  refusing.init = refuse_init;
  int tf = H_declare(&fixed);
  int to = H_declare(&open);
  int tr = H_declare(&refusing);
  AHandle gone = make(tf);
  release(gone);
  struct Case {
    const char *name;
    bool (*fails)(int tf, int to, int tr, AHandle gone);
    int status;
  };
  const Case kCases[] = {
      {"alias table cannot grow that far",
       [](int tf, int, int, AHandle) {
         return HNEWALIASV(tf, 0, 0x40000000u, __FILE__, __LINE__, "x", nullptr) == 0;
       },
       H_ERR_NOMEM},
      {"undeclared", [](int, int, int, AHandle) { return make(29) == 0; }, H_ERR_UNDECLARED},
      {"no size", [](int, int to, int, AHandle) { return make(to) == 0; }, H_ERR_NOSIZE},
      {"other size", [](int tf, int, int, AHandle) { return make(tf, 5) == 0; }, H_ERR_BADSIZE},
      {"get released", [](int tf, int, int, AHandle g) { return H_get(g, tf) == nullptr; },
       H_ERR_NOTLIVE},
      {"lock released", [](int, int, int, AHandle g) { return H_lock(g) == nullptr; },
       H_ERR_NOTLIVE},
      {"init refused", [](int, int, int tr, AHandle) { return make(tr) == 0; }, H_ERR_REFUSED},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Amem_status()[1] = 0;
    EXPECT_TRUE(c.fails(tf, to, tr, gone));
    EXPECT_EQ(H_last_error(), c.status);
    EXPECT_EQ(Amem_status()[1], c.status);
    EXPECT_EQ(Amem_status()[0], 0);  // the thread-data word is not touched
  }
  H_undeclare(tf);
  H_undeclare(to);
  H_undeclare(tr);
}

TEST(Handle, InitRefusalReleasesAgain) {
  RUN_ALONE();
  reset_callbacks();
  AHandleType t = plain_type(sizeof(Rec));
  t.init = refuse_init;
  t.release = record_release;
  int type = H_declare(&t);
  g_type_of_callbacks = type;
  int argument = 0;
  EXPECT_EQ(make(type, 0, &argument), 0u);
  EXPECT_EQ(H_last_error(), H_ERR_REFUSED);
  ASSERT_EQ(g_init_arguments.size(), 1u);
  EXPECT_EQ(g_init_arguments[0], &argument);
  // The release callback ran for the refused handle while it was still live.
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], 1u);
  EXPECT_NE(g_released_objects[0], nullptr);
  EXPECT_EQ(H_type(g_released[0]), 0);
  EXPECT_EQ(H_next(0, type), 0u);
  H_undeclare(type);
  EXPECT_EQ(g_released.size(), 1u);
}

TEST(Handle, InitAcceptsWithItsArgument) {
  reset_callbacks();
  AHandleType t = plain_type(4);
  t.init = accept_init;  // checks that the handle is already live
  t.release = record_release;
  int type = H_declare(&t);
  g_type_of_callbacks = type;
  int argument = 0;
  AHandle h = make(type, 0, &argument);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(g_init_arguments.size(), 1u);
  EXPECT_EQ(g_init_arguments[0], &argument);
  void *object = H_get(h, type);
  release(h);
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], h);
  EXPECT_EQ(g_released_objects[0], object);
  H_undeclare(type);
}

TEST(Handle, DisplayHostAliases) {
  RUN_ALONE();  // numbering and type tables of a fresh process
  reset_callbacks();
  Aset_host_type(0, A_HOST_DISPLAY);
  AHandleType t = plain_type(sizeof(Rec));
  t.init = accept_init;
  t.release = record_release;
  int type = H_declare(&t);
  g_type_of_callbacks = type;
  AHandle o1 = make(type);
  EXPECT_EQ(o1, 0x40000001u);
  EXPECT_EQ(make_alias(type, 7), 7u);
  EXPECT_EQ(make_alias(type, 3), 3u);
  EXPECT_EQ(make_alias(type, 1234), 1234u);  // beyond the first 1000 entries
  AHandle o2 = make(type);
  EXPECT_EQ(o2, 0x40000002u);
  EXPECT_EQ(g_init_arguments.size(), 5u);
  EXPECT_EQ(g_init_arguments[1], nullptr);  // aliases are initialised without argument

  struct Case {
    AHandle h;
    bool alias;
  };
  const Case kCases[] = {{7, true}, {3, true}, {1234, true}, {o1, false}, {o2, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.h);
    EXPECT_EQ(H_is_alias(c.h), c.alias ? 1 : 0);
    EXPECT_EQ(H_type(c.h), type);
    ASSERT_NE(H_get(c.h, type), nullptr);
    static_cast<Rec *>(H_get(c.h, type))->a = static_cast<int>(c.h);
  }
  for (const Case &c : kCases) EXPECT_EQ(static_cast<Rec *>(H_lock(c.h))->a, int(c.h));
  EXPECT_TRUE(H_is_alias(0x40000000u));
  EXPECT_FALSE(H_is_alias(0x40000001u));
  EXPECT_FALSE(H_is_alias(0));

  // Aliases in creation order, then ordinary handles in creation order.
  std::vector<AHandle> order;
  for (AHandle h = H_next(0, type); h; h = H_next(h, type)) order.push_back(h);
  EXPECT_EQ(order, (std::vector<AHandle>{7, 3, 1234, o1, o2}));

  // Refused: a live alias, numbers outside the alias range, no number.
  const AHandle kRefused[] = {7, 0, 0x40000001u, 0xFFFFFFFFu};
  for (AHandle n : kRefused) {
    SCOPED_TRACE(n);
    EXPECT_EQ(make_alias(type, n), 0u);
  }
  EXPECT_EQ(static_cast<Rec *>(H_get(7, type))->a, 7);

  // A released alias is not reused by ordinary creation and can be made again.
  release(3);
  EXPECT_EQ(H_type(3), 0);
  EXPECT_EQ(make_alias(type, 3), 3u);
  g_released.clear();
  H_undeclare(type);
  EXPECT_EQ(g_released, (std::vector<AHandle>{7, 1234, 3, o1, o2}));
}

TEST(Handle, AliasesNeedADisplayHost) {
  RUN_ALONE();
  AHandleType t = plain_type(4);
  int type = H_declare(&t);
  // Host type set after the tables exist does not change them.
  Aset_host_type(0, A_HOST_DISPLAY);
  EXPECT_EQ(make_alias(type, 5), 0u);
  EXPECT_FALSE(H_is_alias(5));
  EXPECT_EQ(make(type), 1u);
  H_undeclare(type);
  // The next tables are made for a display host.
  type = H_declare(&t);
  EXPECT_EQ(make(type), 0x40000001u);
  EXPECT_EQ(make_alias(type, 5), 5u);
  H_undeclare(type);
}

// Numbers far outside the tables, at the edges of the two ranges, are never
// mistaken for entries (ordinary index = number - 0x40000001 in alias mode).
TEST(Handle, NumbersOutsideTheTablesAreNotLive) {
  RUN_ALONE();  // numbering and type tables of a fresh process
  for (int display = 0; display <= 1; ++display) {
    SCOPED_TRACE(display ? "display host" : "plain");
    Aset_host_type(0, display ? A_HOST_DISPLAY : 0);
    AHandleType t = plain_type(4);
    int type = H_declare(&t);
    AHandle first = make(type);
    ASSERT_EQ(first, display ? 0x40000001u : 1u);
    const AHandle kOutside[] = {
        0x40000000u,                   // last alias number, not made
        display ? 1u : 0x40000001u,    // first number of the other range
        first + 1000,                  // past the ordinary table
        0x7FFFFFFFu, 0x80000000u, 0xBFFFFFFFu, 0xC0000000u, 0xFFFFFFFEu, 0xFFFFFFFFu,
    };
    for (AHandle n : kOutside) {
      SCOPED_TRACE(n);
      Amem_status()[1] = 0;
      EXPECT_EQ(H_get(n, type), nullptr);
      EXPECT_EQ(H_last_error(), H_ERR_NOTLIVE);
      EXPECT_EQ(H_lock(n), nullptr);
      EXPECT_EQ(H_type(n), 0);
      EXPECT_FALSE(H_is_hidden(n));
      EXPECT_EQ(H_next(n, type), 0u);
      H_hide(n, 1);
      release(n);
    }
    EXPECT_EQ(H_type(first), type);
    // The ordinary table grows behind the first 1000 entries.
    std::vector<AHandle> more;
    for (int i = 0; i < 1500; ++i) more.push_back(make(type));
    for (size_t i = 0; i < more.size(); ++i) {
      ASSERT_EQ(more[i], first + 1 + i);
      *static_cast<unsigned int *>(H_get(more[i], type)) = more[i];
    }
    for (AHandle h : more) ASSERT_EQ(*static_cast<unsigned int *>(H_lock(h)), h);
    H_undeclare(type);
  }
}

TEST(Handle, HiddenHandlesAreSkippedByNext) {
  AHandleType t = plain_type(4);
  int type = H_declare(&t);
  AHandle a = make(type), b = make(type), c = make(type);
  auto listed = [type] {
    std::vector<AHandle> v;
    for (AHandle h = H_next(0, type); h; h = H_next(h, type)) v.push_back(h);
    return v;
  };
  EXPECT_EQ(listed(), (std::vector<AHandle>{a, b, c}));
  H_hide(b, 1);
  EXPECT_TRUE(H_is_hidden(b));
  EXPECT_FALSE(H_is_hidden(a));
  EXPECT_EQ(listed(), (std::vector<AHandle>{a, c}));
  EXPECT_NE(H_get(b, type), nullptr);  // hidden handles stay reachable
  EXPECT_EQ(H_next(b, type), c);       // and a walk may continue from one
  H_hide(a, 1);
  H_hide(c, 1);
  EXPECT_EQ(H_next(0, type), 0u);
  H_hide(b, 0);
  EXPECT_FALSE(H_is_hidden(b));
  EXPECT_EQ(listed(), (std::vector<AHandle>{b}));
  // Releasing clears the flag; a released handle cannot be hidden.
  release(a);
  EXPECT_FALSE(H_is_hidden(a));
  H_hide(a, 1);
  EXPECT_FALSE(H_is_hidden(a));
  H_undeclare(type);
}

// A hidden handle must not outlive its type: a later type given the same
// number would otherwise reach the stale object through H_get.
TEST(Handle, UndeclareReleasesHiddenHandlesToo) {
  reset_callbacks();
  AHandleType keep = plain_type(4);  // keeps the tables alive
  int kept = H_declare(&keep);
  AHandle other = make(kept);
  AHandleType t = plain_type(sizeof(Rec));
  t.release = record_release;
  int type = H_declare(&t);
  g_type_of_callbacks = type;
  AHandle visible = make(type);
  AHandle hidden = make(type);
  AHandle last = make(type);
  H_hide(hidden, 1);
  H_undeclare(type);
  // Visible ones in H_next order, then the hidden one, each while still live.
  EXPECT_EQ(g_released, (std::vector<AHandle>{visible, last, hidden}));
  for (void *object : g_released_objects) EXPECT_NE(object, nullptr);
  EXPECT_EQ(H_type(hidden), 0);
  EXPECT_FALSE(H_is_hidden(hidden));

  AHandleType u = plain_type(sizeof(Rec));
  int reused = H_declare(&u);
  EXPECT_EQ(reused, type);
  Amem_status()[1] = 0;
  EXPECT_EQ(H_get(hidden, reused), nullptr);
  EXPECT_EQ(H_last_error(), H_ERR_NOTLIVE);
  EXPECT_EQ(H_next(0, reused), 0u);
  EXPECT_NE(H_get(other, kept), nullptr);
  H_undeclare(reused);
  H_undeclare(kept);
}

TEST(Handle, PointerHandles) {
  int x = 1, y = 2;
  AHandle hx = H_pointer_to_handle(&x);
  AHandle hy = H_pointer_to_handle(&y);
  ASSERT_NE(hx, 0u);
  ASSERT_NE(hy, 0u);
  EXPECT_NE(hx, hy);
  EXPECT_EQ(H_pointer_to_handle(&x), hx);
  EXPECT_EQ(H_get_pointer(hx), &x);
  EXPECT_EQ(H_get_pointer(hy), &y);
  EXPECT_EQ(H_pointer_to_handle(nullptr), 0u);

  AHandleType t = plain_type(4);
  int type = H_declare(&t);
  AHandle h = make(type);
  Amem_status()[1] = 0;
  EXPECT_EQ(H_get_pointer(h), nullptr);  // live, but not a pointer handle
  EXPECT_EQ(H_last_error(), 0);
  EXPECT_EQ(H_get(hx, type), nullptr);

  // Releasing does not free the pointer (a stack address: freeing it would
  // be caught by the sanitizer).
  release(hx);
  EXPECT_EQ(H_get_pointer(hx), nullptr);
  EXPECT_EQ(x, 1);
  release(hy);
  // The pointer type went away with its last handle; a new one is declared
  // on demand.
  AHandle again = H_pointer_to_handle(&x);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(H_get_pointer(again), &x);
  release(again);
  release(h);
  H_undeclare(type);
}

TEST(Handle, LastPointerHandleTakesTheTablesWithIt) {
  RUN_ALONE();
  int x = 0;
  AHandle hx = H_pointer_to_handle(&x);
  EXPECT_EQ(hx, 1u);
  release(hx);
  // No type is left: the tables are gone and numbering starts afresh.
  EXPECT_EQ(H_type(1), 0);
  AHandleType t = plain_type(4);
  EXPECT_EQ(H_declare(&t), 1);
  EXPECT_EQ(make(1), 1u);
  H_undeclare(1);
}

TEST(Handle, UndeclaringTheLastTypeRestartsNumbering) {
  RUN_ALONE();
  AHandleType t = plain_type(4);
  int a = H_declare(&t);
  int b = H_declare(&t);
  for (int i = 0; i < 5; ++i) make(a);
  AHandle hb = make(b);
  EXPECT_EQ(hb, 6u);
  H_undeclare(a);
  EXPECT_EQ(H_type(hb), b);  // the other type keeps the tables
  EXPECT_EQ(H_declare(&t), a);  // the first free descriptor is reused
  H_undeclare(a);
  H_undeclare(b);
  EXPECT_EQ(H_type(hb), 0);
  EXPECT_EQ(H_next(0, b), 0u);
  EXPECT_EQ(H_declare(&t), 1);
  EXPECT_EQ(make(1), 1u);
  H_undeclare(1);
  H_undeclare(1);  // already gone: ignored
  H_undeclare(0);
  H_undeclare(-1);
  H_undeclare(40000);
}

TEST(Handle, TypeTableGrowsAndReusesFreeDescriptors) {
  RUN_ALONE();  // numbering and type tables of a fresh process
  AHandleType t = plain_type(4);
  std::vector<int> types;
  for (int i = 1; i <= 65; ++i) {
    int type = H_declare(&t);
    ASSERT_EQ(type, i);
    types.push_back(type);
  }
  AHandle h = make(65);
  EXPECT_EQ(H_type(h), 65);
  H_undeclare(40);
  H_undeclare(7);
  EXPECT_EQ(H_declare(&t), 7);
  EXPECT_EQ(H_declare(&t), 40);
  EXPECT_EQ(H_declare(&t), 66);
  for (int type = 1; type <= 66; ++type) H_undeclare(type);
  EXPECT_EQ(H_type(h), 0);
}

// Release callbacks that re-enter the handle layer.
namespace {

int g_reenter_type;
int g_release_calls;

void release_self_again(AHandle h) {
  ++g_release_calls;
  H_FREE(h, __FILE__, __LINE__, nullptr);  // ignored: already being released
}

void undeclare_own_type(AHandle) {
  ++g_release_calls;
  H_undeclare(g_reenter_type);
}

void release_siblings(AHandle h) {
  ++g_release_calls;
  for (AHandle x = H_next(0, g_reenter_type); x;) {
    AHandle next = H_next(x, g_reenter_type);
    if (x != h) H_FREE(x, __FILE__, __LINE__, nullptr);
    x = next;
  }
}

void create_during_release(AHandle) {
  ++g_release_calls;
  // Enough new handles of another type to make the ordinary table move.
  AHandleType t = plain_type(4);
  int other = H_declare(&t);
  for (int i = 0; i < 3000; ++i) make(other);
  H_undeclare(other);
}

}  // namespace

TEST(Handle, ReleaseCallbacksMayReenter) {
  struct Case {
    const char *name;
    AHandleReleaseFunc release;
    int handles;
  };
  const Case kCases[] = {
      {"frees itself", release_self_again, 3},
      {"undeclares its own type", undeclare_own_type, 3},
      {"releases its siblings", release_siblings, 4},
      {"grows the tables", create_during_release, 1},
  };
  AHandleType keep = plain_type(4);
  int kept = H_declare(&keep);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    AHandleType t = plain_type(sizeof(Rec));
    t.release = c.release;
    g_reenter_type = H_declare(&t);
    g_release_calls = 0;
    std::vector<AHandle> hs;
    for (int i = 0; i < c.handles; ++i) hs.push_back(make(g_reenter_type));
    H_hide(hs.back(), 1);
    release(hs[0]);
    EXPECT_EQ(H_type(hs[0]), 0);
    H_undeclare(g_reenter_type);
    for (AHandle h : hs) EXPECT_EQ(H_type(h), 0);
    EXPECT_EQ(g_release_calls, c.handles);
    // The type number is free again.
    AHandleType u = plain_type(4);
    int next = H_declare(&u);
    EXPECT_EQ(next, g_reenter_type);
    H_undeclare(next);
  }
  H_undeclare(kept);
}
