// Record handles: allocation on an open table, clearing, caller's
// buffers, copies, reset and release, positions, the default index and
// the debug output. Each record owns a slot of its table's context pool
// (-1 until its first use), so that records on one table keep their own
// positions in the engine.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

// A handle's kind is read from the first bytes of its block before its struct type is known, as
// _vxdbApplyPartitionDescriptor does, so it has to stay at offset 0.
static_assert(offsetof(VXDBRECORD, handle_id) == 0, "the kind leads every handle block");
// Each test compares the order of two members, not their exact offsets: a swap stops the build,
// while a member inserted between them does not.
static_assert(offsetof(VXDBRECORD, recbuf) < offsetof(VXDBRECORD, recbyt) &&
                  offsetof(VXDBRECORD, context) < offsetof(VXDBRECORD, fields) &&
                  offsetof(VXDBRECORD, vrlen_fld) < offsetof(VXDBRECORD, usertag) &&
                  offsetof(VXDBRECORD, pRowid) < offsetof(VXDBRECORD, callback) &&
                  offsetof(VXDBRECORD, index_error) < offsetof(VXDBRECORD, locate_cri) &&
                  offsetof(VXDBRECORD, fieldmask) < offsetof(VXDBRECORD, autoassinged),
              "the record's fields keep their order");
static_assert(offsetof(VXDBDATA, number) == 0 && offsetof(VXDBDATA, bitnum) == 4,
              "a descriptor begins with its number and null bit");

namespace {

// Stores a non-zero code on the handle and hands it back, so that callers can fail in one
// statement. A zero code leaves the handle's earlier error as it was.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

// The low 16 bits of the mode alone tell who owns the row buffer; flags above them do not change
// the answer. Code that frees recbuf has to ask this first, because a caller's buffer must not go
// to _vxdb_free.
bool owned(const VXDBRECORD *r) { return (r->recbuf_mode & 0xFFFF) == VXRECBUF_OWNED; }

// Releases the values kept in allocations of their own, marked by isalloc. It has to run before
// the descriptor array is freed or refilled, since the descriptors hold the only pointers to them.
// Clearing pointer and mark makes a second call harmless.
void free_values(pVXDBRECORD r) {
  for (int32_t i = 0; i < r->fields_count; i++) {
    pVXDBDATA d = &r->fields[i];
    if (d->isalloc) {
      _vxdb_free(d->fdata);
      d->fdata = nullptr;
      d->isalloc = 0;
    }
  }
}

// Gives the slot back to the table's pool, if there still is one, and falls back to -1 in either
// case, so a repeated call does nothing. The slot may be shared with a duplicate of the record,
// which is why it is released through the pool and not closed here.
void release_context(pVXDBRECORD r) {
  if (r->context >= 0 && r->pTable && r->pTable->context) (void)_vxdbIconRelease(r->pTable, r->context);
  r->context = -1;
}

// Values go first because their pointers live in the descriptors, then the buffer if it is owned,
// then the array. The shortcuts to the delete flag, null flag and row id are cleared with the
// array so that none outlives it, and version returns to the -1 of a new record.
void drop_buffer(pVXDBRECORD r) {
  free_values(r);
  if (owned(r)) _vxdb_free(r->recbuf);
  r->recbuf = nullptr;
  r->recbuf_size = r->recbuf_len = 0;
  r->fields = static_cast<pVXDBDATA>(_vxdb_free(r->fields));
  r->fields_count = 0;
  r->pDelFlag = r->pNullFlag = r->pRowid = nullptr;
  r->version = -1;
}

// Flag, key copy and both lengths are cleared together: vxdbDuplicateRecord copies a set only when
// the flag, the key and its size are all there.
void set_off(pVXDBRECORD r) {
  r->set_flag = 0;
  r->set_key = _vxdb_free(r->set_key);
  r->set_keylen = r->set_keysize = 0;
}

// Writes a row id (its 8 bytes in machine order) into $ROWID$: a longer
// field is zero-filled after them, a shorter one takes the first bytes.
void put_rowid(pVXDBRECORD r, int64_t rowid) {
  pVXDBDATA d = r->pRowid;
  if (!d || !d->fdata) return;
  unsigned char b[8];
  std::memcpy(b, &rowid, 8);
  // A 10-byte field receives the 8 bytes followed by two zeros; a 4-byte field receives the first
  // 4, which on a little-endian machine are the low half of the number.
  int32_t n = d->flen < 8 ? d->flen : 8;
  std::memset(d->fdata, 0, static_cast<size_t>(d->flen));
  std::memcpy(d->fdata, b, static_cast<size_t>(n));
}

}  // namespace

