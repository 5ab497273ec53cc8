// File copies, temporary directories, truncation and file transfer
// against vexel-standin: the requests' order and progress, the client's
// checks before sending, names kept inside the server's data directory,
// and a transfer both ways with acknowledgements.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfcp.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxnpip.h"
#include "vexel/vxsess.h"
#include "vexel/vxsmall.h"

namespace {

using standin_test::StandIn;

using standin_test::exists;
using standin_test::slurp;
using standin_test::spill;
// Requests of one extended subcode in the stand-in's trace.
int calls(const StandIn &s, int sub) {
  std::string t = s.trace(), key = "fn=9899 ";
  int n = 0;
  for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1)) {
    std::string line = t.substr(at, t.find('\n', at) - at);
    n += line.find(" md=" + std::to_string(sub) + " ") != std::string::npos;
  }
  return n;
}

class VxStandInCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcopy-local-XXXXXX";
    local_ = mkdtemp(tmpl);
    seen_.clear();
    stop_at_ = -1;
  }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
    unsetenv("VEXEL_SHMEM_DIRECTORY");
    std::string cmd = "rm -rf " + local_;
    (void)!system(cmd.c_str());
  }
  void logon(const StandIn &s) {
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  }
  // One copy operation of a name pair.
  static FCPOPR add_copy(FCPHND h, const char *src, const char *dst, int32_t options) {
    FCPOPR op = nullptr;
    EXPECT_EQ(vxfcpAddFileCopyOperation(h, &op), 0);
    char s[1][VXFCP_NAME] = {}, d[1][VXFCP_NAME] = {};
    std::snprintf(s[0], VXFCP_NAME, "%s", src);
    std::snprintf(d[0], VXFCP_NAME, "%s", dst);
    EXPECT_EQ(vxfcpSetCopyFilenames(op, 1, s, d), 0);
    EXPECT_EQ(vxfcpSetCopyOptions(op, options), 0);
    return op;
  }
  static TDROPR add_dirs(TDRHND h, std::vector<std::string> names, int32_t options) {
    TDROPR op = nullptr;
    EXPECT_EQ(vxtdrAddTempDirOperation(h, &op), 0);
    std::vector<std::array<char, VXFCP_NAME>> n(names.size());
    for (size_t i = 0; i < names.size(); i++) std::snprintf(n[i].data(), VXFCP_NAME, "%s", names[i].c_str());
    EXPECT_EQ(vxtdrSetTempDirNames(op, (int32_t)names.size(), (char(*)[VXFCP_NAME])n.data()), 0);
    EXPECT_EQ(vxtdrSetTempDirOptions(op, options), 0);
    return op;
  }
  static int32_t on_copy(CPYSTT *st) {
    seen_.push_back(st->filnam ? st->filnam : "");
    return (int)seen_.size() - 1 == stop_at_ ? 1 : 0;
  }
  static int32_t on_dir(TMPDSTT *st) {
    seen_.push_back(std::to_string(st->opcode) + ":" + (st->dirnam ? st->dirnam : ""));
    return 0;
  }
  std::string local_;
  static std::vector<std::string> seen_;
  static int stop_at_;
};
std::vector<std::string> VxStandInCopy::seen_;
int VxStandInCopy::stop_at_ = -1;

