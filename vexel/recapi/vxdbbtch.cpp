// Record batches: a read batch fetches blocks of records from the server
// and hands them out one by one; a delete batch removes the records of a
// key prefix in one request; insert and update batches collect records in
// a block and send it whenever it is full. Each running batch holds one of
// its session's batch numbers.
#include "vexel/vxdbbtch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxgvars.h"

namespace {

// The room the server may ask for after 429: beyond it the block size is
// not believed.
constexpr int64_t kMaxBlock = 64LL << 20;
// The header of an insert or update block: five words, the entry count in
// the third.
constexpr int32_t kHeader = 20;
// Repeats of a request after 429 before the server's answer is taken as it is.
constexpr int kMaxRegrowth = 8;
// Passed in place of the mode when the request is a pkeyreq2; the real mode then travels in its
// batchmode field.
constexpr uint32_t kExtendedCall = 0x2000000;

// Notes a nonzero code on the handle and returns it unchanged, so the exported calls can wrap
// their result in it. Success does not touch the handle's error.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

uint32_t op_of(uint32_t mode) { return mode & 0xFF; }
// A range test, so it depends on the read kinds being numbered together from VXBATCH_READKEY to
// VXBATCH_READPHYS.
bool is_read(uint32_t op) { return op >= VXBATCH_READKEY && op <= VXBATCH_READPHYS; }
bool is_write(uint32_t op) { return op == VXBATCH_INSERT || op == VXBATCH_UPDATE; }
bool lean(const VXDBRECORD *r) { return (r->batch_mode & VXBATCH_LEAN) != 0; }
bool has_mask(const VXDBRECORD *r) { return r->fieldmask && _vxdbListCount(r->fieldmask) > 0; }
// Values 0 and 4 of isvarlen count as fixed length; the others put a four-byte length in front of
// an entry's record.
bool var_part(const VXDBTABLE *t) { return t->isvarlen != 0 && t->isvarlen != 4; }
bool huge(const VXDBTABLE *t) { return (t->create_mode & (VXCREATE_HUGEFILE | VXCREATE_PARTAUTO)) != 0; }
// Width of the record position at the head of an entry. Reading and inserting both use it, so a
// change here alters both layouts.
int32_t pos_size(const VXDBTABLE *t) { return huge(t) ? 8 : 4; }
// Any one of filter, range or field mask forces the pkeyreq2 form for the start of a read batch,
// and rules out insert and update batches.
bool extended(const VXDBRECORD *r) { return r->batch_filter || r->batch_rngseg > 0 || has_mask(r); }

// The record API's flags and the engine's batch bits they become; other
// bits are not passed on.
struct FlagBit {
  uint32_t api, engine;
};
const FlagBit kFlags[] = {
    {0x200, 0x100},        {0x400, 0x40000},    {0x800, 0x10},        {0x1000, 0x8000},
    {0x2000, 0x800},       {0x4000, 0x1000},    {0x8000, 0x100000},   {0x10000, 0x80000},
    {0x20000, 0x2000},     {0x40000, 0x8000000}, {VXBATCH_AUTOBUF, 0x10000000}, {0x100000, 0x20000000},
};

// Bits are mapped one by one: an api mode with 0x200 and 0x1000 gives 0x100 | 0x8000 = 0x8100. The
// operation in the low byte is not carried over; callers add its engine code themselves.
uint32_t xlate(uint32_t mode) {
  uint32_t e = 0;
  for (const FlagBit &f : kFlags)
    if (mode & f.api) e |= f.engine;
  return e;
}

// The api flag 0x1000 becomes 0x8000 here just as in kFlags, so the closing call carries the same
// engine bit as the batch's other requests.
uint32_t close_mode(const VXDBRECORD *r) { return (r->batch_mode & 0x1000) ? 0x8001 : 1; }

// Gives null for the physical order, which has no index; callers that need an index turn null into
// error 80.
pVXDBINDEX default_index(pVXDBRECORD r) {
  pVXDBTABLE t = r->pTable;
  switch (r->idxno) {
    case VXDB_RECBYT_INDEX: return t->recbytidx;
    case VXDB_ROWID_INDEX: return t->rowididx;
    case VXDB_PARTITION_INDEX: return t->prtidx;
    case VXDB_PHYSICAL_INDEX: return nullptr;
    default: return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, r->idxno));
  }
}

// The engine mode of a request. start: the first request of a read batch
// (else a further block).
uint32_t read_mode(const VXDBRECORD *r, bool start) {
  const uint32_t op = op_of(r->batch_mode);
  // The low two bits tell a start (3) from a further block (2): 0x23 against 0x22. do_batch
  // rewrites just these bits when it repeats a request, so they must stay apart from the rest.
  uint32_t m = start ? (lean(r) ? 0x200003 : 0x23) : (lean(r) ? 0x200002 : 0x22);
  if (op == VXBATCH_READPHYS) m |= 0x10000;
  if (op == VXBATCH_READINDEX) m |= 0x20000;
  return m | xlate(r->batch_mode);
}

