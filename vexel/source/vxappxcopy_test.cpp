// File-copy and temporary-directory handles: the list of operations, the
// texts written into the caller's error buffer, the names and passwords
// kept, a run without operations, and the packed requests with their
// checks.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxcopy.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfcp.h"
#include "vexel/vxgvars.h"

namespace {

// Each test starts with a fresh handle and a 128-byte buffer attached to it, so a text left by a
// failing call can be read in err_.
class VxFcp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vxfcpAllocateHandle(&h_), 0);
    ASSERT_EQ(vxfcpSetErrorBuffer(h_, err_, sizeof err_), 0);
  }
  // Frees only h_; a test that allocates a further handle has to free it itself. The handle goes
  // first, then the thread's instance.
  void TearDown() override {
    EXPECT_EQ(vxfcpFreeHandle(h_), 0);  // with whatever operations are left
    vxThrdTerm();
  }
  // An operation handle points to a slot that holds the block's address, hence the double
  // indirection.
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
  // Removing from newest to oldest ends with an empty list, which the 749 below depends on.
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(b), 0);
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(a), 0);
  // The empty list is refused before a connection matters: this test has none either, yet the
  // answer is 749 and not the 129 that a filled list gets.
  EXPECT_EQ(vxfcpCopyFile(h_), 749);
  EXPECT_STREQ(err_, "vxfcpCopyFile: The file copy parameter count is zero.");
  EXPECT_EQ(vxfcpRemoveFileCopyOperation(nullptr), 540);
  EXPECT_EQ(vxfcpAddFileCopyOperation(nullptr, &a), 540);
  EXPECT_EQ(vxfcpAddFileCopyOperation(h_, nullptr), 540);
}

TEST_F(VxFcp, NamesPasswordAndServer) {
  FCPOPR o;
  ASSERT_EQ(vxfcpAddFileCopyOperation(h_, &o), 0);
  // Names are fixed-width rows of VXFCP_NAME characters, so a list is passed as a pointer to its
  // first row, not as an array of char pointers.
  char src[2][VXFCP_NAME] = {"a.dat", "b.dat"}, dst[2][VXFCP_NAME] = {"c.dat", "d.dat"};
  struct Case {
    const char *what;
    char (*s)[VXFCP_NAME];
    char (*d)[VXFCP_NAME];
    int32_t n, want;
    const char *text;
  };
  // The refused cases come first and the good one last, because the checks after the loop read the
  // two pairs it stores.
  const Case kCases[] = {
      {"no sources", nullptr, dst, 2, 540, "vxfcpSetCopyFilenames: The source file name list pointer is NULL."},
      {"no destinations", src, nullptr, 2, 540,
       "vxfcpSetCopyFilenames: The destination file name list pointer is NULL."},
      {"two pairs", src, dst, 2, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the expected empty text of the good case shows that success writes nothing,
    // and no earlier text can satisfy a later case.
    err_[0] = 0;
    EXPECT_EQ(vxfcpSetCopyFilenames(o, c.n, c.s, c.d), c.want);
    EXPECT_STREQ(err_, c.text);
  }
  // A fatal check, since the next lines index into the lists.
  ASSERT_EQ(block(o)->filnamcnt, 2);
  EXPECT_STREQ(block(o)->srcfilnam[1], "b.dat");
  EXPECT_STREQ(block(o)->dstfilnam[0], "c.dat");
  EXPECT_NE(block(o)->srcfilnam[0], src[0]);  // copied
  // NULL lists are refused with a count of 2 but accepted with 0, where there is nothing to read
  // from them.
  EXPECT_EQ(vxfcpSetCopyFilenames(o, 0, nullptr, nullptr), 0);  // empties the list
  EXPECT_EQ(block(o)->filnamcnt, 0);
  EXPECT_EQ(block(o)->srcfilnam, nullptr);

  EXPECT_EQ(vxfcpSetCopyFilePassword(o, "twelve-chars"), 0);
  EXPECT_STREQ(block(o)->fileword, "twelve-ch");  // its first 9
  // NULL clears the stored password instead of leaving the old one in place.
  EXPECT_EQ(vxfcpSetCopyFilePassword(o, nullptr), 0);
  EXPECT_STREQ(block(o)->fileword, "");
  // Longer than the server name field: of the 300 characters 255 are kept, and the terminator
  // still fits.
  std::string longname(300, 's');
  EXPECT_EQ(vxfcpSetServerParameters(o, "alice", "secret", longname.c_str()), 0);
  EXPECT_EQ(block(o)->srvprm.versn, 1);
  EXPECT_STREQ(block(o)->srvprm.userid, "alice");
  EXPECT_EQ(std::strlen(block(o)->srvprm.servname), 255u);
  EXPECT_EQ(block(o)->cpoptions & 0x80, 0);  // the option stays the caller's
}

TEST_F(VxFcp, ErrorBufferAndRunWithoutConnection) {
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t e = -1;
  EXPECT_EQ(vxfcpGetErrorBuffer(h_, &e), err_);
  EXPECT_EQ(e, 0);
  // A NULL result alone is ambiguous: a bad handle gives NULL with 540, a handle without a buffer
  // gives NULL with 0.
  EXPECT_EQ(vxfcpGetErrorBuffer(nullptr, &e), nullptr);
  EXPECT_EQ(e, 540);
  EXPECT_EQ(vxfcpSetErrorBuffer(h_, err_, -1), 634);
  FCPHND bare;
  ASSERT_EQ(vxfcpAllocateHandle(&bare), 0);
  EXPECT_EQ(vxfcpGetErrorBuffer(bare, &e), nullptr);  // none set
  EXPECT_EQ(e, 0);
  // A text is cut to the buffer's size.
  char small[8];
  // Eight bytes hold seven characters and the terminator, so "vxfcpCopyFile: ..." arrives as
  // "vxfcpCo".
  ASSERT_EQ(vxfcpSetErrorBuffer(bare, small, sizeof small), 0);
  EXPECT_EQ(vxfcpCopyFile(bare), 749);
  EXPECT_STREQ(small, "vxfcpCo");
  EXPECT_EQ(vxfcpFreeHandle(bare), 0);
  // These two operations are left in the list on purpose; TearDown then checks that freeing the
  // handle copes with them.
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
  // The same double indirection as in VxFcp::block. The pointer is taken before the options are
  // set and still shows them afterwards, so it refers to the live block, not to a snapshot.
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
  // The compiler accepts either kind of handle here, so only the check at run time, answering 540,
  // keeps the two families apart.
  EXPECT_EQ(vxtdrRemoveTempDirOperation(co), 540);
  // The refused free leaves the handle intact: the matching call on the next line still succeeds,
  // with its operation attached.
  EXPECT_EQ(vxtdrFreeHandle(c), 540);
  EXPECT_EQ(vxfcpFreeHandle(c), 0);
  EXPECT_EQ(vxtdrFreeHandle(h), 0);
}

}  // namespace