// Three operations added A, B, C travel as A, B, C in one request; each
// copy's progress reaches the callback, whose stop ends the request with
// 1015 before the next copy.
TEST_F(VxStandInCopy, CopiesRunInTheOrderAddedAndACallbackStops) {
  StandIn s;
  logon(s);
  for (const char *n : {"a.txt", "b.txt", "c.txt"}) spill(s.dir() + "/" + n, std::string("text of ") + n);
  FCPHND h = nullptr;
  ASSERT_EQ(vxfcpAllocateHandle(&h), 0);
  char err[256] = "untouched";
  ASSERT_EQ(vxfcpSetErrorBuffer(h, err, sizeof err), 0);
  ASSERT_EQ(vxfcpSetCallback(h, on_copy, nullptr), 0);
  add_copy(h, "a.txt", "a.cpy", vxCFtoName);
  add_copy(h, "b.txt", "b.cpy", vxCFtoName);
  add_copy(h, "c.txt", "c.cpy", vxCFtoName);
  EXPECT_EQ(vxfcpCopyFile(h), 0);
  EXPECT_EQ(seen_, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_STREQ(err, "");
  for (const char *n : {"a", "b", "c"})
    EXPECT_EQ(slurp(s.dir() + "/" + n + ".cpy"), std::string("text of ") + n + ".txt");
  EXPECT_EQ(calls(s, 57), 4);  // the request, then one answer per progress reply

  // The second copy's callback stops: the third is not made.
  seen_.clear();
  stop_at_ = 1;
  for (const char *n : {"a", "b", "c"}) unlink((s.dir() + "/" + n + ".cpy").c_str());
  EXPECT_EQ(vxfcpCopyFile(h), 1015);
  EXPECT_EQ(seen_, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(exists(s.dir() + "/b.cpy"));
  EXPECT_FALSE(exists(s.dir() + "/c.cpy"));
  EXPECT_EQ(vxfcpFreeHandle(h), 0);
}

// The copy request is enciphered: neither the file password nor a name
// is in the clear on the wire; to a directory the source's name is kept;
// an existing destination stays unless the replace bit (0x10) is given.
TEST_F(VxStandInCopy, CopyRequestEncipheredToDirectoryAndReplace) {
  StandIn s;
  logon(s);
  spill(s.dir() + "/src.dat", "fresh");
  ASSERT_EQ(mkdir((s.dir() + "/into").c_str(), 0700), 0);
  FCPHND h = nullptr;
  ASSERT_EQ(vxfcpAllocateHandle(&h), 0);
  FCPOPR op = add_copy(h, "src.dat", "into", vxCFtoDir);
  ASSERT_EQ(vxfcpSetCopyFilePassword(op, "sesame"), 0);
  EXPECT_EQ(vxfcpCopyFile(h), 0);
  EXPECT_EQ(slurp(s.dir() + "/into/src.dat"), "fresh");
  std::string t = s.trace();
  size_t at = t.find(" md=57 ");
  ASSERT_NE(at, std::string::npos);
  std::string line = t.substr(at, t.find('\n', at) - at);
  EXPECT_NE(line.find("data=02"), std::string::npos);
  EXPECT_EQ(line.find(standin_test::hex_of("sesame")), std::string::npos);
  EXPECT_EQ(line.find(standin_test::hex_of("src.dat")), std::string::npos);

  spill(s.dir() + "/src.dat", "newer");
  EXPECT_EQ(vxfcpCopyFile(h), 880);
  EXPECT_EQ(slurp(s.dir() + "/into/src.dat"), "fresh");
  ASSERT_EQ(vxfcpSetCopyOptions(op, vxCFtoDir | 0x10), 0);
  EXPECT_EQ(vxfcpCopyFile(h), 0);
  EXPECT_EQ(slurp(s.dir() + "/into/src.dat"), "newer");
  EXPECT_EQ(vxfcpFreeHandle(h), 0);
  // a file replaced by itself (by another name for it) stays whole
  ASSERT_EQ(vxfcpAllocateHandle(&h), 0);
  add_copy(h, "src.dat", "./src.dat", vxCFtoName | 0x10);
  EXPECT_EQ(vxfcpCopyFile(h), 12);
  EXPECT_EQ(slurp(s.dir() + "/src.dat"), "newer");
  EXPECT_EQ(vxfcpFreeHandle(h), 0);
}

// The packer's checks fail the request before anything is sent, with
// their messages in the caller's buffer.
TEST_F(VxStandInCopy, RequestCheckedBeforeSending) {
  StandIn s;
  logon(s);
  {
    TDRHND h = nullptr;
    ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
    char err[256] = {};
    ASSERT_EQ(vxtdrSetErrorBuffer(h, err, sizeof err), 0);
    add_dirs(h, {"one"}, vxTDRcreate);
    add_dirs(h, {"two"}, vxTDRcreate | vxTDRdelete);
    EXPECT_EQ(vxtdrTempDir(h), 749);
    EXPECT_STREQ(err, "cpttmpdir: Invalid tdroptions value in parameter block #2: vxTDRcreate and vxTDRdelete are mutually exclusive.");
    EXPECT_EQ(vxtdrFreeHandle(h), 0);
  }
  struct Case {
    const char *what;
    int32_t options, names;
    int32_t want;
    const char *text;
  };
  const Case kCases[] = {
      {"both destinations", vxCFtoDir | vxCFtoName, 1, 749,
       "cptcpyfil: Invalid cpoptions value in parameter block #0: vxCFtoDir and vxCFtoName are mutually exclusive."},
      {"to a directory, two names", vxCFtoDir, 2, 749,
       "cptcpyfil: The copy to directory (vxCFtoDir) option requires one source and one destination filename."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    FCPHND h = nullptr;
    ASSERT_EQ(vxfcpAllocateHandle(&h), 0);
    char err[256] = {};
    ASSERT_EQ(vxfcpSetErrorBuffer(h, err, sizeof err), 0);
    FCPOPR op = nullptr;
    ASSERT_EQ(vxfcpAddFileCopyOperation(h, &op), 0);
    char n[2][VXFCP_NAME] = {"x", "y"};
    ASSERT_EQ(vxfcpSetCopyFilenames(op, c.names, n, n), 0);
    ASSERT_EQ(vxfcpSetCopyOptions(op, c.options), 0);
    EXPECT_EQ(vxfcpCopyFile(h), c.want);
    EXPECT_STREQ(err, c.text);
    EXPECT_EQ(vxfcpFreeHandle(h), 0);
  }
  {
    // a block of its own with a negative buffer size: 634 before sending
    char e[8] = "keep";
    CPYFIL c{};
    c.versn = 1, c.ncpyprm = 1, c.errbufsiz = -1, c.errbuf = e;
    EXPECT_EQ(vxCopyFile(&c), 634);
    EXPECT_STREQ(e, "keep");
  }
  EXPECT_EQ(calls(s, 57), 0);
  EXPECT_EQ(calls(s, 66), 0);
}

// Temporary directories made and removed with what they hold; a link
// inside leads out of the data directory and is removed, never followed.
TEST_F(VxStandInCopy, TemporaryDirectoriesMadeAndRemoved) {
  StandIn s;
  logon(s);
  spill(local_ + "/keep", "outside");
  TDRHND h = nullptr;
  ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
  ASSERT_EQ(vxtdrSetCallback(h, on_dir, nullptr), 0);
  add_dirs(h, {"tmp1"}, vxTDRcreate);
  add_dirs(h, {"tmp1/sub", "tmp2"}, vxTDRcreate);
  EXPECT_EQ(vxtdrTempDir(h), 0);
  EXPECT_EQ(seen_, (std::vector<std::string>{"2:tmp1", "2:tmp1/sub", "2:tmp2"}));
  EXPECT_TRUE(exists(s.dir() + "/tmp1/sub"));
  EXPECT_EQ(vxtdrFreeHandle(h), 0);

  spill(s.dir() + "/tmp1/sub/f", "x");
  ASSERT_EQ(symlink(local_.c_str(), (s.dir() + "/tmp1/out").c_str()), 0);
  ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
  char err[256] = {};
  ASSERT_EQ(vxtdrSetErrorBuffer(h, err, sizeof err), 0);
  add_dirs(h, {"tmp2"}, vxTDRdelete);
  add_dirs(h, {"tmp1"}, vxTDRdelete | vxTDRdelRecurs);
  EXPECT_EQ(vxtdrTempDir(h), 0);
  EXPECT_FALSE(exists(s.dir() + "/tmp1"));
  EXPECT_FALSE(exists(s.dir() + "/tmp2"));
  EXPECT_EQ(slurp(local_ + "/keep"), "outside");
  EXPECT_EQ(vxtdrFreeHandle(h), 0);

  // a plain delete of a directory that holds something fails with the
  // server's message
  ASSERT_EQ(mkdir((s.dir() + "/full").c_str(), 0700), 0);
  spill(s.dir() + "/full/f", "x");
  ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
  ASSERT_EQ(vxtdrSetErrorBuffer(h, err, sizeof err), 0);
  add_dirs(h, {"full"}, vxTDRdelete);
  EXPECT_EQ(vxtdrTempDir(h), 12);
  EXPECT_NE(std::string(err).find("full"), std::string::npos) << err;
  EXPECT_TRUE(exists(s.dir() + "/full/f"));
  EXPECT_EQ(vxtdrFreeHandle(h), 0);
}

// Names the server is given stay inside its data directory: ".."
// components, absolute paths elsewhere and links leading out are refused
// by every request, and nothing outside is made or changed.
TEST_F(VxStandInCopy, NamesConfinedToTheDataDirectory) {
  StandIn s;
  logon(s);
  spill(s.dir() + "/in.txt", "inside");
  spill(local_ + "/secret", "outside");
  ASSERT_EQ(symlink(local_.c_str(), (s.dir() + "/door").c_str()), 0);
  ASSERT_EQ(symlink((local_ + "/secret").c_str(), (s.dir() + "/alias").c_str()), 0);
  const std::string rel = "../" + local_.substr(local_.rfind('/') + 1);
  struct Case {
    const char *what;
    std::string src, dst;
  };
  const Case kCases[] = {
      {"source by ..", rel + "/secret", "got1"},
      {"absolute source elsewhere", local_ + "/secret", "got2"},
      {"source through a link", "door/secret", "got3"},
      {"source a link", "alias", "got4"},
      {"destination by ..", "in.txt", rel + "/made1"},
      {"absolute destination elsewhere", "in.txt", local_ + "/made2"},
      {"destination through a link", "in.txt", "door/made3"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    FCPHND h = nullptr;
    ASSERT_EQ(vxfcpAllocateHandle(&h), 0);
    add_copy(h, c.src.c_str(), c.dst.c_str(), vxCFtoName | 0x10);
    EXPECT_EQ(vxfcpCopyFile(h), 12);
    EXPECT_EQ(vxfcpFreeHandle(h), 0);
  }
  for (const char *n : {"got1", "got2", "got3", "got4"}) EXPECT_FALSE(exists(s.dir() + "/" + n));
  for (const char *n : {"made1", "made2", "made3"}) EXPECT_FALSE(exists(local_ + "/" + n));

  TDRHND t = nullptr;
  ASSERT_EQ(vxtdrAllocateHandle(&t), 0);
  add_dirs(t, {"door/newdir"}, vxTDRcreate);
  EXPECT_EQ(vxtdrTempDir(t), 12);
  EXPECT_EQ(vxtdrFreeHandle(t), 0);
  ASSERT_EQ(vxtdrAllocateHandle(&t), 0);
  add_dirs(t, {"door"}, vxTDRdelete | vxTDRdelRecurs);
  EXPECT_EQ(vxtdrTempDir(t), 12);
  EXPECT_EQ(vxtdrFreeHandle(t), 0);
  EXPECT_FALSE(exists(local_ + "/newdir"));
  EXPECT_EQ(slurp(local_ + "/secret"), "outside");

  EXPECT_EQ(vxTruncateFile((rel + "/secret").c_str(), nullptr), 12);
  EXPECT_EQ(vxTruncateFile("alias", nullptr), 12);
  EXPECT_EQ(slurp(local_ + "/secret"), "outside");

  spill(local_ + "/up", "data");
  vxxfrfil x{};
  x.ver = 2, x.mode = 0x1 | 0x10, x.blksiz = 4096, x.ackint = 1;
  std::string src = local_ + "/up", dst = "door/dropped";
  x.srcnam = &src[0], x.dstnam = &dst[0];
  EXPECT_EQ(vxTransferFile(&x), 12);
  EXPECT_FALSE(exists(local_ + "/dropped"));
  std::string back = local_ + "/back", from = "alias";
  x.mode = 0x2, x.srcnam = &from[0], x.dstnam = &back[0];
  EXPECT_EQ(vxTransferFile(&x), 12);
  EXPECT_FALSE(exists(back));
}

// Truncation empties a file set that nobody holds; its password must be
// given.
TEST_F(VxStandInCopy, TruncateEmptiesAFileSet) {
  StandIn s;
  logon(s);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("trn");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, "pw1", nullptr), 0);
  for (const char *r : {"K001abcd", "K002abcd"}) {
    std::string b = r;
    ASSERT_EQ(ADDREC(f.tfilno, &b[0]), 0);
  }
  ASSERT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(vxTruncateFile(nullptr, nullptr), 540);
  EXPECT_EQ(vxTruncateFile("trn.dat", "pw2"), 12);
  EXPECT_EQ(vxTruncateFile("none.dat", nullptr), 12);
  EXPECT_EQ(vxTruncateFile("trn.dat", "pw1"), 0);
  std::string t = s.trace();
  EXPECT_EQ(t.find(standin_test::hex_of("pw1")), std::string::npos);
  FILNO n = OPNRFILX(0, "trn.dat", 0, "pw1");
  ASSERT_GE(n, 0);
  EXPECT_EQ(DATENT(n), 0);
}

// A 200 KB file goes to the server and comes back with acknowledgement
// interval 4: one request per four blocks, the file the same, the
// communication buffer its old size afterwards. Received again without
// leave to replace, the existing local file gives 880 and stays.
TEST_F(VxStandInCopy, TransferBothWaysWithAcknowledgements) {
  StandIn s;
  logon(s);
  std::string data(200 * 1024 + 123, '\0');
  uint32_t v = 12345;
  for (char &ch : data) v = v * 1103515245u + 12345u, ch = (char)(v >> 16);
  std::string up = local_ + "/up.bin", back = local_ + "/back.bin";
  spill(up, data);
  vxgvars *g = vxThrdGet();
  const int32_t usrlen = g->svxusrlen, srvlen = g->svxsrvlen;

  vxxfrfil x{};
  x.ver = 2, x.mode = 0x1, x.blksiz = 4096, x.ackint = 4;
  std::string there = "x.bin";
  x.srcnam = &up[0], x.dstnam = &there[0];
  int before = calls(s, 42);
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(s.dir() + "/x.bin"), data);
  int sent = calls(s, 42) - before;
  EXPECT_EQ(g->svxusrlen, usrlen);
  EXPECT_EQ(g->svxsrvlen, srvlen);

  x.mode = 0x2;
  x.srcnam = &there[0], x.dstnam = &back[0];
  before = calls(s, 42);
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(back), data);
  int asked = calls(s, 42) - before;
  // 51 blocks of 4096 and the empty one: a request per four, the first
  // and the closing one
  EXPECT_GE(asked, 14);
  EXPECT_LE(asked, 16);
  EXPECT_GT(sent, 2);
  EXPECT_EQ(g->svxusrlen, usrlen);
  EXPECT_EQ(g->svxsrvlen, srvlen);

  spill(back, "mine");
  EXPECT_EQ(vxTransferFile(&x), 880);
  EXPECT_EQ(slurp(back), "mine");
  x.mode = 0x2 | 0x10;
  EXPECT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(back), data);

  // an empty file and a missing one
  spill(s.dir() + "/empty", "");
  std::string e = "empty", none = "none", got = local_ + "/got";
  x.srcnam = &e[0], x.dstnam = &got[0];
  EXPECT_EQ(vxTransferFile(&x), 0);
  EXPECT_TRUE(exists(got));
  EXPECT_EQ(slurp(got), "");
  x.srcnam = &none[0];
  unlink(got.c_str());
  EXPECT_EQ(vxTransferFile(&x), 12);
  EXPECT_FALSE(exists(got));
}