extern "C" {

pVXDBRECORD _vxdbRecordOf(VXHANDLE Handle) {
  return static_cast<pVXDBRECORD>(_vxdbSelectHandle(Handle, VXDB_RECORD_HANDLE));
}

// Makes the record's context the current one. Engine calls such as _vxdbSETCURI take a file number
// and no record, so this has to come before them or they would act on the position of whichever
// record was used last.
VXDBRET _vxdbRecordContext(pVXDBRECORD rec) {
  pVXDBTABLE t = rec->pTable;
  if (!t || !t->is_active) return fail(rec, VXDBRET_NOTACTIVE);
  pVXDBICON pool = t->context;
  // The switch is skipped only when the slot lies inside the pool, is the current one and holds an
  // open context. Otherwise _vxdbIconSwitch gets the address of the record's slot number, so that
  // a record still at -1 can be given one.
  if (pool && rec->context >= 0 && rec->context < pool->size && pool->current == rec->context &&
      pool->list[rec->context].ctx >= 0)
    return VXDBRET_OK;
  return _vxdbIconSwitch(t, &rec->context);
}

// Turns the record's index choice, a list position or one of the special constants, into the
// engine's file number. A choice that cannot be met ends at the data file's number, which is also
// the answer for the physical index.
int32_t _vxdbIdxno(pVXDBRECORD rec) {
  pVXDBTABLE t = rec->pTable;
  switch (rec->idxno) {
    case VXDB_RECBYT_INDEX: return t->recbytidx ? t->recbytidx->idxno : t->datno;
    case VXDB_ROWID_INDEX: return t->rowididx ? t->rowididx->idxno : t->datno;
    case VXDB_PARTITION_INDEX: return t->prtidx ? t->prtidx->idxno : t->datno;
    case VXDB_PHYSICAL_INDEX: return t->datno;
    default: break;
  }
  auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, rec->idxno));
  // No such entry, an entry with flag bit 0 set, or one without a file number yet (negative) falls
  // back to the data file.
  if (!ix || (ix->flags & 1) || ix->idxno < 0) return t->datno;
  return ix->idxno;
}

// The reverse of _vxdbIdxno: finds which index has the given file number. With indexes on files 12
// and 13, file 13 gives position 1. The two hidden indexes are tried after the list, and -1
// remains when nothing matches.
void _vxdbSetIndexError(pVXDBRECORD rec, int32_t file) {
  pVXDBTABLE t = rec->pTable;
  rec->index_error = -1;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (ix && ix->idxno == file) {
      rec->index_error = i;
      return;
    }
  }
  if (t->rowididx && t->rowididx->idxno == file) rec->index_error = VXDB_ROWID_INDEX;
  else if (t->recbytidx && t->recbytidx->idxno == file) rec->index_error = VXDB_RECBYT_INDEX;
}