namespace {

// The calling thread's instance, able to wrap messages (known logon values).
vxgvars *wrapping_instance() {
  vxgvars *g = vxThrdGet();
  if (!g) return nullptr;
  // Without this bit the packers that encipher fail; CopyChecksAndTheirTexts clears it again to
  // get 962.
  g->svxsrbytatr |= 0x8;
  // Two different patterns, so mixing up the arrays would show: the last bytes are 217 in svxurn
  // and 169 in svxuhp. open_wrapped expects the first in clear at the front of the message and
  // uses the second as the key.
  for (int i = 0; i < 32; i++) g->svxurn[i] = (unsigned char)(7 * i), g->svxuhp[i] = (unsigned char)(200 - i);
  return g;
}

// The plain bytes of an enciphered request (its padding included).
std::string open_wrapped(const vxgvars *g, const char *out, int32_t len) {
  // A message is one byte of value 2, the 32 bytes of svxurn, then the ciphertext from offset 33.
  // With at least one 16-byte cipher block that makes 49 the minimum. Anything else yields an
  // empty string, which fails the caller's comparison.
  if (len < 49 || out[0] != 2 || std::memcmp(out + 1, g->svxurn, 32) != 0) return "";
  int body = len - 33;
  std::vector<unsigned char> dec(body);
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  unsigned char iv[16] = {};
  EVP_DecryptInit_ex(x, EVP_aes_256_cbc(), nullptr, g->svxuhp, iv);
  // With padding on, OpenSSL would hold the last block back until a final call; with it off, this
  // single update delivers the whole body.
  EVP_CIPHER_CTX_set_padding(x, 0);
  int n = 0;
  EVP_DecryptUpdate(x, dec.data(), &n, reinterpret_cast<const unsigned char *>(out) + 33, body);
  EVP_CIPHER_CTX_free(x);
  // The last 16-byte block is not part of the request's data and is left out.
  return std::string(reinterpret_cast<char *>(dec.data()), (size_t)body - 16);
}

// Shifts instead of copying memory, so the expected bytes do not depend on the host's order: 2
// becomes 02 00 00 00.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
  return s;
}
// std::string(t) stops before the terminator, which the requests do carry, so it is added back.
std::string z(const char *t) { return std::string(t) + '\0'; }