// Sending through the read callback with progress reports: the per cent
// done grows, and a progress callback's stop ends the transfer with 1015,
// the server's partial file removed. A version-1 block (no progress
// fields) is taken too.
int g_pieces = 0;
std::vector<int> g_percent;
int32_t read_piece(vxxfrfil *, void *data, int32_t *pwrtamt) {
  if (g_pieces >= 8) return *pwrtamt = 0, 0;
  int32_t n = *pwrtamt < 1000 ? *pwrtamt : 1000;
  std::memset(data, 'a' + g_pieces++, (size_t)n);
  *pwrtamt = n;
  return 0;
}
std::string g_taken;
int32_t take_block(vxxfrfil *, void *data, int32_t *pwrtamt) {
  g_taken.append(static_cast<const char *>(data), (size_t)*pwrtamt);
  return 0;
}
int32_t on_percent(vxxfrfil *, void *udt) {
  int16_t v;
  std::memcpy(&v, (char *)udt + 16, 2);
  g_percent.push_back(v);
  return v >= 50 ? 1 : 0;
}

TEST_F(VxStandInCopy, TransferThroughCallbacksWithProgress) {
  StandIn s;
  logon(s);
  g_pieces = 0;
  vxxfrfil x{};
  x.ver = 1, x.mode = 0x1 | 0x40, x.blksiz = 4096, x.ackint = 2;
  std::string src = "memory", dst = "made.bin";
  x.srcnam = &src[0], x.dstnam = &dst[0];
  x.xfrfnc = read_piece;
  ASSERT_EQ(vxTransferFile(&x), 0);
  std::string want;
  for (int i = 0; i < 8; i++) want += std::string(1000, (char)('a' + i));
  EXPECT_EQ(slurp(s.dir() + "/made.bin"), want);
  x.ver = 1, x.mode = 0x1 | 0x40 | 0x100 | 0x200;
  EXPECT_EQ(vxTransferFile(&x), 446);  // a version-1 mode has 8 bits

  // received through the block callback: no local file
  g_taken.clear();
  std::string local = local_ + "/unused";
  x.ver = 2, x.mode = 0x2 | 0x40, x.ackint = 3, x.blksiz = 1500;
  x.srcnam = &dst[0], x.dstnam = &local[0], x.xfrfnc = take_block;
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(g_taken, want);
  EXPECT_FALSE(exists(local));

  // from a file, with the progress callback
  std::string big(100000, 'z');
  std::string up = local_ + "/up";
  spill(up, big);
  unsigned char udt[32] = {};
  g_percent.clear();
  x = vxxfrfil{};
  x.ver = 2, x.mode = 0x1 | 0x100, x.blksiz = 4096, x.ackint = 1;
  std::string part = "part.bin";
  x.srcnam = &up[0], x.dstnam = &part[0];
  x.xfrufn = (void *)on_percent, x.xfrudt = udt;
  EXPECT_EQ(vxTransferFile(&x), 1015);
  ASSERT_GE(g_percent.size(), 2u);
  for (size_t i = 1; i < g_percent.size(); i++) EXPECT_GT(g_percent[i], g_percent[i - 1]);
  EXPECT_GE(g_percent.back(), 50);
  EXPECT_FALSE(exists(s.dir() + "/part.bin"));
  // a source that is not there
  std::string none = local_ + "/none";
  x.srcnam = &none[0], x.mode = 0x1;
  EXPECT_EQ(vxTransferFile(&x), 871);
  EXPECT_FALSE(exists(s.dir() + "/part.bin"));
}