// Makes the handle block and links it to the table; there is no buffer, descriptor array or
// context yet. The calls that need those run _vxdbInitRecord or _vxdbRecordContext first.
VX_API VXHANDLE vxdbAllocRecord(VXHANDLE Handle) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) {
    (void)vxdbSetError(Handle, VXDBRET_NOTTABLE);
    return nullptr;
  }
  if (t->VTableType != VTABLE_UNDEFINED) {
    // Multi-record tables need their record-type filter, which comes with
    // the filters.
    (void)vxdbSetError(t, t->VTableType == VTABLE_MRT ? VXDBRET_NOTIMPLEMENTED : VXDBRET_INTERNAL);
    return nullptr;
  }
  auto *r = static_cast<pVXDBRECORD>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBRECORD)), 1));
  if (!r) {
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  r->handle_id = VXDB_RECORD_HANDLE;
  r->pSession = t->pSession;
  r->pDatabase = t->pDatabase;
  r->pTable = t;
  r->is_new = 1;
  // Zero is a valid slot and a valid index position, so "none yet" has to be written out as -1
  // here and for index_error.
  r->context = -1;
  r->version = -1;
  r->index_error = -1;
  r->locate_idx = VXDB_PHYSICAL_INDEX;
  r->autoid = 1;
  // The session's counter is raised before use, so the number differs from those already given to
  // the session's other records.
  if (t->pSession) r->setid = ++t->pSession->setid;
  // The list is made with the table's first record. Up to this point nothing else refers to the
  // new block, so on failure freeing it is enough.
  if (!t->records && !(t->records = _vxdbListAlloc())) {
    _vxdb_free(r);
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  if (_vxdbListAdd(t->records, r) != VXDBRET_OK) {
    _vxdb_free(r);
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  // The callbacks are copied, so setting others on the table later does not reach this record
  // through this array.
  std::memcpy(r->callback, t->callback, sizeof r->callback);
  return r;
}

VX_API void vxdbFreeRecord(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return;
  // The callback runs while fields and buffer are still intact. Its result is ignored: unlike in
  // vxdbResetRecord, it cannot stop the release.
  if (r->fields && r->callback[VXDB_ON_RECORD_RESET]) (void)_vxdbRecordCallback(r, VXDB_ON_RECORD_RESET);
  _vxdbFreeRecordBatch(r);
  r->keyval = _vxdb_free(r->keyval);
  _vxdb_free(r->filterexpr);
  _vxdb_free(r->orifilterexpr);
  _vxdb_free(r->blk_condition);
  _vxdbFreeRecordExpr(r);
  release_context(r);
  // The record has to leave the table's list before its block is freed, or vxdbGetRecord and
  // vxdbResetAll would reach freed memory.
  if (r->pTable && r->pTable->records) (void)_vxdbListDeleteEx(r->pTable->records, r);
  drop_buffer(r);
  set_off(r);
  if (r->fieldmask) {
    // This list owns its items, so they are freed one by one before it; for the two lists below
    // only the list itself is freed.
    for (int32_t i = 0; i < _vxdbListCount(r->fieldmask); i++) _vxdb_free(_vxdbListItem(r->fieldmask, i));
    _vxdbListFree(r->fieldmask);
  }
  if (r->locate_cri) _vxdbListFree(r->locate_cri);
  if (r->autoassinged) _vxdbListFree(r->autoassinged);
  r->handle_id = 0;
  _vxdb_free(r);
}

// Turns the record into an empty new row in the buffer it already has. Separately allocated values
// go before the bytes are zeroed, and the descriptors are updated before the loop writes default
// values through them.
VX_API VXDBRET vxdbClearRecord(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  pVXDBTABLE t = r->pTable;
  VXDBRET e = _vxdbInitRecord(r);
  if (e) return fail(r, e);
  free_values(r);
  r->need_resize = 0;
  std::memset(r->recbuf, 0, static_cast<size_t>(r->recbuf_size));
  r->is_new = 1;
  r->recbuf_len = r->recbuf_size;
  if ((e = _vxdbUpdateRecord(r, 1))) return fail(r, e);
  for (int32_t i = 0; i < r->fields_count; i++) {
    pVXDBDATA d = &r->fields[i];
    // The first descriptor with a negative offset ends the walk, while one with a negative number
    // is merely passed over.
    if (d->offset < 0) break;
    if (d->number < 0) continue;
    if (!r->pNullFlag && t->padchar && d->ftype == 144)
      (void)_vxdbSetFixStringField(d, "", 0, t->padchar, t->dlmchar, 1);
    // A number's zero is written through its setter, not left as the zero bytes of the cleared
    // buffer.
    if (d->ftype == VX_NUMBER) {
      VXNUMBER z;
      vxdbNumberZero(&z);
      (void)_vxdbSetNumberField(d, &z);
    }
  }
  // Every null bit is set, so a cleared row starts with its fields null. Coming after the loop,
  // this also overrides whatever the setters did to those bits.
  if (r->pNullFlag && r->pNullFlag->fdata)
    std::memset(r->pNullFlag->fdata, 0xFF, static_cast<size_t>(r->pNullFlag->flen));
  r->recbyt = 0;
  r->is_new = 1;
  r->has_changed = 0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbResetRecord(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  // A non-zero answer from the callback vetoes the reset, and nothing has been released by then.
  VXDBRET e = _vxdbRecordCallback(r, VXDB_ON_RECORD_RESET);
  if (e) return fail(r, e);
  (void)_vxdbEndRecordBatch(r);
  release_context(r);
  set_off(r);
  drop_buffer(r);
  // This has to follow drop_buffer, which reads the old mode to decide about freeing. Set earlier,
  // it would send a caller's buffer to _vxdb_free.
  r->recbuf_mode = VXRECBUF_OWNED;
  r->recbyt = 0;
  r->idxno = 0;
  r->vrlen_fld = 0;
  r->index_error = -1;
  r->filterexpr = static_cast<char *>(_vxdb_free(r->filterexpr));
  r->orifilterexpr = static_cast<char *>(_vxdb_free(r->orifilterexpr));
  r->filtertype = 0;  // the context that held the server's filter is gone
  r->is_new = 1;
  r->has_changed = 0;
  r->need_resize = 0;
  return VXDBRET_OK;
}

// Stops at the first record whose reset fails: those before it are already reset, those after it
// are untouched.
VX_API VXDBRET vxdbResetAll(VXHANDLE Table) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Table, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_NOTTABLE;
  for (int32_t i = 0; i < _vxdbListCount(t->records); i++) {
    VXDBRET e = vxdbResetRecord(_vxdbListItem(t->records, i));
    if (e) return e;
  }
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbGetRecordHandle(VXHANDLE Handle) { return _vxdbRecordOf(Handle); }

VX_API int32_t vxdbGetRecordNbr(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r || !r->pTable) return -1;
  return _vxdbListIndexOf(r->pTable->records, r);
}

VX_API VXHANDLE vxdbGetRecord(VXHANDLE Table, int32_t number) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Table, VXDB_TABLE_HANDLE));
  return t ? _vxdbListItem(t->records, number) : nullptr;
}

