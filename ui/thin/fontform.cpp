// The remote font form: TC_W_FONT with the operation as method, and the
// metrics the display host pushes for a font (TC_INIT_FONT).
#include <stdio.h>
#include <string.h>

#include "kelmo/handle.h"
#include "ui/thin/internal/form.h"
#include "zakterm/font.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

// id; face name; two attribute bytes, then six.
void pack_desc(Pack &p, const THIN_FONT_DESC *d) {
  // The precision bounds the read as well as the copy, so a face that fills its field without a
  // closing zero is not read past THIN_FACE_NAME - 1 characters.
  char face[THIN_FACE_NAME];
  snprintf(face, sizeof face, "%.*s", THIN_FACE_NAME - 1, d->face);
  p.u32(d->id).sz(face).i8(d->attributes[0]).u8(d->attributes[1]);
  for (int i = 2; i < 8; ++i) p.i8(d->attributes[i]);
}

// Reads every field before it stores the first, so a short reply leaves *d as it was. It reads one
// value more than pack_desc writes, the trailing extra; a create request adds that value itself.
bool unpack_desc(Unpack &u, THIN_FONT_DESC *d) {
  uint32_t id = 0;
  const char *face = nullptr;
  int8_t a[8];
  uint8_t b1 = 0;
  int16_t extra = 0;
  if (!u.u32(&id) || !u.sz(&face) || !u.i8(&a[0]) || !u.u8(&b1)) return false;
  for (int i = 2; i < 8; ++i)
    if (!u.i8(&a[i])) return false;
  if (!u.i16(&extra)) return false;
  d->id = id;
  snprintf(d->face, sizeof d->face, "%s", face ? face : "");  // cut to the field
  d->attributes[0] = static_cast<unsigned char>(a[0]);
  d->attributes[1] = b1;
  for (int i = 2; i < 8; ++i) d->attributes[i] = static_cast<unsigned char>(a[i]);
  d->extra = extra;
  return true;
}

// A font handle holds 32 bytes.
static_assert(sizeof(THIN_FONT_METRICS) <= 32, "the metrics fit a font record");

// Gives null for handle 0, while no font class is set, and when the lookup by that class finds
// nothing.
THIN_FONT_METRICS *metrics(AHandle h) {
  const int cls = *Aui_w_class_font();
  return cls && h ? static_cast<THIN_FONT_METRICS *>(H_get(h, cls)) : nullptr;
}

}  // namespace

// Each operation packs its own fields, in an order the display host has to share. The handle
// arrives as a pointer but is a 32-bit number, cut back here; it is never dereferenced. A failed
// or short reply gives 0, as does an unknown operation.
extern "C" int Athinapp_w_font(int operation, void *handle, void *record) {
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  THIN_FONT_DESC *d = static_cast<THIN_FONT_DESC *>(record);
  Pack p;
  unsigned char r[thin::kFixed];
  int32_t got = 0;
  switch (operation) {
    case FONT_CHOOSE_FONT: {
      if (!d) return 0;
      pack_desc(p, d);
      // The choose values and then the four bytes follow the descriptor; the reply returns the
      // descriptor, the bytes and a result, without the choose values.
      for (int16_t v : d->choose) p.i16(v);
      for (unsigned char v : d->choose_bytes) p.i8(v);
      if (!request(TC_W_FONT, operation, p, true, r, 0, sizeof r, &got)) return 0;
      Unpack u(r, got);
      // Starts as a copy so that members the reply does not carry keep their values, and the
      // caller's record changes only after the last read succeeded.
      THIN_FONT_DESC out = *d;
      int8_t bytes[4];
      uint32_t result = 0;
      if (!unpack_desc(u, &out)) return 0;
      for (int8_t &b : bytes)
        if (!u.i8(&b)) return 0;
      if (!u.u32(&result)) return 0;
      for (int i = 0; i < 4; ++i) out.choose_bytes[i] = static_cast<unsigned char>(bytes[i]);
      *d = out;
      return static_cast<int>(result);
    }
    case FONT_CREATE:
    case FONT_CREATE_CLOSEST: {
      if (!d) return 0;
      p.u32(h);
      pack_desc(p, d);
      p.i16(d->extra);
      // The reply is exactly one byte. Any value but 0 means created, and the caller gets its own
      // handle back, not one chosen by the host.
      unsigned char ok = 0;
      if (!request(TC_W_FONT, operation, p, true, &ok, 1, 1)) return 0;
      return ok ? static_cast<int>(h) : 0;
    }
    case FONT_DESTROY:
      p.u32(h);
      // No reply is awaited, so 1 means only that the request was queued.
      return request(TC_W_FONT, operation, p, false);
    case FONT_GET_TEXTSIZE: {
      if (!d) return 0;
      // A length of -1 goes with a null text, which keeps it apart from an empty text of length 0.
      p.u32(h).u32(d->measure_member).text(d->text, d->text ? d->text_length : -1);
      if (!request(TC_W_FONT, operation, p, true, r, 0, sizeof r, &got)) return 0;
      Unpack u(r, got);
      // The reply holds three 32-bit sizes followed by three 16-bit ones; both groups are read in
      // full before either is stored.
      int32_t a[3];
      int16_t b[3];
      for (int32_t &v : a)
        if (!u.i32(&v)) return 0;
      for (int16_t &v : b)
        if (!u.i16(&v)) return 0;
      memcpy(d->sizes, a, sizeof a);
      memcpy(d->small_sizes, b, sizeof b);
      return 1;
    }
    case FONT_DESCRIBE: {
      if (!d) return 0;
      p.u32(h);
      if (!request(TC_W_FONT, operation, p, true, r, 0, sizeof r, &got)) return 0;
      Unpack u(r, got);
      THIN_FONT_DESC out = *d;
      if (!unpack_desc(u, &out)) return 0;
      *d = out;
      return 1;
    }
    default:
      return 0;
  }
}

extern "C" void Athinapp_init_font(const unsigned char *payload, int32_t length) {
  Unpack u(payload, length);
  uint32_t h = 0;
  // All values are collected first, so a message that ends early does not leave a font with half
  // its metrics replaced.
  int32_t m[5];
  int8_t leading = 0;
  if (!u.u32(&h)) return;
  for (int32_t &v : m)
    if (!u.i32(&v)) return;
  if (!u.i8(&leading)) return;
  THIN_FONT_METRICS *f = metrics(h);
  if (!f) return;  // only a font of this side takes them
  // The display host sends the second member first.
  f->metric[1] = m[0];
  f->metric[0] = m[1];
  f->metric[2] = m[2];
  f->metric[3] = m[3];
  f->metric[4] = m[4];
  f->leading = static_cast<unsigned char>(leading);
}
