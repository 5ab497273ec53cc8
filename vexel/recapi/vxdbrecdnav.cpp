// Reading and finding records: moves in the order of the default index
// (or physical order), reads at a position, finds by a key built from the
// buffer or given, key navigation without reading records, ordinals,
// percentages, spans and blocking reads. Every read makes the record's
// engine context current first, and a variable-length record longer than
// the buffer grows it (never past the record bound below).
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxblock.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"
#include "vexel/vxset.h"
#include "vexel/vxatrd.h"

namespace {

// The key buffer of the finds; a longer index key is VXDBRET_TOOBIG.
constexpr int32_t kKeyRoom = 1024;
// The longest record a read grows the buffer to: the files declare no
// maximum record length of their own.
constexpr int32_t kMaxRecord = 64 << 20;
// Bounds both resize loops of read_record: when a record's length still exceeds the buffer after
// ten growths, the read gives up with 153 instead of looping on.
constexpr int32_t kGrowPasses = 10;

// A zero code passes through without touching the handle's error, so callers can wrap a whole
// result as fail(r, ...) whether or not it failed.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

// Values 0 and 4 of isvarlen count as fixed length. The answer decides whether the engine calls
// get a length pointer, and so which family is used, such as NXTVREC or NXTREC.
bool has_var_part(const VXDBTABLE *t) { return t->isvarlen != 0 && t->isvarlen != 4; }

// Without thread globals the result is -1, not 0, so a caller testing for an error takes the
// failure path.
int32_t user_error() {
  vxgvars *g = vxThrdGet();
  return g ? g->suerr_cod : -1;
}

// The start every public call shares.
VXDBRET begin(VXHANDLE Handle, pVXDBRECORD *out) {
  // The order matters: the table is known to be active before the context is switched, and the
  // context is current before the record buffer is prepared. *out is set before the checks, so
  // after VXDBRET_NOTRECORD it is null.
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  *out = r;
  if (!r) return VXDBRET_NOTRECORD;
  if (!r->pSession) return fail(r, VXDBRET_NOTSESSION);
  if (!r->pTable || !r->pTable->is_active) return fail(r, VXDBRET_NOTACTIVE);
  VXDBRET e = _vxdbRecordContext(r);
  if (e) return e;
  if ((e = _vxdbInitRecord(r))) return fail(r, e);
  return VXDBRET_OK;
}

// Gives null for physical order, and possibly for a built-in index the table lacks, so callers
// must test the result before using it.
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

// Number of bytes at the end of a key that hold the record position and keep equal keys apart: 8
// for a huge file, 4 otherwise, 0 when the index is unique or null.
int32_t suffix_len(pVXDBRECORD r, pVXDBINDEX ix) {
  if (!ix || !ix->allow_duplicates) return 0;
  return (r->pTable->create_mode & VXCREATE_HUGEFILE) ? 8 : 4;
}

// A record length the engine reported, checked before it sizes the
// buffer.
VXDBRET bound_length(int32_t len) {
  if (len < 0) return VXDBRET_INDEXRANGE;
  if (len > kMaxRecord) return VXDBRET_TOOBIG;
  return VXDBRET_OK;
}

// One engine read into the buffer; plen (null for fixed-length tables)
// holds the room in and the record length out.
template <typename Call>
VXDBRET read_record(pVXDBRECORD r, Call call, bool plain_move) {
  pVXDBTABLE t = r->pTable;
  // Fixed-length tables need no growing: one call with a null length, and recbuf_len is left as it
  // was.
  if (!has_var_part(t)) return call(static_cast<int32_t *>(nullptr));
  int32_t len = r->recbuf_size;
  VXDBRET e = call(&len);
  // The engine refused the read but reported a longer length, so the buffer grows and the same
  // call is made again. With a 128-byte buffer and a reported 300, the buffer is set to 300 and
  // the call repeated. Code 893 counts as "too small" for plain moves; elsewhere it is returned as
  // an error. If the length already fits, the code is a real failure and falls through.
  for (int pass = 0; (e == 598 || e == 938 || (plain_move && e == 893)) && len > r->recbuf_size; pass++) {
    if (pass >= kGrowPasses) return 153;
    VXDBRET b = bound_length(len);
    if (b) return b;
    if ((b = _vxdbRecordSetSize(r, len))) return b;
    // The call takes the room from len, so it must be reloaded with the buffer's actual size after
    // each growth.
    len = r->recbuf_size;
    e = call(&len);
  }
  if (e) return e;
  // The call succeeded, yet the record is longer than the buffer. Repeating a next or previous
  // move here would step past the record, so the current record is reread with _vxdbREDVREC
  // instead.
  if (len > r->recbuf_size) {
    int pass = 0;
    for (;; pass++) {
      if (pass >= kGrowPasses) return 153;
      VXDBRET b = bound_length(len);
      if (b) return b;
      if ((b = _vxdbRecordSetSize(r, len))) return b;
      e = _vxdbREDVREC(t->datno, r->recbuf, r->recbuf_size);
      // Still too small: the length is asked for again and the loop grows the buffer once more,
      // within the same limit of passes.
      if (e == 153) {
        if ((e = _vxdbGETVLEN(t->datno, &len))) return e;
        continue;
      }
      if (e) return e;
      break;
    }
  }
  VXDBRET b = bound_length(len);
  if (b) return b;
  // The tail is filled with the field delimiter so that bytes of an earlier, longer record do not
  // stay behind this one. For a length of 150 in a 200-byte buffer, the last 50 bytes are
  // overwritten.
  if (len < r->recbuf_size)
    std::memset(r->recbuf + len, static_cast<unsigned char>(_vxdbFieldDelimiter(t)),
                static_cast<size_t>(r->recbuf_size - len));
  r->recbuf_len = len;
  return VXDBRET_OK;
}

// After a successful read: the position, the addresses, not new.
VXDBRET after_read(pVXDBRECORD r) {
  // If the engine cannot give the current position, recbyt keeps its old value and the read still
  // counts as successful.
  VXOFFSET pos = 0;
  if (_vxdbGETCURP(r->pTable->datno, &pos) == VXDBRET_OK) r->recbyt = pos;
  r->is_new = 0;
  r->has_changed = 0;
  r->need_resize = 0;
  return _vxdbUpdateRecord(r, 0);
}

// Whether the record's database reads in bad-record mode: its after-read
// callback's 0 skips a record, a callback code accepts it.
bool bad_record_mode(pVXDBRECORD r) {
  auto *db = static_cast<pVXDBDATABASE>(r->pDatabase ? r->pDatabase : r->pTable ? r->pTable->pDatabase : nullptr);
  return db && db->badrecords;
}

// Tells a code chosen by a callback from an ordinary error. In bad-record mode this turns the
// callback's "error" into an accepted record.
bool callback_code(VXDBRET e) { return e >= VXDBRET_CALLBACK_1 && e <= VXDBRET_CALLBACK_20; }

// The after-read callback.
VXDBRET after_read_callback(pVXDBRECORD r) {
  if (!r->callback[VXDB_ON_RECORD_AFTER_READ] || !_vxdbRecordCallbacksOn(r)) return VXDBRET_OK;
  // The record's state is refreshed first, so that the callback works on the row just read.
  VXDBRET e = _vxdbUpdateRecord(r, 0);
  if (e) return e;
  return _vxdbRecordCallback(r, VXDB_ON_RECORD_AFTER_READ);
}

// Indexed directly by the move direction, so the entries must follow the numeric order of the
// VXDB_MOVE_ values: last, in slot 2, becomes 4. Direction 5, the jump, has no slot;
// _vxdbMoveRecord turns it into next or previous moves first.
const int32_t kBlockMove[5] = {0, 1, 4, 2, 3};     // first, last, next, previous
// Indexed by the find mode, which check_mode must have bounded beforehand. VXFIND_LE, in slot 2,
// becomes 13.
const int32_t kBlockFind[5] = {12, 14, 13, 10, 11};  // EQ, LT, LE, GT, GE

// One plain move of the default index (or physical order).
VXDBRET move_row(pVXDBRECORD r, int32_t direction) {
  // For physical order this number is the data file's own, which is how _vxdbMoveRecord recognizes
  // that order.
  int32_t keyno = _vxdbIdxno(r);
  auto *buf = r->recbuf;
  auto call = [&](int32_t *plen) -> VXDBRET {
    if (r->blk_flag)
      return static_cast<int16_t>(BLKIREC(keyno, kBlockMove[direction], r->blk_timeoutsec, r->blk_condition,
                                          nullptr, r->recbuf, plen));
    // Taken again on each call, because read_record may have resized the buffer since the last
    // attempt.
    buf = r->recbuf;
    switch (direction) {
      case VXDB_MOVE_FIRST: return plen ? FRSVREC(keyno, buf, plen) : FRSREC(keyno, buf);
      case VXDB_MOVE_LAST: return plen ? LSTVREC(keyno, buf, plen) : LSTREC(keyno, buf);
      case VXDB_MOVE_NEXT: return plen ? NXTVREC(keyno, buf, plen) : NXTREC(keyno, buf);
      case VXDB_MOVE_PREV: return plen ? PRVVREC(keyno, buf, plen) : PRVREC(keyno, buf);
      default: return VXDBRET_INTERNAL;
    }
  };
  return read_record(r, call, true);
}

// One move inside the record's range, set or full-text search.
VXDBRET move_range(pVXDBRECORD r, int32_t direction) {
  // The key number stored with the range is used here, not that of the current default index.
  int32_t keyno = r->range_keyno;
  auto call = [&](int32_t *plen) -> VXDBRET {
    switch (direction) {
      case VXDB_MOVE_FIRST: return plen ? FRSVRNG(keyno, r->recbuf, plen) : FRSRNG(keyno, r->recbuf);
      case VXDB_MOVE_LAST: return plen ? LSTVRNG(keyno, r->recbuf, plen) : LSTRNG(keyno, r->recbuf);
      case VXDB_MOVE_NEXT: return plen ? NXTVRNG(keyno, r->recbuf, plen) : NXTRNG(keyno, r->recbuf);
      default: return plen ? PRVVRNG(keyno, r->recbuf, plen) : PRVRNG(keyno, r->recbuf);
    }
  };
  return read_record(r, call, false);
}

VXDBRET move_set(pVXDBRECORD r, int32_t direction) {
  int32_t keyno = _vxdbIdxno(r);
  auto call = [&](int32_t *plen) -> VXDBRET {
    return _vxdbMOVSET(r->pTable->datno, keyno, r->set_key, r->recbuf, r->set_keylen, nullptr, direction, plen);
  };
  return read_record(r, call, false);
}

VXDBRET move_fts(pVXDBRECORD r, int32_t direction) {
  auto call = [&](int32_t *plen) -> VXDBRET {
    // _vxdbMOVFTS takes a length even for fixed-length tables, so a local one stands in. It is
    // copied back just for variable-length reads, where read_record needs it to grow the buffer.
    int32_t len = plen ? *plen : r->recbuf_size;
    VXDBRET e = _vxdbMOVFTS(r->pTable->datno, r->recbuf, nullptr, direction, &len);
    if (plen) *plen = len;
    return e;
  };
  return read_record(r, call, false);
}

// The key of the buffer for index ix: its duplicate suffix all zero, all
// one bits (ones), or the position pos.
VXDBRET build_key(pVXDBRECORD r, pVXDBINDEX ix, unsigned char *key, int32_t room, bool ones, VXOFFSET pos,
                  bool use_pos) {
  if (!ix || ix->key_length <= 0) return 80;
  if (ix->key_length > room) return VXDBRET_TOOBIG;
  std::memset(key, 0, static_cast<size_t>(room));
  LONG pntr = 0;
  // The position goes to the engine in two halves: the high word through vxSETHGH, the low word as
  // an argument of frmkeyx. Position 0x100000005 is sent as high 1 and low 5. The high word is set
  // in all three branches, as one left from an earlier call would otherwise end up in the suffix.
  if (use_pos) {
    vxSETHGH(static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32));
    pntr = static_cast<LONG>(static_cast<uint32_t>(pos));
  } else if (ones) {
    vxSETHGH(-1);
    pntr = -1;
  } else {
    vxSETHGH(0);
  }
  int32_t n = frmkeyx(ix->idxno, r->recbuf, key, pntr, r->recbuf_len, 1);
  // A length of zero or less is a failure just when the engine also reports an error code.
  if (n <= 0) {
    int32_t e = user_error();
    if (e) return e;
  }
  return VXDBRET_OK;
}

