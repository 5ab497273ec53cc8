// The block checksum and the byte-order conversion of request and reply
// blocks.
#include "vxcbmshl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vexel/vxcbblk.h"

namespace {

// Checks the block checksum, the byte-order conversion and the conversions between version-1 and
// version-2 blocks. The swap tests write numbers in big-endian order with the two helpers here,
// convert the block in place and read the fields back in the host's little-endian order. The
// conversion tests fill one form, convert it to the other and mostly back again, comparing fields,
// lengths or whole blocks. Target blocks are zeroed before use, since the conversions expect that
// and whole-block comparisons depend on it.
void put_be16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
// The high half goes first, so 0x11223344 is stored as 11 22 33 44.
void put_be32(unsigned char *p, uint32_t v) {
  put_be16(p, static_cast<uint16_t>(v >> 16));
  put_be16(p + 2, static_cast<uint16_t>(v));
}

TEST(VxcbChecksum, SumsSignedBytesBetweenTheFirstFourAndTheLast) {
  struct Case {
    std::vector<unsigned char> bytes;
    int32_t want;
  };
  // The sum runs from index 4 to length - 2. In the last case that is 10 + 20 + 30 + 40 = 100, and
  // the closing 50 is left out.
  const Case kCases[] = {
      {{}, 0},
      {{9, 9, 9, 9, 9}, 0},                // 5 bytes or less: 0
      {{9, 9, 9, 9, 3, 5, 9}, 8},          // bytes 4 and 5 only
      {{0, 0, 0, 0, 3, 0xFF, 100}, 2},     // 0xFF counts as -1
      {{0, 0, 0, 0, 0x80, 0x80, 0}, -256}, // two -128s
      {{1, 2, 3, 4, 10, 20, 30, 40, 50}, 100},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
    EXPECT_EQ(vxs_checksum(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.want);
  }
  // A null block gives 0 whatever the length says.
  EXPECT_EQ(vxs_checksum(nullptr, 100), 0);
}

TEST(VxcbChecksum, ARequestChecksumCoversByte36ButNotItsLastByte) {
  VX_CLOSE2_INPUT req{};
  snprintf(req.name, sizeof req.name, "data/file.dat");
  unsigned char *b = reinterpret_cast<unsigned char *>(&req);
  // The block is 384 bytes, so the call gets 352 and adds its indexes 4 to 350, which are bytes 36
  // to 382 of the whole block.
  const int32_t len = sizeof req;
  // A request is summed from its offset 32, over its length less 32.
  const int32_t sum = vxs_checksum(b + 32, len - 32);
  // Byte 383 lies just behind the last one summed.
  b[len - 1] ^= 0x5A;
  EXPECT_EQ(vxs_checksum(b + 32, len - 32), sum);
  // Byte 36 is the first one summed; flipping its lowest bit moves the sum by one.
  b[36] ^= 0x01;
  EXPECT_NE(vxs_checksum(b + 32, len - 32), sum);
}

// Structure versions whose four bytes read the same either way, so that a
// block converted twice selects the same form both times: 0 (the version-1
// forms) and one with the version-2 block forms.
constexpr uint32_t kSvV1 = 0;
constexpr uint32_t kSvV2 = 0x21202021;
static_assert((kSvV2 & VXSV_BLOCKS2) != 0, "version-2 forms");

// A block of the function's full size filled with a pattern, with every key
// and segment count set to a value that reads the same in both orders (and
// is above the bounds, so that every key and segment is converted).
std::vector<unsigned char> patterned(uint8_t function, int direction, uint32_t sv) {
  std::vector<unsigned char> b(vxcb_block_size(function, direction));
  // Neighbouring bytes differ by 7 modulo 256 (1, 8, 15, 22 and so on), so reversing a field of
  // this pattern changes the block.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 7 + 1);
  // 0x0303 is 771 and 0x1111 is 4369, far above the limits of 128 keys and 16 segments. The counts
  // are written over the pattern; a count left patterned would read differently on the second pass
  // and could select other keys or segments.
  auto counts = [&](size_t nkeys_at, size_t keys_at, size_t keysize) {
    if (nkeys_at + 2 <= b.size()) put_be16(&b[nkeys_at], 0x0303);
    for (size_t k = 0; k < VX_MAXKEYS; ++k) {
      const size_t at = keys_at + k * keysize + 4;
      // The count of a key's segments sits behind its four-byte type.
      if (at + 2 <= b.size()) put_be16(&b[at], 0x1111);
    }
  };
  if (direction) {
    put_be32(&b[offsetof(VX_INPUT, structver)], sv);
    // The key size must follow the structure version here, as swap_request chooses between the
    // short and the long description by it.
    if (function == VXFN_MAKE && sv == kSvV1)
      counts(92 + offsetof(VX_OPEN1, nkeys), 92 + offsetof(VX_OPEN1, key), sizeof(VX_KEY1));
    if (function == VXFN_MAKE && sv != kSvV1)
      counts(92 + offsetof(VX_OPEN2, nkeys), 92 + offsetof(VX_OPEN2, key), sizeof(VX_KEY2));
    // An add-index request has the long keys under both structure versions, so sv is not looked
    // at.
    if (function == VXFN_ADDIDX)
      counts(64 + offsetof(VX_OPEN2, nkeys), 64 + offsetof(VX_OPEN2, key), sizeof(VX_KEY2));
  } else {
    put_be32(&b[offsetof(VX_OUTPUT, structver)], sv);
    // The count and the first key are placed by the version-2 layout for both forms; the distance
    // from key to key is what differs.
    if (function == VXFN_OPEN)
      counts(offsetof(VX_OPEN2_OUTPUT, nkeys), offsetof(VX_OPEN2_OUTPUT, key),
             sv == kSvV1 ? sizeof(VX_KEY1) : sizeof(VX_KEY2));
  }
  return b;
}

TEST(VxcbSwap, EveryFunctionRoundTripsInBothDirections) {
  // The range starts at the refused code 0 and ends two above the last function. Codes above the
  // last one get the sizes of entry 0 and have their heads converted, nothing more.
  for (int function = 0; function <= VXFN_LAST + 2; ++function)
    for (int direction : {1, 0})
      for (uint32_t sv : {kSvV1, kSvV2}) {
        SCOPED_TRACE(testing::Message() << "function " << function << " direction " << direction << " structver "
                                        << std::hex << sv);
        const std::vector<unsigned char> orig = patterned(static_cast<uint8_t>(function), direction, sv);
        std::vector<unsigned char> b = orig;
        vxs_swap(static_cast<uint8_t>(function), b.data(), direction);
        // The structure version reads the same in both orders, so the difference has to come from
        // other fields, such as the event masks of a request or the lengths and error codes of a
        // reply.
        EXPECT_NE(b, orig);  // the head's numbers at least are turned
        vxs_swap(static_cast<uint8_t>(function), b.data(), direction);
        EXPECT_EQ(b, orig);
      }
}

TEST(VxcbSwap, RecordReplyTurnsItsNumbersAndLeavesTheDataArea) {
  // The head is 32 bytes, so the buffer has 32 + 72 + 16 = 120, the same number that goes into
  // backlen.
  std::vector<unsigned char> b(sizeof(VX_OUTPUT) + 72 + 16, 0);
  put_be32(&b[4], 9);    // structver
  put_be32(&b[8], 120);  // backlen
  put_be16(&b[16], 23);  // logical
  put_be32(&b[20], 101); // vexel
  put_be32(&b[24], -2);  // system
  struct Field {
    size_t off;
    int size;
    uint32_t value;
  };
  // The first four lie in the run of words from 48 to 79; 84 and 86 are converted one by one as
  // 16-bit fields.
  const Field kFields[] = {{64, 4, 0x11223344}, {68, 4, 7}, {72, 4, 3}, {76, 4, 12345}, {84, 2, 0xFFFF}, {86, 2, 2}};
  for (const Field &f : kFields)
    f.size == 4 ? put_be32(&b[f.off], f.value) : put_be16(&b[f.off], static_cast<uint16_t>(f.value));
  // Data bytes hold their own offsets, 96 to 119, so a reversal among them would show.
  for (size_t i = 96; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i);
  const std::vector<unsigned char> data(b.begin() + 96, b.end());

  vxs_swap(VXFN_READ, b.data(), 0);
  VX_OUTPUT head;
  memcpy(&head, b.data(), sizeof head);
  EXPECT_EQ(head.structver, 9);
  EXPECT_EQ(head.backlen, 120);
  EXPECT_EQ(head.err.logical, 23);
  EXPECT_EQ(head.err.vexel, 101);
  EXPECT_EQ(head.err.system, -2);
  for (const Field &f : kFields) {
    SCOPED_TRACE(testing::Message() << "offset " << f.off);
    // Starting from 0 lets a two-byte copy fill the low half on a little-endian host, so both
    // field sizes compare with the same value.
    uint32_t got = 0;
    memcpy(&got, &b[f.off], f.size);
    EXPECT_EQ(got, f.value);
  }
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + 96, b.end()), data);
}