// A valid request of two unlike blocks: a copies two files to names and has a password, b copies
// one file into a directory with server parameters. Tests spoil single fields of it.
struct VxFcpPack : ::testing::Test {
  void TearDown() override { vxThrdTerm(); }
  // Never expected to run here; being non-NULL it makes the packed progress flag 1.
  static int32_t cb(CPYSTT *) { return 0; }
  CPYPRM a{}, b{};
  char names_a[2][VXFCP_NAME] = {"src1", "src2"}, dst_a[2][VXFCP_NAME] = {"dst1", "dst2"};
  char names_b[1][VXFCP_NAME] = {"one"}, dst_b[1][VXFCP_NAME] = {"dir"};
  CPYPRM *blocks[2] = {&a, &b};
  char err[160] = {};
  CPYFIL c{};
  // Also called in the middle of a test to undo a case's change. A case that alters a field not
  // set here would leak into the next one.
  void SetUp() override {
    a.versn = 1, a.cpoptions = vxCFtoName, a.filnamcnt = 2, a.srcfilnam = names_a, a.dstfilnam = dst_a;
    std::strcpy(a.fileword, "sesame");
    b.versn = 1, b.cpoptions = vxCFtoDir | vxCFsrvprm, b.filnamcnt = 1, b.srcfilnam = names_b, b.dstfilnam = dst_b;
    b.srvprm.versn = 1;
    std::strcpy(b.srvprm.servname, "other");
    c.versn = 1, c.ncpyprm = 2, c.errbufsiz = sizeof err, c.pcpyprm = blocks, c.pcpyfnc = cb, c.errbuf = err;
  }
};

// The copy request: header, progress flag, each block's numbers, its
// password and server parameters, its name pairs; all of it enciphered.
TEST_F(VxFcpPack, CopyRequestLaidOutAndEnciphered) {
  vxgvars *g = wrapping_instance();
  ASSERT_NE(g, nullptr);
  char *out = nullptr;
  int32_t len = 0;
  ASSERT_EQ(cptcpyfil(&c, 0, &out, &len), 0);
  // Three numbers and the flag byte make 13 bytes, so the first block starts at offset 13.
  std::string want = le32(1) + le32(2) + le32(sizeof err) + '\1';
  // Names travel in pairs, each source followed by its destination, not as two lists.
  want += le32(1) + le32(vxCFtoName) + le32(0) + le32(2) + z("sesame") + z("src1") + z("dst1") + z("src2") + z("dst2");
  // A block without a password still carries one zero byte in its place.
  want += le32(1) + le32(vxCFtoDir | vxCFsrvprm) + le32(0) + le32(1) + '\0';
  // The server parameters go as the raw structure, and only for the block with vxCFsrvprm; block a
  // has nothing at this point.
  want += std::string(reinterpret_cast<const char *>(&b.srvprm), sizeof(SRVPRM)) + z("one") + z("dir");
  // The data is rounded up to whole 16-byte blocks, then 33 bytes of head and one more block are
  // added: 100 bytes would become 112 and give a length of 161.
  EXPECT_EQ(len, (int32_t)(16 * ((want.size() + 15) / 16) + 49));
  std::string plain = open_wrapped(g, out, len);
  ASSERT_GE(plain.size(), want.size());
  EXPECT_EQ(plain.substr(0, want.size()), want);
  EXPECT_EQ(std::string(out, (size_t)len).find("sesame"), std::string::npos);
  // The packer allocates the message and the caller owns it.
  free(out);
  // the other byte order turns the header's and the blocks' numbers
  ASSERT_EQ(cptcpyfil(&c, 1, &out, &len), 0);
  plain = open_wrapped(g, out, len);
  // The explicit length is needed, as the literal begins with a zero byte.
  EXPECT_EQ(plain.substr(0, 8), std::string("\0\0\0\1\0\0\0\2", 8));
  // Offset 13 skips the header and flag: block a's version 1, then its options, where vxCFtoName
  // is 8.
  EXPECT_EQ(plain.substr(13, 8), std::string("\0\0\0\1\0\0\0\x08", 8));
  free(out);
}