// The accessors of the buffer pack it first (shrinking).
static pVXDBRECORD packed(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return nullptr;
  VXDBRET e = _vxdbInitRecord(r);
  if (!e) e = _vxdbFixRecordBuffer(r, 1);
  if (e) {
    (void)vxdbSetError(r, e);
    return nullptr;
  }
  return r;
}

// An owned buffer still belongs to the record. vxdbResetRecord, vxdbAssignRecordBuffer and
// vxdbFreeRecord free it, so the pointer must not be kept across them.
VX_API void *vxdbGetRecordBuffer(VXHANDLE Handle) {
  pVXDBRECORD r = packed(Handle);
  return r ? r->recbuf : nullptr;
}

// Zero also stands for a failed preparation or a wrong handle; in the first case the cause is
// stored on the record.
VX_API int32_t vxdbGetRecordLength(VXHANDLE Handle) {
  pVXDBRECORD r = packed(Handle);
  return r ? r->recbuf_len : 0;
}

VX_API int32_t vxdbGetRecordSize(VXHANDLE Handle) {
  pVXDBRECORD r = packed(Handle);
  return r ? r->recbuf_size : 0;
}

VX_API int32_t vxdbIsNewRecord(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->is_new : 0;
}

VX_API int32_t vxdbIsEditedRecord(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->has_changed : 0;
}

