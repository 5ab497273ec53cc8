// Memory chains, the free-heap list, the process-wide form and paged
// memory.
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "middleware/lib/internal/hooks.h"
#include "middleware/lib/internal/testutil.h"
#include "qm/qmem.h"

namespace {

using qmtest::Ctx;

unsigned char *DataOf(QMEHEAP *b) { return reinterpret_cast<unsigned char *>(b) + QME_HDR; }

TEST(QmemChain, AreasRoundedAndCarvedInOrder) {
  Ctx c;
  QMEHEAP *chain = nullptr;
  c.Trap([&](QMBENV env) {
    auto *a = static_cast<unsigned char *>(QMBALOC(c.get(), &chain, 5, env));
    auto *b = static_cast<unsigned char *>(QMBALOC(c.get(), &chain, 5, env));
    // Each request of 5 bytes is rounded up to 8, the pointer size on a 64-bit build, so the
    // second area starts 8 bytes after the first.
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(a, DataOf(chain) + QME_REC);  // behind the chain record
    EXPECT_EQ(chain->capacity, 8176);
    EXPECT_EQ(memcmp(chain->tag, "HEHE", 4), 0);
    auto *z = static_cast<unsigned char *>(QMEALCB(c.get(), &chain, 6, "ABCD", env));
    EXPECT_EQ(memcmp(z, "ABCD", 4), 0);
    // The tag fills the first four bytes; the other two requested bytes must be zero.
    EXPECT_EQ(z[4] | z[5], 0);
    char *s = QMEALST(c.get(), &chain, 0, "text", env);
    EXPECT_STREQ(s, "text");
    // A length shorter than the text cuts it, and the copy still gets its own terminating zero.
    char *s2 = QMEALST(c.get(), &chain, 2, "text", env);
    EXPECT_STREQ(s2, "te");
  });
  // QMBFREE hands env on to QMEULHE, which does not use it, so null will do outside Trap.
  QMBFREE(c.get(), &chain, nullptr);
  EXPECT_EQ(chain, nullptr);
}

TEST(QmemChain, LargeRequestGetsItsOwnSize) {
  Ctx c;
  QMEHEAP *chain = nullptr;
  c.Trap([&](QMBENV env) {
    QMBALOC(c.get(), &chain, 10000, env);
    EXPECT_EQ(chain->capacity, 10000 + QME_REC);
    QMBALOC(c.get(), &chain, 20000, env);  // a later block: no record
    // Stops the lambda before the next line would follow a null pointer.
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->next->capacity, 20000);
  });
  QMBFREE(c.get(), &chain, nullptr);
}

TEST(QmemChain, FreedBlocksAreReused) {
  Ctx c;
  QMEHEAP *a = nullptr;
  QMEHEAP *b = nullptr;
  const long before = QMEHEAPBYTES();
  c.Trap([&](QMBENV env) {
    QMBALOC(c.get(), &a, 100, env);
    QMEHEAP *block = a;
    QMBFREE(c.get(), &a, env);
    // The freed block stays on the context's list, so the byte count does not go down.
    EXPECT_EQ(QMEHEAPBYTES(), before + 8176 + QME_HDR);
    QMBALOC(c.get(), &b, 100, env);
    EXPECT_EQ(b, block);  // no new allocation
    EXPECT_EQ(QMEHEAPBYTES(), before + 8176 + QME_HDR);
  });
  QMBFREE(c.get(), &b, nullptr);
}

TEST(QmemChain, LeastExcessAndExactFit) {
  Ctx c;
  QMEHEAP *big = nullptr;
  QMEHEAP *mid = nullptr;
  QMEHEAP *small = nullptr;
  QMEHEAP *want = nullptr;
  c.Trap([&](QMBENV env) {
    // The three chains leave blocks of clearly different size: 30000 and 12000 plus the record,
    // and one of the minimum capacity 8176.
    QMBALOC(c.get(), &big, 30000, env);
    QMBALOC(c.get(), &mid, 12000, env);
    QMBALOC(c.get(), &small, 100, env);
    QMEHEAP *midblock = mid;
    QMEHEAP *smallblock = small;
    QMBFREE(c.get(), &big, env);
    QMBFREE(c.get(), &mid, env);
    QMBFREE(c.get(), &small, env);
    // The small block cannot hold 11000, and both others can. The middle one is nearer in size, so
    // it must be chosen although the big one would also do.
    QMBALOC(c.get(), &want, 11000, env);
    EXPECT_EQ(want, midblock);  // the least excess over the request
    QMEHEAP *w2 = nullptr;
    // The need is raised to the minimum capacity, which the small block matches exactly, so the
    // big block stays untouched.
    QMBALOC(c.get(), &w2, 50, env);
    EXPECT_EQ(w2, smallblock);  // the minimum-size block is an exact fit
    QMBFREE(c.get(), &w2, env);
  });
  QMBFREE(c.get(), &want, nullptr);
}