uint32_t write_mode(const VXDBRECORD *r) {
  // Lean batches swap the plain code for one with 0x200000: 38 becomes 0x200006 for inserts and 37
  // becomes 0x200005 for updates.
  uint32_t m = op_of(r->batch_mode) == VXBATCH_INSERT ? (lean(r) ? 0x200006 : 38) : (lean(r) ? 0x200005 : 37);
  return m | xlate(r->batch_mode);
}

// Resets the running state but leaves filter, range and field mask alone, so they serve the next
// batch too. The batch number is only zeroed here; a held one has to be released beforehand, or it
// can no longer be found through the record.
void clear_batch(pVXDBRECORD r) {
  r->batchnum = 0;
  r->batch_mode = 0;
  r->batch_total = r->batch_avail = r->batch_count = 0;
  r->batch_keylen = r->batch_keysize = 0;
  r->batch_key = _vxdb_free(r->batch_key);
  r->batch_offset = 0;
  r->batch_buffer = static_cast<unsigned char *>(_vxdb_free(r->batch_buffer));
  r->batch_ptr = nullptr;
  r->batch_size = 0;
}

// The block: length 0 or less is 128 fixed records.
VXDBRET make_buffer(pVXDBRECORD r, int32_t length) {
  // With a fixed length of 100 the default block is 12800 bytes. The sum is done in 64 bits so
  // that the limit is tested before the narrowing to int32_t.
  int64_t n = length > 0 ? length : 128LL * (r->pTable->fixreclen > 0 ? r->pTable->fixreclen : 1);
  if (n > kMaxBlock) return VXDBRET_TOOBIG;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(n), 1));
  if (!b) return VXDBRET_NOMEMORY;
  // The old block is dropped only once the new one exists, so a failure leaves the record's block
  // as it was. Nothing is copied across: pending entries must be sent before this is called.
  _vxdb_free(r->batch_buffer);
  r->batch_buffer = r->batch_ptr = b;
  r->batch_size = static_cast<int32_t>(n);
  return VXDBRET_OK;
}

// The batch key from the buffer (none when an extended request carries a
// range), its lengths kept; the plain request gets its first bytes.
VXDBRET make_key(pVXDBRECORD r, int32_t target_len, PKEYREQ *plain, pkeyreq2 *ext) {
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;
  // target_len is the leading part of the key to match, from 0 to the whole key. The key is still
  // built at full length, because vxdbBuildTargetKey is given room for all of it.
  if (target_len > ix->key_length) return VXDBRET_TOOBIG;
  if (target_len < 0) return VXDBRET_INVARG;
  if (!(ext && r->batch_rngseg > 0)) {
    auto *key = static_cast<unsigned char *>(_vxdb_alloc(ix->key_length > 0 ? ix->key_length : 1, 1));
    if (!key) return VXDBRET_NOMEMORY;
    int32_t size = ix->key_length;
    VXDBRET e = vxdbBuildTargetKey(r, VXFIND_EQ, key, &size);
    if (e) {
      _vxdb_free(key);
      return e;
    }
    // Replaced only after the build succeeded. The record owns the key from here, since next_block
    // sends it again with every further block.
    _vxdb_free(r->batch_key);
    r->batch_key = key;
  }
  r->batch_keylen = static_cast<int16_t>(target_len);
  r->batch_keysize = static_cast<int16_t>(ix->key_length);
  if (plain) {
    std::memset(plain, 0, sizeof *plain);
    // The plain request carries the key inside itself, so it is cut to 1024 bytes: a target_len of
    // 1500 sends 1024.
    plain->siglen = static_cast<COUNT>(target_len > 1024 ? 1024 : target_len);
    if (r->batch_key) std::memcpy(plain->target, r->batch_key, static_cast<size_t>(plain->siglen));
  } else if (ext) {
    ext->siglen = static_cast<COUNT>(target_len);
    // The extended request points at the record's key instead of copying it, so batch_key must
    // outlive the call. With a range no key was built, and set_req2 fills in the target
    // afterwards.
    ext->target = static_cast<char *>(r->batch_key);
  }
  return VXDBRET_OK;
}

