// File-copy and temporary-directory handles: the list of operations, the
// texts written into the caller's error buffer, the names and passwords
// kept, and a run without operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/vxatrd.h"
#include "vexel/vxfcp.h"

namespace {

class VxFcp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vxfcpAllocateHandle(&h_), 0);
    ASSERT_EQ(vxfcpSetErrorBuffer(h_, err_, sizeof err_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(vxfcpFreeHandle(h_), 0);  // with whatever operations are left
    vxThrdTerm();
  }
  static CPYPRM *block(FCPOPR o) { return *static_cast<CPYPRM **>(o); }
  FCPHND h_ = nullptr;
  char err_[128] = {};
};

TEST_F(VxFcp, OperationsAndTheirCount) {
  FCPOPR a, b, c;
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &a), 0);
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &b), 0);
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &c), 0);
  EXPECT_EQ(block(a)->versn, 1);
  EXPECT_EQ(block(a)->fcphnd, h_);
  EXPECT_EQ(vxfcpSetCopyOptions(a, 0x9), 0);
  EXPECT_EQ(block(a)->cpoptions, 0x9);
  // Removing the newest moves the head on; the others stay.
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(c), 0);
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(b), 0);
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(a), 0);
  EXPECT_EQ(vxfcpCopyFile(h_), 749);
  EXPECT_STREQ(err_, "vxfcpCopyFile: The file copy parameter count is zero.");
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(nullptr), 540);
  EXPECT_EQ(vxfcpAddFileCopyOperation(nullptr, &a), 540);
  EXPECT_EQ(vxfcpAddFileCopyOperation(h_, nullptr), 540);
}

TEST_F(VxFcp, NamesPasswordAndServer) {
  FCPOPR o;
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &o), 0);
  char src[2][VXFCP_NAME] = {"a.dat", "b.dat"}, dst[2][VXFCP_NAME] = {"c.dat", "d.dat"};
  struct Case {
    const char *what;
    char (*s)[VXFCP_NAME];
    char (*d)[VXFCP_NAME];
    int32_t n, want;
    const char *text;
  };
  const Case kCases[] = {
      {"no sources", nullptr, dst, 2, 540, "vxfcpSetCopyFilenames: The source file name list pointer is NULL."},
      {"no destinations", src, nullptr, 2, 540,
       "vxfcpSetCopyFilenames: The destination file name list pointer is NULL."},
      {"two pairs", src, dst, 2, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    err_[0] = 0;
    EXPECT_EQ(vxfcpSetCopyFilenames(o, c.n, c.s, c.d), c.want);
    EXPECT_STREQ(err_, c.text);
  }
  ASSERT_EQ(block(o)->filnamcnt, 2);
  EXPECT_STREQ(block(o)->srcfilnam[1], "b.dat");
  EXPECT_STREQ(block(o)->dstfilnam[0], "c.dat");
  EXPECT_NE(block(o)->srcfilnam[0], src[0]);  // copied
  EXPECT_EQ(vxfcpSetCopyFilenames(o, 0, nullptr, nullptr), 0);  // empties the list
  EXPECT_EQ(block(o)->filnamcnt, 0);
  EXPECT_EQ(block(o)->srcfilnam, nullptr);

  EXPECT_EQ(vxfcpSetCopyFilePassword(o, "twelve-chars"), 0);
  EXPECT_STREQ(block(o)->fileword, "twelve-ch");  // its first 9
  EXPECT_EQ(vxfcpSetCopyFilePassword(o, nullptr), 0);
  EXPECT_STREQ(block(o)->fileword, "");
  std::string longname(300, 's');
  EXPECT_EQ(vxfcpSetServerParameters(o, "alice", "secret", longname.c_str()), 0);
  EXPECT_EQ(block(o)->srvprm.versn, 1);
  EXPECT_STREQ(block(o)->srvprm.userid, "alice");
  EXPECT_EQ(std::strlen(block(o)->srvprm.servname), 255u);
  EXPECT_EQ(block(o)->cpoptions & 0x80, 0);  // the option stays the caller's
}

TEST_F(VxFcp, ErrorBufferAndRunWithoutConnection) {
  int32_t e = -1;
  EXPECT_EQ(vxfcpGetErrorBuffer(h_, &e), err_);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(vxfcpGetErrorBuffer(nullptr, &e), nullptr);
  EXPECT_EQ(e, 540);
  EXPECT_EQ(vxfcpSetErrorBuffer(h_, err_, -1), 634);
  FCPHND bare;
  ASSERT_EQ(vxfcpAllocateHandle(&bare), 0);
  EXPECT_EQ(vxfcpGetErrorBuffer(bare, &e), nullptr);  // none set
  EXPECT_EQ(e, 0);
  // A text is cut to the buffer's size.
  char small[8];
  ASSERT_EQ(vxfcpSetErrorBuffer(bare, small, sizeof small), 0);
  EXPECT_EQ(vxfcpCopyFile(bare), 749);
  EXPECT_STREQ(small, "vxfcpCo");
  EXPECT_EQ(vxfcpFreeHandle(bare), 0);
  FCPOPR a, b;
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &a), 0);
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &b), 0);
  EXPECT_EQ(vxfcpCopyFile(h_), 129);  // no connection: the request is not made
}

TEST(VxTdr, TwinOfTheCopyHandle) {
  TDRHND h;
  ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
  char err[128] = {};
  ASSERT_EQ(vxtdrSetErrorBuffer(h, err, sizeof err), 0);
  EXPECT_EQ(vxtdrTempDir(h), 749);
  EXPECT_STREQ(err, "vxtdrTempDir: The temporary directory parameter count is zero.");
  TDROPR o;
  ASSERT_EQ(vxtdrAddTempDirOperation(h, &o), 0);
  EXPECT_EQ(vxtdrSetTempDirNames(o, 1, nullptr), 540);
  EXPECT_STREQ(err, "vxtdrSetTempDirNames: The temporary directory names pointer is NULL.");
  char names[1][VXFCP_NAME] = {"scratch"};
  EXPECT_EQ(vxtdrSetTempDirNames(o, 1, names), 0);
  TDRPRM *p = *static_cast<TDRPRM **>(o);
  EXPECT_EQ(p->dirnamcnt, 1);
  EXPECT_STREQ(p->dirnam[0], "scratch");
  EXPECT_EQ(vxtdrSetTempDirOptions(o, vxTDRcreate), 0);
  EXPECT_EQ(p->tdroptions, 1);
  // A copy operation is no temporary-directory operation.
  FCPHND c;
  FCPOPR co;
  ASSERT_EQ(vxfcpAllocateHandle(&c), 0);
  ASSERT_EQ(vxfcpAddFileCopyOperation(c, &co), 0);
  EXPECT_EQ(vxtdrRemoveTempDirOperation(co), 540);
  EXPECT_EQ(vxtdrFreeHandle(c), 540);
  EXPECT_EQ(vxfcpFreeHandle(c), 0);
  EXPECT_EQ(vxtdrFreeHandle(h), 0);
}

}  // namespace
