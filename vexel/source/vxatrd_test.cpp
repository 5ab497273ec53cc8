// The thread layer: slots, fixed and growing tables, thread start and
// attachment, clearing, and the ring of named instances.
#include "vexel/vxatrd.h"
#include "vexel/vxsnta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

extern "C" int32_t vx_thrd_capacity(void);

namespace {

int32_t set_on_other_thread() {
  int32_t rc = -1;
  std::thread([&] { rc = vxThrdSet(); }).join();  // keeps its slot: no vxThrdPut
  return rc;
}

TEST(VxThreadLayer, SetUpOnceAndAskWithMode4) {
  EXPECT_EQ(vxThrdInit(0, 4, nullptr), 0);
  ASSERT_EQ(vxThrdInit(2, 0, nullptr), 0);
  EXPECT_EQ(vxThrdInit(2, 0, nullptr), 125);
  EXPECT_EQ(vxThrdInit(0, 4, nullptr), 1);
  ASSERT_NE(vxThrdGet(), nullptr);
  EXPECT_EQ(vxOWNER(), 0);
  EXPECT_EQ(vxThrdNum(), 1);
  EXPECT_EQ(vxThrdTerm(), 0);
  EXPECT_EQ(vxThrdTerm(), 738);
  // The next vxThrdGet sets the layer up again, the caller in slot 0.
  ASSERT_NE(vxThrdGet(), nullptr);
  EXPECT_EQ(vxThrdHandle(), 0);
  EXPECT_EQ(vx_thrd_capacity(), 3);
  vxgvars *other = reinterpret_cast<vxgvars *>(1);
  std::thread([&] { other = vxThrdGet(); }).join();
  EXPECT_EQ(other, nullptr);  // another thread has no slot until it takes one
  vxThrdTerm();
}

TEST(VxThreadLayer, AFixedTableRefusesTheThirdThread) {
  ASSERT_EQ(vxThrdInit(0, 1, nullptr), 0);  // 1 + 1 fixed slots
  EXPECT_EQ(set_on_other_thread(), 0);
  EXPECT_EQ(set_on_other_thread(), 600);
  EXPECT_EQ(vxThrdNum(), 2);
  vxThrdTerm();
}

TEST(VxThreadLayer, TablesGrowByTheIncrementAndReuseTheLowestSlot) {
  ASSERT_EQ(vxThrdInit(5, 0, nullptr), 0);
  for (int i = 1; i < 5; i++) ASSERT_EQ(set_on_other_thread(), 0);
  EXPECT_EQ(vx_thrd_capacity(), 5);
  EXPECT_EQ(set_on_other_thread(), 0);  // the sixth thread
  EXPECT_EQ(vx_thrd_capacity(), 10);
  EXPECT_EQ(set_on_other_thread(), 0);
  EXPECT_EQ(vx_thrd_capacity(), 10);
  EXPECT_EQ(vxThrdNum(), 7);
  int32_t slot = -1;
  std::thread([&] {
    vxThrdSet();
    vxThrdPut();
    slot = vxThrdSet();
    slot = slot ? -slot : vxOWNER();
  }).join();
  EXPECT_EQ(slot, 7);
  vxThrdPut();  // slot 0 freed
  std::thread([&] {
    vxThrdSet();
    slot = vxOWNER();
  }).join();
  EXPECT_EQ(slot, 0);
  vxThrdTerm();
}

long started(void *arg) {
  int *seen = static_cast<int *>(arg);
  *seen = vxOWNER() * 100 + (vxThrdData() == seen ? 1 : 0);
  vxThrdExit();
  return 0;
}

TEST(VxThreadLayer, CreateAttachAndDetach) {
  int seen = -1;
  EXPECT_EQ(vxThrdCreate(started, &seen, &seen, 0), 738);
  EXPECT_EQ(vxThrdAttach(), 738);
  ASSERT_EQ(vxThrdInit(3, 0, nullptr), 0);
  ASSERT_EQ(vxThrdCreate(started, &seen, &seen, 0), 0);
  for (int i = 0; i < 1000 && __atomic_load_n(&seen, __ATOMIC_ACQUIRE) < 0; i++) vxThrdSleep(1);
  EXPECT_EQ(seen, 101);  // slot 1, its user pointer set before it ran
  int32_t rc = -1, again = -1, after = -1;
  std::thread([&] {
    rc = vxThrdAttach();
    again = vxThrdAttach();
    if (vxThrdGet()->vxusraflg != 2) rc = 99;
    vxThrdDetach();
    after = vxThrdGet() == nullptr;
  }).join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(vxThrdDetach(), 0);  // not attached: keeps its slot
  EXPECT_NE(vxThrdGet(), nullptr);
  vxThrdTerm();
}

TEST(VxThreadLayer, ClrKeepsTheSettingsAndZeroesTheRest) {
  vxgvars *gv = vxThrdGet();
  ASSERT_NE(gv, nullptr);
  gv->suerr_cod = 7;
  gv->svxsrvver = 12;
  gv->svxreqsiz = 48;
  gv->svxsocktimeout = 30;
  gv->skobdrvflavor = 3;
  gv->clusterState.numberOfServers = 2;
  std::strcpy(gv->instname, "main");
  EXPECT_EQ(vxThrdClr(), gv);
  EXPECT_EQ(gv->suerr_cod, 0);
  EXPECT_EQ(gv->svxsrvver, 0);
  EXPECT_EQ(gv->svxreqsiz, 0);
  EXPECT_EQ(gv->svxsocktimeout, 30);
  EXPECT_EQ(gv->skobdrvflavor, 3);
  EXPECT_EQ(gv->clusterState.numberOfServers, 2);
  EXPECT_STREQ(gv->instname, "main");
  EXPECT_EQ(gv->pinstance, gv);  // a cleared block forms a ring
  // With client-side files the block is left alone.
  gv->suerr_cod = 7;
  gv->shlocl = gv;
  EXPECT_EQ(vxThrdClr(), gv);
  EXPECT_EQ(gv->suerr_cod, 7);
  gv->shlocl = nullptr;
  EXPECT_EQ(vxotAlign(3), 0u);
  EXPECT_EQ(vxotAlign(8), 8u);
  EXPECT_EQ(vxotAlign(5), 8u);
  EXPECT_EQ(vxThrdDataSet(gv), 0);
  EXPECT_EQ(vxThrdData(), gv);
  vxThrdTerm();
  EXPECT_EQ(vxotAlign(8), 0u);
  EXPECT_EQ(vxThrdDataSet(nullptr), 535);
}

TEST(VxThreadLayer, NamedInstances) {
  EXPECT_EQ(REGVEXEL("A"), 516);  // no block yet (layer not set up)
  vxgvars *a = vxThrdGet();
  a->pusrvar = a;
  EXPECT_EQ(SWTVEXEL("A"), 516);
  EXPECT_EQ(NXTVEXEL(), nullptr);
  ASSERT_EQ(REGVEXEL("A"), 0);
  EXPECT_EQ(vxThrdGet(), a);
  ASSERT_EQ(REGVEXEL("B"), 0);
  vxgvars *b = vxThrdGet();
  EXPECT_NE(b, a);
  EXPECT_EQ(b->pusrvar, a);  // carried into the new instance
  EXPECT_EQ(REGVEXEL("A"), 518);
  EXPECT_STREQ(WCHVEXEL(), "B");
  EXPECT_EQ(GETVEXEL("A"), a);
  EXPECT_EQ(GETVEXEL("Z"), nullptr);
  std::string forty(40, 'n');
  ASSERT_EQ(REGVEXEL(forty.c_str()), 0);
  EXPECT_EQ(std::strlen(WCHVEXEL()), 31u);
  EXPECT_EQ(SWTVEXEL(forty.c_str()), 517);
  EXPECT_EQ(SWTVEXEL(forty.substr(0, 31).c_str()), 0);
  EXPECT_EQ(SWTVEXEL("Z"), 517);
  // Ring A -> B -> n...: the next of the long name is A.
  EXPECT_STREQ(NXTVEXEL(), "A");
  EXPECT_EQ(vxThrdGet(), a);
  ASSERT_EQ(SWTVEXEL("B"), 0);
  // Unregistering the current block makes its predecessor current.
  EXPECT_EQ(UNRVEXEL("B"), 0);
  EXPECT_STREQ(WCHVEXEL(), "A");
  EXPECT_EQ(UNRVEXEL("B"), 517);
  EXPECT_EQ(UNRVEXEL(forty.substr(0, 31).c_str()), 0);
  EXPECT_EQ(UNRVEXEL("A"), 0);  // the last block: kept, unregistered
  EXPECT_EQ(vxThrdGet(), a);
  EXPECT_EQ(a->pinstance, nullptr);
  EXPECT_EQ(SWTVEXEL("A"), 516);
  EXPECT_EQ(UNRVEXEL("A"), 516);
  vxThrdTerm();
}

TEST(VxThreadLayer, SetOwnerBindsAndUnbindsASlot) {
  vxgvars *main_block = vxThrdGet();
  int32_t before = -2, bound = -2, unbound = -2;
  vxgvars *seen = nullptr;
  std::thread([&] {
    before = vxOWNER();
    vxSetOWNER(0);
    bound = vxOWNER();
    seen = vxThrdGet();
    vxSetOWNER(-1);
    unbound = vxOWNER();
  }).join();
  EXPECT_EQ(before, -1);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(seen, main_block);
  EXPECT_EQ(unbound, -1);
  vxThrdTerm();
}

TEST(VxThreadLayer, TlsTableIsFilledAndEmptied) {
  vxssli t = {};
  EXPECT_EQ(vxinitsslsupport(nullptr), 540);
  EXPECT_EQ(vxinitsslsupport(&t), 0);
  EXPECT_EQ(t.svxsslenabled, 1);
  EXPECT_NE(t.spDH_new, nullptr);
  EXPECT_EQ(vxtermsslsupport(&t), 0);
  EXPECT_EQ(t.svxsslenabled, 0);
  EXPECT_EQ(vxSSLthrdinit(), 0);
  vxsslLockingFunction(1, 0, __FILE__, __LINE__);
  vxsslLockingFunction(0, 0, __FILE__, __LINE__);
  EXPECT_EQ(vxSSLthrdterm(), 0);
}

}  // namespace