// The checks of the calls that build a key from the buffer.
VXDBRET key_start(pVXDBRECORD r, pVXDBINDEX *pix) {
  pVXDBTABLE t = r->pTable;
  if (_vxdbListCount(t->indices) + (t->recbytidx != nullptr) + (t->rowididx != nullptr) == 0)
    return VXDBRET_NOINDEX;
  // The buffer must be put in order before a key is formed, since build_key takes the key's fields
  // and recbuf_len straight from it.
  VXDBRET e = _vxdbFixRecordBuffer(r, 1);
  if (e) return e;
  if (r->idxno == VXDB_PHYSICAL_INDEX) return 80;
  pVXDBINDEX ix = default_index(r);
  if (!ix || ix->key_length <= 0) return 80;
  *pix = ix;
  return VXDBRET_OK;
}

// The find call of a mode with a target key.
VXDBRET find_row(pVXDBRECORD r, void *key, int32_t mode) {
  VXDBRET e = _vxdbRecordCallback(r, VXDB_ON_RECORD_BEFORE_READ);
  if (e) return e;
  int32_t keyno = _vxdbIdxno(r);
  auto call = [&](int32_t *plen) -> VXDBRET {
    if (r->blk_flag)
      return static_cast<int16_t>(
          BLKIREC(keyno, kBlockFind[mode], r->blk_timeoutsec, r->blk_condition, key, r->recbuf, plen));
    switch (mode) {
      case VXFIND_EQ: return plen ? EQLVREC(keyno, key, r->recbuf, plen) : EQLREC(keyno, key, r->recbuf);
      case VXFIND_LT: return plen ? LTVREC(keyno, key, r->recbuf, plen) : LTREC(keyno, key, r->recbuf);
      case VXFIND_LE: return plen ? LTEVREC(keyno, key, r->recbuf, plen) : LTEREC(keyno, key, r->recbuf);
      case VXFIND_GT: return plen ? GTVREC(keyno, key, r->recbuf, plen) : GTREC(keyno, key, r->recbuf);
      default: return plen ? GTEVREC(keyno, key, r->recbuf, plen) : GTEREC(keyno, key, r->recbuf);
    }
  };
  if ((e = read_record(r, call, false))) return e;
  if ((e = after_read(r))) return e;
  if (r->callback[VXDB_ON_RECORD_AFTER_READ] && _vxdbRecordCallbacksOn(r)) {
    if ((e = after_read_callback(r))) return e;
  }
  return VXDBRET_OK;
}

