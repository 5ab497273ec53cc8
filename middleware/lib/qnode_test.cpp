// Node trees over a small kind table: allocation, copies, walks, searches
// and the text dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qnode.h"
#include "qm/qval.h"

namespace {

using qmtest::Ctx;

// Types 0 CONST and 2 IDENT are built in; 1 PAIR (two integers, no
// children), 3 CALL (one integer, one child list, one single child).
const char *const kNames[] = {"CONST", "PAIR", "IDENT", "CALL"};
const unsigned short kSizes[] = {8, 12, 34, 4};  // CALL's size is raised to what it needs
const unsigned char kDesc[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 1};
const char *const kAttrs[] = {"", "A  B  ", "", "N  ARGFN "};

// gtest builds a new fixture object for each test, so a test starts with its own context and an
// empty heap chain.
class QnodeTest : public testing::Test {
 protected:
  // The tables are indexed by node kind and must be in place before the first node is allocated.
  // The count must match their length: with 4, kinds 0 to 3 exist and 4 is the first one refused.
  void SetUp() override {
    c_->ntnames = kNames;
    c_->ntsizes = kSizes;
    c_->ntdesc = kDesc;
    c_->ntattrs = kAttrs;
    c_->ntcount = 4;
  }
  // Nodes and list arrays hang on one chain, so this single call releases them and the tests free
  // no node themselves.
  void TearDown() override { QMBFREE(c_.get(), &chain_, nullptr); }
  // CALL(n) with list children args and the single child fn.
  void *Call(QMBENV env, int n, int nargs, void **args, void *fn) {
    void *call = QNOALOC(c_.get(), &chain_, 3, env);
    QNOATTR(call)[0] = n;
    QNOCNT(c_.get(), call)[0] = nargs;
    // The pointers are copied to the chain because the caller's array may be a local, as in Tree,
    // while the node outlives that call.
    void **arr = static_cast<void **>(QMBALOC(c_.get(), &chain_, static_cast<int>(sizeof(void *)) * nargs, env));
    memcpy(arr, args, sizeof(void *) * static_cast<size_t>(nargs));
    QNOLISTS(c_.get(), call)[0] = arr;
    QNOKIDS(c_.get(), call)[0] = fn;
    return call;
  }
  // Builds CALL 5 with the list CONST 7, IDENT COL and the single child PAIR 1 22. The visit
  // counts and sums expected below rest on these four nodes.
  void *Tree(QMBENV env) {
    const int seven = 7;
    void *k = QNOACON(c_.get(), &chain_, QDT_INT, 4, &seven, env);
    void *id = QNOS2ID(c_.get(), &chain_, "COL", -1, env);
    void *pair = QNOALOC(c_.get(), &chain_, 1, env);
    QNOATTR(pair)[0] = 1;
    QNOATTR(pair)[1] = 22;
    void *args[] = {k, id};
    return Call(env, 5, 2, args, pair);
  }
  Ctx c_;
  QMEHEAP *chain_ = nullptr;
};

TEST_F(QnodeTest, AllocationAndIdentifiers) {
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    auto *cell = static_cast<QNOCELL *>(QNOALOC(c_.get(), &chain_, QNO_LIST, env));
    EXPECT_EQ(cell->type, -1);
    EXPECT_EQ(cell->next, nullptr);
    // Only three of the six characters are taken. The name is blank-padded to 30 with no
    // terminator, hence the explicit length in the comparison.
    auto *id = static_cast<QNOIDENT *>(QNOS2ID(c_.get(), &chain_, "ABCDEF", 3, env));
    EXPECT_EQ(std::string(id->name, 30), "ABC" + std::string(27, ' '));
    auto *k = static_cast<QNOCONST *>(QNOID2C(c_.get(), &chain_, id->name, env));
    EXPECT_EQ(k->dty, QDT_CHAR);
    EXPECT_EQ(k->len, 3);
    EXPECT_EQ(memcmp(k->data, "ABC", 3), 0);
  }), 0) << c_.Message();
  // One character more than the 30 an identifier holds.
  const std::string longname(31, 'X');
  EXPECT_EQ(c_.Trap([&](QMBENV env) { QNOS2ID(c_.get(), &chain_, longname.c_str(), -1, env); }), 5);
  EXPECT_EQ(c_.Message(), "INTERNAL: QNOS2ID: IDENT string too long");
  EXPECT_EQ(c_.Trap([&](QMBENV env) { QNOALOC(c_.get(), &chain_, 4, env); }), 5);
}

