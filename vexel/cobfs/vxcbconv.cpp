// Conversions between the version-1 and version-2 forms of the request and
// reply blocks, for peers of older structure versions.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbstdr.h"
#include "vxcbmshl.h"

namespace {

// Everything ahead of the key array is moved between the two open replies as raw bytes; the keys
// are converted one by one because their elements differ. The assert stops the build if the two
// prefixes no longer end at the same offset.
constexpr size_t kOpenReplyFixed = offsetof(VX_OPEN2_OUTPUT, key);
static_assert(kOpenReplyFixed == offsetof(VX_OPEN1_OUTPUT, key), "open replies share their first part");

// A key count comes from the peer's block, so it is cut to the array size before it drives a loop
// or a length; a larger count is not refused.
unsigned bounded_keys(unsigned nkeys) { return nkeys > VX_MAXKEYS ? VX_MAXKEYS : nkeys; }

// A text copied into a field of another size, cut to fit and terminated.
template <size_t N, size_t M>
void copy_text(char (&to)[N], const char (&from)[M]) {
  // The scan stops at the source's end or one byte short of the target, so a source filled without
  // a terminator is not overrun. From 100 to 64 bytes at most 63 are copied and to[63] ends the
  // text. Bytes behind the terminator keep what the target held.
  const size_t n = strnlen(from, M < N - 1 ? M : N - 1);
  memcpy(to, from, n);
  to[n] = '\0';
}

// Copies every segment slot, whatever nsegs says. The key's nulval and the segments' typ and mod
// are not assigned, so they stay as the target block held them; a caller that needs them zero
// clears the block first.
void key_up(VX_KEY2 &to, const VX_KEY1 &from) {
  to.type = from.type;
  to.nsegs = from.nsegs;
  for (int s = 0; s < VX_MAXSEGS; ++s) {
    to.seg[s].off = from.seg[s].off;
    to.seg[s].len = from.seg[s].len;
  }
}
// Drops nulval, typ and mod without a word. The create conversion therefore asks key_fits_v1
// first, while the open reply passes on just type, count, offsets and lengths.
void key_down(VX_KEY1 &to, const VX_KEY2 &from) {
  to.type = from.type;
  to.nsegs = from.nsegs;
  for (int s = 0; s < VX_MAXSEGS; ++s) {
    to.seg[s].off = from.seg[s].off;
    to.seg[s].len = from.seg[s].len;
  }
}
// Looks at all segment slots, also those beyond nsegs, so a typ or mod left in an unused slot
// makes the key unfit as well.
bool key_fits_v1(const VX_KEY2 &k) {
  if (k.nulval) return false;
  for (const VX_SEG2 &s : k.seg)
    if (s.typ || s.mod) return false;
  return true;
}

// Serves both directions, since the fields have the same names in both forms. The key array is
// left to the caller, who picks key_up or key_down.
template <typename To, typename From>
void description(To &to, const From &from) {
  to.mode = from.mode;
  to.operation = from.operation;
  to.minlen = from.minlen;
  to.maxlen = from.maxlen;
  to.segsiz = from.segsiz;
  to.segmax = from.segmax;
  to.blockfact = from.blockfact;
  to.prealloc = from.prealloc;
  to.extension = from.extension;
  to.nkeys = from.nkeys;
  to.retrycount = from.retrycount;
  to.signconv = from.signconv;
  to.fileformat = from.fileformat;
  to.compress = from.compress;
  to.encrypt = from.encrypt;
  copy_text(to.name, from.name);
  copy_text(to.comment, from.comment);
  // A byte table rather than a text: zero bytes are valid entries, so it is copied whole. The
  // target's size is used, which needs a source table at least as long.
  memcpy(to.trans, from.trans, sizeof to.trans);
}

// The create tail after the description: the same 56 bytes in both forms.
constexpr size_t kMakeTail = sizeof(VX_MAKE1_INPUT) - offsetof(VX_MAKE1_INPUT, res9896_);
static_assert(kMakeTail == sizeof(VX_MAKE2_INPUT) - offsetof(VX_MAKE2_INPUT, res13992_), "create tails");
constexpr size_t kMakeHead = offsetof(VX_MAKE2_INPUT, make);
static_assert(kMakeHead == offsetof(VX_MAKE1_INPUT, make), "create heads");

}  // namespace