// A find with the duplicate-suffix rule: EQ on an index with duplicates
// is searched as GE and compared without the suffix.
VXDBRET find_with_rule(pVXDBRECORD r, pVXDBINDEX ix, unsigned char *key, int32_t mode) {
  int32_t sfx = suffix_len(r, ix);
  // Other modes, and EQ on a unique index, compare the whole key, so the engine's own find is
  // enough.
  if (mode != VXFIND_EQ || !sfx) return find_row(r, key, mode);
  // The suffix in the key is zero, while stored entries carry real positions, so an exact search
  // would miss them. GE lands on the first duplicate, and the comparison below decides whether it
  // is a match. With a 14-byte key and a 4-byte suffix, the first 10 bytes must agree.
  VXDBRET e = find_row(r, key, VXFIND_GE);
  if (e) return e;
  unsigned char cur[kKeyRoom + 16];
  int32_t len = 0;
  if (!GETCURK(ix->idxno, cur, &len)) return user_error() ? user_error() : 101;
  int32_t cmp = ix->key_length - sfx;
  // On a mismatch the result is 101, but the neighbouring record found by GE has already been read
  // into the buffer and is the current one.
  if (cmp > 0 && std::memcmp(cur, key, static_cast<size_t>(cmp)) != 0) return 101;
  return VXDBRET_OK;
}

