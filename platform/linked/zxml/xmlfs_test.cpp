// The "XML" dispatch table: every slot filled, the start and end slots
// succeed, the file operations fail with the file error word set.
#include <gtest/gtest.h>

#include <string.h>

#include "kelmo/statusw.h"
#include "zxml/xmlfs.h"

namespace {

TEST(XmlDispatch, EverySlotIsFilled) {
  void *slots[ZXML_DISPATCH_SLOTS];
  // The members have many different function types, so the table is copied bytewise into plain
  // pointers to walk it by index. The static_assert beside the table guarantees that both sides
  // have the same size.
  memcpy(slots, &xml_dispatch, sizeof slots);
  for (int i = 0; i < ZXML_DISPATCH_SLOTS; ++i) {
    // Names the index in a failure; as EXPECT_NE doesn't stop the loop, one run reports every
    // empty slot.
    SCOPED_TRACE(i);
    EXPECT_NE(slots[i], nullptr);
  }
}

TEST(XmlDispatch, StartAndEndSucceed) {
  // Starts at a value other than 0, so the check below proves that init wrote it.
  int32_t inner = 7;
  EXPECT_NE(xml_dispatch.init(3, &inner), 0);
  EXPECT_EQ(inner, 0);  // no part in transactions
  EXPECT_NE(xml_dispatch.r_init(), 0);
  EXPECT_EQ(xml_dispatch.register_procedure(nullptr, nullptr), 0);
  // The buffers start non-empty for the same reason: an untouched one would still read "x".
  char a[64] = "x", b[64] = "x", c[64] = "x";
  int64_t extra = 0;
  xml_dispatch.version(a, b, c, 0, &extra);
  EXPECT_STREQ(a, "");
  EXPECT_STREQ(b, "");
  EXPECT_STREQ(c, "");
  xml_dispatch.init_cfg();
  xml_dispatch.sync(0);
  xml_dispatch.r_exit();
  xml_dispatch.exit();
}

TEST(XmlDispatch, FileOperationsFailWithNoSupport) {
  char record[16] = {};
  struct Case {
    const char *what;
    bool (*call)(char *record);
  };
  // Each lambda captures nothing and so converts to a plain function pointer. It turns the result
  // into true when the call gave its failure value, null or 0, which lets slots of different types
  // share one loop.
  const Case kCases[] = {
      {"open", [](char *) { return xml_dispatch.open("a.xml", 0, "") == nullptr; }},
      {"make", [](char *) { return xml_dispatch.make("a", "", "", "", "", "") == 0; }},
      {"read", [](char *r) { return xml_dispatch.read(nullptr, r, 0) == 0; }},
      {"write", [](char *r) { return xml_dispatch.write(nullptr, r, 1) == 0; }},
      {"remove", [](char *) { return xml_dispatch.remove("a.xml") == 0; }},
      {"begin", [](char *) { return xml_dispatch.begin() == 0; }},
      {"r_open", [](char *) { return xml_dispatch.r_open("a", 0, 0, 0, nullptr) == nullptr; }},
      {"s_open", [](char *) { return xml_dispatch.s_open("a", 0, 0, 0, 0, 0, 0, 0) == nullptr; }},
      {"s_seek", [](char *) { return xml_dispatch.s_seek(nullptr, 0, 1) == 0; }},
      {"trigger_dictionary", [](char *) { return xml_dispatch.trigger_dictionary(nullptr) == nullptr; }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    *Astdlib_f_errno() = 0;
    // The error word was cleared just before, so the value checked next must come from this call
    // and not from the previous case.
    EXPECT_TRUE(c.call(record));
    EXPECT_EQ(*Astdlib_f_errno(), ZXML_E_NO_SUPPORT);
  }
}

}  // namespace
