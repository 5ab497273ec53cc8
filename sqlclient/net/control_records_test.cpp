// Tests of the control records: golden bytes, round trips in both byte
// orders, and every reader against bodies cut short.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "sqlclient/net/wire_test_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

using vxsql_test::TestHandle;

// Writes a record, checks the size function, reads it back through a
// handle bounded to the written bytes, and reads every shorter prefix,
// which must fail with -30008 and leave the target as it was.
template <class T>
void round_trip(const T &rec, T *back, char flag, int (*write)(dnw_hdl_t *, char *, const T *, char),
                int (*read)(dnw_hdl_t *, const char *, T *, char), int (*size)(const T *)) {
  std::vector<char> buf(8192, 0x33);
  const int n = write(nullptr, buf.data(), &rec, flag);
  ASSERT_EQ(n, size(&rec));
  // The loop starts at 0, so the empty body is tried too, and stops at n - 1, so a body lacking
  // only its last byte must fail like the rest.
  for (int cut = 0; cut < n; ++cut) {
    SCOPED_TRACE(cut);
    // Each prefix is copied into a vector of exactly that length. A reader that ran past its bound
    // would leave the vector instead of quietly finding the rest of the record in buf.
    std::vector<char> body(buf.begin(), buf.begin() + cut);
    TestHandle h(body.data() + cut);
    T target;
    // The fill gives the target a known pattern, so the memcmp below also catches a reader that
    // stores its first members and fails only later.
    memset(&target, 0x44, sizeof target);
    const T before = target;
    EXPECT_EQ(read(&h, body.data(), &target, flag), -1);
    EXPECT_EQ(h.error(), -30008);
    EXPECT_EQ(memcmp(&target, &before, sizeof target), 0);
  }
  std::vector<char> body(buf.begin(), buf.begin() + n);
  TestHandle h(body.data() + n);
  // The reader must consume exactly n bytes, because a caller steps to the next record by this
  // return value. ASSERT stops here, as the members of back mean nothing after a failed read.
  ASSERT_EQ(read(&h, body.data(), back, flag), n);
  EXPECT_EQ(h.error(), 0);
}