// An open reply of the other order with three keys: the keys' used
// segments are turned, the unused ones and the texts are not.
TEST(VxcbSwap, OpenReplyTurnsTheUsedKeysOnly) {
  auto r = std::make_unique<VX_OPEN2_OUTPUT>();
  memset(r.get(), 0, sizeof *r);
  unsigned char *b = reinterpret_cast<unsigned char *>(r.get());
  // This structure version selects the version-2 reply with its longer keys.
  put_be32(b + 4, 0x027FFFFF);
  put_be32(b + offsetof(VX_OPEN2_OUTPUT, filno), 300);
  put_be32(b + offsetof(VX_OPEN2_OUTPUT, maxlen), 100);
  // The count has to be turned before it is used. Read as sent, 3 would be 0x0300, which is cut to
  // 128, and the fourth key would be turned as well.
  put_be16(b + offsetof(VX_OPEN2_OUTPUT, nkeys), 3);
  put_be16(b + offsetof(VX_OPEN2_OUTPUT, filno16), 300);
  snprintf(r->comment, sizeof r->comment, "a comment");
  // Four keys of three segments are filled while the counts say three and two, so there is a key
  // and a segment just past each limit.
  for (int k = 0; k < 4; ++k) {
    unsigned char *key = b + offsetof(VX_OPEN2_OUTPUT, key) + k * sizeof(VX_KEY2);
    put_be32(key, 1);
    put_be16(key + 4, 2);
    for (int s = 0; s < 3; ++s) {
      // A version-2 segment takes six bytes: offset, length, then single bytes such as typ, which
      // have no order to turn.
      put_be16(key + 6 + s * 6, static_cast<uint16_t>(10 * k + s));
      put_be16(key + 8 + s * 6, 4);
      key[10 + s * 6] = 7;  // typ stays
    }
  }
  vxs_swap(VXFN_OPEN, b, 0);
  EXPECT_EQ(r->filno, 300);
  EXPECT_EQ(r->maxlen, 100u);
  EXPECT_EQ(r->nkeys, 3);
  EXPECT_EQ(r->filno16, 300);
  EXPECT_STREQ(r->comment, "a comment");
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r->key[k].type, 1);
    EXPECT_EQ(r->key[k].nsegs, 2);
    EXPECT_EQ(r->key[k].seg[0].off, 10 * k);
    EXPECT_EQ(r->key[k].seg[1].off, 10 * k + 1);
    EXPECT_EQ(r->key[k].seg[1].len, 4);
    EXPECT_EQ(r->key[k].seg[1].typ, 7);
    // For key 1 the value is 12, sent as 00 0C and read here as 0x0C00, which is 0x0100 * 12.
    EXPECT_EQ(r->key[k].seg[2].off, 0x0100 * (10 * k + 2));  // past nsegs: as sent
  }
  // The type 1 was sent as 00 00 00 01, and untouched it reads as 0x01000000.
  EXPECT_EQ(r->key[3].type, 0x01000000);  // past nkeys: as sent
}