// Builds the block in three parts: the raw head, the converted description with its keys, and the
// raw tail. All key slots are converted, so a wrong nkeys does no harm here.
int32_t toVX_MAKE2_INPUT(VX_MAKE2_INPUT *to, const VX_MAKE1_INPUT *from, int32_t *len) {
  memcpy(to, from, kMakeHead);
  description(to->make, from->make);
  for (int k = 0; k < VX_MAXKEYS; ++k) key_up(to->make.key[k], from->make.key[k]);
  memcpy(to->res13992_, from->res9896_, kMakeTail);
  // A sender without VXSV_BLOCKS2 gets a serial segment size of 4. This comes after the block
  // copies so that none of them can overwrite it.
  if (!vxcbStructverHas(from->hdr.structver, VXSV_BLOCKS2)) to->srlsegsiz = 4;
  *len = sizeof *to;
  return 1;
}

// Gives 0 when a counted key uses something the old form cannot express. The test runs before the
// first write, so to is then untouched although *len is already set. Slots beyond nkeys are not
// tested, yet they are converted with the rest.
int32_t toVX_MAKE1_INPUT(VX_MAKE1_INPUT *to, const VX_MAKE2_INPUT *from, int32_t *len) {
  *len = sizeof *to;
  const unsigned nkeys = bounded_keys(from->make.nkeys);
  for (unsigned k = 0; k < nkeys; ++k)
    if (!key_fits_v1(from->make.key[k])) return 0;
  memcpy(to, from, kMakeHead);
  description(to->make, from->make);
  for (int k = 0; k < VX_MAXKEYS; ++k) key_down(to->make.key[k], from->make.key[k]);
  memcpy(to->res9896_, from->res13992_, kMakeTail);
  return 1;
}

// The forms name the file number differently, filno here and filno16 in the new one, so the fields
// are assigned singly. Fields not listed keep what the target held.
int32_t toVX_CLOSE2_INPUT(VX_CLOSE2_INPUT *to, const VX_CLOSE1_INPUT *from, int32_t *len) {
  to->hdr = from->hdr;
  to->drvfilemode = from->drvfilemode;
  to->filno16 = from->filno;
  to->context = from->context;
  to->io_context = from->io_context;
  copy_text(to->name, from->name);
  *len = sizeof *to;
  return 1;
}

int32_t toVX_CLOSE1_INPUT(VX_CLOSE1_INPUT *to, const VX_CLOSE2_INPUT *from, int32_t *len) {
  to->hdr = from->hdr;
  to->drvfilemode = from->drvfilemode;
  to->filno = from->filno16;
  to->context = from->context;
  to->io_context = from->io_context;
  copy_text(to->name, from->name);
  *len = sizeof *to;
  return 1;
}

// The reply's length covers the fixed part and the counted keys only: with 2 keys it is
// kOpenReplyFixed + 2 * sizeof(VX_KEY1). Later key slots are not written and must not be sent.
int32_t toVX_OPEN1_OUTPUT(VX_OPEN1_OUTPUT *to, const VX_OPEN2_OUTPUT *from, int32_t *len) {
  memcpy(to, from, kOpenReplyFixed);
  const unsigned nkeys = bounded_keys(from->nkeys);
  for (unsigned k = 0; k < nkeys; ++k) key_down(to->key[k], from->key[k]);
  *len = static_cast<int32_t>(kOpenReplyFixed + nkeys * sizeof(VX_KEY1));
  return 1;
}

// The length grows with the larger key element, so it has to be worked out anew and not taken from
// the old reply. No keys gives the fixed part alone.
int32_t toVX_OPEN2_OUTPUT(VX_OPEN2_OUTPUT *to, const VX_OPEN1_OUTPUT *from, int32_t *len) {
  memcpy(to, from, kOpenReplyFixed);
  const unsigned nkeys = bounded_keys(from->nkeys);
  for (unsigned k = 0; k < nkeys; ++k) key_up(to->key[k], from->key[k]);
  *len = static_cast<int32_t>(kOpenReplyFixed + nkeys * sizeof(VX_KEY2));
  return 1;
}

int32_t toVX_UNLOCK2_INPUT(VX_UNLOCK2_INPUT *to, const VX_UNLOCK1_INPUT *from, int32_t *len) {
  to->hdr = from->hdr;
  to->rec_offset = from->rec_offset;
  to->rec_offseth = from->rec_offseth;
  to->filno16 = from->filno;
  *len = sizeof *to;
  return 1;
}