// Received blocks are taken only as far as the bytes that arrived, even
// when the server claims more.
TEST_F(VxStandInCopy, ReceivedBlocksOnlyAsFarAsTheyArrived) {
  StandIn s({"--fault", "long-blocks"});
  logon(s);
  std::string data(50000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7 + i / 251);
  spill(s.dir() + "/src.bin", data);
  vxxfrfil x{};
  x.ver = 2, x.mode = 0x2, x.blksiz = 4096, x.ackint = 3;
  std::string src = "src.bin", back = local_ + "/back";
  x.srcnam = &src[0], x.dstnam = &back[0];
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(back), data);
}

// Over shared memory the transfer runs without acknowledgements, the
// blocks fitting the area.
TEST_F(VxStandInCopy, TransferOverSharedMemory) {
  setenv("VEXEL_SHMEM_DIRECTORY", local_.c_str(), 1);
  unsetenv("VEXEL_SHMEM_CONNECT_TIMEOUT");
  {
    StandIn s({"--shm-dir", local_, "--name", "VXCPYSHM"});
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXCPYSHM"), 0);
    vxgvars *g = vxThrdGet();
    ASSERT_EQ(((SrvrGbls *)g->scommGbls[0])->ntpProtocol, 400);
    std::string data(70000, 'q');
    for (size_t i = 0; i < data.size(); i += 97) data[i] = (char)i;
    std::string up = local_ + "/up", back = local_ + "/back", there = "shm.bin";
    spill(up, data);
    vxxfrfil x{};
    x.ver = 2, x.mode = 0x1, x.blksiz = 16384, x.ackint = 4;
    x.srcnam = &up[0], x.dstnam = &there[0];
    EXPECT_EQ(vxTransferFile(&x), 0);
    EXPECT_EQ(slurp(s.dir() + "/shm.bin"), data);
    x.mode = 0x2, x.srcnam = &there[0], x.dstnam = &back[0];
    EXPECT_EQ(vxTransferFile(&x), 0);
    EXPECT_EQ(slurp(back), data);
    int32_t cfg[256];
    EXPECT_EQ(SYSCFG(cfg), 0);  // the connection goes on
    STPUSR();
  }
}

}  // namespace