VX_API VXDBRET vxdbSetNewRecord(VXHANDLE Handle, int32_t flag) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  r->is_new = flag ? 1 : 0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetEditedRecord(VXHANDLE Handle, int32_t flag) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  r->has_changed = flag ? 1 : 0;
  return VXDBRET_OK;
}

// Makes the record work directly in the caller's memory, or with a null buffer return to one of
// its own. The new contents count as a new, changed row without a position.
VX_API VXDBRET vxdbSetRecordBuffer(VXHANDLE Handle, void *buffer, int32_t length, uint32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!r->pTable || !r->pTable->is_active) return VXDBRET_NOTACTIVE;
  VXDBRET e = _vxdbInitRecord(r);
  if (e) return fail(r, e);
  if (!buffer) {
    // A caller's buffer is only forgotten here, not freed; the mode and version set next let
    // vxdbClearRecord start again with an owned one.
    if (!owned(r)) r->recbuf = nullptr, r->recbuf_size = r->recbuf_len = 0;
    r->recbuf_mode = VXRECBUF_OWNED;
    r->version = -1;
    return vxdbClearRecord(r);
  }
  if (length <= 0) return fail(r, VXDBRET_INVARG);
  // The buffer must hold at least the fixed part of the row: with fixrec_len 40, a length of 39 is
  // refused and 40 accepted.
  if (length < r->fixrec_len) return fail(r, VXDBRET_ARGSMALL);
  // This reads the mode of the outgoing buffer, while the KEEP test further down reads the mode of
  // the new one.
  if (!(r->recbuf_mode & VXRECBUF_KEEP) && (e = vxdbClearRecord(r))) return e;
  free_values(r);
  if (owned(r)) _vxdb_free(r->recbuf);
  r->recbuf = static_cast<unsigned char *>(buffer);
  r->recbuf_size = r->recbuf_len = length;
  r->recbuf_mode = mode;
  // An owned mode hands the memory over: drop_buffer will later pass it to _vxdb_free, so it must
  // come from the matching allocator. The extra flag records that the caller supplied it.
  if ((mode & 0xFFFF) == VXRECBUF_OWNED) r->recbuf_mode |= VXRECBUF_CALLER;
  r->recbyt = 0;
  r->is_new = 1;
  r->has_changed = 1;
  r->need_resize = 0;
  if (!(mode & VXRECBUF_KEEP) && (e = _vxdbUpdateRecord(r, 0))) return fail(r, e);
  return VXDBRET_OK;
}

// Replaces the contents with a copy of the data, so the caller keeps its memory. Refused while the
// record works in a caller's buffer, which could not be exchanged.
VX_API VXDBRET vxdbAssignRecordBuffer(VXHANDLE Handle, const void *data, int32_t length) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!owned(r)) return fail(r, VXDBRET_NOTSUPPORTED);
  if (!data || length <= 0) return fail(r, VXDBRET_INVARG);
  VXDBRET e = _vxdbInitRecord(r);
  if (e) return fail(r, e);
  int64_t rowid = 0;
  bool keep_rowid = false;
  // An existing row keeps its row id even if the new bytes carry another. A table without row ids
  // is fine; other errors stop here, before anything has changed.
  if (!r->is_new) {
    e = vxdbGetRowid(r, &rowid);
    if (e == VXDBRET_OK) keep_rowid = true;
    else if (e != VXDBRET_NOROWID) return fail(r, e);
  }
  // The copy is complete before the old buffer is freed, so data may point into that buffer, and
  // running out of memory leaves the old contents in place.
  auto *nb = static_cast<unsigned char *>(_vxdb_alloc(length, 1));
  if (!nb) return fail(r, VXDBRET_NOMEMORY);
  std::memcpy(nb, data, static_cast<size_t>(length));
  free_values(r);
  _vxdb_free(r->recbuf);
  r->recbuf = nb;
  r->recbuf_size = r->recbuf_len = length;
  r->need_resize = 0;
  r->has_changed = 1;
  if ((e = _vxdbUpdateRecord(r, 0))) return fail(r, e);
  // Only after the update do the descriptors refer to the new buffer, so the saved row id cannot
  // be written back sooner.
  if (keep_rowid) put_rowid(r, rowid);
  return VXDBRET_OK;
}

