// Tests of the long-value records: put-data and get-data in both
// directions and byte orders, pieces longer than asked for, and the two
// allocating readers.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "sqlclient/internal/heap.h"
#include "sqlclient/net/wire_test_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

using vxsql_test::TestHandle;

// Gives two uppercase digits per byte, so golden strings compare as plain text. The cast to
// unsigned char matters for bytes of 0x80 and above: a signed char would be widened with its sign,
// and the four-byte buffer would cut FFFFFFE9 to "FFF".
std::string hex(const char *p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(p[i]));
    s += b;
  }
  return s;
}

// Each case is written once against a golden image in flag 1 order, then written in both orders
// and read back by a server handle. The kind is a 16-bit member but takes a four-byte word on the
// wire, which is why kind 15 shows as 0000000F.
TEST(WireLongData, PutDataRequestForms) {
  char text[16] = "abcdefghijklmno";  // a terminator well past the piece
  char src[] = "lv#7";
  struct Case { const char *name; int16_t kind; int32_t length; void *dest; const char *golden; } const kCases[] = {
      // A CHARACTER piece of 10 bytes: length 10 and 12 bytes of data.
      {"char piece", 1, 10, text,
       "00000000" "00000001" "00000001" "0000000A" "00000005" "0000000A" "6162636465666768696A5C5C" "00000004" "6C762337"},
      // Length -1: no value, then the source.
      {"no value", 15, -1, text, "00000000" "00000001" "0000000F" "FFFFFFFF" "00000005" "00000004" "6C762337"},
      {"long value", 15, 3, text, "00000000" "00000001" "0000000F" "00000003" "00000005" "00000003" "6162635C" "00000004" "6C762337"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    sn_dataitem_t it = {5, c.dest, c.length, src, c.kind};
    sn_putdata_t rec = {0, 0, &it};
    // The fill value shows through wherever the writer skips padding. Ten characters are padded to
    // twelve bytes, and the two pad bytes stay 5C in the golden string.
    std::vector<char> out(256, 0x5C);
    const int n = dsn_msh_sn_putdata_t(nullptr, out.data(), &rec, 1);
    EXPECT_EQ(hex(out.data(), n), c.golden);
    // The size function runs the same writer with no output buffer, so the two results must agree
    // for each form.
    EXPECT_EQ(n, get_size_sn_putdata_t(&rec));
    // The server reads it into an item of its own.
    for (char flag : {0, 1}) {
      const int m = dsn_msh_sn_putdata_t(nullptr, out.data(), &rec, flag);
      TestHandle server(out.data() + m);
      sn_putdata_t got;
      dsn_alloc_sn_putdata_t(&server, &got);
      ASSERT_EQ(dsn_umsh_sn_putdata_t(&server, out.data(), &got, flag), m);
      ASSERT_NE(got.item, nullptr);
      EXPECT_EQ(got.direction, 1);
      EXPECT_EQ(got.item->kind, c.kind);
      EXPECT_EQ(got.item->length, c.length);
      EXPECT_EQ(got.item->offset, 5);
      EXPECT_STREQ(got.item->source, "lv#7");
      // Length -1 means that no value travels, so the reader goes straight to the source and
      // leaves the destination null, although the sender's item had one.
      if (c.length > 0) EXPECT_EQ(memcmp(got.item->destination, text, static_cast<size_t>(c.length)), 0);
      else EXPECT_EQ(got.item->destination, nullptr);
      EXPECT_EQ(dsn_free_sn_putdata_t(&server, &got), 0);
      EXPECT_EQ(got.item, nullptr);
      // Cuts the record at each length short of the whole, 0 to 43 for the 44-byte character case.
      // The reader hands its item over only after the source is in and frees a partial one, so the
      // item must stay null at each cut.
      for (int cut = 0; cut < m; ++cut) {
        TestHandle t(out.data() + cut);
        sn_putdata_t r;
        dsn_alloc_sn_putdata_t(&t, &r);
        EXPECT_EQ(dsn_umsh_sn_putdata_t(&t, out.data(), &r, flag), -1) << cut;
        EXPECT_EQ(r.item, nullptr);
      }
    }
  }
}

// A reply is status and marker only, so the writer must return after 8 bytes without looking at
// the null item. The second half feeds records that have to be refused, each with its own error
// code.
TEST(WireLongData, PutDataReplyAndFaults) {
  sn_putdata_t rep = {-20068, 1, nullptr};
  char out[64];
  EXPECT_EQ(dsn_msh_sn_putdata_t(nullptr, out, &rep, 1), 8);
  EXPECT_EQ(get_size_sn_putdata_t(&rep), 8);
  TestHandle h(out + 8);
  // Direction starts at 5 so that the 0 checked below can only have come from the marker on the
  // wire.
  sn_putdata_t r = {0, 5, nullptr};
  EXPECT_EQ(dsn_umsh_sn_putdata_t(&h, out, &r, 1), 8);
  EXPECT_EQ(r.status, -20068);
  EXPECT_EQ(r.direction, 0);

  // A record in neither direction.
  sn_putdata_t odd = {0, 2, nullptr};
  TestHandle w;
  // The writer leaves its code in the handle's error word. The size function has neither handle
  // nor buffer, and its -1 comes from a separate branch.
  EXPECT_EQ(dsn_msh_sn_putdata_t(&w, out, &odd, 1), -1);
  EXPECT_EQ(w.error(), -30011);
  EXPECT_EQ(get_size_sn_putdata_t(&odd), -1);

  // A marker of neither form, and a kind the server takes no piece of.
  struct Case { const char *name; const char *body; int code; } const kCases[] = {
      {"marker 2", "00000000 00000002", -20000},
      {"an INTEGER piece", "00000000 00000001 00000004 00000004 00000000 00000007", -20000},
      {"a length below -1", "00000000 00000001 0000000F FFFFFFFE 00000000 00000000", -30008},
      {"a length past the body", "00000000 00000001 0000000F 7FFFFFF0 00000000 7FFFFFF0", -30008},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string body;
    // Turns pairs of hex digits into bytes and steps over blanks. Testing p[0] before p[1] keeps
    // the loop from reading beyond the terminator.
    for (const char *p = c.body; p[0] && p[1];) {
      if (*p == ' ') { ++p; continue; }
      body += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
      p += 2;
    }
    TestHandle t(body.data() + body.size());
    sn_putdata_t got;
    dsn_alloc_sn_putdata_t(&t, &got);
    EXPECT_EQ(dsn_umsh_sn_putdata_t(&t, body.data(), &got, 1), -1);
    // FFFFFFFE is -2, which unlike -1 is no mark for a missing value. In the last case 0x7FFFFFF0
    // bytes are announced with four bytes left, and the reader must refuse before it allocates a
    // destination of that size.
    EXPECT_EQ(t.error(), c.code);
    EXPECT_EQ(got.item, nullptr);
  }
}

// Plays both ends: the client's request is read by a server handle, then a reply built from a
// second item is read into the client's first one. That item must come through all the cut replies
// unchanged before the whole reply is accepted.
TEST(WireLongData, GetDataRoundTrips) {
  struct Case { const char *name; int16_t kind; int32_t length; int32_t delivered; } const kCases[] = {
      {"LVARBINARY piece of 5", 15, 5, 5},
      {"text piece", 17, 8, 8},
      {"empty long value", 15, 0, 0},
      {"a null value", 15, 0, -1},
  };
  for (const Case &c : kCases) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (flag ? " 1" : " 0"));
      // The request: what the client asks for.
      char src[] = "col#3";
      char buf[32];
      memset(buf, 0x5C, sizeof buf);
      sn_dataitem_t mine = {16, buf, c.length, src, c.kind};
      sn_getdata_t req = {0, 0, &mine};
      std::vector<char> out(256);
      int n = dsn_msh_sn_getdata_t(nullptr, out.data(), &req, flag);
      EXPECT_EQ(n, get_size_sn_getdata_t(&req));
      TestHandle server(out.data() + n);
      sn_getdata_t asked;
      dsn_alloc_sn_getdata_t(&server, &asked);
      ASSERT_EQ(dsn_umsh_sn_getdata_t(&server, out.data(), &asked, flag), n);
      EXPECT_EQ(asked.item->kind, c.kind);
      EXPECT_EQ(asked.item->length, c.length);
      EXPECT_EQ(asked.item->offset, 16);
      EXPECT_STREQ(asked.item->source, "col#3");
      // The reply: the server's piece.
      char piece[16] = "0123456789";
      // In a reply the offset member carries the delivered figure, -1 for the null value, and no
      // source is sent, so a null source is fine here.
      sn_dataitem_t theirs = {c.delivered, piece, c.length, nullptr, c.kind};
      sn_getdata_t rep = {0, 1, &theirs};
      n = dsn_msh_sn_getdata_t(nullptr, out.data(), &rep, flag);
      EXPECT_EQ(n, get_size_sn_getdata_t(&rep));
      // The same item serves all the cuts, so one that changed offset, length or buffer would also
      // spoil the later rounds.
      for (int cut = 0; cut < n; ++cut) {
        TestHandle t(out.data() + cut);
        sn_getdata_t r = {0, 0, &mine};
        EXPECT_EQ(dsn_umsh_sn_getdata_t(&t, out.data(), &r, flag), -1) << cut;
        EXPECT_EQ(mine.offset, 16);
        EXPECT_EQ(mine.length, c.length);
        EXPECT_EQ(buf[0], '\x5C');
      }
      TestHandle t(out.data() + n);
      sn_getdata_t r = {0, 0, &mine};
      ASSERT_EQ(dsn_umsh_sn_getdata_t(&t, out.data(), &r, flag), n);
      EXPECT_EQ(mine.offset, c.delivered);
      // Five bytes take a four-byte length word and eight padded bytes, so the length member
      // becomes 12. An empty value leaves 4. Other kinds keep the length that was asked for.
      if (c.kind == 15) {
        // The length member takes what the value took on the wire.
        EXPECT_EQ(mine.length, 4 + ((c.length + 3) & ~3));
        EXPECT_EQ(memcmp(buf, piece, static_cast<size_t>(c.length)), 0);
        // The byte after the piece must be untouched: a long value gets no terminator, and its
        // wire padding is not stored.
        EXPECT_EQ(buf[c.length], '\x5C');
      } else {
        EXPECT_EQ(mine.length, c.length);
        // The server's text has ten characters but its item says 8, so eight travel, and the
        // reader adds the terminator as the ninth byte.
        EXPECT_STREQ(buf, "01234567");
      }
    }
  }
}