// Relies on the find modes being consecutive from VXFIND_EQ to VXFIND_GE; kBlockFind is indexed on
// the same assumption.
VXDBRET check_mode(int32_t mode) { return mode < VXFIND_EQ || mode > VXFIND_GE ? VXDBRET_INVFIND : VXDBRET_OK; }

// Moves through the index without touching the record buffer: the key goes to r->keyval and its
// record position to *position, which is written on success alone.
VXDBRET move_key(VXHANDLE Handle, int64_t *position, int32_t direction) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if (!position) return fail(r, VXDBRET_NULARG);
  if (r->idxno == VXDB_PHYSICAL_INDEX) return fail(r, 80);
  pVXDBINDEX ix = default_index(r);
  if (!ix) return fail(r, 80);
  // keylen is the capacity of keyval, which grows but does not shrink when a shorter index is
  // chosen. The new block is allocated before the old one is freed, so running out of memory
  // leaves the old key in place.
  if (r->keylen < ix->key_length) {
    void *k = _vxdb_alloc(ix->key_length, 1);
    if (!k) return fail(r, VXDBRET_NOMEMORY);
    _vxdb_free(r->keyval);
    r->keyval = k;
    r->keylen = ix->key_length;
  }
  VXOFFSET pos = 0;
  e = _vxdbMOVKEY(r->pTable->datno, ix->idxno, &pos, r->keyval, r->keylen, direction);
  if (e) return fail(r, e);
  *position = pos;
  return VXDBRET_OK;
}