TEST_F(QnodeTest, CopyIsDeepUnlessShallow) {
  c_.Trap([&](QMBENV env) {
    void *tree = Tree(env);
    void *copy = QNOCOPY(c_.get(), &chain_, tree, 0, nullptr, env);
    EXPECT_NE(copy, tree);
    void **orig_args = QNOLISTS(c_.get(), tree)[0];
    void **copy_args = QNOLISTS(c_.get(), copy)[0];
    EXPECT_NE(orig_args, copy_args);
    // A new pointer array alone would not prove a deep copy; the elements must be new nodes too.
    EXPECT_NE(copy_args[0], orig_args[0]);
    EXPECT_EQ(QNOATTR(copy)[0], 5);
    const QNOCOPYREQ req = {&chain_, 1};
    void *shallow = QNODUPN(c_.get(), tree, &req, env);
    // The shallow copy shares the argument array with the original, so a change made through one
    // shows in the other.
    EXPECT_EQ(QNOLISTS(c_.get(), shallow)[0], orig_args);
  });
}

// Counts visits through data and doubles a PAIR's second integer in place, so repeated walks add
// up. Returning the node lets the walk go on.
void *Double(QMBCTX *, void *node, void *data, long) {
  ++*static_cast<int *>(data);
  if (*reinterpret_cast<int *>(node) == 1) QNOATTR(node)[1] *= 2;
  return node;
}

void *Stop(QMBCTX *, void *node, void *, long) { return *reinterpret_cast<int *>(node) == 2 ? nullptr : node; }

// The running value passes from one matching node to the next, starting from the caller's seed.
long Sum(QMBCTX *, void *node, void *, long value) { return value + QNOATTR(node)[0]; }
long Zero(QMBCTX *, void *, void *, long) { return 0; }

TEST_F(QnodeTest, WalkFindAndLists) {
  c_.Trap([&](QMBENV env) {
    void *tree = Tree(env);
    int visits = 0;
    EXPECT_EQ(QNOWALK(c_.get(), tree, 0, nullptr, &visits, Double, 0), tree);
    EXPECT_EQ(visits, 4);
    const int pair_only[] = {1};
    visits = 0;
    QNOWALK(c_.get(), tree, 1, pair_only, &visits, Double, 0);
    EXPECT_EQ(visits, 1);
    // Both walks reached the PAIR: 22 became 44, then 88.
    EXPECT_EQ(QNOATTR(QNOKIDS(c_.get(), tree)[0])[1], 88);
    const int kinds[] = {1, 3};
    EXPECT_EQ(QNOFIND(c_.get(), tree, 2, kinds, nullptr, Sum, 100), 106);  // 100 + 5 + 1
    EXPECT_EQ(QNOFIND(c_.get(), tree, 2, kinds, nullptr, Zero, 100), 0);
    // A list of two cells, walked with its cells.
    auto *a = static_cast<QNOCELL *>(QNOALOC(c_.get(), &chain_, QNO_LIST, env));
    auto *b = static_cast<QNOCELL *>(QNOALOC(c_.get(), &chain_, QNO_LIST, env));
    a->next = b;
    a->item = tree;
    b->item = QNOS2ID(c_.get(), &chain_, "Z", -1, env);
    EXPECT_EQ(QNOLCNT(a), 2);
    visits = 0;
    // A count of -1 hands the cells to the callback as well, while 0 passes only the nodes.
    QNOWALL(c_.get(), a, -1, nullptr, &visits, Double, 0);
    EXPECT_EQ(visits, 7);  // two cells and five nodes
    visits = 0;
    QNOWALL(c_.get(), a, 0, nullptr, &visits, Double, 0);
    EXPECT_EQ(visits, 5);
    // A null result ends the walk with null.
    EXPECT_EQ(QNOWALK(c_.get(), tree, 0, nullptr, nullptr, Stop, 0), nullptr);
  });
}

TEST_F(QnodeTest, DumpAndBadFormat) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  void *tree = nullptr;
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    tree = Tree(env);
    QNODUMP(c_.get(), nullptr, tree, 0, "", 0, 3, f, env);
  }), 0) << c_.Message();
  // The buffer and size of open_memstream are valid only after a flush or close, so the close
  // comes before the string is built. The buffer then belongs to the caller, who frees it.
  fclose(f);
  const std::string s(text, size);
  free(text);
  EXPECT_EQ(s,
            "CALL:   5\n"
            "+   CONST (dty:  0, flg:  0, len:  4): 7\n"
            "+   IDENT: COL\n"
            "* PAIR:   1  22\n");
  *static_cast<int *>(QNOKIDS(c_.get(), tree)[0]) = 9;  // a type beyond the table
  // Opened outside the lambda, so that it can still be closed after the dump has left early
  // through env.
  FILE *g = fopen("/dev/null", "w");
  EXPECT_EQ(c_.Trap([&](QMBENV env) { QNODUMP(c_.get(), nullptr, tree, 0, "", 0, 3, g, env); }), 5);
  fclose(g);
  EXPECT_EQ(c_.Message(), "INTERNAL: Bad format in tree");
}

}  // namespace
