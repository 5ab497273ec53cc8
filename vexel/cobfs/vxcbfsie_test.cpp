// The error bridge's mapping and record filling, the support routines'
// small services and the parameter-string reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vxcbtestport.h"

namespace {

// Brings the interface up before each test and takes it down afterwards, so error words and
// connection state start afresh every time. conn_ is only borrowed from the thread's connection
// record.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXEL_CONF");
    ASSERT_EQ(chdir("/"), 0);  // no vexel.conf: the defaults
    // Null accessors leave the error words in the thread record, which the first test checks at
    // its end.
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    int32_t inner = 0;
    ASSERT_EQ(vx_init(-1, &inner), 1);  // an Ilvar host
    conn_ = vx_connection[vxl_getthrdhandle()]->conn;
    // The default instance names the engine's default server on its fixed
    // port; it is pointed at a port held here instead, which refuses every
    // connection whatever else runs on the machine.
    ASSERT_GT(closed_.port(), 0);
    ASSERT_GE(conn_->n_instance, 1);
    snprintf(conn_->instance[0].server_name, sizeof conn_->instance[0].server_name, "%s",
             closed_.server().c_str());
  }
  void TearDown() override { vx_exit(); }
  vxcb_test::ClosedPort closed_;
  VX_INIT *conn_ = nullptr;
};

TEST_F(Bridge, LogicalCodesMapIntoTheRuntimesFileErrorWord) {
  // From the mapping table: code, host, f_errno, int, int2.
  struct Case {
    int16_t logical;
    int32_t intf;
    int16_t f_errno;
    int64_t i, i2;
  };
  // Code 41 depends on the host: INTF_ZAKCOBOL gets 13 with the fixed pair 1 and 0, INTF_ILVAR
  // gets 19 with the connection's own 5 and 6. Codes 38, 12 and 52 give 21 with both detail words
  // at -1.
  const Case kCases[] = {
      {0, INTF_ZAKCOBOL, 0, 5, 6},    {8, INTF_ZAKCOBOL, 8, 5, 6},
      {25, INTF_ZAKCOBOL, 8, 5, 6},   {23, INTF_ZAKCOBOL, 4, 5, 6},
      {44, INTF_ZAKCOBOL, 6, 5, 6},   {51, INTF_ZAKCOBOL, 10, 5, 6},
      {36, INTF_ZAKCOBOL, 15, 5, 6},  {35, INTF_ZAKCOBOL, 17, 5, 6},
      {32, INTF_ZAKCOBOL, 19, 5, 6},  {41, INTF_ZAKCOBOL, 13, 1, 0},
      {41, INTF_ILVAR, 19, 5, 6},     {38, INTF_ZAKCOBOL, 21, -1, -1},
      {12, INTF_ZAKCOBOL, 21, -1, -1}, {52, INTF_ZAKCOBOL, 21, -1, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.logical);
    conn_->err = {c.logical, 0, 5, 6};
    // vx2fsi hands its second argument back as the result and sets the three error words as a side
    // effect.
    EXPECT_EQ(vx2fsi(vxl_getthrdhandle(), 7, c.intf), 7);
    EXPECT_EQ(*vxAstdlib_f_errno(), c.f_errno);
    EXPECT_EQ(*vxAstdlib_f_int_errno(), c.i);
    EXPECT_EQ(*vxAstdlib_f_int2_errno(), c.i2);
  }
  // Without accessors the words are the thread record's own.
  EXPECT_EQ(vxAstdlib_f_errno(), &vx_connection[vxl_getthrdhandle()]->_errno);
}

TEST_F(Bridge, ZeroCodesAreCompletedFromTheEngineState) {
  VX_ERROR e;
  char msg[256];
  std::string longer(300, 'm');
  // The buffer goes in without a size, so the function counts on 256 bytes: of the 300 characters
  // 255 stay, and the last byte is the terminator.
  vxcbSetError(&e, 2, -1, 0, msg, longer.c_str());
  EXPECT_EQ(e.logical, 2);
  EXPECT_EQ(e.vexel, -1);
  EXPECT_EQ(strlen(msg), 255u);  // cut and terminated
  EXPECT_STREQ(vxcb_error[42], "Transaction already active");
  // A code without a text has an empty string here, not a null pointer. error_reply in the JSON
  // utility reads the entry's first character to decide on "Unknown error".
  EXPECT_STREQ(vxcb_error[12], "");
}

TEST_F(Bridge, ParameterErrorsAndRefusedArguments) {
  struct Case {
    const char *what;
    int32_t result;
    int16_t f_errno;
  };
  char rec[8] = "";
  ZAK_FILE fake = {0, nullptr};
  // These calls all run while the table is initialised, top to bottom, before the first check. The
  // loop then compares stored results, and the error word read after it is the last call's, hence
  // 19 and not 2.
  const Case kCases[] = {
      {"make without keys", vx_make("a", nullptr, nullptr, "1,1,1,0", nullptr, nullptr), 2},
      {"make key header without segments",
       vx_make("a", nullptr, nullptr, "10,10,1,0", "1,0", nullptr), 2},
      {"make with 17 segments",
       vx_make("a", nullptr, nullptr, "10,10,1,0",
               "17,0,1,0,1,1,1,2,1,3,1,4,1,5,1,6,1,7,1,8,1,9,1,10,1,11,1,12,1,13,1,14,1,15,1,16",
               nullptr),
       2},
      {"make with a name over 255",
       vx_make(std::string(300, 'n').c_str(), nullptr, nullptr, "10,10,1,0", "1,0,4,0", nullptr),
       2},
      {"open without l_parms", vx_open("a", 0, nullptr) != nullptr, 2},
      {"read without a handle", static_cast<int32_t>(vx_read(nullptr, rec, 0)), 2},
      {"start with relation 5", vx_start(&fake, rec, 0, 4, 5), 2},
      {"remove without a name", vx_remove(nullptr), 2},
      // a good description reaches the default instance, whose server
      // refuses the connection: an interface error
      {"make of a good description", vx_make("a", nullptr, nullptr, "10,10,1,0", "1,0,4,0", nullptr),
       19},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, 0);
  }
  EXPECT_EQ(*vxAstdlib_f_errno(), 19);
}