// The limit comes from what the item asked for, not from the real size of buf. Twelve bytes would
// fit the 16-byte buffer, yet are refused because only 8 were asked for. Without a destination the
// limit is 0.
TEST(WireLongData, GetDataRepliesTheItemCannotTake) {
  char big[64];
  memset(big, 'q', sizeof big);
  big[40] = '\0';
  struct Case { const char *name; int16_t sent_kind; int32_t sent_len; int16_t asked_kind; int32_t asked_len; bool dest; int code; } const kCases[] = {
      {"a long value longer than asked", 15, 12, 15, 8, true, -30008},
      {"a text longer than asked", 17, 40, 17, 8, true, -30008},
      {"a fixed value wider than the buffer", 6, 8, 4, 0, true, -30008},
      {"no destination", 15, 4, 15, 8, false, -30008},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double d = 1.5;
    sn_dataitem_t theirs = {c.sent_len, c.sent_kind == 6 ? static_cast<void *>(&d) : big, c.sent_len, nullptr,
                            c.sent_kind};
    sn_getdata_t rep = {0, 1, &theirs};
    char out[256];
    const int n = dsn_msh_sn_getdata_t(nullptr, out, &rep, 1);
    char buf[16];
    memset(buf, 0x5C, sizeof buf);
    sn_dataitem_t mine = {16, c.dest ? buf : nullptr, c.asked_len, nullptr, c.asked_kind};
    TestHandle t(out + n);
    sn_getdata_t r = {0, 0, &mine};
    EXPECT_EQ(dsn_umsh_sn_getdata_t(&t, out, &r, 1), -1);
    EXPECT_EQ(t.error(), c.code);
    // Compares the whole buffer, because a reader that stored the part that fits before failing
    // would pass a check of the return value alone.
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\x5C'));
    EXPECT_EQ(mine.offset, 16);
    EXPECT_EQ(mine.length, c.asked_len);
    EXPECT_EQ(mine.kind, c.asked_kind);
  }
}