// The extended request's mode, field mask, filter and range. The mask
// lists descriptor positions: the null flags', the row id's, then the
// masked fields by field number.
VXDBRET set_req2(pVXDBRECORD r, pkeyreq2 *q, uint32_t mode, uint32_t **mask_out) {
  q->batchmode = mode;
  if (has_mask(r)) {
    int32_t n = _vxdbListCount(r->fieldmask);
    // Two extra places cover the null flag and the row id, which can come ahead of the n masked
    // fields.
    auto *m = static_cast<uint32_t *>(_vxdb_alloc(n + 2, 4));
    if (!m) return VXDBRET_NOMEMORY;
    auto position = [&](pVXDBDATA d) -> uint32_t {
      // Positions are offsets into r->fields, so the fourth descriptor gives 3. A descriptor that
      // is missing gives 0xFFFFFFFF.
      return d ? static_cast<uint32_t>(d - r->fields) : 0xFFFFFFFFu;
    };
    int32_t k = 0;
    if (r->pTable->has_nulfield) m[k++] = position(r->pNullFlag);
    if (r->pTable->has_rowid) m[k++] = position(r->pRowid);
    std::vector<int64_t> fields;
    for (int32_t i = 0; i < n; i++) {
      auto *e = static_cast<const int64_t *>(_vxdbListItem(r->fieldmask, i));
      if (e) fields.push_back(*e);
    }
    // unpack_masked sorts the same list the same way and reads values by order alone. If the two
    // orders differed, values would land in the wrong fields.
    std::sort(fields.begin(), fields.end());
    for (int64_t f : fields) m[k++] = position(_vxdbGetData(r, static_cast<int32_t>(f)));
    q->fldmask = m;
    q->nfields = static_cast<COUNT>(k);
    *mask_out = m;
  }
  if (r->batch_filter) q->filter = r->batch_filter;
  // Lower and upper keys and operators are lent from the record, not copied. This overrides the
  // target and length set by make_key, so it must run after it.
  if (r->batch_rngseg > 0) {
    pVXDBINDEX ix = default_index(r);
    if (!ix) return 80;
    q->nsegs = static_cast<COUNT>(r->batch_rngseg);
    q->siglen = static_cast<COUNT>(ix->key_length);
    q->operators = r->batch_rngop;
    q->target = static_cast<char *>(r->batch_rnglk);
    q->utarget = static_cast<char *>(r->batch_rnguk);
  }
  return VXDBRET_OK;
}

int32_t bavail_of(const void *req, bool ext) {
  return ext ? static_cast<const pkeyreq2 *>(req)->bavail : static_cast<const PKEYREQ *>(req)->bavail;
}

// Sends a read request with the block. On 429 with VXBATCH_AUTOBUF the
// block becomes the size the server asks plus 20 and the request goes
// again as a further block (an extended start of the index or physical
// kinds is cancelled and sent again as it was).
VXDBRET do_batch(pVXDBRECORD r, int32_t file, void *req, bool ext, uint32_t mode) {
  unsigned char saved[28];
  const size_t words = ext ? 28 : 20;
  // The call hands its results back inside the request, so the leading bytes are kept to restore
  // them before a repeat.
  std::memcpy(saved, req, words);
  for (int pass = 0;; pass++) {
    VXDBRET e = _vxdbBATSETX(file, req, r->batch_buffer, r->batch_size, ext ? kExtendedCall : mode);
    // Other errors, batches without VXBATCH_AUTOBUF and a ninth 429 in a row go straight back to
    // the caller: one first try plus kMaxRegrowth repeats.
    if (e != 429 || !(r->batch_mode & VXBATCH_AUTOBUF) || pass >= kMaxRegrowth) return e;
    // Must be read before the saved bytes are put back over the request. If the server asks for
    // 5000, the new block has 5020 bytes; an answer of zero or less ends in VXDBRET_TOOBIG.
    int64_t need = static_cast<int64_t>(bavail_of(req, ext)) + 20;
    if (need <= 20 || need > kMaxBlock) return VXDBRET_TOOBIG;
    std::memcpy(req, saved, words);
    if ((e = make_buffer(r, static_cast<int32_t>(need)))) return e;
    if (!ext) {
      // Only the start bits change: 0x23 becomes 0x22, and all other mode bits stay.
      mode = (mode & ~3u) | 2;
    } else {
      auto *q = static_cast<pkeyreq2 *>(req);
      if ((q->batchmode & 3) == 3 && (q->batchmode & 0x60100)) {
        PKEYREQ none{};
        (void)_vxdbBATSETX(file, &none, nullptr, 0, close_mode(r));
      } else {
        q->batchmode = (q->batchmode & ~3u) | 2;
      }
      std::memcpy(saved, req, words);
    }
  }
}

// A transaction for a table written with pre-images or a log, when none
// runs: began says whether it was begun here.
VXDBRET begin_if_needed(pVXDBRECORD r, bool *began) {
  *began = false;
  pVXDBSESSION s = r->pTable->pSession;
  // A transaction already running belongs to the caller and is left alone; began stays false, and
  // end_begun will then neither commit nor abort it.
  if (!s || vxdbIsTransActive(s) || !(r->pTable->create_mode & (VXCREATE_PREIMG | VXCREATE_TRNLOG)))
    return VXDBRET_OK;
  VXDBRET e = vxdbBegin(s);
  *began = e == VXDBRET_OK;
  return e;
}

VXDBRET end_begun(pVXDBRECORD r, bool began, VXDBRET e) {
  if (!began) return e;
  pVXDBSESSION s = r->pTable->pSession;
  // The first error is what the caller sees, so the result of the abort is dropped. On success the
  // result is that of the commit.
  if (e) {
    (void)vxdbAbort(s);
    return e;
  }
  return vxdbCommit(s);
}