// A record read at a position while a record set is on must belong to the
// set: the current key of the default index begins with the set's key
// (engine error 118 otherwise).
VXDBRET check_in_set(pVXDBRECORD r) {
  pVXDBINDEX ix = default_index(r);
  if (!ix || !r->set_key || r->set_keylen <= 0) return VXDBRET_OK;
  unsigned char cur[kKeyRoom + 16];
  int32_t len = 0;
  if (!GETCURK(ix->idxno, cur, &len)) return user_error() ? user_error() : 101;
  // A prefix comparison: the current key may be longer than the set's key, but its first
  // set_keylen bytes must be equal.
  if (len < r->set_keylen || std::memcmp(cur, r->set_key, static_cast<size_t>(r->set_keylen)) != 0) return 118;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

// Reads the record at a position and makes it the current one, so that later moves start from it.
// The caller must have made the record's context current and prepared its buffer.
VXDBRET _vxdbSeekRow(pVXDBRECORD r, VXOFFSET position) {
  VXDBRET e = _vxdbRecordCallback(r, VXDB_ON_RECORD_BEFORE_READ);
  if (e) return e;
  int32_t datno = r->pTable->datno;
  auto call = [&](int32_t *plen) -> VXDBRET {
    return plen ? _vxdbREDIVREC(datno, position, r->recbuf, plen) : _vxdbREDIREC(datno, position, r->recbuf);
  };
  if ((e = read_record(r, call, false))) return e;
  // The record read becomes the current one of the file and its indexes,
  // so that the next and previous reads go on from it.
  if ((e = _vxdbSETCURI(datno, position, nullptr, 0))) return e;
  if (r->set_flag) {
    // Inside the set, the set goes on from this record.
    if ((e = check_in_set(r))) return e;
    // The engine's set has to be the one of this record before MIDSET or MIDVSET establishes it
    // around the row just read.
    if ((e = static_cast<int16_t>(CHGSET(r->setid)))) return e;
    const int32_t keyno = _vxdbIdxno(r);
    if (has_var_part(r->pTable)) {
      VRLEN len = r->recbuf_size;
      e = static_cast<int16_t>(MIDVSET(static_cast<FILNO>(keyno), r->recbuf, r->set_keylen, &len));
    } else {
      e = static_cast<int16_t>(MIDSET(static_cast<FILNO>(keyno), r->recbuf, r->set_keylen));
    }
    if (e) return e;
    r->setused = 1;
  }
  if ((e = after_read(r))) return e;
  if (r->callback[VXDB_ON_RECORD_AFTER_READ] && _vxdbRecordCallbacksOn(r)) {
    e = after_read_callback(r);
    // In bad-record mode the callback's answer is turned round: a callback code gives success and
    // 0 gives 101, as if no record were there. Other errors pass through unchanged.
    if (bad_record_mode(r)) return callback_code(e) ? VXDBRET_OK : e ? e : 101;  // 0: a record to skip
    if (e) return e;
  }
  return VXDBRET_OK;
}

// Carries out all record moves; step counts just for direction 5, the jump. It sets up the context
// and buffer itself, so begin is not required first. A jump of 0 is refused before anything is
// touched.
VXDBRET _vxdbMoveRecord(pVXDBRECORD r, int32_t direction, int32_t step) {
  if (direction == 5 && step == 0) return VXDBRET_INVARG;
  VXDBRET e = _vxdbRecordContext(r);
  if (e) return e;
  if ((e = _vxdbInitRecord(r))) return e;
  if ((e = _vxdbRecordCallback(r, VXDB_ON_RECORD_BEFORE_READ))) return e;
  int32_t n = step < 0 ? -step : step;
  int32_t dir1 = step < 0 ? VXDB_MOVE_PREV : VXDB_MOVE_NEXT;
  // Turns a jump into single moves and stops at the first error: step -3 becomes three previous
  // moves. The other directions make one move. The direction is read through the capture, so a
  // later change to it takes effect.
  auto repeat = [&](VXDBRET (*one)(pVXDBRECORD, int32_t)) -> VXDBRET {
    if (direction != 5) return one(r, direction);
    VXDBRET x = VXDBRET_OK;
    for (int32_t i = 0; i < n && !x; i++) x = one(r, dir1);
    return x;
  };
  if (r->set_flag) {
    if ((e = static_cast<int16_t>(CHGSET(r->setid)))) return e;
    r->setused = 1;
  }
  // Counting through key ordinals covers the whole index, so it is kept for plain index order.
  // Under a range, set, text search or filter, and in physical order, the jump goes record by
  // record.
  const bool by_ordinal = !r->range_flag && !r->set_flag && !r->FTSearch_flag && direction == 5 &&
                          !r->filterexpr && _vxdbIdxno(r) != r->pTable->datno;
  auto move_once = [&]() -> VXDBRET {
    if (r->range_flag) return repeat(move_range);
    if (r->set_flag) return repeat(move_set);
    if (r->FTSearch_flag) return repeat(move_fts);
    return repeat(move_row);
  };
  if (!by_ordinal) {
    e = move_once();
  } else {
    // A jump through key ordinals.
    pVXDBINDEX ix = default_index(r);
    unsigned char key[kKeyRoom], first[kKeyRoom], found[kKeyRoom];
    // With duplicates the current position is put in the suffix, so that the key names this very
    // entry and not just the first of its equals.
    if ((e = build_key(r, ix, key, kKeyRoom, false, r->recbyt, suffix_len(r, ix) > 0))) return e;
    LONG low;
    if (step > 0) {
      // A forward jump asks directly for the entry step places after the current key.
      low = ORDKEY(ix->idxno, key, step, found);
    } else {
      low = FRSKEY(ix->idxno, first);
      if (low == 0 && vxGETHGH() == 0) return user_error() ? user_error() : 101;
      // The low word comes back as the result and the high word through vxGETHGH, so the two must
      // be joined before the next engine call.
      VXOFFSET first_pos = (static_cast<int64_t>(static_cast<uint32_t>(vxGETHGH())) << 32) | static_cast<uint32_t>(low);
      LONG count = RNGENT(ix->idxno, first, key);
      if (count == 0 && user_error()) return user_error();
      // A backward jump becomes an offset from the first key. The count includes both ends, so the
      // tenth entry gives 10, and a step of -3 gives 6, the seventh entry. A step of -9 gives 0,
      // the first entry itself, and -10 gives -1, which lies before the start and ends in 101.
      int64_t target = static_cast<int64_t>(step) + count - 1;
      if (target < 0) return 101;
      if (target == 0) return _vxdbSeekRow(r, first_pos);
      low = ORDKEY(ix->idxno, first, static_cast<LONG>(target), found);
    }
    VXOFFSET pos = (static_cast<int64_t>(static_cast<uint32_t>(vxGETHGH())) << 32) | static_cast<uint32_t>(low);
    if (pos == 0) return user_error() ? user_error() : 101;
    return _vxdbSeekRow(r, pos);
  }
  // Without bad-record mode the loop ends in its first pass. In that mode it goes on until the
  // callback accepts a record or a move fails, for example at the end of the data. First and last
  // turn into next and previous, as repeating them would read the same record for ever. A jump
  // repeats its full step.
  for (;;) {
    if (e) return e;
    if ((e = after_read(r))) return e;
    if (!r->callback[VXDB_ON_RECORD_AFTER_READ] || !_vxdbRecordCallbacksOn(r)) return VXDBRET_OK;
    e = after_read_callback(r);
    if (!bad_record_mode(r)) return e;
    if (callback_code(e)) return VXDBRET_OK;  // a bad record: the one asked for
    if (e) return e;
    // A good record is skipped: the pass goes on from it.
    if (direction == VXDB_MOVE_FIRST) direction = VXDB_MOVE_NEXT;
    else if (direction == VXDB_MOVE_LAST) direction = VXDB_MOVE_PREV;
    e = move_once();
  }
}

static VXDBRET move(VXHANDLE Handle, int32_t direction, int32_t step) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  return fail(r, _vxdbMoveRecord(r, direction, step));
}

VX_API VXDBRET vxdbFirstRecord(VXHANDLE Handle) { return move(Handle, VXDB_MOVE_FIRST, 0); }
VX_API VXDBRET vxdbLastRecord(VXHANDLE Handle) { return move(Handle, VXDB_MOVE_LAST, 0); }
VX_API VXDBRET vxdbNextRecord(VXHANDLE Handle) { return move(Handle, VXDB_MOVE_NEXT, 0); }
VX_API VXDBRET vxdbPrevRecord(VXHANDLE Handle) { return move(Handle, VXDB_MOVE_PREV, 0); }