TEST_F(VxFcpPack, CopyChecksAndTheirTexts) {
  ASSERT_NE(wrapping_instance(), nullptr);
  char *out = nullptr;
  int32_t len = 0;
  // Without a request there is no error buffer to reach, so only the code can be checked.
  EXPECT_EQ(cptcpyfil(nullptr, 0, &out, &len), 540);
  EXPECT_EQ(cptcpyfil(&c, 0, nullptr, &len), 540);
  EXPECT_STREQ(err, "cptcpyfil: The output buffer pointer is NULL.");
  EXPECT_EQ(cptcpyfil(&c, 0, &out, nullptr), 540);
  EXPECT_STREQ(err, "cptcpyfil: The message length pointer is NULL.");
  struct Case {
    const char *what;
    void (*change)(VxFcpPack &);
    int32_t want;
    const char *text;
  };
  // These texts count blocks from 0, so b, the second, is "#1"; the texts of cpttmpdir call their
  // second block "#2".
  const Case kCases[] = {
      {"no blocks", [](VxFcpPack &f) { f.c.pcpyprm = nullptr; }, 540,
       "cptcpyfil: The file copy parameter block pointer is NULL."},
      {"count zero", [](VxFcpPack &f) { f.c.ncpyprm = 0; }, 749,
       "cptcpyfil: The file copy parameter block count must be greater than zero, but it is zero."},
      {"count negative", [](VxFcpPack &f) { f.c.ncpyprm = -3; }, 749,
       "cptcpyfil: The file copy parameter block count must be greater than zero, but it is negative."},
      {"version", [](VxFcpPack &f) { f.c.versn = 2; }, 43, "cptcpyfil: Unsupported file copy structure version (2)."},
      {"both destinations", [](VxFcpPack &f) { f.b.cpoptions |= vxCFtoName; }, 749,
       "cptcpyfil: Invalid cpoptions value in parameter block #1: vxCFtoDir and vxCFtoName are mutually exclusive."},
      {"directory with two names", [](VxFcpPack &f) { f.a.cpoptions = vxCFtoDir; }, 749,
       "cptcpyfil: The copy to directory (vxCFtoDir) option requires one source and one destination filename."},
      {"no names", [](VxFcpPack &f) { f.b.dstfilnam = nullptr; }, 540,
       "cptcpyfil: NULL source or destination file name in parameter block #1."},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    // Each case starts from the valid request, so exactly one thing is wrong with it.
    SetUp();
    k.change(*this);
    // Reset so that the check below shows a refused request hands out no buffer.
    out = nullptr;
    EXPECT_EQ(cptcpyfil(&c, 0, &out, &len), k.want);
    EXPECT_STREQ(err, k.text);
    EXPECT_EQ(out, nullptr);
  }
  // a text is cut to the buffer's size; without a buffer none is written
  SetUp();
  // Ten bytes leave nine characters and the terminator, just the function's name.
  c.versn = 3, c.errbufsiz = 10;
  EXPECT_EQ(cptcpyfil(&c, 0, &out, &len), 43);
  EXPECT_STREQ(err, "cptcpyfil");
  // a server that takes no wrapped messages
  SetUp();
  // The blocks are valid again here, so the call gets past their checks and fails at enciphering.
  vxThrdGet()->svxsrbytatr &= ~0x8;
  EXPECT_EQ(cptcpyfil(&c, 0, &out, &len), 962);
  EXPECT_STREQ(err, "cptcpyfil: Could not encrypt the file copy data.");
}

// The truncate block's layout (vxTruncateFileRequest_t).
struct TruncReq {
  int16_t structVersion, pad;
  char *filename, *fileword;
};
int32_t pack_truncate(const TruncReq *r, int32_t flip, char **out, int32_t *len) {
  return cpt_vxTruncateFile(reinterpret_cast<const struct vxTruncateFileRequest_t *>(r), flip, out, len);
}