// Gives the target its own copy of the source's row, state and position. The source is packed
// first, so its spare room is not copied. Errors are stored on the record whose step failed, and
// once the target's buffer is dropped a failure does not bring its old contents back.
VX_API VXDBRET vxdbCopyRecordBuffer(VXHANDLE source, VXHANDLE target) {
  pVXDBRECORD s = _vxdbRecordOf(source), d = _vxdbRecordOf(target);
  if (!s || !d) return VXDBRET_NOTRECORD;
  if (!s->pTable || !s->pTable->is_active || !d->pTable || !d->pTable->is_active)
    return fail(s, VXDBRET_NOTACTIVE);
  VXDBRET e = _vxdbInitRecord(s);
  if (!e) e = _vxdbFixRecordBuffer(s, 1);
  if (e) return fail(s, e);
  set_off(d);
  drop_buffer(d);
  d->recbyt = 0;
  d->is_new = 1;
  d->keyval = _vxdb_free(d->keyval);
  d->keylen = 0;
  d->FTSearch_flag = 0;
  d->blk_flag = 0;
  d->blk_timeoutsec = 0;
  d->blk_condition = static_cast<char *>(_vxdb_free(d->blk_condition));
  d->recbuf_mode = VXRECBUF_OWNED;
  if ((e = _vxdbInitRecord(d))) return fail(d, e);
  // At least one byte is requested, so an empty source does not turn into an allocation of size
  // zero.
  auto *nb = static_cast<unsigned char *>(_vxdb_alloc(s->recbuf_size > 0 ? s->recbuf_size : 1, 1));
  if (!nb) return fail(d, VXDBRET_NOMEMORY);
  std::memcpy(nb, s->recbuf, static_cast<size_t>(s->recbuf_size));
  free_values(d);
  _vxdb_free(d->recbuf);
  d->recbuf = nb;
  d->recbuf_size = s->recbuf_size;
  d->recbuf_len = s->recbuf_len;
  d->fixrec_len = s->fixrec_len;
  d->recbyt = s->recbyt;
  d->is_new = s->is_new;
  d->has_changed = s->has_changed;
  d->version = s->version;
  d->idxno = s->idxno;
  if ((e = _vxdbUpdateRecord(d, 0))) return fail(d, e);
  if ((e = _vxdbRecordContext(d))) return e;
  // Copying recbyt does not move the engine, so the target's context is placed on the same row. A
  // new row, or position 0, has nothing to be placed on.
  if (!d->is_new && d->recbyt) {
    if ((e = _vxdbSETCURI(d->pTable->datno, d->recbyt, nullptr, 0))) return fail(d, e);
  }
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbDuplicateRecord(VXHANDLE Handle) {
  pVXDBRECORD s = _vxdbRecordOf(Handle);
  if (!s) return nullptr;
  auto *d = static_cast<pVXDBRECORD>(vxdbAllocRecord(s->pTable));
  if (!d) return nullptr;
  // The duplicate shares the source's slot. If it cannot be attached, or the source has none yet,
  // the copy below obtains a slot through _vxdbRecordContext.
  if (s->context >= 0 && _vxdbIconAttach(s->pTable, s->context) == VXDBRET_OK) d->context = s->context;
  if (vxdbCopyRecordBuffer(s, d) != VXDBRET_OK) {
    vxdbFreeRecord(d);
    return nullptr;
  }
  // The set is copied after the row because vxdbCopyRecordBuffer switches the target's set off.
  // The key gets its own allocation, since each record frees its own.
  if (s->set_flag && s->set_key && s->set_keysize > 0) {
    d->set_key = _vxdb_alloc(s->set_keysize, 1);
    if (!d->set_key) {
      vxdbFreeRecord(d);
      return nullptr;
    }
    std::memcpy(d->set_key, s->set_key, static_cast<size_t>(s->set_keysize));
    d->set_flag = 1;
    d->set_keylen = s->set_keylen;
    d->set_keysize = s->set_keysize;
  }
  return d;
}

VX_API VXDBRET vxdbGetRecordPos(VXHANDLE Handle, int64_t *position) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!position) return fail(r, VXDBRET_NULARG);
  *position = r->recbyt;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetRecordPos(VXHANDLE Handle, int64_t position) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  VXDBRET e = _vxdbRecordContext(r);
  if (e) return e;
  // The position is remembered only once the engine has accepted it, so on failure recbyt keeps
  // its old value. The row buffer is not read again here.
  if ((e = _vxdbSETCURI(r->pTable->datno, position, nullptr, 0))) return fail(r, e);
  r->recbyt = position;
  return VXDBRET_OK;
}