TEST(VxcbSwap, AVersionOneCreateTurnsItsKeysInTheShortForm) {
  auto m = std::make_unique<VX_MAKE1_INPUT>();
  memset(m.get(), 0, sizeof *m);
  unsigned char *b = reinterpret_cast<unsigned char *>(m.get());
  put_be32(b + 36, 1);  // structver 1: the version-1 form
  put_be32(b + offsetof(VX_MAKE1_INPUT, drvfilemode), 0x40);
  put_be32(b + offsetof(VX_MAKE1_INPUT, make) + offsetof(VX_OPEN1, maxlen), 100);
  put_be16(b + offsetof(VX_MAKE1_INPUT, make) + offsetof(VX_OPEN1, nkeys), 2);
  put_be16(b + offsetof(VX_MAKE1_INPUT, make) + offsetof(VX_OPEN1, retrycount), 5);
  for (int k = 0; k < 2; ++k) {
    // Keys of this form are 72 bytes apart, with four-byte segments. Walking them at the 104 bytes
    // of the long form would miss the second key, which the checks on key[1] would show.
    unsigned char *key = b + offsetof(VX_MAKE1_INPUT, make) + offsetof(VX_OPEN1, key) + k * sizeof(VX_KEY1);
    put_be16(key + 4, 1);
    put_be16(key + 6, static_cast<uint16_t>(k * 10));
    put_be16(key + 8, 10);
  }
  vxs_swap(VXFN_MAKE, b, 1);
  EXPECT_EQ(m->hdr.structver, 1);
  EXPECT_EQ(m->drvfilemode, 0x40);
  EXPECT_EQ(m->make.maxlen, 100u);
  EXPECT_EQ(m->make.nkeys, 2);
  EXPECT_EQ(m->make.retrycount, 5);
  EXPECT_EQ(m->make.key[1].nsegs, 1);
  EXPECT_EQ(m->make.key[1].seg[0].off, 10);
  EXPECT_EQ(m->make.key[1].seg[0].len, 10);
}