VXDBRET take_number(pVXDBRECORD r) {
  // The number is kept in the record from here on; end_batch gives it back to the session.
  int16_t n = _vxdbAvalilableBatchNo(r->pTable->pSession);
  if (n <= 0) return VXDBRET_NOMOREBATCHES;
  r->batchnum = n;
  return VXDBRET_OK;
}

// Pending insert or update entries sent: the header written (count in the
// third word), inserts on the data file, updates on the default index.
VXDBRET send_entries(pVXDBRECORD r) {
  // Nothing pending is a success without any request, so callers need not check the count first.
  if (r->batch_count <= 0) return VXDBRET_OK;
  pVXDBTABLE t = r->pTable;
  int32_t file = t->datno;
  if (op_of(r->batch_mode) == VXBATCH_UPDATE) {
    pVXDBINDEX ix = default_index(r);
    if (!ix) return 80;
    file = ix->idxno;
  }
  bool began = false;
  // Begun before the batch request so that the whole block is committed or undone together when no
  // transaction was running.
  VXDBRET e = begin_if_needed(r, &began);
  if (e) return e;
  std::memset(r->batch_buffer, 0, kHeader);
  const uint32_t count = static_cast<uint32_t>(r->batch_count);
  std::memcpy(r->batch_buffer + 8, &count, 4);  // the engine client's (machine) order
  e = _vxdbCHGBAT(r->batchnum);
  if (!e) {
    // The length leaves out the header. Two entries of 104 bytes put batch_ptr at 228, so the
    // count is 2 and the length 208.
    auto len = static_cast<int32_t>(r->batch_ptr - r->batch_buffer - kHeader);
    e = _vxdbBATSETX(file, r->batch_buffer, nullptr, len, write_mode(r));
  }
  if (!e) {
    // Emptied only when the request succeeded; after an error the entries and their count stay in
    // the block.
    r->batch_count = 0;
    r->batch_ptr = r->batch_buffer + kHeader;
  }
  return end_begun(r, began, e);
}

VXDBRET start_read(pVXDBRECORD r, uint32_t op, int32_t target_len, int32_t buffer_len) {
  pVXDBTABLE t = r->pTable;
  const bool ext = extended(r);
  PKEYREQ plain{};
  pkeyreq2 req2{};
  uint32_t *mask = nullptr;
  int32_t file = t->datno;
  VXDBRET e = VXDBRET_OK;
  if (op != VXBATCH_READPHYS) {
    pVXDBINDEX ix = default_index(r);
    if (!ix) return 80;
    file = ix->idxno;
  }
  // The engine client packs an extended start with a position (the
  // physical read's 0x10000) in its short form unless the server takes
  // the marked one: the filter, range and mask would not reach the server
  // and the blocks would not be what the record expects.
  if (ext && op == VXBATCH_READPHYS) {
    vxgvars *g = vxThrdGet();
    // Refused before a block or batch number is taken, so nothing has to be given back.
    if (!g || !(g->svxsrbytatr & 0x200000)) return VXDBRET_NOTSUPPORTED;
  }
  // Just one of the two request forms is passed, and make_key fills the one it gets. The index and
  // physical reads start without a key.
  if (op == VXBATCH_READKEY) e = make_key(r, target_len, ext ? nullptr : &plain, ext ? &req2 : nullptr);
  if (!e) e = make_buffer(r, buffer_len);
  if (!e) e = take_number(r);
  // A session can run several batches, so the record's own number is made current before a request
  // is sent. The other request paths in these helpers do the same.
  if (!e) e = _vxdbCHGBAT(r->batchnum);
  const uint32_t mode = read_mode(r, true);
  if (!e && ext) e = set_req2(r, &req2, mode, &mask);
  if (!e) e = do_batch(r, file, ext ? static_cast<void *>(&req2) : &plain, ext, mode);
  if (!e) {
    // The counts come back in the request that was sent, so they are read from the form in use.
    // batch_count then falls by one with each record handed out.
    r->batch_total = ext ? req2.btotal : plain.btotal;
    r->batch_avail = ext ? req2.bavail : plain.bavail;
    r->batch_count = ext ? req2.breturn : plain.breturn;
    r->batch_ptr = r->batch_buffer;
  }
  // Freed on success and failure alike: the mask serves the start request only, and set_req2
  // leaves it to this function. It is null when no mask was made.
  _vxdb_free(mask);
  return e;
}

VXDBRET start_delete(pVXDBRECORD r, int32_t target_len) {
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;
  bool began = false;
  VXDBRET e = begin_if_needed(r, &began);
  if (e) return e;
  PKEYREQ q{};
  e = make_key(r, target_len, &q, nullptr);
  if (!e) e = take_number(r);
  if (!e) e = _vxdbCHGBAT(r->batchnum);
  // A delete is complete with this one request and needs no block, but the batch keeps its number
  // until it is ended.
  if (!e) e = _vxdbBATSETX(ix->idxno, &q, nullptr, 0, 4 | xlate(r->batch_mode));
  if (!e) {
    r->batch_total = q.btotal;
    r->batch_avail = q.bavail;
    r->batch_count = q.breturn;
  }
  // Passes e on, so a failure after the begin, even in make_key or take_number, aborts the
  // transaction begun here.
  return end_begun(r, began, e);
}

