// Logged-operation payloads: names, round trips through packer and
// unpacker, and payloads that are short, cut or of another version.
#include "vexel/vxrplpay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfcp.h"

namespace {

// Bytes of a packed payload, freed with the client's allocator.
struct Packed {
  char *buf = nullptr;
  int32_t len = 0;
  // The packers hand over a buffer that the caller owns, so one Packed may take the result of one
  // successful pack; a second would overwrite the sole pointer to the first.
  ~Packed() { mbfreel(buf); }
  // Built from pointer and length, because payloads hold zero bytes inside integers and after
  // names, which would end a C string early.
  std::string bytes() const { return std::string(buf, static_cast<size_t>(len)); }
};

// Copies the bytes as they lie in memory: on a little-endian host le32(5) is 05 00 00 00.
// Hand-made payloads built with it match what the packers write when their byte-order argument is
// 0.
std::string le32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
std::string le16(int16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); }

TEST(VxReplPayload, OperationNames) {
  EXPECT_STREQ(getReplicationOpCodeName(REPL_PUTIFIL), "putifil");
  // A code without a name, whether inside the range of codes or negative, gives a fixed string and
  // not a null pointer, so callers can print the result directly.
  EXPECT_STREQ(getReplicationOpCodeName(37), "unknown");
  EXPECT_STREQ(getReplicationOpCodeName(-1), "unknown");
  EXPECT_STREQ(getReplicationOpCodeName(REPL_TRUNCATE_FILE), "truncate");
  EXPECT_STREQ(getReplicationOpCodeName(REPL_CREATE_INDEX), "creindx");
  EXPECT_STREQ(getReplicationOpCodeName(REPL_BEGTRAN), "begtran");
}

// Add, update and delete of a resource are tested together: version, then varlen, then varlen raw
// bytes. The 5 leaves out the terminator of "abcde", so the resource is counted data and not a C
// string.
TEST(VxReplPayload, ResourcesRoundTripAndBoundTheirLength) {
  resourceAddParams_t p = {1, 5, const_cast<char *>("abcde")};
  Packed out;
  ASSERT_EQ(cptRESADD(&p, 0, &out.buf, &out.len), 0);
  EXPECT_EQ(out.bytes(), le32(1) + le32(5) + "abcde");
  resourceAddParams_t *b = nullptr;
  ASSERT_EQ(makRESADD(out.buf, out.len, 0, &b), 0);
  EXPECT_EQ(b->varlen, 5);
  EXPECT_EQ(std::string(static_cast<char *>(b->resptr), 5), "abcde");
  freRESADD(b);
  Packed flipped;
  ASSERT_EQ(cptRESUPD(&p, 1, &flipped.buf, &flipped.len), 0);
  // With the byte-order argument 1 both header integers are turned, so 1 becomes 00 00 00 01. The
  // explicit length 8 keeps the leading zeros in the expected string.
  EXPECT_EQ(flipped.bytes().substr(0, 8), std::string("\0\0\0\1\0\0\0\5", 8));
  // varlen beyond the bytes after the header; varlen 0.
  const std::string over = le32(1) + le32(6) + "abcde";
  resourceDeleteParams_t *d = nullptr;
  // The payload has 13 bytes, 5 of them after the 8-byte header, while varlen claims 6. The
  // unpacker must compare varlen with what is left before it builds a block, and d stays null.
  EXPECT_EQ(makRESDEL(over.data(), static_cast<int32_t>(over.size()), 0, &d), 749);
  EXPECT_EQ(d, nullptr);
  const std::string empty = le32(1) + le32(0);
  // A bare header is a valid resource of length 0; resptr is still not null, so a reader can use
  // it without a special case.
  ASSERT_EQ(makRESDEL(empty.data(), 8, 0, &d), 0);
  EXPECT_EQ(d->varlen, 0);
  EXPECT_NE(d->resptr, nullptr);
  freRESDEL(d);
  // The packer tells two bad inputs apart: a negative length is 634, a positive length with a null
  // pointer is 540.
  resourceAddParams_t neg = {1, -1, const_cast<char *>("x")};
  Packed none;
  EXPECT_EQ(cptRESADD(&neg, 0, &none.buf, &none.len), 634);
  resourceAddParams_t nul = {1, 3, nullptr};
  EXPECT_EQ(cptRESADD(&nul, 0, &none.buf, &none.len), 540);
}