TEST(QmemChain, ResetAndReturnToTheSystem) {
  Ctx c;
  QMEHEAP *a = nullptr;
  QMEHEAP *b = nullptr;
  c.Trap([&](QMBENV env) {
    QMBALOC(c.get(), &a, 100, env);
    // 9000 bytes do not fit in what is left of the first block, so chain a gets a second one. With
    // the block of b that makes the three blocks counted below.
    QMBALOC(c.get(), &a, 9000, env);
    QMBALOC(c.get(), &b, 100, env);
  });
  // Neither a nor b is cleared by the reset, so the test does not touch them afterwards.
  QMBRESET(c.get(), nullptr);
  EXPECT_EQ(c->chains, nullptr);
  EXPECT_EQ(QMBR2OS(c.get()), 3);
  EXPECT_EQ(QMBR2OS(c.get()), 0);
}

TEST(QmemChain, AppendAndUnlink) {
  Ctx c;
  QMEHEAP *a = nullptr;
  QMEHEAP *b = nullptr;
  c.Trap([&](QMBENV env) {
    QMBALOC(c.get(), &a, 100, env);
    QMBALOC(c.get(), &b, 100, env);
    QMEHEAP *bblock = b;
    QMEHECC(c.get(), &a, &b, env);
    EXPECT_EQ(b, nullptr);
    // The source's block follows the target's head directly, as the target had just one block.
    EXPECT_EQ(a->next, bblock);
    // One chain in use now.
    EXPECT_NE(c->chains, nullptr);
    // The source's record left the context's list, so one record now stands for both blocks, and
    // freeing a alone gives back two.
    EXPECT_EQ(c->chains->next, nullptr);
  });
  QMBFREE(c.get(), &a, nullptr);
  EXPECT_EQ(QMBR2OS(c.get()), 2);
}

TEST(QmemChain, OutOfMemoryIsErrorOne) {
  Ctx c;
  QMEHEAP *a = nullptr;
  // Makes the next allocation through the hook fail; it is set back to 0 so that later allocations
  // work.
  qm::g_fail_alloc_in = 1;
  EXPECT_EQ(c.Trap([&](QMBENV env) { QMBALOC(c.get(), &a, 100, env); }), 1);
  qm::g_fail_alloc_in = 0;
  EXPECT_EQ(c.Message(), "Out of memory (Save all work then exit and restart)");
  // The chain pointer is set after the block has been obtained, so a failed request leaves it
  // null.
  EXPECT_EQ(a, nullptr);
}

TEST(QmemGrow, KeepsTheBytesInUse) {
  // The buffer must come from malloc, because QMEGROW releases the old one with free.
  void *buf = malloc(4);
  memcpy(buf, "abcd", 4);
  // Three of the four bytes are declared as used, so just "abc" has to survive the move.
  EXPECT_EQ(QMEGROW(&buf, 3, 100), 100);
  EXPECT_EQ(memcmp(buf, "abc", 3), 0);
  qm::g_fail_alloc_in = 1;
  void *old = buf;
  EXPECT_EQ(QMEGROW(&buf, 3, 200), 0);
  qm::g_fail_alloc_in = 0;
  // A failed growth returns 0 and leaves the old buffer in place with its owner.
  EXPECT_EQ(buf, old);
  free(buf);
}