int32_t toVX_UNLOCK1_INPUT(VX_UNLOCK1_INPUT *to, const VX_UNLOCK2_INPUT *from, int32_t *len) {
  to->hdr = from->hdr;
  to->rec_offset = from->rec_offset;
  to->rec_offseth = from->rec_offseth;
  to->filno = from->filno16;
  *len = sizeof *to;
  return 1;
}

// The data area is not carried by the conversions.
int32_t toVX_SQLINFO2_INPUT(VX_SQLINFO2_INPUT *to, const VX_SQLINFO1_INPUT *from, int32_t *len) {
  to->hdr = from->hdr;
  to->drvfilemode = from->drvfilemode;
  to->env = from->env;
  // The length of the text is carried although the text is not: the caller moves the data area
  // itself, and *len counts just the structure.
  to->xmllen = from->xmllen;
  to->filno16 = from->filno;
  *len = sizeof *to;
  return 1;
}

int32_t toVX_SQLINFO1_INPUT(VX_SQLINFO1_INPUT *to, const VX_SQLINFO2_INPUT *from, int32_t *len) {
  to->hdr = from->hdr;
  to->drvfilemode = from->drvfilemode;
  to->env = from->env;
  to->xmllen = from->xmllen;
  to->filno = from->filno16;
  *len = sizeof *to;
  return 1;
}

namespace {
// One template for both directions. A text too long for the target's field is cut, and the callers
// still return 1.
template <typename To, typename From>
void sqllink_fields(To &to, const From &from) {
  to.hdr = from.hdr;
  to.logerror = from.logerror;
  to.opcode = from.opcode;
  to.grant_public = from.grant_public;
  copy_text(to.name, from.name);
  copy_text(to.dbname, from.dbname);
  copy_text(to.symname, from.symname);
  copy_text(to.prefix, from.prefix);
  copy_text(to.server_name, from.server_name);
  copy_text(to.admin_word, from.admin_word);
  copy_text(to.datext, from.datext);
  copy_text(to.idxext, from.idxext);
  copy_text(to.table_owner, from.table_owner);
}
// Whatever precedes drvfilemode in the old form is moved as it stands, without a key conversion.
// The fields from there on are assigned by name, as their places are not assumed to match.
constexpr size_t kAddidxHead = offsetof(VX_ADDIDX2_INPUT, res13964_);
static_assert(kAddidxHead == offsetof(VX_ADDIDX1_INPUT, drvfilemode), "add-index heads");
}  // namespace

int32_t toVX_SQLLINK2_INPUT(VX_SQLLINK2_INPUT *to, const VX_SQLLINK1_INPUT *from, int32_t *len) {
  sqllink_fields(*to, *from);
  *len = sizeof *to;
  return 1;
}

int32_t toVX_SQLLINK1_INPUT(VX_SQLLINK1_INPUT *to, const VX_SQLLINK2_INPUT *from, int32_t *len) {
  sqllink_fields(*to, *from);
  *len = sizeof *to;
  return 1;
}

int32_t toVX_ADDIDX2_INPUT(VX_ADDIDX2_INPUT *to, const VX_ADDIDX1_INPUT *from, int32_t *len) {
  memcpy(to, from, kAddidxHead);
  to->drvfilemode = from->drvfilemode;
  to->env = from->env;
  to->x8mode = from->x8mode;
  to->filno16 = from->filno;
  to->rechdr = from->rechdr;
  to->is_huge = from->is_huge;
  to->is_vlen = from->is_vlen;
  // 4 is also the one size that toVX_ADDIDX1_INPUT lets through in the other direction.
  if (!vxcbStructverHas(from->hdr.structver, VXSV_SRLSEGSIZ)) to->srlsegsiz = 4;
  *len = sizeof *to;
  return 1;
}

// On a refusal *len is set but to is not written, so the caller must go by the return value.
int32_t toVX_ADDIDX1_INPUT(VX_ADDIDX1_INPUT *to, const VX_ADDIDX2_INPUT *from, int32_t *len) {
  *len = sizeof *to;
  if (from->srlsegsiz != 4) return 0;  // the old form has no room for another size
  memcpy(to, from, kAddidxHead);
  to->drvfilemode = from->drvfilemode;
  to->env = from->env;
  to->x8mode = from->x8mode;
  to->filno = from->filno16;
  to->rechdr = from->rechdr;
  to->is_huge = from->is_huge;
  to->is_vlen = from->is_vlen;
  return 1;
}