// Forged counts in a block cut short: nothing past the block is touched
// (the sanitizer watches the exact allocation) and the counts are bounded.
TEST(VxcbSwap, ForgedCountsInAShortBlockStayInsideIt) {
  struct Case {
    uint8_t function;
    int direction;
    uint32_t sv;
    size_t length;
    // Where the count lies in the block, or 0 for a case without one.
    size_t count_at;
  };
  // In the create and add-index cases the keys come before the count, so all 128 are converted
  // although the block ends right behind it. In the open replies the keys follow: 10 bytes hold
  // one type, one count and one segment, while 3 bytes do not even hold the type, and the count
  // behind it then reads as 0.
  const Case kCases[] = {
      {VXFN_MAKE, 1, 0x027FFFFF, 92 + offsetof(VX_OPEN2, nkeys) + 2, 92 + offsetof(VX_OPEN2, nkeys)},
      {VXFN_MAKE, 1, 1, 92 + offsetof(VX_OPEN1, nkeys) + 2, 92 + offsetof(VX_OPEN1, nkeys)},
      {VXFN_ADDIDX, 1, 0x027FFFFF, 64 + offsetof(VX_OPEN2, nkeys) + 2, 64 + offsetof(VX_OPEN2, nkeys)},
      {VXFN_OPEN, 0, 0x027FFFFF, offsetof(VX_OPEN2_OUTPUT, key) + 10, offsetof(VX_OPEN2_OUTPUT, nkeys)},
      {VXFN_OPEN, 0, 1, offsetof(VX_OPEN1_OUTPUT, key) + 3, offsetof(VX_OPEN1_OUTPUT, nkeys)},
      {VXFN_CLOSE, 1, 0x027FFFFF, 70, 0},
      {VXFN_READ, 0, 9, 33, 0},
      {VXFN_VERSION, 0, 9, 5, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "function " << int{c.function} << " length " << c.length);
    std::unique_ptr<unsigned char[]> b(new unsigned char[c.length]);
    // Filling with 0xFF also sets the segment counts to 65535, so their limit of 16 is exercised
    // too.
    memset(b.get(), 0xFF, c.length);
    const size_t sv_at = c.direction ? offsetof(VX_INPUT, structver) : offsetof(VX_OUTPUT, structver);
    // The 5-byte case has no room for a structure version, which then counts as 0.
    if (sv_at + 4 <= c.length) put_be32(&b[sv_at], c.sv);
    if (c.count_at) put_be16(&b[c.count_at], 0xFFFF);
    // vxs_swap would take the length from the size table; this call passes the real one. There is
    // no expectation to check, as the test passes when no access leaves the allocation.
    vxcb_swap(c.function, b.get(), c.direction, c.length);
  }
}