// Changes the remembered position alone: the engine is not moved and the value is not checked,
// unlike in vxdbSetRecordPos.
VX_API VXDBRET vxdbSetRecordOffset(VXHANDLE Handle, int64_t position) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  r->recbyt = position;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetDefaultIndex(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->idxno : -1;
}

VX_API const char *vxdbGetDefaultIndexName(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r || !r->pTable) return nullptr;
  switch (r->idxno) {
    case VXDB_RECBYT_INDEX: return "$RECBYT$";
    case VXDB_ROWID_INDEX: return "$ROWID$";
    case VXDB_PHYSICAL_INDEX: return nullptr;
    default: break;
  }
  return vxdbGetIndexName(_vxdbListItem(r->pTable->indices, r->idxno));
}

// Stores the choice only; _vxdbIdxno resolves it at each use. A table opened for data only accepts
// nothing but the physical index.
VX_API VXDBRET vxdbSetDefaultIndex(VXHANDLE Handle, int32_t number) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  pVXDBTABLE t = r->pTable;
  if (!t) return fail(r, VXDBRET_NOTTABLE);
  if ((t->open_mode & VXOPEN_DATAONLY) && number != VXDB_PHYSICAL_INDEX) return fail(r, VXDBRET_NOTSUPPORTED);
  // Position 0 passes without a look at the list, so it also works on a table with no indexes.
  // Others must exist: with three indexes 1 and 2 are accepted and 3 is refused.
  if (number == VXDB_RECBYT_INDEX || number == VXDB_ROWID_INDEX || number == VXDB_PARTITION_INDEX ||
      number == VXDB_PHYSICAL_INDEX || number == 0) {
    r->idxno = number;
    return VXDBRET_OK;
  }
  if (number < 1 || number >= _vxdbListCount(t->indices)) return fail(r, VXDBRET_NOSUCHINDEX);
  r->idxno = number;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetDefaultIndexByName(VXHANDLE Handle, const char *name) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!name) return fail(r, VXDBRET_NULARG);
  // Names are compared without regard to case. The two reserved ones come first, so a table index
  // of the same name cannot be chosen this way; among the table's own, the first match wins.
  if (strcasecmp(name, "$RECBYT$") == 0) return vxdbSetDefaultIndex(r, VXDB_RECBYT_INDEX);
  if (strcasecmp(name, "$ROWID$") == 0) return vxdbSetDefaultIndex(r, VXDB_ROWID_INDEX);
  for (int32_t i = 0; i < _vxdbListCount(r->pTable->indices); i++) {
    const char *n = vxdbGetIndexName(_vxdbListItem(r->pTable->indices, i));
    if (n && strcasecmp(n, name) == 0) return vxdbSetDefaultIndex(r, i);
  }
  return fail(r, VXDBRET_NOSUCHINDEX);
}

VX_API int32_t vxdbGetErrorIndex(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->index_error : -1;
}