TEST(VxReplPayload, MalformedPayloads) {
  struct Case {
    const char *what;
    std::string bytes;
    // A plain function pointer is enough because the lambdas below capture nothing. Each one
    // unpacks, releases the block and returns the result code, which lets one table cover several
    // payload types.
    int32_t (*unpack)(const std::string &);
    int32_t result;
  };
  // The fixed part is 6 bytes, a 4-byte and a 2-byte integer, and the name follows. At exactly 6
  // bytes there is no terminator to find, hence 749; "f" and its zero byte make 8 bytes and pass.
  auto delfil = [](const std::string &s) {
    deleteDataFileParams_t *b = nullptr;
    const int32_t r = makDELFIL(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freDELFIL(b);
    return r;
  };
  // This payload has no strings, so its size alone decides: 4 + 19 = 23 bytes is refused and 4 +
  // 20 = 24 is accepted.
  auto addid = [](const std::string &s) {
    addIdFieldParams_t *b = nullptr;
    const int32_t r = makADDIDFIELD(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freADDIDFIELD(b);
    return r;
  };
  // Two zero-ended names must follow the 8-byte header. With "d" alone the search for the second
  // name runs out of input and gives 749.
  auto dropidx = [](const std::string &s) {
    dropIndexParams_t *b = nullptr;
    const int32_t r = makDROPIDX(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freDROPIDX(b);
    return r;
  };
  // The name's limit counts its terminator: 254 characters and a zero byte, 255 in all, still fit,
  // and one character more is refused even though the payload itself is complete.
  auto delifil = [](const std::string &s) {
    deleteIfilParams_t *b = nullptr;
    const int32_t r = makDELIFIL(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freDELIFIL(b);
    return r;
  };
  // The fixed part is 80 bytes, 4 + 76 here, with three zero-ended strings after it. "g\0\0"
  // supplies "g" and an empty string, so the third is missing; 4 + 70 = 74 bytes is short of the
  // fixed part itself.
  auto credat = [](const std::string &s) {
    createDataFileParams_t *b = nullptr;
    const int32_t r = makCREDATX8(s.data(), static_cast<int32_t>(s.size()), 0, &b);
    freCREDATX8(b);
    return r;
  };
  // Strings with a zero byte inside are built with an explicit length; without it std::string
  // would stop at the first zero and the case would test a shorter payload.
  const Case kCases[] = {
      {"delete data file of 6 bytes without a zero byte", le32(1) + le16(0), delfil, 749},
      {"delete data file with its name", le32(1) + le16(0) + std::string("f\0", 2), delfil, 0},
      {"delete data file of version 2", le32(2) + le16(0) + std::string("f\0", 2), delfil, 43},
      {"add identity field of 23 bytes", le32(1) + std::string(19, '\0'), addid, 749},
      {"add identity field of 24 bytes", le32(1) + std::string(20, '\0'), addid, 0},
      {"drop index with one name", le32(1) + le32(0) + std::string("d\0", 2), dropidx, 749},
      {"drop index with both names", le32(1) + le32(0) + std::string("d\0i\0", 4), dropidx, 0},
      {"delete file set with a name of 255 characters", le32(1) + le32(0) + std::string(255, 'n') + '\0', delifil, 749},
      {"delete file set with a name of 254 characters", le32(1) + le32(0) + std::string(254, 'n') + '\0', delifil, 0},
      {"create data file without its third string", le32(1) + std::string(76, '\0') + std::string("g\0\0", 3), credat, 749},
      {"create data file shorter than 80", le32(1) + std::string(70, '\0'), credat, 749},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.unpack(c.bytes), c.result);
  }
  deleteDataFileParams_t *b = nullptr;
  EXPECT_EQ(makDELFIL(nullptr, 6, 0, &b), 540);
  // One byte is also too short for a header, so 540 here shows that the pointers are tested before
  // the length.
  EXPECT_EQ(makDELFIL("x", 1, 0, nullptr), 540);
}

TEST(VxReplPayload, StringPayloadsRoundTrip) {
  createDataFileParams_t c;
  memset(&c, 0, sizeof c);
  c.verson = 1;
  c.permmask = 0x7F;
  c.datlen = 100;
  c.filmod = 0x20;
  c.xcreblk.segmax = 9;
  c.groupid = const_cast<char *>("grp");
  c.fileword = const_cast<char *>("secret");
  c.filnam = const_cast<char *>("data/cust.dat");
  Packed out;
  ASSERT_EQ(cptCREDATX8(&c, 0, &out.buf, &out.len), 0);
  // The password is not logged.
  EXPECT_EQ(out.bytes().find("secret"), std::string::npos);
  // 80 bytes of fixed part, "grp" with its zero (4), the password as an empty string (1) and
  // "data/cust.dat" with its zero (14) give 99. The password keeps its place so that the file name
  // is still the third string.
  EXPECT_EQ(out.len, 80 + 4 + 1 + 14);
  createDataFileParams_t *b = nullptr;
  ASSERT_EQ(makCREDATX8(out.buf, out.len, 0, &b), 0);
  EXPECT_EQ(b->permmask, 0x7F);
  EXPECT_EQ(b->datlen, 100);
  EXPECT_EQ(b->filmod, 0x20);
  EXPECT_EQ(b->xcreblk.segmax, 9);
  EXPECT_STREQ(b->groupid, "grp");
  EXPECT_STREQ(b->fileword, "");
  EXPECT_STREQ(b->filnam, "data/cust.dat");
  freCREDATX8(b);

  // The serial number is larger than 32 bits can hold, so a packer or unpacker that narrowed it
  // would fail the comparison.
  serialNumParams_t s = {1, SERIALNUM_OPTION_INCREMENT, 1234567890123LL, const_cast<char *>("s.dat")};
  Packed sp;
  ASSERT_EQ(cptSERIALNUM(&s, 0, &sp.buf, &sp.len), 0);
  serialNumParams_t *sb = nullptr;
  ASSERT_EQ(makSERIALNUM(sp.buf, sp.len, 0, &sb), 0);
  EXPECT_EQ(sb->serialNumber, 1234567890123LL);
  EXPECT_STREQ(sb->filnam, "s.dat");
  freSERIALNUM(sb);
  serialNumParams_t unnamed = {1, 0, 0, nullptr};
  // The failing call is given the buffer of the earlier success. It has to leave buf as it is,
  // since sp frees that pointer at the end of the test.
  EXPECT_EQ(cptSERIALNUM(&unnamed, 0, &sp.buf, &sp.len), 540);

  ptaparms pt = {1, 7, const_cast<char *>("p.dat"), nullptr, 3};
  Packed pp;
  ASSERT_EQ(cptPTADMIN(&pt, 0, &pp.buf, &pp.len), 0);
  // A 10-byte fixed part, "p.dat" with its zero (6) and one zero byte for the null description
  // make 17. The null therefore comes back as an empty string, not as a null pointer.
  EXPECT_EQ(pp.len, 10 + 6 + 1);
  ptaparms *pb = nullptr;
  ASSERT_EQ(makPTADMIN(pp.buf, pp.len, &pb), 0);
  EXPECT_EQ(pb->prawno, 7);
  EXPECT_EQ(pb->ptmode, 3);
  EXPECT_STREQ(pb->filnam, "p.dat");
  EXPECT_STREQ(pb->partdesc, "");
  frePTADMIN(pb);

  setDefBlkParams_t d = {};
  d.verson = 1;
  d.alt = 2;
  d.def.ddefptr = const_cast<char *>("DEFBYTES");
  d.def.ddeflen = 8;
  d.def.ddeftot = 8;
  d.def.ddefnum = 1;
  d.def.ddeftyp = 2;
  Packed dp;
  ASSERT_EQ(cptSETDEFBLK(&d, 0, &dp.buf, &dp.len), 0);
  setDefBlkParams_t *db = nullptr;
  ASSERT_EQ(makSETDEFBLK(dp.buf, dp.len, 0, &db), 0);
  EXPECT_EQ(std::string(static_cast<char *>(db->def.ddefptr), 8), "DEFBYTES");
  EXPECT_EQ(db->def.ddeftyp, 2);
  freSETDEFBLK(db);
  // The default record ends the payload, so dropping one byte leaves 7 of the 8 that ddeflen
  // promises, and the unpacker answers 749.
  EXPECT_EQ(makSETDEFBLK(dp.buf, dp.len - 1, 0, &db), 749);

  restorePointParams_t r = {1, 30, 2};
  Packed rp;
  ASSERT_EQ(cptRestorePoint(&r, 0, &rp.buf, &rp.len), 0);
  restorePointParams_t *rb = nullptr;
  ASSERT_EQ(makRestorePoint(rp.buf, rp.len, 0, &rb), 0);
  EXPECT_EQ(rb->timeoutSEC, 30);
  EXPECT_EQ(rb->action, 2);
  freRestorePoint(rb);
  // The release routine has to accept null, so callers may run it after a failed unpack without a
  // test of their own.
  freRestorePoint(nullptr);
}

}  // namespace

namespace {

TEST(VxReplPayload, KeySegmentsKeepAbsentOnesAndCheckTheirLength) {
  vxKSEGDEF a = {1, 2, 3, 4, 5, 6, 0, 0, "first"};
  vxKSEGDEF c = {};
  c.kseg_type = 9;
  memset(c.kseg_desc, 'x', sizeof c.kseg_desc);  // a description that fills its field
  // The null in the middle stands for a segment that is not given. It must keep its position, or
  // the segment after it would move from index 2 to index 1.
  vxKSEGDEF *segs[3] = {&a, nullptr, &c};
  vxKSEGDEFsep sep = {};
  sep.segno = 3;
  vxKSEGDEF **ptr = segs;
  // The field receives the address of the pointer array, copied byte by byte, and not the
  // segments. The array and the segments must therefore stay alive until cptksegdef has returned.
  memcpy(&sep.kdef.kseg_rsv1, &ptr, sizeof ptr);
  Packed out;
  ASSERT_EQ(cptksegdef(&sep, 0, &out.buf, &out.len), 0);
  // The sum is 168: two segment bodies for three entries, since the absent one adds no body. The
  // description that fills its field makes its body 72 bytes, against 64 for the short one.
  EXPECT_EQ(out.len, 8 + 24 + (32 + 32) + (32 + 40));
  // Starting at -1 ensures that the 3 checked below was written by the unpacker.
  int32_t count = -1;
  vxKSEGDEF **array = nullptr;
  ASSERT_EQ(makksegdef(out.buf, out.len, 0, &count, &array), 0);
  ASSERT_EQ(count, 3);
  ASSERT_NE(array[0], nullptr);
  EXPECT_EQ(array[0]->kseg_comp, 6);
  EXPECT_STREQ(array[0]->kseg_desc, "first");
  EXPECT_EQ(array[1], nullptr);
  ASSERT_NE(array[2], nullptr);
  EXPECT_EQ(array[2]->kseg_type, 9);
  // Compared by length, because the 32 characters leave no room for a terminator in the field and
  // a C string comparison would read on past it.
  EXPECT_EQ(std::string(array[2]->kseg_desc, 32), std::string(32, 'x'));
  // The array and its segments go with this one call; the segments are not released one by one.
  mbfreel(array);
  // A total length other than the payload's, a cut segment, a count of 0.
  EXPECT_EQ(makksegdef(out.buf, out.len - 8, 0, &count, &array), 749);
  std::string cut = out.bytes().substr(0, static_cast<size_t>(out.len) - 8);
  const int32_t total = static_cast<int32_t>(cut.size());
  // The shortened payload gets a matching total of 160 in its first four bytes. It passes the
  // length comparison that stopped the previous call, so the refusal has to come from the segment
  // that runs past the end.
  memcpy(cut.data(), &total, 4);
  EXPECT_EQ(makksegdef(cut.data(), total, 0, &count, &array), 749);
  const std::string none = le32(8) + le32(0);
  // A count of 0 is a valid payload of 8 bytes and yields a null array, so callers must look at
  // the count before they use the array.
  ASSERT_EQ(makksegdef(none.data(), 8, 0, &count, &array), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(array, nullptr);
  const std::string negative = le32(8) + le32(-1);
  // A negative count has its own code, 634; a payload shorter than the 8-byte header is 749, as
  // for a wrong total.
  EXPECT_EQ(makksegdef(negative.data(), 8, 0, &count, &array), 634);
  EXPECT_EQ(makksegdef(none.data(), 7, 0, &count, &array), 749);
}

// The three entries take different paths: one with a name and no default, one with a default
// value, and one that also carries a new name, length and default.
TEST(VxReplPayload, RecordDescriptorsRoundTripAndRefuseCutEntries) {
  int32_t dflt = 0x01020304;
  recschdsc e[3] = {};
  e[0].action = 0;
  e[0].fsymb = const_cast<char *>("DROPPED");
  e[0].ftype = 1;
  e[0].flen = 4;
  e[1].action = 1;
  e[1].fsymb = const_cast<char *>("ADDED");
  e[1].ftype = 49;  // a 4-byte integer field: turned in the other byte order
  e[1].flen = 4;
  e[1].fdflt = &dflt;
  e[1].fdlen = 4;
  e[2].action = 3 | 0x04 | 0x10 | 0x20;
  e[2].fsymb = const_cast<char *>("OLD");
  e[2].newflen = 8;
  e[2].newfsymb = const_cast<char *>("NEW");
  e[2].newfdflt = const_cast<char *>("abc");
  e[2].newfdlen = 3;
  RCDSC d = {1, 3, 100, 104, e};
  Packed out;
  ASSERT_EQ(cptAlterSchema(&d, 0, &out.buf, &out.len), 0);
  RCDSC *b = nullptr;
  ASSERT_EQ(makAlterSchema(out.buf, out.len, &b), 0);
  ASSERT_EQ(b->rdcount, 3);
  EXPECT_EQ(b->newrln, 104);
  EXPECT_STREQ(b->prdspec[0].fsymb, "DROPPED");
  // An entry packed without a default comes back with a null pointer, which keeps "no default"
  // apart from a default of zero bytes.
  EXPECT_EQ(b->prdspec[0].fdflt, nullptr);
  EXPECT_STREQ(b->prdspec[1].fsymb, "ADDED");
  ASSERT_NE(b->prdspec[1].fdflt, nullptr);
  int32_t got;
  // Copied out with memcpy because the default lies behind an untyped pointer into the unpacked
  // block, where alignment for a 4-byte integer is not certain.
  memcpy(&got, b->prdspec[1].fdflt, 4);
  EXPECT_EQ(got, 0x01020304);
  EXPECT_EQ(b->prdspec[2].newflen, 8);
  EXPECT_STREQ(b->prdspec[2].newfsymb, "NEW");
  EXPECT_EQ(std::string(static_cast<char *>(b->prdspec[2].newfdflt), 3), "abc");
  mbfreel(b);
  // The second entry cut inside its name: 749 and no block.
  const std::string bytes = out.bytes();
  const size_t name = bytes.find("ADDED");
  ASSERT_NE(name, std::string::npos);
  RCDSC *none = nullptr;
  // The cut keeps "ADD" and loses the rest. The first entry is complete by then, so the unpacker
  // has to give up work it has already done and leave the result pointer null.
  EXPECT_EQ(makAlterSchema(bytes.data(), static_cast<int32_t>(name + 3), &none), 749);
  EXPECT_EQ(none, nullptr);
  std::string other = bytes;
  const int32_t two = 2;
  // The version is the first 4 bytes of the payload. Changing it alone to 2 gives 43 from the
  // unpacker, and the packer below refuses a version 2 structure with the same code.
  memcpy(other.data(), &two, 4);
  EXPECT_EQ(makAlterSchema(other.data(), static_cast<int32_t>(other.size()), &none), 43);
  RCDSC wrong = {2, 0, 0, 0, nullptr};
  EXPECT_EQ(cptAlterSchema(&wrong, 0, &out.buf, &out.len), 43);
  e[1].fsymb = nullptr;
  EXPECT_EQ(cptAlterSchema(&d, 0, &out.buf, &out.len), 540);
  // Restored because the same descriptor is packed again below; a null field name would end that
  // pack with 540.
  e[1].fsymb = const_cast<char *>("ADDED");
  // In the other byte order the header and the 4-byte default are turned.
  Packed flipped;
  ASSERT_EQ(cptAlterSchema(&d, 1, &flipped.buf, &flipped.len), 0);
  EXPECT_EQ(flipped.bytes().substr(0, 4), std::string("\0\0\0\1", 4));
  const std::string f = flipped.bytes();
  // Six bytes skip "ADDED" and its terminator, so at is the first byte of the default. A
  // little-endian host holds 0x01020304 as 04 03 02 01, and the turned form is 01 02 03 04.
  const size_t at = f.find("ADDED") + 6;
  EXPECT_EQ(f.substr(at, 4), std::string("\x01\x02\x03\x04", 4));
}


// A set of 40-byte records with two indexes, the second in a file of its
// own, and an extended create block per physical file.
struct SetDef {
  ISEG seg[2] = {{0, 8, 0}, {8, 4, 0}};
  IIDX ix[2]{};
  IFIL f{};
  XCREblk x[3]{};
  IFILBLK blk{};
  // The constructor links the members to each other by address, and copies of blk still point into
  // this object. A SetDef must outlive the parameter blocks made from it and must not itself be
  // copied.
  SetDef() {
    ix[0] = IIDX{8, 0, 0, 0, 0, 1, &seg[0], nullptr, nullptr, nullptr, nullptr};
    ix[1] = IIDX{4, 0, 1, 0, 0, 1, &seg[1], nullptr, const_cast<char *>("orders_b"), nullptr, nullptr};
    f.pfilnam = const_cast<char *>("orders");
    f.dfilno = -1, f.dreclen = 40, f.dfilmod = 1, f.dnumidx = 2, f.ix = ix, f.tfilno = 7;
    // The blocks get the modes 0x100, 0x101 and 0x102, so a test can tell which one came first in
    // a payload.
    for (int i = 0; i < 3; i++) x[i].x8mode = 0x100 + i, x[i].splval = 0x18;
    blk.permmask = 0x421;
    std::memcpy(blk.groupid, "staff", 6);
    std::memcpy(blk.fileword, "secret", 6);  // never travels
    std::memcpy(blk.dataextn, ".dat", 5);
    std::memcpy(blk.indxextn, ".idx", 5);
    blk.ptr_ifil = &f, blk.ptr_xcreblk = x;
  }
};

// A failed ASSERT in here leaves this helper but not the test that called it; the caller goes on
// to release its block.
void expect_same_set(const IFILBLK &b, const SetDef &d, bool index_only) {
  const IFIL *f = b.ptr_ifil;
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->pfilnam, "orders");
  EXPECT_EQ(f->dreclen, 40);
  ASSERT_EQ(f->dnumidx, 2);
  EXPECT_EQ(f->tfilno, 7);
  // Reached through the rebuilt index and segment pointers: 8 belongs to the second index's
  // segment, where the first one has 0.
  EXPECT_EQ(f->ix[1].seg[0].soffset, 8);
  EXPECT_STREQ(f->ix[1].aidxnam, "orders_b");
  EXPECT_EQ(b.permmask, 0x421);
  EXPECT_STREQ(b.groupid, "staff");
  EXPECT_EQ(std::string(b.fileword, 10), std::string(10, '\0'));  // the password slot stays empty
  EXPECT_STREQ(b.dataextn, ".dat");
  EXPECT_STREQ(b.indxextn, ".idx");
  ASSERT_NE(b.ptr_xcreblk, nullptr);
  // the data file's block first, unless the form holds the indexes' only
  EXPECT_EQ(b.ptr_xcreblk[0].x8mode, index_only ? d.x[1].x8mode : d.x[0].x8mode);
}

// The four payload types that embed a whole file set definition are packed from the same SetDef.
// The calls stand between vxThrdSet and vxThrdTerm.
TEST(VxReplPayload, FileSetPayloadsRoundTrip) {
  vxThrdSet();
  SetDef d;
  {
    createIfilParams_t p{2, 1, d.blk, "owner1"};
    Packed out;
    ASSERT_EQ(cptCREIFIL(&p, 0, &out.buf, &out.len), 0);
    EXPECT_EQ(out.bytes().substr(0, 8), le32(2) + le32(1));
    EXPECT_EQ(out.bytes().find("secret"), std::string::npos);
    createIfilParams_t *b = nullptr;
    ASSERT_EQ(makCREIFIL(out.buf, out.len, 0, &b), 0);
    EXPECT_EQ(b->options, 1);
    EXPECT_STREQ(b->ownerName, "owner1");
    expect_same_set(b->pifilblk, d, false);
    freCREIFIL(b);
  }
  {
    PutIfilParams_t p{1, 9, d.blk, "owner2"};
    Packed out;
    ASSERT_EQ(cptPUTIFIL(&p, 0, &out.buf, &out.len), 0);
    PutIfilParams_t *b = nullptr;
    ASSERT_EQ(makPUTIFIL(out.buf, out.len, 0, &b), 0);
    // The 9 given to the packer does not come back: avail is 0 after unpacking, so nothing may
    // rely on it surviving the log.
    EXPECT_EQ(b->avail, 0);
    EXPECT_STREQ(b->ownerName, "owner2");
    expect_same_set(b->pifilblk, d, false);
    frePUTIFIL(b);
  }
  {
    renameIfilParams_t p{};
    p.verson = 1, p.pifilblk = d.blk;
    std::strcpy(p.fileName, "old/orders");
    Packed out;
    ASSERT_EQ(cptRENIFIL(&p, 0, &out.buf, &out.len), 0);
    renameIfilParams_t *b = nullptr;
    ASSERT_EQ(makRENIFIL(out.buf, out.len, 0, &b), 0);
    EXPECT_STREQ(b->fileName, "old/orders");
    expect_same_set(b->pifilblk, d, false);
    freRENIFIL(b);
  }
  {
    vxKSEGDEF k{};
    k.kseg_type = 12;
    std::strcpy(k.kseg_desc, "en_US");
    vxKSEGDEF *segs[2] = {nullptr, &k};
    createIsamIndexParams_t p{1, 2, d.blk, segs, "owner3"};
    Packed out;
    ASSERT_EQ(cptCreateIsamIndex(&p, 0, &out.buf, &out.len), 0);
    createIsamIndexParams_t *b = nullptr;
    ASSERT_EQ(makCreateIsamIndex(out.buf, out.len, 0, &b), 0);
    EXPECT_STREQ(b->ownerName, "owner3");
    // This form starts with the first index's block, so 0x101 is expected at position 0 where the
    // other three forms have 0x100.
    expect_same_set(b->pifilblk, d, true);
    ASSERT_EQ(b->numberOfExtendedKeySegments, 2);
    EXPECT_EQ(b->pExtendedKeySegments[0], nullptr);
    ASSERT_NE(b->pExtendedKeySegments[1], nullptr);
    EXPECT_EQ(b->pExtendedKeySegments[1]->kseg_type, 12);
    EXPECT_STREQ(b->pExtendedKeySegments[1]->kseg_desc, "en_US");
    freCreateIsamIndex(b);
  }
  vxThrdTerm();
}

TEST(VxReplPayload, FileSetPayloadsRefuseOtherVersionsAndShortForms) {
  vxThrdSet();
  SetDef d;
  createIfilParams_t c{2, 0, d.blk, ""};
  Packed cre;
  ASSERT_EQ(cptCREIFIL(&c, 0, &cre.buf, &cre.len), 0);
  std::string v1 = le32(1) + cre.bytes().substr(4);
  PutIfilParams_t pp{2, 0, d.blk, ""};
  Packed put;
  // The packer accepts version 2 here and the unpacker refuses it with 43, so for this payload the
  // version rule is enforced on reading.
  ASSERT_EQ(cptPUTIFIL(&pp, 0, &put.buf, &put.len), 0);
  std::string cut = cre.bytes();  // the definition claims more indexes than it holds
  // The definition starts after the 8-byte header. Its bytes 14 and 15 become FF 7F, an index
  // count of 32767, and the definition's own check answers 198 instead of the 749 of a short
  // payload.
  cut[8 + 14] = '\xff', cut[8 + 15] = '\x7f';
  createIfilParams_t *cb = nullptr;
  PutIfilParams_t *pb = nullptr;
  renameIfilParams_t *rb = nullptr;
  createIsamIndexParams_t *ib = nullptr;
  // The calls run while the table is filled and the loop merely compares. In the two segment cases
  // 100 bytes follow the 8-byte header, so a segment length of -1 or 200 cannot be met.
  struct Case {
    const char *what;
    int32_t got, want;
  } cases[] = {
      {"create, version 1", makCREIFIL(v1.data(), (int32_t)v1.size(), 0, &cb), 43},
      {"put, version 2", makPUTIFIL(put.buf, put.len, 0, &pb), 43},
      {"create, 101 bytes", makCREIFIL(cre.buf, 101, 0, &cb), 749},
      {"create, a definition claiming too much", makCREIFIL(cut.data(), (int32_t)cut.size(), 0, &cb), 198},
      {"rename, 320 bytes", makRENIFIL(std::string(320, '\1').data(), 320, 0, &rb), 749},
      {"index, 101 bytes", makCreateIsamIndex(std::string(101, '\0').data(), 101, 0, &ib), 749},
      {"index, negative segment length",
       makCreateIsamIndex((le32(1) + le32(-1) + std::string(100, '\0')).data(), 108, 0, &ib), 749},
      {"index, segments past the end",
       makCreateIsamIndex((le32(1) + le32(200) + std::string(100, '\0')).data(), 108, 0, &ib), 749},
      {"create, null payload", makCREIFIL(nullptr, 200, 0, &cb), 540},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.got, k.want);
  }
  EXPECT_EQ(cb, nullptr);
  EXPECT_EQ(pb, nullptr);
  EXPECT_EQ(rb, nullptr);
  EXPECT_EQ(ib, nullptr);
  vxThrdTerm();
}

TEST(VxReplPayload, TruncateRequestsUnpackTheirPlainForm) {
  // The fixed part is 16 bytes, a 2-byte version and 14 more, followed by the file name and the
  // password, both zero-ended.
  std::string plain = le16(1) + std::string(14, '\0') + "data/orders.dat" + std::string(1, '\0') + "pw" +
                      std::string(1, '\0');
  vxTruncateFileRequest_t *t = nullptr;
  ASSERT_EQ(mak_vxTruncateFile(plain.data(), (int32_t)plain.size(), &t, nullptr, 0), 0);
  EXPECT_EQ(t->structVersion, 1);
  EXPECT_STREQ(t->filename, "data/orders.dat");
  EXPECT_STREQ(t->fileword, "pw");
  mbfreel(t);
  // Cleared after the release so that the null check at the end proves the refused calls stored
  // nothing.
  t = nullptr;
  char err[128];
  std::string v2 = le16(2) + plain.substr(2);
  EXPECT_EQ(mak_vxTruncateFile(v2.data(), (int32_t)v2.size(), &t, err, sizeof err), 43);
  EXPECT_STREQ(err, "mak_vxTruncateFile: Unsupported version of TRUNCATE_FILE_REQUEST structure (2).");
  EXPECT_EQ(mak_vxTruncateFile(nullptr, 20, &t, err, sizeof err), 540);
  EXPECT_STREQ(err, "mak_vxTruncateFile: The caller specified a NULL input buffer.");
  // Exactly the fixed part and no name: the unpacker may not look for a terminator beyond the end.
  // Passing no error buffer is allowed and the result code is the same.
  EXPECT_EQ(mak_vxTruncateFile(plain.data(), 16, &t, nullptr, 0), 749);
  std::string nopw = plain.substr(0, 16 + 16);  // the password's terminator missing
  EXPECT_EQ(mak_vxTruncateFile(nopw.data(), (int32_t)nopw.size(), &t, nullptr, 0), 749);
  EXPECT_EQ(t, nullptr);
}

// Adds the terminator explicitly, since appending the literal "\0" would append nothing.
std::string z(const std::string &s) { return s + std::string(1, '\0'); }

TEST(VxReplPayload, CopyFilePayloadsUnpackTheirBlocksAndNames) {
  SRVPRM srv{};
  srv.versn = 1;
  std::memcpy(srv.servname, "replica", 8);
  std::string srvb(reinterpret_cast<const char *>(&srv), sizeof srv);
  // Names follow in pairs, source then destination, so with a count of 2 the second pair is
  // "a.idx" and "b.idx". The password comes before them.
  std::string blk0 = le32(1) + le32(0x08) + le32(0) + le32(2) + z("longpassword") + z("a.dat") + z("b.dat") +
                     z("a.idx") + z("b.idx");
  // With 0x80 set, the server block stands between the password and the names as the raw bytes of
  // the structure; blk0 lacks the bit and has no such block.
  std::string blk1 = le32(1) + le32(0x80 | 0x04) + le32(3) + le32(1) + z("") + srvb + z("c.dat") + z("dir");
  std::string two = le32(1) + le32(2) + le32(300) + std::string(1, '\1') + blk0 + blk1;
  CPYFIL *c = nullptr;
  ASSERT_EQ(makcpyfil(two.data(), (int32_t)two.size(), &c, nullptr, 0), 0);
  ASSERT_EQ(c->ncpyprm, 2);
  EXPECT_EQ(c->errbufsiz, 300);
  // The callback travels as a single byte that comes back as the pointer value 1. It records that
  // a callback was given and must not be called.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c->pcpyfnc), 1u);
  const CPYPRM *p0 = c->pcpyprm[0], *p1 = c->pcpyprm[1];
  EXPECT_EQ(p0->filnamcnt, 2);
  EXPECT_STREQ(p0->fileword, "longpassw");  // 9 characters kept
  EXPECT_STREQ(p0->srcfilnam[1], "a.idx");
  EXPECT_STREQ(p0->dstfilnam[1], "b.idx");
  EXPECT_EQ(p1->cpoptions, 0x84);
  EXPECT_STREQ(p1->srvprm.servname, "replica");
  EXPECT_STREQ(p1->srcfilnam[0], "c.dat");
  EXPECT_STREQ(p1->dstfilnam[0], "dir");
  mbfreel(c);
  c = nullptr;

  char err[160];
  std::string badprm = le32(1) + le32(1) + le32(0) + std::string(1, '\0') + le32(3) + blk0.substr(4);
  std::string badsrv = srvb;
  // The version is the first field, so on a little-endian host changing its lowest byte to 2 makes
  // the version 2.
  badsrv[0] = 2;
  std::string srv2 = le32(1) + le32(1) + le32(0) + std::string(1, '\0') + le32(1) + le32(0x80) + le32(0) +
                     le32(0) + z("") + badsrv;
  // Removes the "r" and the terminator of "dir", the last name, after both blocks have otherwise
  // been read in full.
  std::string cutname = two.substr(0, two.size() - 2);
  // One block follows a claim of a million. The count has to be held against the bytes that are
  // left, because sizing memory from the claim would let a short payload ask for a huge block.
  std::string manyblocks = le32(1) + le32(1000000) + le32(0) + std::string(1, '\0') + blk0;
  std::string manynames = le32(1) + le32(1) + le32(0) + std::string(1, '\0') + le32(1) + le32(0) + le32(0) +
                          le32(0x7fffffff) + z("");
  struct Case {
    const char *what;
    std::string in;
    int32_t want;
    const char *msg;
  } cases[] = {
      {"version", le32(2) + two.substr(4), 43, "makcpyfil: Unsupported version of CPYFIL structure (2)."},
      {"no blocks", le32(1) + le32(0) + le32(0) + std::string(1, '\0'), 749,
       "makcpyfil: The number of copy file parameter blocks is negative."},
      {"block version", badprm, 43,
       "makcpyfil: Unsupported version of CPYPRM structure (3) in parameter block #0."},
      {"server version", srv2, 43,
       "makcpyfil: Unsupported version of SRVPRM structure (2) in parameter block #0."},
      {"a cut name", cutname, 749, ""},
      {"more blocks than bytes", manyblocks, 749, ""},
      {"more names than bytes", manynames, 749, ""},
      {"12 bytes", two.substr(0, 12), 749, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Emptied before each call, so the cases with an empty message also prove that these refusals
    // write no text.
    err[0] = 0;
    EXPECT_EQ(makcpyfil(k.in.data(), (int32_t)k.in.size(), &c, err, sizeof err), k.want);
    EXPECT_STREQ(err, k.msg);
    EXPECT_EQ(c, nullptr);
  }
}

}  // namespace