TEST(WireControl, UuidGoldenAndLastBytesNeverTravel) {
  const tpe_uuid__t u = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  char out[16];
  ASSERT_EQ(dsn_msh_tpe_uuid__t(nullptr, out, &u, 1), 16);
  // Both 16-bit members are widened to four bytes on the wire, so 0x0506 becomes 0, 0, 5, 6. With
  // the four bytes of time_low that makes 12, and the remaining 4 of the 16 hold only node bytes 9
  // to 12.
  const unsigned char big[16] = {1, 2, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(memcmp(out, big, 16), 0);
  ASSERT_EQ(dsn_msh_tpe_uuid__t(nullptr, out, &u, 0), 16);
  // Flag 0 reverses the bytes within each integer, but the node bytes are not a number and keep
  // their order.
  const unsigned char little[16] = {4, 3, 2, 1, 6, 5, 0, 0, 8, 7, 0, 0, 9, 10, 11, 12};
  EXPECT_EQ(memcmp(out, little, 16), 0);
  for (char flag : {0, 1}) {
    tpe_uuid__t back;
    // The 0xEE fill matters for the node check below: the last four bytes come back as 0 only if
    // the reader clears them itself.
    memset(&back, 0xEE, sizeof back);
    round_trip(u, &back, flag, dsn_msh_tpe_uuid__t, dsn_umsh_tpe_uuid__t, get_size_tpe_uuid__t);
    EXPECT_EQ(back.time_low, u.time_low);
    EXPECT_EQ(back.time_mid, u.time_mid);
    EXPECT_EQ(back.time_hi, u.time_hi);
    const unsigned char node[8] = {9, 10, 11, 12, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(back.node, node, 8), 0);
  }
}

TEST(WireControl, TransactionHandle) {
  tm_hdl_t t;
  memset(&t, 0, sizeof t);
  // 65 characters is the longest name the reader takes; the end of this test shows that 66 is
  // refused.
  snprintf(t.name, sizeof t.name, "%s", std::string(65, 'n').c_str());
  t.isolation = 3;
  t.flags = -2;
  t.word2 = 7;
  t.uuid.time_low = 99;
  t.word3 = 5;  // does not travel
  for (char flag : {0, 1}) {
    tm_hdl_t back;
    memset(&back, 0x66, sizeof back);
    round_trip(t, &back, flag, dsn_msh_tm_hdl_t, dsn_umsh_tm_hdl_t, get_size_tm_hdl_t);
    EXPECT_STREQ(back.name, t.name);
    EXPECT_EQ(back.isolation, 3u);
    EXPECT_EQ(back.flags, -2);
    EXPECT_EQ(back.word2, 7);
    EXPECT_EQ(back.uuid.time_low, 99u);
    // Neither the 5 that was set in t nor the 0x66 fill may show here: the reader zeroes the
    // members that do not travel, down to the last elements of area and part.info.
    EXPECT_EQ(back.word3, 0);
    EXPECT_EQ(back.area[199], 0);
    EXPECT_EQ(back.part.info[19], 0);
  }
  // The name takes a 4-byte length and 65 characters padded to 68, which makes 72. The other 28
  // are the 16-byte uuid and 12 bytes for isolation, flags and word2.
  EXPECT_EQ(get_size_tm_hdl_t(&t), 72 + 28);
  // These two sizes are fixed, so the functions must not look at the record and can be called with
  // null.
  EXPECT_EQ(get_size_tm_userinfo_t(nullptr), 260);
  EXPECT_EQ(get_size_tm_part_info_t(nullptr), 0);
  // A name of 66 characters on the wire is refused.
  char body[128];
  const int n = dsn_msh_charptr(nullptr, body, std::string(66, 'x').c_str(), 0);
  // The 28 zero bytes complete the record after the name. Without them the read would fail for
  // want of bytes, with the same -30008, and would prove nothing about the name's length.
  memset(body + n, 0, 28);
  TestHandle h(body + n + 28);
  tm_hdl_t back;
  EXPECT_EQ(dsn_umsh_tm_hdl_t(&h, body, &back, 0), -1);
  EXPECT_EQ(h.error(), -30008);
}

TEST(WireControl, AttachIdAndCost) {
  for (char flag : {0, 1}) {
    // A negative id shows that the sign survives the trip in both byte orders.
    sql_attachid_t id = -12345, id2 = 0;
    round_trip(id, &id2, flag, dsn_msh_sql_attachid_t, dsn_umsh_sql_attachid_t, get_size_sql_attachid_t);
    EXPECT_EQ(id2, id);
    const cost_val_t c = {1.5, -2.25, 42, 77};
    cost_val_t c2 = {};
    round_trip(c, &c2, flag, dsn_msh_cost_val_t, dsn_umsh_cost_val_t, get_size_cost_val_t);
    EXPECT_EQ(c2.cost1, 1.5);
    EXPECT_EQ(c2.cost2, -2.25);
    EXPECT_EQ(c2.cost3, 42);
    // cost4 is written as 77 but must come back as -1: it does not travel, and the reader sets it
    // to -1.
    EXPECT_EQ(c2.cost4, -1);
  }
}

TEST(WireControl, StatementTextServerSide) {
  for (char flag : {0, 1}) {
    char body[64];
    stmt_t s = const_cast<char *>("select 1");
    const int n = dsn_msh_stmt_t(nullptr, body, &s, flag);
    // The 12 bytes are a 4-byte length and the 8 characters of the text. The terminator is not
    // sent, so the reader has to add it for the STREQ below to hold.
    EXPECT_EQ(n, 12);
    EXPECT_EQ(n, get_size_stmt_t(&s));
    TestHandle h(body + n);
    stmt_t back = nullptr;
    EXPECT_EQ(dsn_umsh_stmt_t(&h, body, &back, flag), 12);
    EXPECT_STREQ(back, "select 1");
    // The text was allocated through h by the read and goes back through the same handle. The
    // pointer is cleared as well, so a second free would find nothing.
    dsn_free_stmt_t(&h, &back);
    EXPECT_EQ(back, nullptr);
    // One byte short of the 12: the length word is whole, but the text it promises is not.
    TestHandle cut(body + 11);
    EXPECT_EQ(dsn_umsh_stmt_t(&cut, body, &back, flag), -1);
    EXPECT_EQ(cut.error(), -30008);
    TestHandle nomem(body + n);
    nomem.fail_alloc_ = true;
    EXPECT_EQ(dsn_umsh_stmt_t(&nomem, body, &back, flag), -1);
    EXPECT_EQ(nomem.error(), -30011);
    EXPECT_EQ(dsn_umsh_stmt_t(&nomem, body, &back, flag), -1);  // the error word stops it at once
  }
  // A length near 2^32 is refused, not wrapped into a small size.
  const char huge[8] = {'\xFF', '\xFF', '\xFF', '\xFF', 'a', 'b', 'c', 'd'};
  TestHandle h(huge + sizeof huge);
  stmt_t back = nullptr;
  EXPECT_EQ(dsn_umsh_stmt_t(&h, huge, &back, 1), -1);
  EXPECT_EQ(h.error(), -30008);
  stmt_t none = nullptr;
  // out has room for the length word alone, so a null statement must write those four bytes and
  // nothing more.
  char out[4];
  EXPECT_EQ(dsn_msh_stmt_t(nullptr, out, &none, 0), 4);
  EXPECT_EQ(get_size_stmt_t(&none), 4);
}

// Builds a record for the given code. The memset and tpe_sqlc_clear must come first, as they would
// wipe the values set after them. warn must hold at least 8 characters, because 8 are copied
// whatever its length.
sqlca_t make_ca(int code, const char *warn) {
  sqlca_t ca;
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlcode = code;
  memcpy(ca.sqlwarn, warn, 8);
  // The values run from -3 over 997 to 6997, all different and one negative, so a swapped element
  // or a lost sign shows.
  for (int i = 0; i < 8; ++i) ca.sqlerrd[i] = i * 1000 - 3;
  ca.cost = {3.0, 4.0, 5, 0};
  snprintf(ca.command_function, 128, "INSERT");
  snprintf(ca.dynamic_function, 128, "SELECT FOR UPDATE");
  if (code < 0) {
    ca.sqlerrml = 9;
    snprintf(ca.sqlerrmc, sizeof ca.sqlerrmc, "bad thing");
    memcpy(ca.sqlstate, "42000", 6);
    // 127 characters and the terminator fill the 128-byte member exactly, the longest text that
    // fits.
    snprintf(ca.class_origin, 128, "%s", std::string(127, 'c').c_str());
    snprintf(ca.subclass_origin, 128, "sub");
    snprintf(ca.server_name, 128, "srv");
    snprintf(ca.connection_name, 128, "conn");
  }
  return ca;
}

TEST(WireControl, SqlcaCases) {
  // The last seven warning flags come back only when the first one is W. With X or a blank in
  // front they return as blanks, whatever was set.
  struct Case { int code; const char *warn, *warn_back; } const kCases[] = {
      {0, "WABCDEFG", "WABCDEFG"}, {100, "X\1\2\3\4\5\6\7", "X       "}, {-20068, "W  W  W ", "W  W  W "},
      {-1, " WWWWWWW", "        "},
  };
  for (const Case &c : kCases) {
    for (char flag : {0, 1}) {
      // Code and flag are folded into one number for the trace: 1001 is code 100 under flag 1.
      SCOPED_TRACE(c.code * 10 + flag);
      const sqlca_t ca = make_ca(c.code, c.warn);
      sqlca_t back;
      memset(&back, 0x5A, sizeof back);
      round_trip(ca, &back, flag, dsn_msh_sqlca_t, dsn_umsh_sqlca_t, get_size_sqlca_t);
      EXPECT_EQ(back.sqlcode, c.code);
      EXPECT_EQ(std::string(back.sqlwarn, 8), c.warn_back);
      // back was filled with 0x5A, so every zero, -1 and default from here on was stored by the
      // reader and is not left over from before the call.
      EXPECT_EQ(back.sqlext[0], 0);
      EXPECT_EQ(back.sqlerrp[0], 0);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(back.sqlerrd[i], ca.sqlerrd[i]);
      EXPECT_EQ(back.cost.cost1, 3.0);
      EXPECT_EQ(back.cost.cost4, -1);
      EXPECT_STREQ(back.command_function, "INSERT");
      EXPECT_STREQ(back.dynamic_function, "SELECT FOR UPDATE");
      EXPECT_EQ(back.reserved_l[0], 0);
      EXPECT_EQ(back.reserved_l[1], 0);
      EXPECT_EQ(back.reserved_i[0], -1);
      EXPECT_EQ(back.reserved_i[1], -1);
      EXPECT_EQ(back.diag_number, 1);
      EXPECT_EQ(back.condition_number, 1);
      EXPECT_EQ(back.diag_more, 'Y');
      if (c.code < 0) {
        EXPECT_EQ(back.sqlerrml, 9);
        EXPECT_STREQ(back.sqlerrmc, "bad thing");
        EXPECT_STREQ(back.sqlstate, "42000");
        EXPECT_STREQ(back.class_origin, ca.class_origin);
        EXPECT_STREQ(back.connection_name, "conn");
      } else {
        // For codes of zero and above make_ca sets no texts, and the reader must supply the
        // standard ones for success, such as 00000 and ISO 9075.
        EXPECT_EQ(back.sqlerrml, 0);
        EXPECT_STREQ(back.sqlerrmc, "");
        EXPECT_STREQ(back.sqlstate, "00000");
        EXPECT_STREQ(back.class_origin, "ISO 9075");
        EXPECT_STREQ(back.subclass_origin, "ISO 9075");
        EXPECT_STREQ(back.server_name, "");
      }
    }
  }
}

TEST(WireControl, SqlcaFullMessageAndOverlongTexts) {
  sqlca_t ca = make_ca(-5, "        ");
  // make_ca left sqlerrml at 9, yet all 512 bytes must come back: the extent of the text is not
  // taken from that count, and the writer has to stop at the member's end without a terminator.
  memset(ca.sqlerrmc, 'm', sizeof ca.sqlerrmc);  // all 512 bytes, no terminator
  for (char flag : {0, 1}) {
    sqlca_t back;
    round_trip(ca, &back, flag, dsn_msh_sqlca_t, dsn_umsh_sqlca_t, get_size_sqlca_t);
    EXPECT_EQ(std::string(back.sqlerrmc, 512), std::string(512, 'm'));
    EXPECT_EQ(back.sqlerrp[0], 0);
  }
  // A diagnostic text of 128 characters on the wire does not fit its member.
  std::vector<char> body(4096);
  int n = 0;
  int32_t code = -5;
  n += dsn_msh_long(nullptr, body.data(), &code, 0);
  uint16_t ml = 1;
  n += dsn_msh_ushort(nullptr, body.data() + n, &ml, 0);
  n += dsn_msh_charptr(nullptr, body.data() + n, "m", 0);
  n += dsn_msh_charptr(nullptr, body.data() + n, "42000", 0);
  n += dsn_msh_charptr(nullptr, body.data() + n, std::string(128, 'o').c_str(), 0);
  TestHandle h(body.data() + body.size());
  sqlca_t target = make_ca(0, "        ");
  const sqlca_t before = target;
  EXPECT_EQ(dsn_umsh_sqlca_t(&h, body.data(), &target, 0), -1);
  EXPECT_EQ(h.error(), -30008);
  EXPECT_EQ(memcmp(&target, &before, sizeof target), 0);
}

TEST(WireControl, AdminRequestAndReply) {
  for (char flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(flag));
    char payload[] = "abcdefg";
    adm_info_t req = {0, 0, 7, payload};
    char body[64];
    const int n = dsn_msh_adm_info_t(nullptr, body, &req, flag);
    // Four bytes each for status, marker and length make 12, and the 7 payload bytes follow.
    EXPECT_EQ(n, 19);  // raw bytes, unpadded
    EXPECT_EQ(n, get_size_adm_info_t(&req));
    TestHandle server(body + n);
    adm_info_t got;
    dsn_alloc_adm_info_t(&server, &got);
    ASSERT_EQ(dsn_umsh_adm_info_t(&server, body, &got, flag), n);
    EXPECT_EQ(got.direction, 1);
    EXPECT_EQ(std::string(static_cast<char *>(got.data), 7), "abcdefg");
    // The server answers in reply form; the client reads into its buffer.
    char reply[64];
    // got now has direction 1, which makes the same writer produce the reply form.
    const int rn = dsn_msh_adm_info_t(nullptr, reply, &got, flag);
    char mine[8] = {};
    // length works both ways: it goes in as the room of the buffer, 8, and comes back as the bytes
    // received, 7.
    adm_info_t back = {0, 0, sizeof mine, mine};
    TestHandle client(reply + rn);
    ASSERT_EQ(dsn_umsh_adm_info_t(&client, reply, &back, flag), rn);
    EXPECT_EQ(back.direction, 0);
    EXPECT_EQ(back.length, 7);
    EXPECT_EQ(std::string(mine, 7), "abcdefg");
    // A reply longer than the caller's buffer is refused before a copy.
    char small[4] = {'z', 'z', 'z', 'z'};
    adm_info_t tight = {0, 0, sizeof small, small};
    TestHandle client2(reply + rn);
    EXPECT_EQ(dsn_umsh_adm_info_t(&client2, reply, &tight, flag), -1);
    EXPECT_EQ(client2.error(), -30008);
    EXPECT_EQ(std::string(small, 4), "zzzz");
    EXPECT_EQ(tight.length, 4);
    // Cut short.
    for (int cut = 0; cut < rn; ++cut) {
      TestHandle c3(reply + cut);
      // The target is built anew for every cut, because a successful read changes its length and a
      // failed one must meet the full room of 8.
      adm_info_t t3 = {0, 0, sizeof mine, mine};
      EXPECT_EQ(dsn_umsh_adm_info_t(&c3, reply, &t3, flag), -1) << cut;
    }
    // A failing status carries no data.
    adm_info_t bad = {-7, 1, 7, payload};
    // Only status and marker are written, although the record still names 7 bytes of data. The
    // reader then sets length to 0, so the caller does not take old buffer contents for a reply.
    EXPECT_EQ(dsn_msh_adm_info_t(nullptr, reply, &bad, flag), 8);
    TestHandle c4(reply + 8);
    adm_info_t t4 = {0, 0, sizeof mine, mine};
    EXPECT_EQ(dsn_umsh_adm_info_t(&c4, reply, &t4, flag), 8);
    EXPECT_EQ(t4.status, -7);
    EXPECT_EQ(t4.length, 0);
    // got.data served as the source of the reply above, so it is released only now, through the
    // handle that allocated it.
    dsn_free_adm_info_t(&server, &got);
    EXPECT_EQ(got.data, nullptr);
  }
}

}  // namespace