VXDBRET set_batch(pVXDBRECORD r, uint32_t mode, int32_t target_len, int32_t buffer_len) {
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  // One batch per record: the earlier one has to be ended first, even if all its records have been
  // read.
  if (r->batchnum) return VXDBRET_BATCHISACTIVE;
  const uint32_t op = op_of(mode);
  if (op < VXBATCH_READKEY || op > VXBATCH_UPDATE) return VXDBRET_INVBATCHMODE;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r)) || (e = _vxdbFixRecordBuffer(r, 0))) return e;
  // Must come before batch_mode is set, because it zeroes that field.
  clear_batch(r);
  // A length of 0 gives the default block and lets it grow on 429. A negative length gives the
  // same default size but does not switch growth on.
  r->batch_mode = mode | (buffer_len == 0 ? VXBATCH_AUTOBUF : 0);
  if (is_read(op)) return start_read(r, op, target_len, buffer_len);
  if (op == VXBATCH_DELETE) return start_delete(r, target_len);
  if (extended(r)) return VXDBRET_NOTSUPPORTED;
  if ((e = make_buffer(r, buffer_len))) return e;
  // Even an empty block needs room for its header: a length of 10 is raised to 20. The first
  // insert then finds no room and enlarges the block to fit.
  if (r->batch_size < kHeader && (e = make_buffer(r, kHeader))) return e;
  if ((e = take_number(r))) return e;
  r->batch_ptr = r->batch_buffer + kHeader;
  return VXDBRET_OK;
}

// A further block of a read batch: 428 when the server has no more.
VXDBRET next_block(pVXDBRECORD r) {
  pVXDBTABLE t = r->pTable;
  int32_t file = t->datno;
  if (op_of(r->batch_mode) != VXBATCH_READPHYS) {
    pVXDBINDEX ix = default_index(r);
    if (!ix) return 80;
    file = ix->idxno;
  }
  VXDBRET e = _vxdbCHGBAT(r->batchnum);
  if (e) return e;
  PKEYREQ q{};
  // The further request is always the plain form, also after an extended start. It repeats the
  // batch key with the same cut to 1024 bytes as the start.
  q.siglen = static_cast<COUNT>(r->batch_keylen > 1024 ? 1024 : r->batch_keylen);
  if (r->batch_key && q.siglen > 0) std::memcpy(q.target, r->batch_key, static_cast<size_t>(q.siglen));
  if ((e = do_batch(r, file, &q, false, read_mode(r, false)))) return e;
  r->batch_count = q.breturn;
  r->batch_ptr = r->batch_buffer;
  // An answer without records is turned into 428, so that next_batch does not try to read an entry
  // from an empty block.
  return r->batch_count > 0 ? VXDBRET_OK : 428;
}