VX_API VXDBRET vxdbJumpToRecord(VXHANDLE Handle, int32_t step) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  VXOFFSET was = r->recbyt;
  e = _vxdbMoveRecord(r, 5, step);
  // VXDBRET_INVARG is left out because the zero step is refused before any move, and a zero
  // position means there was no record to return to. After a successful restore the caller still
  // gets the error of the jump.
  if (e && e != VXDBRET_INVARG && was) {
    // the record before the jump becomes current again
    if (_vxdbSeekRow(r, was) != VXDBRET_OK) return fail(r, VXDBRET_INTERNAL);
    r->recbyt = was;
  }
  return fail(r, e);
}

// Rereads the record at its known position. Unsaved edits in the buffer are replaced, and
// after_read clears the changed mark.
VX_API VXDBRET vxdbReadRecord(VXHANDLE Handle) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  return fail(r, _vxdbSeekRow(r, r->recbyt));
}

VX_API VXDBRET vxdbSeekRecord(VXHANDLE Handle, int64_t position) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if ((e = _vxdbSeekRow(r, position))) return fail(r, e);
  r->recbyt = position;
  return VXDBRET_OK;
}

// The key of the buffer for a find of mode, after the build-key callbacks.
static VXDBRET target_key(pVXDBRECORD r, int32_t mode, unsigned char *key, pVXDBINDEX *pix, bool callbacks) {
  VXDBRET e = check_mode(mode);
  if (e) return e;
  pVXDBINDEX ix = nullptr;
  if ((e = key_start(r, &ix))) return e;
  // This callback runs before the key is formed, so field values it sets in the buffer still go
  // into the key. The one after the build comes too late for that.
  if (callbacks && (e = _vxdbRecordCallback(r, VXDB_ON_RECORD_BEFORE_BUILD_KEY))) return e;
  // LE and GT need the highest suffix: with all one bits the target sorts after the real
  // duplicates, so LE includes them and GT passes them. EQ, LT and GE use zeros, which sort before
  // them.
  bool ones = (mode == VXFIND_LE || mode == VXFIND_GT) && suffix_len(r, ix) > 0;
  if ((e = build_key(r, ix, key, kKeyRoom, ones, 0, false))) return e;
  if (callbacks && (e = _vxdbRecordCallback(r, VXDB_ON_RECORD_AFTER_BUILD_KEY))) return e;
  *pix = ix;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFindRecord(VXHANDLE Handle, int32_t mode) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  unsigned char key[kKeyRoom];
  pVXDBINDEX ix = nullptr;
  if ((e = target_key(r, mode, key, &ix, true))) return fail(r, e);
  return fail(r, find_with_rule(r, ix, key, mode));
}

VX_API VXDBRET vxdbFindTarget(VXHANDLE Handle, void *key, int32_t mode) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if (!key) return fail(r, VXDBRET_ARGNUL);
  if ((e = check_mode(mode))) return fail(r, e);
  if (r->idxno == VXDB_PHYSICAL_INDEX) return fail(r, 80);
  // The caller's key goes to the engine as given, without the duplicate rule of vxdbFindRecord, so
  // an EQ search here compares the suffix bytes too.
  return fail(r, find_row(r, key, mode));
}

VX_API VXDBRET vxdbBuildTargetKey(VXHANDLE Handle, int32_t mode, void *key, int32_t *length) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!key || !length) return fail(r, VXDBRET_ARGNUL);
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  unsigned char buf[kKeyRoom];
  pVXDBINDEX ix = nullptr;
  if ((e = target_key(r, mode, buf, &ix, true))) return fail(r, e);
  // *length is the room on entry and the key length on return. If the room is too small, it is set
  // to the length needed and key is not written, so the caller can enlarge its buffer and call
  // again.
  if (*length < ix->key_length) {
    *length = ix->key_length;
    return fail(r, VXDBRET_ARGSMALL);
  }
  std::memcpy(key, buf, static_cast<size_t>(ix->key_length));
  *length = ix->key_length;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetRowid(VXHANDLE Handle, int64_t *rowid) {
  pVXDBRECORD r;
  pVXDBTABLE t;
  pVXDBDATA d;
  VXDBRET e = _vxdbGetFieldCheck(Handle, -3, &r, &t, &d);
  // The lookup of field -3 reports a missing field when the table has no row id, which is given to
  // the caller as VXDBRET_NOROWID.
  if (e == VXDBRET_NOTFIELD) return fail(r, VXDBRET_NOROWID);
  if (e) return fail(r ? static_cast<VXHANDLE>(r) : Handle, e);
  if (!rowid) return fail(r, VXDBRET_NULARG);
  // Starting from zeros keeps the unused bytes defined when the field is shorter than 8 bytes;
  // with no field data the row id returned is 0.
  unsigned char b[8] = {0};
  if (d->fdata) std::memcpy(b, d->fdata, static_cast<size_t>(d->flen < 8 ? d->flen : 8));
  std::memcpy(rowid, b, 8);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFindRowid(VXHANDLE Handle, int64_t rowid, int32_t mode) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  // The record is cleared first, so its previous contents are lost even if the find fails. This
  // comes before the index is switched, so an early return has nothing to restore.
  if ((e = vxdbClearRecord(r))) return e;
  int32_t was = r->idxno;
  r->idxno = VXDB_ROWID_INDEX;
  if (r->pRowid && r->pRowid->fdata) {
    std::memset(r->pRowid->fdata, 0, static_cast<size_t>(r->pRowid->flen));
    std::memcpy(r->pRowid->fdata, &rowid, static_cast<size_t>(r->pRowid->flen < 8 ? r->pRowid->flen : 8));
    e = vxdbFindRecord(r, mode);
  } else {
    e = fail(r, VXDBRET_NOROWID);
  }
  // Both branches above reach this line, so the caller's default index is restored whether or not
  // the row was found.
  r->idxno = was;
  return e;
}

