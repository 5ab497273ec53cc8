// Headers and value forms of thin-client messages, byte for byte, and the
// readers' refusal of short or damaged payloads.
#include "zakterm/thinpack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "zakterm/operand.h"

// The type-class table the runtime provides to the process: a few codes of
// each class packing treats apart (17 binary, 27 floating, 31 native binary,
// everything else bytes as they stand).
extern "C" const unsigned char Atype_unmap[47] = {16, 17, 27, 31, 16};

namespace {

using Bytes = std::vector<unsigned char>;

// Runs one pack function against a scratch buffer of cap bytes and cuts the result down to what it
// wrote, measured by how far pos moved. The callback gets the address of pos because pack
// functions advance it. The default of 64 suits short values; a test whose wire form is longer
// must pass a larger cap, as the 254-character text does with 300.
template <typename F>
Bytes packed(F pack, size_t cap = 64) {
  Bytes out(cap);
  unsigned char *pos = out.data();
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function returning Bytes. After a failed pack the caller therefore still gets whatever lies
  // before pos.
  EXPECT_EQ(pack(&pos, out.data() + out.size()), 1);
  out.resize(static_cast<size_t>(pos - out.data()));
  return out;
}

TEST(ThinPack, CompressedIntegersAndHandles) {
  // Each value at the border of a form, with the bytes a display host expects.
  struct Case {
    int32_t value;
    Bytes wire;
  };
  // Two big-endian bytes serve for -32512 to 32767. A first byte of 0x80 announces the five-byte
  // form, so a value whose own high byte would be 0x80 cannot go short: -32513 is 0x80FF and takes
  // five bytes, while -32512 is 0x8100 and fits in two.
  const Case ints[] = {
      {32767, {0x7F, 0xFF}},
      {32768, {0x80, 0x00, 0x00, 0x80, 0x00}},
      {-1, {0xFF, 0xFF}},
      {-32768, {0x80, 0xFF, 0xFF, 0x80, 0x00}},
      {-32513, {0x80, 0xFF, 0xFF, 0x80, 0xFF}},
      {-32512, {0x81, 0x00}},
      {0, {0x00, 0x00}},
  };
  for (const Case &c : ints) {
    SCOPED_TRACE(c.value);
    Bytes w = packed([&](unsigned char **p, const unsigned char *e) {
      return Athin_compress_int32_t(p, e, c.value);
    });
    EXPECT_EQ(w, c.wire);
    const unsigned char *r = w.data();
    int32_t back = 0;
    // ASSERT here, because the comparisons below mean nothing if the read failed and left back and
    // r as they were.
    ASSERT_EQ(Athin_uncompress_int32_t(&r, w.data() + w.size(), &back), 1);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(r, w.data() + w.size());
    // One byte short: refused, position unchanged.
    r = w.data();
    EXPECT_EQ(Athin_uncompress_int32_t(&r, w.data() + w.size() - 1, &back), 0);
    EXPECT_EQ(r, w.data());
  }
  // Handles are unsigned and use 0xFF as the marker instead of 0x80. 65279 is 0xFEFF and still
  // fits in two bytes; 65280 is 0xFF00, whose first byte would be taken for the marker, so it goes
  // out as 0xFF and four bytes.
  const struct {
    uint32_t value;
    Bytes wire;
  } handles[] = {{65279, {0xFE, 0xFF}}, {65280, {0xFF, 0x00, 0x00, 0xFF, 0x00}}};
  for (const auto &c : handles) {
    SCOPED_TRACE(c.value);
    Bytes w = packed([&](unsigned char **p, const unsigned char *e) {
      return Athin_pack_handle(p, e, c.value);
    });
    EXPECT_EQ(w, c.wire);
    const unsigned char *r = w.data();
    uint32_t back = 0;
    ASSERT_EQ(Athin_unpack_handle(&r, w.data() + w.size(), &back), 1);
    EXPECT_EQ(back, c.value);
  }
}

TEST(ThinPack, StringsAndTexts) {
  // The two-byte length counts the closing zero, so an empty string has length 1 and a null
  // pointer length 0. That keeps the two apart on the wire.
  EXPECT_EQ(packed([](unsigned char **p, const unsigned char *e) { return Athin_pack_sz(p, e, ""); }),
            (Bytes{0x00, 0x01, 0x00}));
  EXPECT_EQ(packed([](unsigned char **p, const unsigned char *e) { return Athin_pack_sz(p, e, nullptr); }),
            (Bytes{0x00, 0x00}));
  // Length byte n = length + 1 while n fits in 254.
  std::string t253(253, 'a'), t254(254, 'b');
  // With 253 characters n is 254, one length byte, 254 bytes in all. With 254 characters n would
  // be 255, which is the long-form marker 0xFF, so a four-byte length follows it: 5 + 254 = 259
  // bytes. The long length is still the character count plus one, 0x000000FF here.
  THIN_TEXT a{t253.data(), 253}, b{t254.data(), 254};
  Bytes wa = packed([&](unsigned char **p, const unsigned char *e) { return Athin_pack_text_value(p, e, &a); }, 300);
  ASSERT_EQ(wa.size(), 254u);
  EXPECT_EQ(wa[0], 254);
  Bytes wb = packed([&](unsigned char **p, const unsigned char *e) { return Athin_pack_text_value(p, e, &b); }, 300);
  ASSERT_EQ(wb.size(), 259u);
  EXPECT_EQ(Bytes(wb.begin(), wb.begin() + 5), (Bytes{0xFF, 0x00, 0x00, 0x00, 0xFF}));
  THIN_TEXT back{};
  const unsigned char *r = wb.data();
  ASSERT_EQ(Athin_unpack_text_value(&r, wb.data() + wb.size(), &back), 1);
  // The string is built from pointer and length, since the packed text carries no closing zero:
  // its 259 bytes are used up by the header and the characters.
  EXPECT_EQ(std::string(back.data, static_cast<size_t>(back.length)), t254);
  // A missing text packs 0 and reads back empty with no data.
  THIN_TEXT missing{nullptr, 7};
  Bytes wm = packed([&](unsigned char **p, const unsigned char *e) { return Athin_pack_text_value(p, e, &missing); });
  EXPECT_EQ(wm, Bytes{0x00});
  // Packing writes to the sender's own record: the 7 that came with a null data pointer is set to
  // 0.
  EXPECT_EQ(missing.length, 0);
  r = wm.data();
  // Starts out non-empty so that the reader has to clear both fields for the checks to pass.
  back = THIN_TEXT{"x", 1};
  ASSERT_EQ(Athin_unpack_text_value(&r, wm.data() + 1, &back), 1);
  EXPECT_EQ(back.data, nullptr);
  EXPECT_EQ(back.length, 0);
}

TEST(ThinPack, TextIntoSmallerBufferMovesPastAll) {
  std::string twenty = "abcdefghijklmnopqrst";
  THIN_TEXT t{twenty.data(), 20};
  Bytes w = packed([&](unsigned char **p, const unsigned char *e) { return Athin_pack_text_value(p, e, &t); });
  w.push_back(0x42);  // the next value
  char buf[10];
  // The length is the room in the buffer on the way in and the count of characters stored on the
  // way out.
  THIN_TEXT into{buf, 10};
  const unsigned char *r = w.data();
  ASSERT_EQ(Athin_unpack_text_value_user_buf(&r, w.data() + w.size(), &into), 1);
  EXPECT_EQ(into.length, 10);
  EXPECT_EQ(std::string(buf, 10), "abcdefghij");
  // All 20 characters are passed over though 10 were stored. Were the position to stop after the
  // tenth, the next value would be read from the middle of this text.
  EXPECT_EQ(*r, 0x42);
}

TEST(ThinPack, ShortOrDamagedPayloadsFailInPlace) {
  // Each payload claims more than it holds or breaks its form; the reader
  // refuses it and leaves the position where it was.
  struct Case {
    const char *what;
    Bytes wire;
    // A plain function pointer, so the lambdas in the table must not capture anything. Each one
    // supplies its own output variables and returns the reader's result.
    int (*read)(const unsigned char **, const unsigned char *);
  };
  // The claims against what is there: a string of 3 bytes ending in 'c' instead of zero; one of 9
  // bytes with 2 present; a text of 15 characters (0x10 less one) with 2; a run of 5 bytes with 2;
  // a window record of 17 bytes where 18 are needed; an object value of 40 bytes with 1 behind its
  // 15 header bytes.
  const Case cases[] = {
      {"sz without its zero", {0x00, 0x03, 'a', 'b', 'c'},
       [](const unsigned char **p, const unsigned char *e) { const char *s; return Athin_unpack_sz(p, e, &s); }},
      {"sz longer than the payload", {0x00, 0x09, 'a', 0},
       [](const unsigned char **p, const unsigned char *e) { const char *s; return Athin_unpack_sz(p, e, &s); }},
      {"text longer than the payload", {0x10, 'a', 'b'},
       [](const unsigned char **p, const unsigned char *e) { THIN_TEXT t; return Athin_unpack_text_value(p, e, &t); }},
      {"long text length cut short", {0xFF, 0x00, 0x00},
       [](const unsigned char **p, const unsigned char *e) { THIN_TEXT t; return Athin_unpack_text_value(p, e, &t); }},
      {"bytes longer than the payload", {0x00, 0x00, 0x00, 0x05, 1, 2},
       [](const unsigned char **p, const unsigned char *e) {
         int32_t n; const unsigned char *d; return Athin_unpack_n_bytes(p, e, &n, &d); }},
      {"int32 of three bytes", {1, 2, 3},
       [](const unsigned char **p, const unsigned char *e) { int32_t v; return Athin_unpack_int32_t(p, e, &v); }},
      {"window record cut short", Bytes(17, 0),
       [](const unsigned char **p, const unsigned char *e) { WIND w; return Athin_unpack_wind(p, e, &w); }},
      {"object reference larger than the payload", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 'x'},
       [](const unsigned char **p, const unsigned char *e) { OperandRecord op; return Athin_unpack_OPTR(p, e, &op); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A copy on the heap of exactly the payload, so a read past it is seen.
    auto *copy = new unsigned char[c.wire.size()];
    std::memcpy(copy, c.wire.data(), c.wire.size());
    const unsigned char *r = copy;
    // Non-fatal checks let the loop reach the delete below even when a case fails.
    EXPECT_EQ(c.read(&r, copy + c.wire.size()), 0);
    EXPECT_EQ(r, copy);
    delete[] copy;
  }
  // An empty byte run reads as no pointer.
  Bytes empty = {0, 0, 0, 0};
  const unsigned char *r = empty.data();
  // Both outputs begin with values the reader must replace: a count of -1 and a pointer that is
  // not null.
  int32_t n = -1;
  const unsigned char *d = empty.data();
  ASSERT_EQ(Athin_unpack_n_bytes(&r, empty.data() + 4, &n, &d), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d, nullptr);
}

TEST(ThinPack, SenderRefusesWhatCannotBeFramed) {
  std::string longest(THIN_MAX_SZ, 'z');
  std::string too_long(THIN_MAX_SZ + 1, 'z');
  Athinbuf b;
  ASSERT_EQ(Athinbuf_create(&b), 1);
  EXPECT_EQ(Athinbuf_pack_sz(&b, too_long.c_str()), 0);
  // The refusal must leave the buffer usable: the next pack starts from the same position and its
  // size is measured from pStart.
  EXPECT_EQ(b.pCur, b.pStart);
  ASSERT_EQ(Athinbuf_pack_sz(&b, longest.c_str()), 1);
  // Two length bytes, the characters and the closing zero make THIN_MAX_SZ + 3. The length field
  // then holds 0xFFFF, the most two bytes can carry, which is why one more character cannot be
  // framed.
  EXPECT_EQ(b.pCur - b.pStart, THIN_MAX_SZ + 3);
  // The buffer has grown to take the string, and its size must still be a multiple of 256.
  EXPECT_EQ(b.nSize % 256, 0);
  EXPECT_EQ(b.pStart[0], 0xFF);
  EXPECT_EQ(b.pStart[1], 0xFF);
  Athinbuf_destroy(&b);
  EXPECT_EQ(b.pStart, nullptr);
  EXPECT_EQ(b.nSize, 0);
  // A fixed buffer without room: nothing written.
  unsigned char small[4];
  unsigned char *pos = small;
  // The string needs 2 + 4 + 1 = 7 bytes and has 4. The check has to come before the first write,
  // or the position would have moved past the length.
  EXPECT_EQ(Athin_pack_sz(&pos, small + 4, "abcd"), 0);
  EXPECT_EQ(pos, small);
}

TEST(ThinFrame, HeaderFormsOfBothProtocols) {
  // Requests without a response and below 256 bytes go short; an id, the
  // response flag or a long payload take the long form.
  struct Case {
    int protocol;
    THIN_REQUEST req;
    Bytes wire;
  };
  // Protocol 26 puts a form byte first, 0 or 1, then a two-byte code, so 300 goes as 0x01 0x2C.
  // Its short header has 5 bytes and its long one 11. Protocol 25 has a one-byte code and marks
  // the long form in its top bit: 71 is 0x47 and becomes 0xC7, giving 3 or 9 bytes. In both, the
  // long form adds a two-byte id, the flag and a four-byte length.
  const Case cases[] = {
      {26, {71, 2, 0, 0, 10}, {0x00, 0x00, 0x47, 0x02, 0x0A}},
      {26, {71, 2, 5, 0, 10}, {0x01, 0x00, 0x47, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A}},
      {26, {300, 0, 0, 0, 256}, {0x01, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
      {26, {58, 0, 32767, 1, 0}, {0x01, 0x00, 0x3A, 0x00, 0x7F, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {25, {71, 2, 0, 0, 10}, {0x47, 0x02, 0x0A}},
      {25, {71, 2, 5, 1, 300}, {0xC7, 0x02, 0x00, 0x05, 0x01, 0x00, 0x00, 0x01, 0x2C}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.protocol << "/" << c.req.code);
    unsigned char out[THIN_MAX_HEADER];
    int n = Athin_frame_header(out, c.protocol, &c.req);
    ASSERT_EQ(Bytes(out, out + n), c.wire);
    // This is how a receiver reads a header of unknown form: take the compact size first, then ask
    // from those bytes how many more follow. The rest is 0 for a short header and 6 for a long
    // one, as 5 + 6 = 11 and 3 + 6 = 9.
    int compact = Athin_compact_header_size(c.protocol);
    int rest = Athin_header_rest(c.protocol, out);
    EXPECT_EQ(compact + rest, n);
    EXPECT_EQ(n == compact || n == Athin_long_header_size(c.protocol), true);
    THIN_REQUEST back;
    ASSERT_EQ(Athin_parse_header(c.protocol, out, &back), 1);
    EXPECT_EQ(back.code, c.req.code);
    EXPECT_EQ(back.method, c.req.method);
    EXPECT_EQ(back.id, c.req.id);
    EXPECT_EQ(back.flag, c.req.flag);
    EXPECT_EQ(back.length, c.req.length);
  }
}

TEST(ThinFrame, RefusedHeaders) {
  unsigned char out[THIN_MAX_HEADER];
  THIN_REQUEST high{128, 0, 0, 0, 0};
  EXPECT_EQ(Athin_frame_header(out, 25, &high), 0);  // collides with the form bit
  // The same code is fine under protocol 26, where the form has a byte of its own; with no id,
  // flag or payload it takes the short five bytes.
  EXPECT_EQ(Athin_frame_header(out, 26, &high), 5);
  THIN_REQUEST negative{1, 0, 0, 0, -1};
  EXPECT_EQ(Athin_frame_header(out, 26, &negative), 0);
  // Declared lengths a reader must refuse: negative, above the cap; and a
  // form marker neither protocol-26 form has.
  const Bytes bad[] = {
      {0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01},
      {0x02, 0x00, 0x01, 0x00, 0x00},
  };
  for (const Bytes &b : bad) {
    THIN_REQUEST r;
    EXPECT_EQ(Athin_parse_header(26, b.data(), &r), 0);
  }
  // The cap itself is accepted: 0x01000000 is 16777216 bytes. The refused length above,
  // 0x01000001, is one more, so the two pin the limit from both sides.
  const Bytes cap = {0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
  THIN_REQUEST r;
  EXPECT_EQ(Athin_parse_header(26, cap.data(), &r), 1);
  EXPECT_EQ(r.length, THIN_MAX_PAYLOAD);
}

TEST(ThinPack, WindowCountsAreUnsigned) {
  // Lines and columns travel in one byte each; read as signed, 132 would come back as -124 and 200
  // as -56. The left edge of -1 checks that positions do keep their sign.
  WIND w{};
  w.top = 2;
  w.left = -1;
  w.lines = 200;
  w.columns = 132;
  w.boxed = 1;
  w.background_intensity = 9;
  Bytes wire = packed([&](unsigned char **p, const unsigned char *e) { return Athin_pack_wind(p, e, &w); });
  ASSERT_EQ(wire.size(), 18u);
  EXPECT_EQ(wire[5], 132);
  WIND back{};
  const unsigned char *r = wire.data();
  ASSERT_EQ(Athin_unpack_wind(&r, wire.data() + 18, &back), 1);
  EXPECT_EQ(back.columns, 132);
  EXPECT_EQ(back.lines, 200);
  EXPECT_EQ(back.left, -1);
  EXPECT_EQ(back.boxed, 1);
  EXPECT_EQ(back.background_intensity, 9);
}

TEST(ThinPack, ParamInfoRoundTripPerClass) {
  // type 1 binary, 2 floating, 3 native binary, 4 text (see Atype_unmap above).
  struct Case {
    int16_t type;
    int64_t size;
    Bytes value;  // native bytes
    Bytes wire;   // value on the wire
  };
  // The four bytes all differ, so any wrong byte order shows in the expected wire form 1, 2, 3, 4.
  int32_t i32 = 0x01020304;
  float f = 1.5f;
  uint32_t fbits;
  // Copying the bits into an integer lets the expected bytes be taken by shifts, high byte first,
  // whatever the host's order. The double's expected bytes are instead the native ones reversed,
  // which holds on a little-endian host.
  std::memcpy(&fbits, &f, 4);
  double dv = 2.25;
  unsigned char dn[8];
  std::memcpy(dn, &dv, 8);
  Bytes i32n(4), fn(4);
  std::memcpy(i32n.data(), &i32, 4);
  std::memcpy(fn.data(), &f, 4);
  const Case cases[] = {
      {1, 4, i32n, {1, 2, 3, 4}},
      {3, 4, i32n, {1, 2, 3, 4}},
      {2, 4, fn, {static_cast<unsigned char>(fbits >> 24), static_cast<unsigned char>(fbits >> 16),
                  static_cast<unsigned char>(fbits >> 8), static_cast<unsigned char>(fbits)}},
      {2, 8, Bytes(dn, dn + 8), Bytes{dn[7], dn[6], dn[5], dn[4], dn[3], dn[2], dn[1], dn[0]}},
      {4, 3, {'a', 'b', 'c'}, {'a', 'b', 'c'}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type * 100 + c.size);
    Bytes value = c.value;
    PARAM_INFO in{value.data(), c.size, c.type, 7, 8, -2};
    Athinbuf b;
    ASSERT_EQ(Athinbuf_create(&b), 1);
    ASSERT_EQ(Athinbuf_pack_PARAM_INFO(&b, &in, 0), 1);
    Bytes wire(b.pStart, b.pCur);
    Athinbuf_destroy(&b);
    // The value starts at offset 12 and 2 bytes follow it, so an int of 4 bytes makes a record of
    // 18.
    ASSERT_EQ(wire.size(), static_cast<size_t>(14 + c.size));
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 12 + c.size), c.wire);
    // Into a record of its own size, and into none (allocated).
    Bytes into(static_cast<size_t>(c.size), 0);
    // The size passed in is the room at addr, and the type and the other fields are zero so that
    // they must come from the wire.
    PARAM_INFO out{into.data(), c.size, 0, 0, 0, 0};
    const unsigned char *r = wire.data();
    ASSERT_EQ(Athin_unpack_PARAM_INFO(&r, wire.data() + wire.size(), &out, nullptr), 1);
    EXPECT_EQ(into, c.value);
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.flags1, 7);
    EXPECT_EQ(out.extra, -2);
    EXPECT_EQ(r, wire.data() + wire.size());
    // With a null addr the reader allocates the value itself, and the caller owns it and must
    // release it with Afree.
    PARAM_INFO fresh{nullptr, 0, 0, 0, 0, 0};
    r = wire.data();
    ASSERT_EQ(Athin_unpack_PARAM_INFO(&r, wire.data() + wire.size(), &fresh, nullptr), 1);
    ASSERT_NE(fresh.addr, nullptr);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(fresh.addr), static_cast<unsigned char *>(fresh.addr) + c.size),
              c.value);
    Afree(fresh.addr, __FILE__, __LINE__, nullptr);
    // A record smaller than the value: refused, nothing written.
    Bytes smaller(static_cast<size_t>(c.size) - 1, 0xEE);
    PARAM_INFO tight{smaller.data(), c.size - 1, 0, 0, 0, 0};
    r = wire.data();
    EXPECT_EQ(Athin_unpack_PARAM_INFO(&r, wire.data() + wire.size(), &tight, nullptr), 0);
    EXPECT_EQ(r, wire.data());
    EXPECT_EQ(smaller, Bytes(smaller.size(), 0xEE));
  }
}

TEST(ThinPack, ParamInfoPointedBlockBoundedByCaller) {
  char block[6] = "hello";
  char *ptr = block;
  // The value here is itself a pointer. The 6 given to the pack call below is the size of the
  // block it points to, \"hello\" with its zero, and that block is sent as well.
  PARAM_INFO in{&ptr, sizeof ptr, 4, 0, 0, 0};
  Athinbuf b;
  ASSERT_EQ(Athinbuf_create(&b), 1);
  ASSERT_EQ(Athinbuf_pack_PARAM_INFO(&b, &in, 6), 1);
  Bytes wire(b.pStart, b.pCur);
  Athinbuf_destroy(&b);
  char target[6] = {};
  char *tptr = target;
  PARAM_INFO out{&tptr, sizeof tptr, 0, 0, 0, 0};
  int32_t p = 5;  // room for five bytes only
  const unsigned char *r = wire.data();
  // The second attempt below goes on with the same r, so it relies on this refusal leaving the
  // position alone.
  EXPECT_EQ(Athin_unpack_PARAM_INFO(&r, wire.data() + wire.size(), &out, &p), 0);
  EXPECT_EQ(target[0], 0);
  p = 6;
  ASSERT_EQ(Athin_unpack_PARAM_INFO(&r, wire.data() + wire.size(), &out, &p), 1);
  EXPECT_STREQ(target, "hello");
  EXPECT_EQ(tptr, target);  // the held address is not taken from the peer
}

TEST(ThinPack, ObjectReferenceRoundTripPerClass) {
  struct Case {
    uint8_t type;
    Bytes value;
  };
  int16_t s = -300;
  Bytes sn(2);
  std::memcpy(sn.data(), &s, 2);
  // These are the class codes themselves, while the parameter test uses small type numbers that go
  // through the table. The number -300 has two different bytes, so a wrong order in either binary
  // class would show.
  const Case cases[] = {{17, sn}, {31, sn}, {16, {'x', 'y', 'z'}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int{c.type});
    Bytes value = c.value;
    OperandRecord op{};
    op.address = value.data();
    op.size = static_cast<int64_t>(value.size());
    op.sigDigits = -5;
    op.digits = 4;
    op.type = c.type;
    op.value64 = 0x1122334455667788LL;
    Athinbuf b;
    ASSERT_EQ(Athinbuf_create(&b), 1);
    ASSERT_EQ(Athinbuf_pack_OPTR(&b, &op), 1);
    Bytes wire(b.pStart, b.pCur);
    Athinbuf_destroy(&b);
    // A fixed part of 15 bytes comes before the value: 17 bytes in all for the two-byte integers,
    // 18 for the text.
    ASSERT_EQ(wire.size(), 15 + value.size());
    EXPECT_EQ(Bytes(wire.begin() + 4, wire.begin() + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFB}));
    OperandRecord back;
    // Filled with 0x5A so that a field the reader forgets to set, such as valueInside, cannot pass
    // by happening to be zero.
    std::memset(&back, 0x5A, sizeof back);
    const unsigned char *r = wire.data();
    ASSERT_EQ(Athin_unpack_OPTR(&r, wire.data() + wire.size(), &back), 1);
    EXPECT_EQ(back.size, op.size);
    EXPECT_EQ(back.sigDigits, -5);
    EXPECT_EQ(back.digits, 4);
    EXPECT_EQ(back.type, c.type);
    // The wire carries the low 32 bits of value64, so 0x11223344 is lost on the way.
    EXPECT_EQ(back.value64, 0x55667788);
    EXPECT_EQ(back.valueInside, 0);
    ASSERT_NE(back.address, nullptr);
    EXPECT_EQ(Bytes(back.address, back.address + back.size), c.value);
    // Comes after the last look at back.address; it takes no argument and so works on what the
    // library itself keeps.
    Athin_free_busy_value();
  }
}

TEST(ThinPack, TranslationThroughTheMap) {
  unsigned char map[512];
  // Identity in both halves first, so that just the two entries changed below can alter a
  // character. The lower half serves reading, the upper half sending.
  for (int i = 0; i < 256; ++i) {
    map[i] = static_cast<unsigned char>(i);
    map[256 + i] = static_cast<unsigned char>(i);
  }
  map[256 + 'a'] = 'A';  // outbound a -> A
  map['A'] = 'a';        // inbound A -> a
  Athin_set_character_map(map, 1);
  Bytes w = packed([](unsigned char **p, const unsigned char *e) { return Athin_pack_sz(p, e, "bab"); });
  // The length of 4 counts the closing zero, and translation leaves the length as it is.
  EXPECT_EQ(w, (Bytes{0, 4, 'b', 'A', 'b', 0}));
  const unsigned char *r = w.data();
  const char *s = nullptr;
  ASSERT_EQ(Athin_unpack_sz(&r, w.data() + w.size(), &s), 1);
  EXPECT_STREQ(s, "bab");
  // The map is set for the whole process and would otherwise stay on for tests that run later,
  // while the array behind it ends with this test.
  Athin_set_character_map(nullptr, 0);
  char plain[4];
  // With no map set the bytes pass unchanged. The count of 4 takes in the closing zero, without
  // which plain, never initialised, would not be a valid string for the comparison.
  Athin_translate(plain, "bab", 4, 1);
  EXPECT_STREQ(plain, "bab");
}

}  // namespace