// Version-1 blocks of an older peer and their version-2 forms.
TEST(VxcbConvert, AVersionOneCloseKeepsItsFileNumber) {
  VX_CLOSE1_INPUT v1{};
  v1.hdr.function = VXFN_CLOSE;
  v1.hdr.structver = 9;
  v1.drvfilemode = 0x123;
  v1.filno = 300;
  v1.context = 4;
  v1.io_context = 5;
  // The conversion must add the terminator itself, giving 255 characters and a zero in the
  // version-2 name.
  memset(v1.name, 'n', sizeof v1.name);  // no terminator in the block
  VX_CLOSE2_INPUT v2{};
  int32_t len = 0;
  ASSERT_EQ(toVX_CLOSE2_INPUT(&v2, &v1, &len), 1);
  EXPECT_EQ(len, 384);
  EXPECT_EQ(v2.hdr.function, VXFN_CLOSE);
  EXPECT_EQ(v2.hdr.structver, 9);
  // The version-1 filno arrives in the field filno16, and the way back moves it to filno again.
  EXPECT_EQ(v2.filno16, 300);
  EXPECT_EQ(v2.drvfilemode, 0x123);
  EXPECT_EQ(v2.context, 4);
  EXPECT_EQ(v2.io_context, 5);
  EXPECT_EQ(strlen(v2.name), 255u);

  VX_CLOSE1_INPUT back{};
  ASSERT_EQ(toVX_CLOSE1_INPUT(&back, &v2, &len), 1);
  EXPECT_EQ(len, 344);
  EXPECT_EQ(back.filno, 300);
  EXPECT_EQ(back.io_context, 5);
  EXPECT_EQ(std::string(back.name), std::string(255, 'n'));
}