TEST(WireLongData, GetDataStatusAndDirection) {
  // A reply with a non-zero status: status and marker; the item as it was.
  char buf[8] = "keep";
  sn_dataitem_t mine = {3, buf, 8, nullptr, 15};
  sn_getdata_t rep = {100, 1, &mine};
  char out[64];
  EXPECT_EQ(dsn_msh_sn_getdata_t(nullptr, out, &rep, 1), 8);
  EXPECT_EQ(get_size_sn_getdata_t(&rep), 8);
  TestHandle h(out + 8);
  sn_getdata_t r = {0, 0, &mine};
  EXPECT_EQ(dsn_umsh_sn_getdata_t(&h, out, &r, 1), 8);
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(mine.offset, 3);
  EXPECT_STREQ(buf, "keep");
  // Neither direction: the writer sends the status alone, the size fails.
  sn_getdata_t odd = {7, 3, &mine};
  // For a direction that is neither 0 nor 1 the get-data writer still sends the four status bytes,
  // where the put-data writer returns -1.
  EXPECT_EQ(dsn_msh_sn_getdata_t(nullptr, out, &odd, 1), 4);
  EXPECT_EQ(get_size_sn_getdata_t(&odd), -1);
  const char bad[] = {0, 0, 0, 0, 0, 0, 0, 9};
  TestHandle b(bad + sizeof bad);
  EXPECT_EQ(dsn_umsh_sn_getdata_t(&b, bad, &r, 1), -1);
  EXPECT_EQ(b.error(), -20000);
  EXPECT_EQ(dsn_umsh_sn_getdata_t(&b, bad, &r, 1), -1);  // the error word stays
}