TEST(QmemProcessWide, ChainsAndFreeList) {
  QMEHEAP *chain = nullptr;
  void *a = QMEALOC(nullptr, &chain, 5);
  void *b = QMEALOC(nullptr, &chain, 5);
  EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), 8);
  EXPECT_EQ(chain->capacity, 1008);
  QMEHEAP *block = chain;
  QMEF2FH(&chain);
  EXPECT_EQ(chain, nullptr);
  // 500 bytes are raised to the minimum capacity of 1008, so the block just given back fits and is
  // used again.
  QMEALOC(nullptr, &chain, 500);
  EXPECT_EQ(chain, block);
  // Unlike a context chain, where the head stays first, this form puts the new block in front.
  QMEALOC(nullptr, &chain, 5000);  // a new block at the front
  EXPECT_EQ(chain->next, block);
  QMEF2OS(&chain);
  EXPECT_EQ(chain, nullptr);
  qm::g_fail_alloc_in = 1;
  EXPECT_EQ(QMEALOC(nullptr, &chain, 50), nullptr);
  qm::g_fail_alloc_in = 0;
  QMER2OS();
}

class QmemPaged : public testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so the descriptor and its swap file do not stay
  // behind.
  void TearDown() override {
    if (vm_) QVMFREE(c_.get(), &vm_, nullptr);
  }
  Ctx c_;
  QVMDESC *vm_ = nullptr;
};

TEST_F(QmemPaged, SwapsPagesAndKeepsTheirData) {
  // 4 pages of 3 records of 10 bytes, 2 frames.
  long cap = 0;
  c_.Trap([&](QMBENV env) { cap = QVMALOC(c_.get(), &vm_, 32, 10, 0, 4, 2, "qmtestvm", env); });
  // A 32-byte page holds 32 / 10 = 3 whole records, and 4 pages of 3 make 12.
  ASSERT_EQ(cap, 12);
  EXPECT_EQ(vm_->perpage, 3);
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    // Two frames hold 6 records at a time, so writing 12 pushes pages out to the swap file, and
    // reading backwards has to bring them in again.
    for (long r = 0; r < 12; ++r) {
      char *p = static_cast<char *>(QVMTAG(c_.get(), vm_, r, 1, env));
      snprintf(p, 10, "rec%ld", r);
      // QVMTAG keeps the page in its frame until it is released; without this call the third page
      // would find no frame free.
      QVMREL(vm_, r);
    }
    for (long r = 11; r >= 0; --r) {
      char *p = static_cast<char *>(QVMTAG(c_.get(), vm_, r, 0, env));
      EXPECT_EQ(std::string(p), "rec" + std::to_string(r));
      QVMREL(vm_, r);
    }
  }), 0) << c_.Message();
  EXPECT_GE(vm_->swap.fd, 0);
  // Copied first, because the path is still needed after QVMFREE has released the descriptor.
  const std::string path = vm_->swapname;
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  QVMFREE(c_.get(), &vm_, nullptr);
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // deleted
}

TEST_F(QmemPaged, WindowMovesWhenTheFirstPageIsFree) {
  c_.Trap([&](QMBENV env) { QVMALOC(c_.get(), &vm_, 32, 10, 1, 2, 2, "qmtestvm", env); });
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    // Two pages of three records cover records 0 to 5, so this loop stays inside the window.
    for (long r = 0; r < 6; ++r) {
      char *p = static_cast<char *>(QVMTAG(c_.get(), vm_, r, 1, env));
      EXPECT_EQ(p[0], ' ');  // blank-filled
      QVMREL(vm_, r);
    }
    QVMTAG(c_.get(), vm_, 6, 1, env);  // a page past the window
  }), 0) << c_.Message();
  // The window moved by one page of three records, so record 0 can no longer be reached and asking
  // for it raises error 13.
  EXPECT_EQ(vm_->first, 3);
  // Record 0 is behind the window now.
  EXPECT_EQ(c_.Trap([&](QMBENV env) { QVMTAG(c_.get(), vm_, 0, 0, env); }), 13);
}

TEST_F(QmemPaged, AllFramesPinnedIsAnError) {
  c_.Trap([&](QMBENV env) { QVMALOC(c_.get(), &vm_, 32, 10, 0, 3, 1, "qmtestvm", env); });
  EXPECT_EQ(c_.Trap([&](QMBENV env) {
    QVMTAG(c_.get(), vm_, 0, 1, env);  // pinned
    // Record 3 is the first one of the second page, and the single frame is still held by the
    // first page.
    QVMTAG(c_.get(), vm_, 3, 1, env);  // another page, no frame free
  }), 5);
  EXPECT_EQ(c_.Message(), "INTERNAL: QVMTAG: No swap space in VM");
}

}  // namespace