TEST(VxcbConvert, UnlockAndSqlInformationKeepTheirFields) {
  VX_UNLOCK1_INPUT u1{};
  u1.hdr.structver = 9;
  u1.rec_offset = 7, u1.rec_offseth = 8, u1.filno = 300;
  VX_UNLOCK2_INPUT u2{};
  int32_t len = 0;
  ASSERT_EQ(toVX_UNLOCK2_INPUT(&u2, &u1, &len), 1);
  EXPECT_EQ(len, 112);
  EXPECT_EQ(u2.hdr.structver, 9);
  EXPECT_EQ(u2.rec_offset, 7);
  EXPECT_EQ(u2.rec_offseth, 8);
  EXPECT_EQ(u2.filno16, 300);
  VX_UNLOCK1_INPUT ub{};
  ASSERT_EQ(toVX_UNLOCK1_INPUT(&ub, &u2, &len), 1);
  EXPECT_EQ(len, 80);
  // The whole block is compared, so fields this test does not set must come back as zero too.
  EXPECT_EQ(memcmp(&ub, &u1, sizeof ub), 0);

  VX_SQLINFO1_INPUT q1{};
  q1.drvfilemode = 1, q1.env = 2, q1.xmllen = 3, q1.filno = 301;
  q1.var[0] = 'x';  // the data area stays behind
  VX_SQLINFO2_INPUT q2{};
  ASSERT_EQ(toVX_SQLINFO2_INPUT(&q2, &q1, &len), 1);
  // The length covers the fixed part alone. xmllen still travels with its value 3, though the text
  // it counts does not.
  EXPECT_EQ(len, 120);
  EXPECT_EQ(q2.drvfilemode, 1);
  EXPECT_EQ(q2.env, 2);
  EXPECT_EQ(q2.xmllen, 3);
  EXPECT_EQ(q2.filno16, 301);
  EXPECT_EQ(q2.var[0], 0);
  VX_SQLINFO1_INPUT qb{};
  ASSERT_EQ(toVX_SQLINFO1_INPUT(&qb, &q2, &len), 1);
  EXPECT_EQ(len, 88);
  EXPECT_EQ(qb.filno, 301);
  EXPECT_EQ(qb.xmllen, 3);
}

TEST(VxcbConvert, SqlLinkTextsAreCutToTheirFieldsAndTerminated) {
  auto l1 = std::make_unique<VX_SQLLINK1_INPUT>();
  memset(l1.get(), 0, sizeof *l1);
  l1->logerror = 1, l1->opcode = 2, l1->grant_public = 1;
  memset(l1->name, 'n', sizeof l1->name);        // no terminator in the block
  memset(l1->server_name, 's', sizeof l1->server_name);
  strcpy(l1->dbname, "db");
  strcpy(l1->table_owner, "owner");
  auto l2 = std::make_unique<VX_SQLLINK2_INPUT>();
  memset(l2.get(), 0, sizeof *l2);
  int32_t len = 0;
  ASSERT_EQ(toVX_SQLLINK2_INPUT(l2.get(), l1.get(), &len), 1);
  EXPECT_EQ(len, 952);
  EXPECT_EQ(l2->opcode, 2);
  EXPECT_EQ(strlen(l2->name), 255u);
  // This field is one byte shorter than name: 254 characters and the terminator, against 255.
  EXPECT_EQ(strlen(l2->server_name), 254u);
  EXPECT_STREQ(l2->dbname, "db");
  EXPECT_STREQ(l2->table_owner, "owner");
  auto back = std::make_unique<VX_SQLLINK1_INPUT>();
  memset(back.get(), 0, sizeof *back);
  ASSERT_EQ(toVX_SQLLINK1_INPUT(back.get(), l2.get(), &len), 1);
  EXPECT_EQ(len, 936);
  EXPECT_EQ(back->grant_public, 1);
  EXPECT_STREQ(back->table_owner, "owner");
}