VX_API VXDBRET vxdbFirstKey(VXHANDLE Handle, int64_t *position) { return move_key(Handle, position, VXDB_MOVE_FIRST); }
VX_API VXDBRET vxdbLastKey(VXHANDLE Handle, int64_t *position) { return move_key(Handle, position, VXDB_MOVE_LAST); }
VX_API VXDBRET vxdbNextKey(VXHANDLE Handle, int64_t *position) { return move_key(Handle, position, VXDB_MOVE_NEXT); }
VX_API VXDBRET vxdbPrevKey(VXHANDLE Handle, int64_t *position) { return move_key(Handle, position, VXDB_MOVE_PREV); }

// Finds a key without reading its record. As in find_with_rule, EQ on an index with duplicates
// searches by GE and compares without the suffix. On a mismatch *position stays unchanged, though
// r->keyval already holds the neighbouring key.
static VXDBRET find_key(pVXDBRECORD r, pVXDBINDEX ix, void *key, int64_t *position, int32_t mode) {
  if (r->keylen < ix->key_length) {
    void *k = _vxdb_alloc(ix->key_length, 1);
    if (!k) return VXDBRET_NOMEMORY;
    _vxdb_free(r->keyval);
    r->keyval = k;
    r->keylen = ix->key_length;
  }
  VXOFFSET pos = 0;
  int32_t sfx = suffix_len(r, ix);
  VXDBRET e;
  if (mode == VXFIND_EQ && sfx) {
    e = _vxdbFINDKEY(r->pTable->datno, ix->idxno, key, r->keyval, r->keylen, &pos, VXFIND_GE);
    if (!e && std::memcmp(r->keyval, key, static_cast<size_t>(ix->key_length - sfx)) != 0) e = 101;
  } else {
    e = _vxdbFINDKEY(r->pTable->datno, ix->idxno, key, r->keyval, r->keylen, &pos, static_cast<VXFIND_MODE>(mode));
  }
  if (e) return e;
  *position = pos;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFindKey(VXHANDLE Handle, int64_t *position, int32_t mode) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if (!position) return fail(r, VXDBRET_NULARG);
  unsigned char key[kKeyRoom];
  pVXDBINDEX ix = nullptr;
  // The build-key callbacks are switched off here, unlike in vxdbFindRecord and
  // vxdbBuildTargetKey.
  if ((e = target_key(r, mode, key, &ix, false))) return fail(r, e);
  return fail(r, find_key(r, ix, key, position, mode));
}

VX_API VXDBRET vxdbFindTargetKey(VXHANDLE Handle, void *key, int64_t *position, int32_t mode) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if (!key || !position) return fail(r, VXDBRET_NULARG);
  if ((e = check_mode(mode))) return fail(r, e);
  if (r->idxno == VXDB_PHYSICAL_INDEX) return fail(r, 80);
  pVXDBINDEX ix = default_index(r);
  if (!ix) return fail(r, 80);
  return fail(r, find_key(r, ix, key, position, mode));
}

// The pointer belongs to the record. A later key call on a longer index frees the block and
// allocates another, so it should not be kept across such calls.
VX_API void *vxdbGetKeyval(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->keyval : nullptr;
}

VX_API int32_t vxdbGetKeylen(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) {
    (void)fail(Handle, VXDBRET_NOTRECORD);
    return -1;
  }
  if (!r->pTable) {
    (void)fail(r, VXDBRET_NOTTABLE);
    return -1;
  }
  if (!r->pTable->is_active) {
    (void)fail(r, VXDBRET_NOTACTIVE);
    return -1;
  }
  if (r->idxno == VXDB_PHYSICAL_INDEX) {
    (void)fail(r, 80);
    return -1;
  }
  // Built-in indexes give -1 without setting an error; physical order, tested before, gives -1
  // with error 80.
  if (r->idxno >= VXDB_RECBYT_INDEX) return -1;
  pVXDBINDEX ix = default_index(r);
  return ix ? ix->key_length : -1;
}