// A 32-bit word of a block in the machine's order.
uint32_t word_at(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The masked fields of an entry [p, end): null bitmap, row id, the fields
// in field-number order.
VXDBRET unpack_masked(pVXDBRECORD r, const unsigned char *p, const unsigned char *end) {
  pVXDBTABLE t = r->pTable;
  std::vector<int64_t> fields;
  for (int32_t i = 0; i < _vxdbListCount(r->fieldmask); i++) {
    auto *e = static_cast<const int64_t *>(_vxdbListItem(r->fieldmask, i));
    if (e) fields.push_back(*e);
  }
  std::sort(fields.begin(), fields.end());
  const unsigned char *bitmap = nullptr;
  if (t->has_nulfield) {
    // Adding 8 before dividing leaves one bit more than the values counted: 6 fields and a row id
    // give 15 / 8 = 1 byte, 7 fields and a row id give 16 / 8 = 2.
    size_t n = (fields.size() + (t->has_rowid ? 1 : 0) + 8) / 8;
    if (static_cast<size_t>(end - p) < n) return VXDBRET_INVBUFFER;
    bitmap = p;
    p += n;
  }
  if (t->has_rowid && r->pRowid) {
    int32_t n = r->pRowid->flen;
    if (end - p < n) return VXDBRET_INVBUFFER;
    if (r->pRowid->fdata) std::memcpy(r->pRowid->fdata, p, static_cast<size_t>(n));
    p += n;
  }
  for (size_t i = 0; i < fields.size(); i++) {
    pVXDBDATA d = _vxdbGetData(r, static_cast<int32_t>(fields[i]));
    if (!d) return VXDBRET_INVBUFFER;
    size_t prefix = 0, len = 0;
    const size_t left = static_cast<size_t>(end - p);
    switch (d->ftype) {
      case VX_STRING: {
        const void *z = std::memchr(p, 0, left);
        if (!z) return VXDBRET_INVBUFFER;
        // The terminator belongs to the value and is counted. Searching only the bytes left keeps
        // an unterminated string from being read past the entry.
        len = static_cast<size_t>(static_cast<const unsigned char *>(z) - p) + 1;
        break;
      }
      // The counted strings differ only in the width of their length. A VX_2STRING of 5 bytes
      // takes 7 in the entry, and its value starts at p + 2.
      case VX_PSTRING: prefix = 1; break;
      case VX_2STRING: prefix = 2; break;
      case VX_4STRING:
      case VX_JSON: prefix = 4; break;
      default: len = static_cast<size_t>(d->flen > 0 ? d->flen : 0); break;
    }
    if (prefix) {
      if (left < prefix) return VXDBRET_INVBUFFER;
      uint32_t n = p[0];
      if (prefix == 2) {
        uint16_t h;
        std::memcpy(&h, p, 2);  // machine order
        n = h;
      } else if (prefix == 4) {
        n = word_at(p);
      }
      len = prefix + n;
    }
    if (len > left) return VXDBRET_INVBUFFER;
    // Bits follow the sorted order of the masked fields, not field numbers: the eleventh one (i =
    // 10) is bit 2 of byte 1. A null value is not set, yet its bytes are still stepped over.
    const bool null = bitmap && (bitmap[i / 8] & (1u << (i % 8)));
    if (!null) {
      VXDBRET e = vxdbSetFieldAsBinary(r, static_cast<int32_t>(fields[i]), p + prefix,
                                       static_cast<int32_t>(len - prefix));
      if (e) return e;
    }
    p += len;
  }
  // The entry must be used up exactly; bytes left over mean that its layout and the mask do not
  // agree.
  return p == end ? VXDBRET_OK : VXDBRET_INVBUFFER;
}

VXDBRET next_batch(pVXDBRECORD r) {
  if (!r->batchnum) return VXDBRET_BATCHNOTACTIVE;
  if (!is_read(op_of(r->batch_mode))) return VXDBRET_INVBATCHMODE;
  VXDBRET e = _vxdbRecordContext(r);
  if (e) return e;
  // The next block is fetched only when the current one is used up, so most calls need no request.
  // The 428 of next_block reaches the caller as the end of the batch.
  if (r->batch_count <= 0 && (e = next_block(r))) return e;
  pVXDBTABLE t = r->pTable;
  unsigned char *const end = r->batch_buffer + r->batch_size;
  unsigned char *p = r->batch_ptr;
  // The pointer is checked against the block before anything is read, and the room left is checked
  // again ahead of each part of the entry.
  if (!p || p < r->batch_buffer || p > end) return VXDBRET_INVBUFFER;
  if ((e = vxdbClearRecord(r))) return e;
  const int32_t psz = pos_size(t);
  if (end - p < psz) return VXDBRET_INVBUFFER;
  // An eight-byte position has its high word first: words 1 and 0x10 give 0x100000010.
  VXOFFSET pos = psz == 8 ? (static_cast<VXOFFSET>(word_at(p)) << 32) | word_at(p + 4) : word_at(p);
  p += psz;
  // A lean entry is the position alone, so no record data follows and only recbyt is set after the
  // clear.
  if (lean(r)) {
    r->batch_ptr = p;
    r->batch_count--;
    r->recbyt = pos;
    return VXDBRET_OK;
  }
  const bool mask = has_mask(r);
  int64_t len = r->fixrec_len > 0 ? r->fixrec_len : t->fixreclen;
  // Variable tables and masked reads carry a length word. Otherwise the length is the record's own
  // fixed one, or the table's if the record has none.
  if (var_part(t) || mask) {
    if (end - p < 4) return VXDBRET_INVBUFFER;
    len = static_cast<int32_t>(word_at(p));
    p += 4;
  }
  if (len < 0 || len > end - p) return VXDBRET_INVBUFFER;
  if (!mask) {
    if (len > r->recbuf_size && (e = _vxdbRecordSetSize(r, static_cast<int32_t>(len)))) return e;
    std::memcpy(r->recbuf, p, static_cast<size_t>(len));
    // The tail is zeroed so that a shorter record does not show bytes of a longer one read before.
    if (len < r->recbuf_size) std::memset(r->recbuf + len, 0, static_cast<size_t>(r->recbuf_size - len));
    r->recbuf_len = static_cast<int32_t>(len);
    r->is_new = 0;
    r->has_changed = 0;
    r->need_resize = 0;
    if ((e = _vxdbUpdateRecord(r, 0))) return e;
    // _vxdbUpdateRecord works on recbuf, so its length is compared with the entry's again; a
    // record longer than its entry is refused.
    if (r->recbuf_len > len) return VXDBRET_INVBUFFER;
  } else if ((e = unpack_masked(r, p, p + len))) {
    return e;
  }
  // The position in the block moves on only after the entry was taken over whole. After an error
  // above, batch_ptr and batch_count still stand at this entry.
  r->batch_ptr = p + len;
  r->batch_count--;
  r->is_new = 0;
  r->has_changed = 0;
  r->recbyt = pos;
  return VXDBRET_OK;
}

VXDBRET insert_batch(pVXDBRECORD r) {
  if (!r->batchnum) return VXDBRET_BATCHNOTACTIVE;
  const uint32_t op = op_of(r->batch_mode);
  if (!is_write(op)) return VXDBRET_INVBATCHMODE;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r))) return e;
  r->need_resize = 1;  // packed to its exact length
  if ((e = _vxdbFixRecordBuffer(r, 0)) || (e = TouchFields(r, op == VXBATCH_INSERT))) return e;
  pVXDBTABLE t = r->pTable;
  const bool var = var_part(t);
  const int64_t reclen = var ? r->recbuf_len : (r->fixrec_len > 0 ? r->fixrec_len : r->recbuf_len);
  // A bare entry of a variable table keeps its length: the next would not
  // be found otherwise.
  const int64_t pos_field = lean(r) || op == VXBATCH_UPDATE ? 0 : pos_size(t);
  // An entry is a zeroed position, a length and the record, the first two only where needed. A
  // 100-byte record of a variable table with four-byte positions takes 4 + 4 + 100 = 108 on
  // insert, and 104 on update.
  const int64_t entry = pos_field + (var ? 4 : 0) + reclen;
  if (entry + kHeader > kMaxBlock) return VXDBRET_TOOBIG;
  // The block is sent when the next entry does not fit, not when the last one fills it. The final
  // entries thus wait for end_batch, and an error from the server can surface on a later insert.
  if (r->batch_buffer + r->batch_size - r->batch_ptr < entry) {
    if ((e = send_entries(r))) return e;
    if (r->batch_size - kHeader >= entry) {
      r->batch_ptr = r->batch_buffer + kHeader;
    } else {
      // Reached only after the pending entries are gone, as make_buffer discards the old block. An
      // entry larger than the block gets one of exactly its size plus the header.
      if ((e = make_buffer(r, static_cast<int32_t>(entry + kHeader)))) return e;
      r->batch_ptr = r->batch_buffer + kHeader;
    }
  }
  unsigned char *w = r->batch_ptr;
  std::memset(w, 0, static_cast<size_t>(pos_field));
  w += pos_field;
  if (var) {
    const uint32_t l = static_cast<uint32_t>(reclen);
    std::memcpy(w, &l, 4);
    w += 4;
  }
  std::memcpy(w, r->recbuf, static_cast<size_t>(reclen));
  r->batch_ptr = w + reclen;
  r->batch_count++;
  return VXDBRET_OK;
}