TEST(VxTruncatePack, LayoutVersionAndNames) {
  vxgvars *g = wrapping_instance();
  ASSERT_NE(g, nullptr);
  char *out = nullptr;
  int32_t len = 0;
  TruncReq r = {1, 0, const_cast<char *>("big.dat"), const_cast<char *>("pw")};
  ASSERT_EQ(pack_truncate(&r, 0, &out, &len), 0);
  // A 16-byte head, zero after the version, then the two names; the caller's pointers do not
  // appear in it.
  std::string want = std::string("\1", 1) + std::string(15, '\0') + z("big.dat") + z("pw");
  EXPECT_EQ(open_wrapped(g, out, len).substr(0, want.size()), want);
  free(out);
  // The password is optional and packs as a single zero byte, whereas a missing file name is
  // refused with 540 below.
  r.fileword = nullptr;
  ASSERT_EQ(pack_truncate(&r, 1, &out, &len), 0);
  // In the other order the two-byte version is 00 01, followed by the 14 remaining zero bytes of
  // the head.
  want = std::string("\0\1", 2) + std::string(14, '\0') + z("big.dat") + '\0';
  std::string plain = open_wrapped(g, out, len);
  EXPECT_EQ(plain.substr(0, want.size()), want);
  EXPECT_EQ(plain.find_first_not_of('\0', want.size()), std::string::npos);  // only padding after
  free(out);
  r.structVersion = 2;
  EXPECT_EQ(pack_truncate(&r, 0, &out, &len), 43);
  r.structVersion = 1, r.filename = nullptr;
  EXPECT_EQ(pack_truncate(&r, 0, &out, &len), 540);
  EXPECT_EQ(pack_truncate(nullptr, 0, &out, &len), 540);
  // No fixture cleans up here, so the test ends the thread's instance itself.
  vxThrdTerm();
}

// The temporary-directory request: three numbers and the names of each
// block; its checks name the block, counting from 1.
TEST(VxTdrPack, LayoutAndChecks) {
  char n1[2][VXFCP_NAME] = {"t1", "t2"}, n2[1][VXFCP_NAME] = {"t3"};
  TDRPRM a{1, vxTDRcreate, 2, n1, nullptr}, b{1, vxTDRdelete | vxTDRdelRecurs, 1, n2, nullptr};
  TDRPRM *blocks[2] = {&a, &b};
  char err[160] = {};
  TMPDIR t{1, 2, (int32_t)sizeof err, 0, blocks, nullptr, nullptr, err};
  char *out = nullptr;
  int32_t len = 0;
  ASSERT_EQ(cpttmpdir(&t, 0, &out, &len), 0);
  // The flag byte is 0 because no callback is given. Each block is its version, options and count,
  // then its names; the 6 is vxTDRdelete with vxTDRdelRecurs.
  std::string want = le32(1) + le32(2) + le32(sizeof err) + '\0' + le32(1) + le32(1) + le32(2) + z("t1") + z("t2") +
                     le32(1) + le32(6) + le32(1) + z("t3");
  // Compared directly, since this request is not enciphered, unlike the copy and truncate ones.
  EXPECT_EQ(std::string(out, (size_t)len), want);
  free(out);
  struct Case {
    const char *what;
    int32_t count, versn, opts_b, names_b;
    int32_t want;
    const char *text;
  };
  // The option bits are 1 create, 2 delete and 4 recursive, so 3 and 5 are the forbidden pairs. A
  // count of 0 gives 540 with the pointer text although blocks is set; a negative count gives 749.
  const Case kCases[] = {
      {"no blocks", 0, 1, 2, 1, 540, "cpttmpdir: The temporary directory parameter block pointer is NULL."},
      {"negative", -1, 1, 2, 1, 749,
       "cpttmpdir: The temporary directory parameter block count must be greater than zero, but it is negative."},
      {"version", 2, 4, 2, 1, 43, "cpttmpdir: Unsupported temporary directory structure version (4)."},
      {"create and delete", 2, 1, 3, 1, 749,
       "cpttmpdir: Invalid tdroptions value in parameter block #2: vxTDRcreate and vxTDRdelete are mutually exclusive."},
      {"create and recursive", 2, 1, 5, 1, 749,
       "cpttmpdir: Invalid tdroptions value in parameter block #2: vxTDRcreate and vxTDRdelRecurs are mutually exclusive."},
      {"no names", 2, 1, 2, 0, 540, "cpttmpdir: Missing directory name list in parameter block #2."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Every varied field is assigned in each round, so nothing carries over from the previous
    // case.
    t.ntdrprm = c.count, t.versn = c.versn, b.tdroptions = c.opts_b, b.dirnamcnt = c.names_b;
    out = nullptr;
    EXPECT_EQ(cpttmpdir(&t, 0, &out, &len), c.want);
    EXPECT_STREQ(err, c.text);
    EXPECT_EQ(out, nullptr);
  }
}

}  // namespace
