// Request blocks: layouts, the parameter-buffer and result-row forms and
// the built-in data source.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/qdb.h"

namespace {

TEST(QdbLayout, FieldOrderAndWidths) {
  // The 32-bit offsets are checked by the header's static_asserts on
  // i386; here, on every build, the order and the pointer-free parts.
  EXPECT_EQ(offsetof(QDB, RBS), 4u);
  EXPECT_EQ(offsetof(QDB, CUR), 16u);
  EXPECT_EQ(offsetof(QDB, FNC), 26u);
  EXPECT_EQ(offsetof(QDB, NRA), 40u);
  EXPECT_LT(offsetof(QDB, MBP), offsetof(QDB, RBP));
  EXPECT_LT(offsetof(QDB, RBP), offsetof(QDB, DID));
  EXPECT_LT(offsetof(QDB, CIO), offsetof(QDB, DRV));
  EXPECT_EQ(offsetof(WDS, W2L), 64u);
  EXPECT_LT(offsetof(WDS, DRV), offsetof(WDS, DDB));
  EXPECT_EQ(sizeof(WDS_KEY), 132u);
  EXPECT_EQ(sizeof(QDBCOLD), 10u);
  if (sizeof(void *) == 4) {
    EXPECT_EQ(sizeof(QDB), 132u);
    EXPECT_EQ(sizeof(WDS), 180u);
    EXPECT_EQ(sizeof(WDS_KRANGE), 88u);
  }
  EXPECT_STREQ(QDB_FNCS[QDB_DESCPARMS], "DESCPARMS");
  EXPECT_STREQ(QDB_FNCS[QDB_OPENFETCH], "OPENFETCH");
  EXPECT_STREQ(WDS_FNCS[WDS_DROPSYN - WDS_DESCRIBE], "DROPSYN");
}

TEST(QdbParams, NullCountedAndBinaryForms) {
  // NULL, a 300-byte text, a 3-byte text and a 4-byte integer.
  std::vector<unsigned char> buf;
  buf.push_back(255);
  buf.push_back(0);
  buf.push_back(255);
  buf.push_back(44);
  buf.push_back(1);
  for (int i = 0; i < 300; ++i) buf.push_back('x');
  buf.push_back(0);
  buf.push_back(3);
  buf.insert(buf.end(), {'a', 'b', 'c'});
  const int flag_pos = static_cast<int>(buf.size());
  buf.push_back(4);
  while (buf.size() % 4 != 0) buf.push_back(0);  // padding up to the next multiple of 4
  ASSERT_EQ(buf.size(), static_cast<size_t>((flag_pos + 4) / 4 * 4));
  const int v = 1234;
  buf.resize(buf.size() + 4);
  std::memcpy(buf.data() + buf.size() - 4, &v, 4);
  const int len = static_cast<int>(buf.size());
  int pos = 0;
  const unsigned char *data;
  int dlen;
  ASSERT_EQ(QDBPVAL(buf.data(), len, &pos, 0, &data, &dlen), 1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(pos, 1);
  ASSERT_EQ(QDBPVAL(buf.data(), len, &pos, 300, &data, &dlen), 1);
  EXPECT_EQ(dlen, 300);
  EXPECT_EQ(data, buf.data() + 5);
  ASSERT_EQ(QDBPVAL(buf.data(), len, &pos, 3, &data, &dlen), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), dlen), "abc");
  ASSERT_EQ(QDBPVAL(buf.data(), len, &pos, 4, &data, &dlen), 1);
  int got;
  std::memcpy(&got, data, 4);
  EXPECT_EQ(got, 1234);
  EXPECT_EQ((data - buf.data()) % 4, 0);
  EXPECT_EQ(pos, len);
  EXPECT_EQ(QDBPVAL(buf.data(), len, &pos, 4, &data, &dlen), 0);  // the end
}

TEST(QdbParams, TruncatedValuesAreRefused) {
  struct Case {
    std::vector<unsigned char> buf;
    int maxlen;
  };
  const Case kCases[] = {
      {{0}, 0},                 // no length byte
      {{0, 5, 'a'}, 0},         // shorter than its length
      {{0, 255, 10}, 0},        // the two-byte length cut
      {{0, 255, 10, 0, 'a'}, 0},
      {{4, 0, 0, 0, 1, 2}, 4},  // binary value past the end
  };
  for (const Case &c : kCases) {
    int pos = 0;
    const unsigned char *data;
    int dlen;
    EXPECT_EQ(QDBPVAL(c.buf.data(), static_cast<int>(c.buf.size()), &pos, c.maxlen, &data, &dlen), 0);
  }
}

TEST(QdbRows, ValuesWithLongForm) {
  std::vector<unsigned char> buf(400);
  const std::string big(300, 'z');
  int pos = 0;
  ASSERT_EQ(QDBRPUT(buf.data(), 400, &pos, big.data(), 300), 1);
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(buf[1], 44);
  EXPECT_EQ(buf[2], 1);
  ASSERT_EQ(QDBRPUT(buf.data(), 400, &pos, nullptr, 0), 1);
  EXPECT_EQ(buf[303], 0);
  EXPECT_EQ(QDBRPUT(buf.data(), 400, &pos, big.data(), 100), 0);  // does not fit
  EXPECT_EQ(pos, 304);
  int rpos = 0;
  const unsigned char *data;
  int dlen;
  ASSERT_EQ(QDBRGET(buf.data(), pos, &rpos, &data, &dlen), 1);
  EXPECT_EQ(dlen, 300);
  ASSERT_EQ(QDBRGET(buf.data(), pos, &rpos, &data, &dlen), 1);
  EXPECT_EQ(dlen, 0);
  EXPECT_EQ(QDBRGET(buf.data(), pos, &rpos, &data, &dlen), 0);
}

TEST(QdbColumns, EntriesThenNames) {
  // Three columns A, BB, CCC: 30 bytes of entries, then ABBCCC.
  unsigned char area[64] = {0};
  const char *names[] = {"A", "BB", "CCC"};
  int off = 30;
  for (int i = 0; i < 3; ++i) {
    QDBCOLD c{};
    c.dty = 1;
    c.namelen = static_cast<unsigned char>(strlen(names[i]));
    std::memcpy(area + 10 * i, &c, sizeof c);
    std::memcpy(area + off, names[i], c.namelen);
    off += c.namelen;
  }
  EXPECT_EQ(off, 36);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(area + 30), 6), "ABBCCC");
  EXPECT_EQ(area[19], 2);  // the second entry's name length
}

TEST(QdbBuiltinSource, FailsAllButFree) {
  char msg[64];
  WDS w{};
  w.MBP = msg;
  w.MBL = sizeof msg;
  w.FNC = QDB_CONNECT;
  WDSS(&w);
  EXPECT_EQ(w.RET, 2);
  EXPECT_EQ(w.ARS, 14);
  EXPECT_EQ(w.DEC, -1);
  EXPECT_STREQ(msg, "No DS driver linked");
  EXPECT_EQ(w.MSL, 19);
  WDS f{};
  f.FNC = QDB_FREE;
  WDSS(&f);
  EXPECT_EQ(f.RET, 0);
  // The text is cut to the message buffer.
  char small[5];
  WDS s{};
  s.MBP = small;
  s.MBL = sizeof small;
  EXPECT_EQ(WDSS2(&s, "%s!", "abcdef"), 4);
  EXPECT_STREQ(small, "abcd");
}

}  // namespace