VXDBRET end_batch(pVXDBRECORD r) {
  pVXDBTABLE t = r->pTable;
  // Without a running batch or an active table no request is made; a number still held is given
  // back and the state cleared. Ending twice is therefore harmless and gives VXDBRET_OK.
  if (!r->batchnum || !t || !t->is_active) {
    if (r->batchnum && t && t->pSession) _vxdbReleaseBatchNo(t->pSession, r->batchnum);
    clear_batch(r);
    return VXDBRET_OK;
  }
  VXDBRET first = _vxdbRecordContext(r);
  // Sends what insert_batch left in the block. An error here is remembered, but the batch is still
  // closed.
  if (!first && is_write(op_of(r->batch_mode))) first = send_entries(r);
  VXDBRET e = _vxdbCHGBAT(r->batchnum);
  if (e) return e;
  PKEYREQ none{};
  e = _vxdbBATSETX(t->datno, &none, nullptr, 0, close_mode(r));
  // 426 on closing is not reported. Of the other errors the earliest wins, so a failed send is not
  // hidden by a failed close.
  if (e && e != 426 && !first) first = e;
  e = _vxdbFREBATN(r->batchnum);
  if (e && !first) first = e;
  // Has to precede clear_batch, which zeroes the number.
  _vxdbReleaseBatchNo(t->pSession, r->batchnum);
  clear_batch(r);
  return first;
}

VXDBRET set_filter(pVXDBRECORD r, const char *text) {
  if (r->batchnum) return VXDBRET_BATCHISACTIVE;
  // Null or empty text removes the filter, which is also the way to replace one, since setting a
  // second is refused.
  if (!text || !*text) {
    r->batch_filter = static_cast<char *>(_vxdb_free(r->batch_filter));
    return VXDBRET_OK;
  }
  // A filter already set on the record itself blocks a batch filter as well, not only an earlier
  // batch filter.
  if (r->batch_filter || r->filtertype != VXFILTER_NONE || r->filterexpr) return VXDBRET_ALREADYSET;
  size_t n = std::strlen(text) + 1;
  if (n > 0x7FFFFFFF) return VXDBRET_TOOBIG;
  auto *c = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n), 1));
  if (!c) return VXDBRET_NOMEMORY;
  std::memcpy(c, text, n);
  r->batch_filter = c;
  return VXDBRET_OK;
}

void range_free(pVXDBRECORD r) {
  r->batch_rnglk = _vxdb_free(r->batch_rnglk);
  r->batch_rnguk = _vxdb_free(r->batch_rnguk);
  r->batch_rngop = static_cast<int32_t *>(_vxdb_free(r->batch_rngop));
  // A zero segment count is what marks the range as off for extended and set_req2.
  r->batch_rngseg = 0;
}