TEST(ExtractParms, FieldsRestAndMissingOnes) {
  struct Case {
    const char *text;
    int32_t num;
    int32_t want[4];
    const char *rest;  // null: none
  };
  const Case kCases[] = {
      {"100,50,2,0", 4, {100, 50, 2, 0}, nullptr},
      {"100,50", 4, {100, 50, 0, 0}, nullptr},
      {"1,2,3,4,5", 2, {1, 2, 0, 0}, "3,4,5"},
      {"1,x,3", 3, {1, 0, 0, 0}, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // The reader changes the text while it works and then restores it, so it needs a writable copy
    // and not the literal.
    char buf[32];
    strcpy(buf, c.text);
    // Starting from 9 shows that missing fields are written as 0 and not just left alone. A field
    // that is no number ends the reading: with 1,x,3 the third field is 0 as well.
    int32_t got[4] = {9, 9, 9, 9};
    char *rest = vx_extract_parms(buf, got, c.num);
    for (int i = 0; i < c.num; ++i) EXPECT_EQ(got[i], c.want[i]) << i;
    if (c.rest) {
      EXPECT_STREQ(rest, c.rest);
    } else {
      EXPECT_EQ(rest, nullptr);
    }
    EXPECT_STREQ(buf, c.text);  // commas restored
  }
}

TEST(Support, HeapStructureVersionAndXmlTests) {
  void *p = kobCALLOC(3, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memcmp(p, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
  kobFREE(p);
  // A zero count gives null from kobCALLOC, while kobMALLOC(0) below still gives a block with a
  // usable byte.
  EXPECT_EQ(kobCALLOC(0, 5), nullptr);
  EXPECT_EQ(kobCALLOC(0x10000, 0x10000), nullptr);  // the product passes 32 bits
  EXPECT_EQ(kobMALLOC(uint64_t{1} << 33), nullptr);
  void *one = kobMALLOC(0);
  ASSERT_NE(one, nullptr);
  memset(one, 1, 1);
  // kobREALLOC takes the address of the pointer and updates it, so one and q are the same block
  // and it is freed once. The byte set to 1 reads 0 afterwards: the old content is not carried
  // over.
  void *q = kobREALLOC(&one, 32);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(one, q);
  EXPECT_EQ(static_cast<unsigned char *>(q)[0], 0);
  kobFREE(q);
  EXPECT_TRUE(vxcbStructverHas(5, 4));
  EXPECT_FALSE(vxcbStructverHas(3, 4));
  EXPECT_TRUE(vxcbStructverHas(0x27FFFFF, 0x2000000));
  EXPECT_EQ(vxcbIsXml("  <config>"), 1);
  EXPECT_EQ(vxcbIsXml("config"), 0);
  EXPECT_EQ(vxcbIsXml("<a<b>"), 0);
}

TEST(Support, NamePatterns) {
  setenv("VXCB_TEST_DIR", "/h", 1);
  const int16_t inst = 7;
  const uint32_t task = 255;
  struct Case {
    const char *pattern;
    int32_t destlen;
    std::string want;
  };
  const std::string pid = std::to_string(getpid());
  char tid[16];
  // The thread number differs between runs, so the expected text comes from the same call, in
  // lower-case hex.
  snprintf(tid, sizeof tid, "%x", vxcbGetTID());
  // %03i pads 7 to 007, and task 255 comes out as FF. An unknown letter stays as written: %z%%d
  // keeps %z and one percent sign, after which %d still gives dir/. A length of 4 leaves three
  // characters and the terminator. An unset variable gives nothing.
  const Case kCases[] = {
      {"%(VXCB_TEST_DIR)/x", 64, "/h/x"},
      {"%d|%n", 64, "dir/|f.dat"},
      {"i%03i o%X%o", 64, "i007 oFF"},
      {"%x%t", 64, tid},
      {"%p", 64, pid},
      {"%z%%d", 64, "%z%dir/"},
      {"abcdef", 4, "abc"},
      {"%(UNSET_VXCB_TEST)", 64, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern);
    char out[64];
    int32_t n = vxcbExpandName(c.pattern, out, c.destlen, "dir/", "f.dat", &inst, &task);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(n, static_cast<int32_t>(c.want.size()));
  }
  char out[8] = "keep";
  // A length of 0 has no room even for the terminator, so the buffer must stay as it was.
  EXPECT_EQ(vxcbExpandName("x", out, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(out, "keep");
}

TEST(Support, SplittingAndMaskingTexts) {
  char text[] = "a  bb c";
  char *words[2];
  // A run of blanks separates like a single one, and with room for two words the third, c, is not
  // returned or counted.
  EXPECT_EQ(vxl_buildopt(nullptr, text, words, 2), 2);
  EXPECT_STREQ(words[0], "a");
  EXPECT_STREQ(words[1], "bb");
  char masked[256];
  vxl_maskname("vexel://u:secret@h:S/d/f.dat?rpc=yes", masked, sizeof masked);
  EXPECT_STREQ(masked, "vexel://u:***@h:S/d/f.dat?rpc=yes");
  vxl_maskname("/plain/name", masked, sizeof masked);
  EXPECT_STREQ(masked, "/plain/name");
}

}  // namespace