TEST(VxcbConvert, AddIndexKeepsItsKeysAndRefusesAnotherSerialSizeInVersionOne) {
  auto a1 = std::make_unique<VX_ADDIDX1_INPUT>();
  memset(a1.get(), 0, sizeof *a1);
  a1->hdr.structver = 9;  // without feature 0x100
  a1->make.nkeys = 2;
  a1->make.key[1].nsegs = 3;
  // Segment types survive here, as the version-1 add index already has the long key form; a
  // version-1 create cannot hold them.
  a1->make.key[1].seg[2].typ = 5;
  a1->drvfilemode = 0x10, a1->env = 0x20, a1->x8mode = 0x40, a1->filno = 302;
  a1->rechdr = 4, a1->is_huge = 1, a1->is_vlen = 1;
  auto a2 = std::make_unique<VX_ADDIDX2_INPUT>();
  memset(a2.get(), 0, sizeof *a2);
  int32_t len = 0;
  ASSERT_EQ(toVX_ADDIDX2_INPUT(a2.get(), a1.get(), &len), 1);
  EXPECT_EQ(len, 14016);
  EXPECT_EQ(a2->make.nkeys, 2);
  EXPECT_EQ(a2->make.key[1].seg[2].typ, 5);
  EXPECT_EQ(a2->filno16, 302);
  EXPECT_EQ(a2->x8mode, 0x40);
  EXPECT_EQ(a2->rechdr, 4);
  EXPECT_EQ(a2->is_vlen, 1);
  // The version-1 side gave no size, so the conversion fills in 4.
  EXPECT_EQ(a2->srlsegsiz, 4);
  auto back = std::make_unique<VX_ADDIDX1_INPUT>();
  memset(back.get(), 0, sizeof *back);
  ASSERT_EQ(toVX_ADDIDX1_INPUT(back.get(), a2.get(), &len), 1);
  EXPECT_EQ(len, 13984);
  // The filled-in 4 leaves no trace on the way back, so the block equals the first one byte for
  // byte.
  EXPECT_EQ(memcmp(back.get(), a1.get(), sizeof *back), 0);
  // A size of 8 cannot be expressed in version 1, so the conversion returns 0.
  a2->srlsegsiz = 8;
  EXPECT_EQ(toVX_ADDIDX1_INPUT(back.get(), a2.get(), &len), 0);
}