VXDBRET range_on(pVXDBRECORD r, int32_t segs, void *lower, void *upper, int32_t *ops) {
  if (r->batchnum) return VXDBRET_BATCHISACTIVE;
  if (segs <= 0) return VXDBRET_INVARG;
  if (r->batch_rngseg > 0) return VXDBRET_ALREADYSET;
  // The upper key may be null, but the lower key and the operators are required.
  if (!lower || !ops) return VXDBRET_ARGNUL;
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;
  const int32_t klen = ix->key_length > 0 ? ix->key_length : 1;
  r->batch_rnglk = _vxdb_alloc(klen, 1);
  r->batch_rnguk = upper ? _vxdb_alloc(klen, 1) : nullptr;
  r->batch_rngop = static_cast<int32_t *>(_vxdb_alloc(segs, 4));
  // Any failed allocation drops all three, so no half-built range stays in the record.
  if (!r->batch_rnglk || (upper && !r->batch_rnguk) || !r->batch_rngop) {
    range_free(r);
    return VXDBRET_NOMEMORY;
  }
  // The copy takes the whole key length whatever segs is, so the caller's keys must be that long.
  // With a 12-byte key and 2 segments, 12 bytes are read from each key and 8 from the operators.
  std::memcpy(r->batch_rnglk, lower, static_cast<size_t>(klen));
  if (upper) std::memcpy(r->batch_rnguk, upper, static_cast<size_t>(klen));
  std::memcpy(r->batch_rngop, ops, 4 * static_cast<size_t>(segs));
  // Set last, so a count above zero means that the arrays are complete.
  r->batch_rngseg = segs;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

// Accepts null and returns the code without noting it on the handle, unlike vxdbEndBatch.
VXDBRET _vxdbEndRecordBatch(pVXDBRECORD r) { return r ? end_batch(r) : VXDBRET_OK; }

// Ends the batch, then frees the filter and range, which clear_batch leaves for further batches.
// The record itself is not freed.
void _vxdbFreeRecordBatch(pVXDBRECORD r) {
  if (!r) return;
  (void)end_batch(r);
  r->batch_filter = static_cast<char *>(_vxdb_free(r->batch_filter));
  range_free(r);
}

VX_API VXDBRET vxdbSetBatch(VXHANDLE Handle, VXBATCH_MODE mode, int32_t targetLen, int32_t bufferLen) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  // The helper does the work, and fail notes its error on the record. A handle that is no record
  // returns earlier, with nothing noted.
  return fail(r, set_batch(r, mode, targetLen, bufferLen));
}

VX_API VXDBRET vxdbNextBatch(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, next_batch(r));
}

VX_API VXDBRET vxdbInsertBatch(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, insert_batch(r));
}

VX_API VXDBRET vxdbEndBatch(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, end_batch(r));
}

static int32_t read_count(VXHANDLE Handle, int32_t VXDBRECORD::*field) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) {
    (void)vxdbSetError(Handle, VXDBRET_NOTRECORD);
    // The code is negated so that it cannot be taken for a count. Without a running read batch the
    // answer is 0.
    return -VXDBRET_NOTRECORD;
  }
  return r->batchnum && is_read(op_of(r->batch_mode)) ? r->*field : 0;
}

// Taken from the start of the batch; further blocks do not change it.
VX_API int32_t vxdbBatchTotal(VXHANDLE Handle) { return read_count(Handle, &VXDBRECORD::batch_total); }
VX_API int32_t vxdbBatchLocked(VXHANDLE Handle) { return read_count(Handle, &VXDBRECORD::batch_avail); }
// What is still unread in the current block, not its original size: after 3 of 10 records it is 7.
VX_API int32_t vxdbBatchLoaded(VXHANDLE Handle) { return read_count(Handle, &VXDBRECORD::batch_count); }

// Includes VXBATCH_AUTOBUF if a buffer length of 0 switched it on, so it can differ from the mode
// passed in.
VX_API VXBATCH_MODE vxdbBatchMode(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r && r->batchnum ? r->batch_mode : 0;
}

VX_API int32_t vxdbIsBatchActive(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r && r->batchnum ? 1 : 0;
}

// The filter and range calls return their code without noting it on the handle.
VX_API VXDBRET vxdbSetBatchFilter(VXHANDLE Handle, const char *filter) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? set_filter(r, filter) : VXDBRET_NOTRECORD;
}

VX_API VXDBRET vxdbSetBatchRangeOn(VXHANDLE Handle, int32_t segcount, void *lower, void *upper,
                                   int32_t *operators) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? range_on(r, segcount, lower, upper, operators) : VXDBRET_NOTRECORD;
}

VX_API VXDBRET vxdbSetBatchRangeOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  // A running batch keeps its range, so the batch has to be ended first. With no range set, this
  // succeeds and changes nothing.
  if (r->batchnum) return VXDBRET_BATCHISACTIVE;
  range_free(r);
  return VXDBRET_OK;
}

}  // extern "C"