VX_API VXDBRET vxdbGetRecordKeyPos(VXHANDLE Handle, int64_t *position) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if (!position) return fail(r, VXDBRET_NULARG);
  pVXDBINDEX ix = nullptr;
  if ((e = key_start(r, &ix))) return fail(r, e);
  unsigned char key[kKeyRoom], first[kKeyRoom];
  // The suffix carries the record's own position, so among equal keys the count ends at this
  // record and not at the first duplicate.
  if ((e = build_key(r, ix, key, kKeyRoom, false, r->recbyt, suffix_len(r, ix) > 0))) return fail(r, e);
  LONG low = FRSKEY(ix->idxno, first);
  if (low == 0 && vxGETHGH() == 0) return fail(r, user_error() ? user_error() : 101);
  // the count is the entries from the first key to this one: its low word
  LONG n = RNGENT(ix->idxno, first, key);
  // The count includes both ends, so the first record has position 1, and 0 means that the entry
  // was not found or an error occurred.
  VXOFFSET pos = static_cast<uint32_t>(n);
  if (pos == 0) return fail(r, user_error() ? user_error() : 101);
  *position = pos;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbRecordAtPercentile(VXHANDLE Handle, int32_t percent) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  pVXDBINDEX ix = nullptr;
  if ((e = key_start(r, &ix))) return fail(r, e);
  unsigned char key[kKeyRoom + 16];
  if ((e = build_key(r, ix, key, kKeyRoom, false, 0, false))) return fail(r, e);
  VXOFFSET pos = 0;
  // The engine turns the percentage into a record position, and _vxdbSeekRow then reads that
  // record like any other seek.
  if ((e = _vxdbFRCKEY(ix->idxno, key, percent, &pos))) return fail(r, e);
  if ((e = _vxdbSeekRow(r, pos))) return fail(r, e);
  r->recbyt = pos;
  return VXDBRET_OK;
}

// *ordinal is an offset from the first key on entry and a record position on return. The call
// reads the first record to get its key, so the current record and the buffer change.
VX_API VXDBRET vxdbRecordPosAtOffset(VXHANDLE Handle, int64_t *ordinal) {
  pVXDBRECORD r;
  VXDBRET e = begin(Handle, &r);
  if (e) return e;
  if (!ordinal) return fail(r, VXDBRET_NULARG);
  if ((e = _vxdbMoveRecord(r, VXDB_MOVE_FIRST, 0))) return fail(r, e);
  pVXDBINDEX ix = nullptr;
  if ((e = key_start(r, &ix))) return fail(r, e);
  unsigned char key[kKeyRoom], found[kKeyRoom];
  if ((e = build_key(r, ix, key, kKeyRoom, false, r->recbyt, suffix_len(r, ix) > 0))) return fail(r, e);
  LONG low = ORDKEY(ix->idxno, key, static_cast<LONG>(*ordinal), found);
  VXOFFSET pos = (static_cast<int64_t>(static_cast<uint32_t>(vxGETHGH())) << 32) | static_cast<uint32_t>(low);
  if (pos == 0) return fail(r, VXDBRET_NOTFOUND);
  *ordinal = pos;
  return VXDBRET_OK;
}

VX_API VXUBIGINT vxdbEstimateSpan(VXHANDLE Handle, void *key1, void *key2) {
  pVXDBRECORD r;
  if (begin(Handle, &r)) return 0;
  pVXDBINDEX ix = default_index(r);
  if (!ix) {
    (void)fail(r, 80);
    return 0;
  }
  LONG low = ESTKEY(ix->idxno, key1, key2);
  VXUBIGINT n = (static_cast<uint64_t>(static_cast<uint32_t>(vxGETHGH())) << 32) | static_cast<uint32_t>(low);
  // A result of 0 can mean an empty span or a failure; the error set on the handle tells them
  // apart.
  if (n == 0 && user_error()) (void)fail(r, user_error());
  return n;
}

VX_API int32_t vxdbNumberOfKeyEntries(VXHANDLE Handle, int32_t index) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) {
    (void)fail(Handle, VXDBRET_NOTTABLE);
    return -1;
  }
  // index is a place in the table's list of indexes, counted from 0, while the engine is asked by
  // the idxno stored in that entry.
  if (index < 0 || index >= _vxdbListCount(t->indices)) {
    (void)fail(t, VXDBRET_NOSUCHINDEX);
    return -1;
  }
  auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, index));
  if (!ix) {
    (void)fail(t, VXDBRET_NOTINDEX);
    return -1;
  }
  int32_t n = 0;
  VXDBRET e = _vxdbIDXENT(ix->idxno, &n);
  if (e) {
    (void)fail(t, e);
    return -1;
  }
  return n;
}

// Stores the settings that move_row and find_row pass to BLKIREC. Range, set and text-search
// moves, and seeks by position, do not look at blk_flag and read without waiting.
VX_API VXDBRET vxdbRecordBlockingReadOn(VXHANDLE Handle, int32_t seconds, const char *condition) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  // The copy is made before the old condition is freed, so the string passed in may be the
  // record's current condition. A null condition is stored as an empty string.
  char *c = _vxdb_strdup(condition ? condition : "");
  r->blk_condition = static_cast<char *>(_vxdb_free(r->blk_condition));
  // Out of memory switches blocking off entirely, because the earlier condition has already been
  // freed.
  if (!c) {
    r->blk_flag = 0;
    r->blk_timeoutsec = 0;
    return fail(r, VXDBRET_NOMEMORY);
  }
  r->blk_condition = c;
  r->blk_timeoutsec = seconds;
  r->blk_flag = 1;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbRecordBlockingReadOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  r->blk_condition = static_cast<char *>(_vxdb_free(r->blk_condition));
  r->blk_flag = 0;
  r->blk_timeoutsec = 0;
  return VXDBRET_OK;
}

VX_API int32_t vxdbIsRecordBlockingReadOn(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  // An invalid handle also gives 0, without setting an error.
  return r ? r->blk_flag : 0;
}

}  // extern "C"