TEST(VxcbConvert, CreateRoundTripsAndRefusesWhatVersionOneCannotCarry) {
  auto v1 = std::make_unique<VX_MAKE1_INPUT>();
  memset(v1.get(), 0, sizeof *v1);
  v1->hdr.function = VXFN_MAKE;
  v1->hdr.structver = 1;
  v1->drvfilemode = 0x40;
  v1->x8mode = 7;
  v1->make.maxlen = 100;
  v1->make.nkeys = 2;
  v1->make.signconv = 'a';
  snprintf(v1->make.name, sizeof v1->make.name, "dir/file.dat");
  snprintf(v1->make.comment, sizeof v1->make.comment, "customers");
  // A descending table has a different value at each index, so trans[1] must be 254.
  for (int i = 0; i < 256; ++i) v1->make.trans[i] = static_cast<unsigned char>(255 - i);
  for (int k = 0; k < 2; ++k) {
    v1->make.key[k].type = k;
    v1->make.key[k].nsegs = 2;
    // The offset depends on the key, so a mix-up of keys shows: key 1 must give 10 + 1 = 11.
    v1->make.key[k].seg[1].off = static_cast<uint16_t>(10 + k);
    v1->make.key[k].seg[1].len = 5;
  }
  v1->rechdr = 3;
  snprintf(v1->datext, sizeof v1->datext, ".dat");

  auto v2 = std::make_unique<VX_MAKE2_INPUT>();
  memset(v2.get(), 0, sizeof *v2);
  int32_t len = 0;
  ASSERT_EQ(toVX_MAKE2_INPUT(v2.get(), v1.get(), &len), 1);
  EXPECT_EQ(len, 14048);
  EXPECT_EQ(v2->x8mode, 7);
  EXPECT_EQ(v2->make.maxlen, 100u);
  EXPECT_EQ(v2->make.nkeys, 2);
  EXPECT_EQ(v2->make.key[1].seg[1].off, 11);
  EXPECT_EQ(v2->make.key[1].seg[1].len, 5);
  EXPECT_EQ(v2->make.key[1].seg[1].typ, 0);
  EXPECT_STREQ(v2->make.name, "dir/file.dat");
  EXPECT_STREQ(v2->make.comment, "customers");
  EXPECT_EQ(v2->make.trans[1], 254);
  EXPECT_EQ(v2->rechdr, 3);
  EXPECT_EQ(v2->srlsegsiz, 4);  // an old peer's serial segment
  EXPECT_STREQ(v2->datext, ".dat");

  auto back = std::make_unique<VX_MAKE1_INPUT>();
  memset(back.get(), 0, sizeof *back);
  ASSERT_EQ(toVX_MAKE1_INPUT(back.get(), v2.get(), &len), 1);
  EXPECT_EQ(len, 9952);
  back->srlsegsiz = 0;  // set on the way up
  EXPECT_EQ(memcmp(back.get(), v1.get(), sizeof *back), 0);

  struct Case {
    const char *what;
    void (*spoil)(VX_MAKE2_INPUT &);
    int32_t want;
  };
  // Two keys are in use, so keys 0 and 1 are examined and key 2 is not. Within a used key the
  // segment count does not matter: segment 15 of key 0 leads to a refusal although that key has
  // two segments.
  const Case kCases[] = {
      {"segment type", [](VX_MAKE2_INPUT &m) { m.make.key[1].seg[0].typ = 1; }, 0},
      {"segment mode", [](VX_MAKE2_INPUT &m) { m.make.key[0].seg[15].mod = 2; }, 0},
      {"null value", [](VX_MAKE2_INPUT &m) { m.make.key[1].nulval = ' '; }, 0},
      {"an unused key", [](VX_MAKE2_INPUT &m) { m.make.key[2].seg[0].typ = 1; }, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case changes its own copy of the valid block, so one spoiled field does not carry over
    // into the next case.
    auto m = std::make_unique<VX_MAKE2_INPUT>(*v2);
    c.spoil(*m);
    memset(back.get(), 0, sizeof *back);
    EXPECT_EQ(toVX_MAKE1_INPUT(back.get(), m.get(), &len), c.want);
  }
}

TEST(VxcbConvert, OpenRepliesCarryTheirKeysInEitherForm) {
  auto v2 = std::make_unique<VX_OPEN2_OUTPUT>();
  memset(v2.get(), 0, sizeof *v2);
  // Both number fields are set, because the block that comes back is compared as a whole at the
  // end.
  v2->filno = 77;
  v2->filno16 = 77;
  v2->nkeys = 3;
  v2->maxlen = 100;
  snprintf(v2->comment, sizeof v2->comment, "c");
  for (int k = 0; k < 3; ++k) {
    v2->key[k].type = 1;
    v2->key[k].nsegs = 1;
    v2->key[k].seg[0].off = static_cast<uint16_t>(k);
    v2->key[k].seg[0].len = 4;
  }
  auto v1 = std::make_unique<VX_OPEN1_OUTPUT>();
  memset(v1.get(), 0, sizeof *v1);
  int32_t len = 0;
  ASSERT_EQ(toVX_OPEN1_OUTPUT(v1.get(), v2.get(), &len), 1);
  // Short keys take 72 bytes, so three of them make 476 + 216 = 692.
  EXPECT_EQ(len, 476 + 3 * 72);
  EXPECT_EQ(v1->filno, 77);
  EXPECT_EQ(v1->key[2].seg[0].off, 2);
  auto up = std::make_unique<VX_OPEN2_OUTPUT>();
  memset(up.get(), 0, sizeof *up);
  ASSERT_EQ(toVX_OPEN2_OUTPUT(up.get(), v1.get(), &len), 1);
  // The same keys take 104 bytes each in the long form, giving 476 + 312 = 788.
  EXPECT_EQ(len, 476 + 3 * 104);
  EXPECT_EQ(memcmp(up.get(), v2.get(), sizeof *up), 0);

  v1->nkeys = 0xFFFF;  // forged: bounded by the block's keys
  ASSERT_EQ(toVX_OPEN2_OUTPUT(up.get(), v1.get(), &len), 1);
  // The count 65535 is cut to 128, so the length is 476 + 13312 = 13788.
  EXPECT_EQ(len, 476 + 128 * 104);
}

}  // namespace