VX_API VXDBRET vxdbSwitchContext(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return _vxdbRecordContext(r);
}

VX_API VXDBRET vxdbSetIdentityOn(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  r->autoid = 1;
  return VXDBRET_OK;
}

// Not supported: a valid record gets the error and its autoid flag stays as it was.
VX_API VXDBRET vxdbSetIdentityOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, VXDBRET_NOTSUPPORTED);
}

VX_API int32_t vxdbIsIdentityOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r && !r->autoid;
}

// Debug output through the debug file of the internal services.
void _vxdbDebugDisplayHex(FILE *stream, const void *data, int32_t size) {
  if (!stream) return;
  std::fprintf(stream, "Length: %d Data: ", size);
  auto *p = static_cast<const unsigned char *>(data);
  // At most 64 bytes are printed although the length shown is the full one: 100 bytes give 64 and
  // then the dots. Null data prints the length without bytes.
  for (int32_t i = 0; p && i < size && i < 64; i++) std::fprintf(stream, "%02x", p[i]);
  if (size > 64) std::fprintf(stream, " ...");
}

void _vxdbDebugDisplayText(FILE *stream, const char *text, int32_t size) {
  if (!stream) return;
  std::fprintf(stream, "Length: %d Data: \"", size);
  for (int32_t i = 0; text && i < size && i < 64; i++) std::fputc(text[i], stream);
  std::fprintf(stream, size > 64 ? " ...\"" : "\"");
}

void _vxdbRecordDebugCall(const char *func, VXHANDLE Handle, VXDBRET code) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return;
  pVXDBTABLE t = r->pTable;
  // Calls on records of this table are left out of the debug output.
  if (t && t->logical_name && strcasecmp(t->logical_name, "vxdbdict") == 0) return;
  VXDBDBUG dbg{};
  if (_vxdbStartDebug(&dbg, nullptr) != VXDBRET_OK || !dbg.stream) return;
  FILE *f = dbg.stream;
  if (code) std::fprintf(f, "\n%s returned %d <<< ERROR >>>\n", func ? func : "", code);
  else std::fprintf(f, "\n%s returned VXDBRET_OK\n", func ? func : "");
  std::fprintf(f,
               "    Record buffer status => table: %s,  context: %d, recbyt low: %u, recbyt high: %u, "
               "size: %d, length: %d, new: %s, changed: %s, index: %d, set: %d\n",
               t && t->logical_name ? t->logical_name : "NULL", r->context,
               static_cast<uint32_t>(r->recbyt), static_cast<uint32_t>(static_cast<uint64_t>(r->recbyt) >> 32),
               r->recbuf_size, r->recbuf_len, r->is_new ? "YES" : "NO", r->has_changed ? "YES" : "NO",
               r->idxno, r->set_flag);
  int32_t n = r->recbuf_len;
  // One to four rows of 16 bytes: an empty buffer still gets one row, 40 bytes get three, and
  // anything past 64 is not shown.
  int32_t lines = n <= 16 ? 1 : n <= 32 ? 2 : n <= 48 ? 3 : 4;
  for (int32_t l = 0; l < lines; l++) {
    std::fprintf(f, "%04x ", l * 16);
    for (int32_t i = l * 16; i < l * 16 + 16; i++) {
      // A byte is read only if it lies within both the row length and the buffer size; other
      // places are filled with blanks to keep the columns aligned.
      if (i < n && i < r->recbuf_size && r->recbuf) std::fprintf(f, "%02x ", r->recbuf[i]);
      else std::fprintf(f, "   ");
    }
    for (int32_t i = l * 16; i < l * 16 + 16; i++) {
      int c = i < n && i < r->recbuf_size && r->recbuf ? r->recbuf[i] : ' ';
      // Bytes outside printable ASCII appear as dots.
      std::fputc(c >= 32 && c <= 126 ? c : '.', f);
    }
    std::fputc('\n', f);
  }
  (void)_vxdbEndDebug(&dbg);
}

}  // extern "C"