// The same wire bytes go through both readers, since a string and a binary item share one layout:
// length word, bytes, padding to four. So "abc" takes 8 bytes and "abcde" takes 12.
TEST(WireLongData, AllocatingReaders) {
  vxsql::hm_hdl_t heap(1, vxsql::ALLOC_DEFAULT);
  char out[64];
  struct Case { const char *name; const char *text; int consumed; } const kCases[] = {
      {"empty: nothing allocated", "", 4},
      {"three characters", "abc", 8},
      {"five characters", "abcde", 12},
  };
  for (const Case &c : kCases) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (flag ? " 1" : " 0"));
      const int n = dsn_msh_charptr(nullptr, out, c.text, flag);
      TestHandle h(out + n);
      char *text = nullptr;
      EXPECT_EQ(dsn_umsh_charptr_new(&h, &heap, out, &text, flag), c.consumed);
      void *data = nullptr;
      EXPECT_EQ(dsn_umsh_binary_new(&h, &heap, out, &data, flag), c.consumed);
      // A zero length consumes its four bytes and leaves the output pointer as it was, so a caller
      // must set it to null beforehand to tell this case apart.
      if (!*c.text) {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(data, nullptr);
        continue;
      }
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
      // Compared by length, as the binary reader adds no terminator.
      EXPECT_EQ(memcmp(data, c.text, strlen(c.text)), 0);
      // Cut short, nothing is allocated.
      TestHandle cut(out + n - 1);
      char *none = nullptr;
      // For "abc" the missing byte is only padding, but the reader requires the padded item to be
      // present in full.
      EXPECT_EQ(dsn_umsh_charptr_new(&cut, &heap, out, &none, flag), -1);
      EXPECT_EQ(cut.error(), -30008);
      EXPECT_EQ(none, nullptr);
    }
  }
  // A length near 2^32 is measured without wrapping: refused, not sized.
  const char huge[8] = {'\xff', '\xff', '\xff', '\xff', 'a', 'b', 'c', 'd'};
  TestHandle h(huge + sizeof huge);
  char *text = nullptr;
  // In 32-bit arithmetic 0xFFFFFFFF rounded up to a multiple of four would become 0, and the item
  // would seem to need 4 bytes of the 8 present.
  EXPECT_EQ(dsn_umsh_charptr_new(&h, &heap, huge, &text, 1), -1);
  EXPECT_EQ(h.error(), -30008);
  EXPECT_EQ(text, nullptr);
  // A null heap or null input returns 0 before the handle or the output pointer is used, so both
  // may be null here.
  EXPECT_EQ(dsn_umsh_charptr_new(nullptr, nullptr, out, &text, 1), 0);
  EXPECT_EQ(dsn_umsh_binary_new(nullptr, &heap, nullptr, nullptr, 1), 0);
}

}  // namespace
