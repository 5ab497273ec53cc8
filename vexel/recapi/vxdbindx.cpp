// Record-API indexes and key segments as a table definition holds them:
// adding, inserting, moving and deleting them, their properties with the
// status bits the alter reads, segment validation by field type, and the
// background-load inquiry of a table's indexes.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxasupres.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"

// vxdbFreeIndex and vxdbFreeSegment copy the first two bytes of a block to learn its kind before
// they cast it, so handle_id has to stay at offset 0 in both structs.
static_assert(offsetof(VXDBINDEX, handle_id) == 0 && offsetof(VXDBISEG, handle_id) == 0,
              "the kind leads every handle block");
// These checks compare relative positions and not exact offsets: a new field may go between two of
// the named ones, but swapping a named pair stops the build.
static_assert(offsetof(VXDBINDEX, segments) < offsetof(VXDBINDEX, idxptr) &&
                  offsetof(VXDBINDEX, key_length) < offsetof(VXDBINDEX, key_type) &&
                  offsetof(VXDBINDEX, ridxnam) < offsetof(VXDBINDEX, aidxnam) &&
                  offsetof(VXDBINDEX, idxno) < offsetof(VXDBINDEX, flags) &&
                  offsetof(VXDBINDEX, cndx_set) < offsetof(VXDBINDEX, cndxExpr),
              "the index's fields keep their order");
static_assert(offsetof(VXDBISEG, field) < offsetof(VXDBISEG, isegptr) &&
                  offsetof(VXDBISEG, offset) < offsetof(VXDBISEG, length) &&
                  offsetof(VXDBISEG, kseg) < offsetof(VXDBISEG, kseg_used) &&
                  offsetof(VXDBISEG, kseg_changed) < offsetof(VXDBISEG, kseg_long_desc),
              "the segment's fields keep their order");

namespace {

// Index status bits.
constexpr uint32_t kNew = 1, kDeleted = 2;
// Each value is a single bit, so several changes can stand together in flags. Index and segment
// bits share one numbering but not one meaning: 16 is a changed key type on an index and a changed
// mode on a segment, so a status must be read with the set of its own kind.
constexpr uint32_t kKeyTypeChanged = 16, kEmptyCharChanged = 32, kDupChanged = 64,
                   kNullChanged = 128, kFileChanged = 256, kNameChanged = 512,
                   kDistinctChanged = 1024;
// Segment status bits.
constexpr uint32_t kMoved = 4, kModeChanged = 16, kFieldChanged = 32;

constexpr int32_t kDupKeyRoom = 4;      // the record position duplicates append
constexpr int32_t kHugeDupKeyRoom = 8;  // the same with 8-byte positions
constexpr int32_t kRowIdKeyRoom = 8;
// A file name with its extension; the load names' areas.
constexpr size_t kMaxFileName = 263;
// The terminating null counts here too. With the six characters of the prefix that
// vxdbCheckIndexBackgroundLoad puts in front, 265 characters are left for the table name.
constexpr size_t kLoadNameArea = 272;
// Extended file-mode bits of a server that keeps distinct-key counts.
constexpr int32_t kDistinctModes = 0x315E004A;

// These four selectors give null when the handle doesn't lead to the wanted kind; the entry points
// test for that first and turn it into their own error code.
pVXDBTABLE table_of(VXHANDLE h) {
  return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE));
}
pVXDBINDEX index_of(VXHANDLE h) {
  return static_cast<pVXDBINDEX>(_vxdbSelectHandle(h, VXDB_INDEX_HANDLE));
}
pVXDBISEG segment_of(VXHANDLE h) {
  return static_cast<pVXDBISEG>(_vxdbSelectHandle(h, VXDB_SEGMENT_HANDLE));
}
pVXDBFIELD field_of(VXHANDLE h) {
  return static_cast<pVXDBFIELD>(_vxdbSelectHandle(h, VXDB_FIELD_HANDLE));
}

// Keeps the code as the handle's error and hands it back, so a refusal fits in one return.
// Functions with another result type use the comma operator, as in "return fail(h, code), -1".
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return code;
}

// The same for functions that return a handle: the null tells the caller that it failed, and the
// reason has to be read from the handle's error.
VXHANDLE fail_null(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return nullptr;
}

// VXDB_ROWID_SEGFIELD is a marker stored in the field pointer, not the address of a field block,
// and must not be dereferenced. Offset segments have no field at all. Code that follows seg->field
// therefore asks here first.
bool real_field(const pVXDBFIELD f) { return f && f != VXDB_ROWID_SEGFIELD; }

// A mode that takes its value from a field of the record schema.
bool is_schema_mode(int32_t mode) {
  // The VXSEG_GNXSEG bit is a modifier on top of a mode, so it is removed before the comparison; a
  // schema mode with the bit set still counts as one.
  int32_t m = mode & ~VXSEG_GNXSEG;
  if (m == VXSEG_SCHSRL) return true;
  return !(m & VXSEG_RECBYT) && (m & 0x0F) >= VXSEG_SCHSEG;
}

// Builds an index that knows its table but isn't yet in the table's list; _vxdbPutIndex adds it
// there. The name, file name and condition pointers aren't assigned here and must come null from
// _vxdb_alloc, because free_index passes them on to _vxdb_free.
pVXDBINDEX new_index(pVXDBTABLE t) {
  auto *ix = static_cast<pVXDBINDEX>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBINDEX)), 1));
  if (!ix) return nullptr;
  ix->handle_id = VXDB_INDEX_HANDLE;
  ix->pTable = t;
  ix->segments = _vxdbListAlloc();
  if (!ix->segments) {
    _vxdb_free(ix);
    return nullptr;
  }
  ix->key_type = VXINDEX_FIXED;
  // Here -1 means not set yet, apart from 0 and 1, which vxdbSetIndexTemporaryFlag stores.
  // cndx_set below uses -1 in the same way until a condition is given.
  ix->is_temporary = -1;
  ix->idxno = -1;
  ix->flags = kNew;
  ix->cndx_set = -1;
  return ix;
}

// The segment points at its index but is in no list, and the index's key length hasn't grown. A
// caller that wants it in the key links it with link_segment and then adds its length.
pVXDBISEG new_segment(pVXDBINDEX ix) {
  auto *seg = static_cast<pVXDBISEG>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBISEG)), 1));
  if (!seg) return nullptr;
  seg->handle_id = VXDB_SEGMENT_HANDLE;
  seg->pIndex = ix;
  seg->mode = VXSEG_SCHSEG;
  seg->flags = kNew;
  seg->kseg_used = -1;
  return seg;
}

// A segment leaves its field's list when it is freed.
void free_segment(pVXDBISEG seg) {
  if (!seg) return;
  // This searches the field's list, so code that fails before the segment got there, or that has
  // already taken it out, sets seg->field to null first. The index's own list and key length
  // aren't touched here; they are the caller's business.
  if (real_field(seg->field)) (void)_vxdbListDeleteEx(seg->field->pSegments, seg);
  _vxdb_free(seg->kseg_long_desc);
  _vxdb_free(seg);
}

// Accepts null, which lets _vxdbPutIndex use one failure path whether the block or its name
// couldn't be allocated. The table's list isn't updated, so a listed index has to be taken out of
// it separately.
void free_index(pVXDBINDEX ix) {
  if (!ix) return;
  for (int32_t i = _vxdbListCount(ix->segments) - 1; i >= 0; i--)
    free_segment(static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, i)));
  _vxdbListFree(ix->segments);
  _vxdb_free(ix->ridxnam);
  _vxdb_free(ix->aidxnam);
  _vxdb_free(ix->cndxExpr);
  _vxdb_free(ix);
}

// Names compare without regard to case. Entries marked deleted remain in the list and still match,
// so the name of a stored index stays taken after vxdbDelIndex.
pVXDBINDEX index_named(pVXDBTABLE t, const char *name) {
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (ix->ridxnam && strcasecmp(ix->ridxnam, name) == 0) return ix;
  }
  return nullptr;
}

// Lets _vxdbPutIndex refuse a name that an entry of the table's FTIs list already has: both kinds
// share one set of names.
bool fti_named(pVXDBTABLE t, const char *name) {
  for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (f->name && strcasecmp(f->name, name) == 0) return true;
  }
  return false;
}

// Links a built segment at pos (-1: appended) into its index and its
// field's list; false when memory is short (nothing linked then).
bool link_segment(pVXDBINDEX ix, pVXDBISEG seg, int32_t pos) {
  VXDBRET r = pos < 0 ? _vxdbListAdd(ix->segments, seg) : _vxdbListInsert(ix->segments, pos, seg);
  if (r) return false;
  // The index's list comes first, then the field's. If the second add fails the first is undone,
  // so that a caller may free the segment without leaving a pointer to it behind.
  if (real_field(seg->field) && _vxdbListAdd(seg->field->pSegments, seg) != VXDBRET_OK) {
    (void)_vxdbListDeleteEx(ix->segments, seg);
    return false;
  }
  return true;
}

// Steps that add_field_segment may run. A public add runs the three of them, an insert leaves out
// kGnx, and an internal add runs none.
enum SegSteps { kCallbacks = 1, kValidate = 2, kGnx = 4 };

// The body of the segment adds on a field: pos -1 appends.
VXHANDLE add_field_segment(VXHANDLE Handle, VXHANDLE FieldHandle, int32_t SegMode, int32_t pos,
                           int steps, VXDBRET missing_field) {
  // Checks run from the handles to the field type to the position, and nothing is allocated until
  // they and the callbacks have passed. The index's key length changes last, so a refused add
  // leaves the index as it was.
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  pVXDBFIELD f = field_of(FieldHandle);
  if (!f) return fail_null(Handle, missing_field);
  // A JSON field needs a key path, a value type and a size, which this path has no way to take;
  // vxdbAddJSONSegment does.
  if (f->ftype == VX_JSON) return fail_null(Handle, VXDBRET_NOTSUPPORTED);
  // An insert position must be that of an existing segment: with three segments 0 to 2 are
  // accepted and 3 is refused. The -1 of an append passes untested.
  if (pos >= 0 && pos >= _vxdbListCount(ix->segments)) return fail_null(Handle, VXDBRET_INDEXRANGE);
  // Type and mode are worked on as local copies, so what the field's callbacks put in their place
  // affects this segment and its validation but not the field's definition.
  int32_t ftype = f->ftype;
  int32_t mode = SegMode;
  if (steps & kCallbacks) {
    int32_t n = static_cast<int32_t>(sizeof(int32_t));
    if (f->callback[VXDB_FIELD_GET_TYPE]) {
      VXDBRET r = f->callback[VXDB_FIELD_GET_TYPE](f, &ftype, &n, t_signed);
      if (r) return fail_null(Handle, r);
    }
    if (f->callback[VXDB_FIELD_FIX_SEGMODE]) {
      VXDBRET r = f->callback[VXDB_FIELD_FIX_SEGMODE](f, &mode, &n, t_signed);
      if (r) return fail_null(Handle, r);
    }
  }
  pVXDBTABLE t = ix->pTable;
  // Segments of a table with temp_flag set skip the validation, as do those of an index without a
  // table.
  if ((steps & kValidate) && !(t && t->temp_flag)) {
    // If the callback reported a type other than the field's own, schema modes are refused:
    // _vxdbValidateSegment gets 0 for SchSeg and answers VXDBRET_INVSEGMODE to them.
    bool schema_ok = ftype == f->ftype;
    VXDBRET r = _vxdbValidateSegment(mode, ftype, f->flen, schema_ok ? 1 : 0);
    if (r) return fail_null(Handle, r);
  }
  pVXDBISEG seg = new_segment(ix);
  if (!seg) return fail_null(Handle, VXDBRET_NOMEMORY);
  seg->field = f;
  seg->mode = mode;
  seg->length = f->flen;
  // The callback receives the segment itself and may rewrite it. It runs before linking, so its
  // failure needs no unlinking, just the free below.
  if ((steps & kGnx) && (mode & VXSEG_GNXSEG) && f->callback[VXDB_FIELD_GNXSEG]) {
    int32_t n = static_cast<int32_t>(sizeof(VXDBISEG));
    VXDBRET r = f->callback[VXDB_FIELD_GNXSEG](f, seg, &n, t_invalid);
    if (r) {
      // The segment isn't in the field's list yet; with the pointer cleared, free_segment doesn't
      // look for it there.
      seg->field = nullptr;
      free_segment(seg);
      return fail_null(Handle, r);
    }
  }
  if (!link_segment(ix, seg, pos)) {
    seg->field = nullptr;
    free_segment(seg);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  // Takes the length from the segment and not from the field, so that a length changed by the
  // callback above is the one counted. Deleting the segment later subtracts this same value
  // through key_share.
  ix->key_length += seg->length;
  return seg;
}

// Adds a segment given by offset and length instead of by field. Its field pointer stays unset, so
// link_segment enters it in the index's list alone.
VXHANDLE add_offset_segment(VXHANDLE Handle, int32_t pos, int32_t offset, int32_t length,
                            int32_t SegMode) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  if (pos >= 0 && pos >= _vxdbListCount(ix->segments)) return fail_null(Handle, VXDBRET_INDEXRANGE);
  pVXDBISEG seg = new_segment(ix);
  if (!seg) return fail_null(Handle, VXDBRET_NOMEMORY);
  seg->offset = offset;
  seg->length = length;
  seg->mode = SegMode;
  if (!link_segment(ix, seg, pos)) {
    free_segment(seg);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  ix->key_length += length;
  return seg;
}

// The JSON form of an extended definition: form 3, subtype 1, the value's
// size and type, the key path as the long description.
bool set_json_kseg(pVXDBISEG seg, const char *key, int32_t type, int32_t size) {
  // The copy is made before anything is written, so a failed allocation leaves the old definition
  // whole. A null key is kept as an empty string.
  char *copy = _vxdb_strdup(key ? key : "");
  if (!copy) return false;
  std::memset(&seg->kseg, 0, sizeof seg->kseg);
  seg->kseg.kseg_type = 3;
  seg->kseg.kseg_styp = 1;
  seg->kseg.kseg_ssiz = size;
  seg->kseg.kseg_comp = type;
  _vxdb_free(seg->kseg_long_desc);
  seg->kseg_long_desc = copy;
  seg->kseg_used = 1;
  seg->kseg_changed = 1;
  return true;
}

// The length a segment adds to its index's key.
int32_t key_share(const pVXDBISEG seg) {
  // A row id segment stores -1 as its length, which can't be summed. It counts as 8 bytes here,
  // the amount vxdbAddRowIdSegment added.
  return seg->field == VXDB_ROWID_SEGFIELD ? kRowIdKeyRoom : seg->length;
}

// Takes a segment out of the key in one of two ways. One that was added in this definition is
// unlinked and freed; a stored one stays in the list with kDeleted set, so the positions of the
// other segments don't shift. Either way its field's list lets go of it.
VXDBRET delete_segment(VXHANDLE Handle, pVXDBINDEX ix, int32_t n) {
  auto *seg = static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, n));
  if (!seg) return fail(Handle, VXDBRET_NOSUCHSEGMENT);
  if (seg->flags & kDeleted) return VXDBRET_OK;  // its length has left the key already
  // Example: a 4-byte field segment and a row id segment make a key length of 12; deleting the row
  // id one takes off 8 and leaves 4. The next line keeps the result from going below zero.
  ix->key_length -= key_share(seg);
  if (ix->key_length < 0) ix->key_length = 0;
  if (real_field(seg->field)) (void)_vxdbListDeleteEx(seg->field->pSegments, seg);
  if (seg->flags & kNew) {
    (void)_vxdbListDelete(ix->segments, n);
    // The field's list was left above, so the pointer is cleared to keep free_segment from
    // searching it a second time.
    seg->field = nullptr;
    free_segment(seg);
  } else {
    seg->flags |= kDeleted;
  }
  return VXDBRET_OK;
}

}  // namespace

// Frees the indexes with their segments and empties the list; the list block itself is left for
// its owner.
void _vxdbFreeIndexList(pVXDBLIST list) {
  for (int32_t i = 0; i < _vxdbListCount(list); i++)
    free_index(static_cast<pVXDBINDEX>(_vxdbListItem(list, i)));
  (void)_vxdbListClear(list);
}

// Tells whether a field type can be read under a segment mode. A mode that the switch doesn't name
// puts no demand on the type and passes.
VXDBRET _vxdbValidateSegment(VXSEG_MODE SegMode, VXDBTYPE ftype, int32_t flen, int32_t SchSeg) {
  if (is_schema_mode(SegMode) && !SchSeg) return VXDBRET_INVSEGMODE;
  // Clears the bit of value 8, so two types that differ in that bit alone compare as one. The
  // cases that test u accept both of such a pair; those that test ftype want the exact type.
  int32_t u = ftype & ~8;
  bool ok = true;
  // Keeps the low four bits and the bit of value 256. Other modifier bits in the mode have no say
  // in which types are allowed.
  switch (SegMode & 0x10F) {
    case VXSEG_INTSEG:
      ok = u == VX_INT2 || u == VX_INT4 || u == VX_INT8 || ftype == VX_BOOL ||
           ftype == VX_CHARU || ftype == VX_DATE || ftype == VX_TIME || ftype == VX_TIMES ||
           ftype == VX_CURRENCY || ftype == VX_TIMES_MS || ftype == VX_TIME_MS;
      break;
    case VXSEG_SRLSEG:
      // An array can serve as a serial number when it is exactly 4 or 8 bytes long, the sizes of
      // the integers allowed beside it.
      ok = u == VX_INT4 || u == VX_INT8 || (ftype == VX_ARRAY && (flen == 4 || flen == 8));
      break;
    case VXSEG_SGNSEG:
      ok = ftype == VX_CHAR || ftype == VX_INT2 || ftype == VX_INT4 || ftype == VX_TIME ||
           ftype == VX_CURRENCY || ftype == VX_INT8 || ftype == VX_TIME_MS || u == VX_MONEY;
      break;
    case VXSEG_FLTSEG:
      ok = ftype == VX_SFLOAT || ftype == VX_DFLOAT || ftype == VX_TIMES || ftype == VX_TIMES_MS;
      break;
    default: break;
  }
  return ok ? VXDBRET_OK : VXDBRET_INVSEGMODE;
}

// Tells whether a mode can describe a segment given by offset and length. VXSEG_RECBYT is accepted
// as a whole value before the low four bits are looked at, and schema modes are refused because
// their position is an entry of the schema. Of the rest, low values 0 to 5 and 8 to 11 pass, while
// 6, 7 and 12 to 15 don't.
VX_API int32_t vxdbIsExtSegment(VXSEG_MODE SegMode) {
  if (SegMode == VXSEG_RECBYT) return 1;
  if (is_schema_mode(SegMode)) return 0;
  int32_t low = SegMode & 0x0F;
  return (low <= 5 || (low >= 8 && low <= 11)) ? 1 : 0;
}

// Handles and lookup.
VX_API VXHANDLE vxdbAllocIndex(VXHANDLE Handle) {
  // The index returned belongs to the caller: it has no name and isn't in the table's list, so
  // lookups don't find it and vxdbGetIndexNbr answers VXDBRET_NOSUCHINDEX. It is released with
  // vxdbFreeIndex.
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail_null(Handle, VXDBRET_NOTTABLE);
  pVXDBINDEX ix = new_index(t);
  if (!ix) return fail_null(Handle, VXDBRET_NOMEMORY);
  return ix;
}

// As with vxdbAllocIndex, the result is loose: it is missing from the index's segment list and
// adds nothing to the key length.
VX_API VXHANDLE vxdbAllocSegment(VXHANDLE Handle) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  pVXDBISEG seg = new_segment(ix);
  if (!seg) return fail_null(Handle, VXDBRET_NOMEMORY);
  return seg;
}

// Meant for an index that is in no table list. The list isn't updated here, so freeing a listed
// index would leave its table with a pointer to released memory; vxdbDelIndex is the way for
// those.
VX_API VXDBRET vxdbFreeIndex(VXHANDLE Handle) {
  if (!Handle) return VXDBRET_NOTINDEX;
  uint16_t k;
  // The kind is read straight from the block rather than through _vxdbSelectHandle, so a handle of
  // another kind is refused and not resolved to some related index. No error is kept on the
  // handle; the result is the sole report.
  std::memcpy(&k, Handle, sizeof k);
  if (k != VXDB_INDEX_HANDLE) return VXDBRET_NOTINDEX;
  free_index(static_cast<pVXDBINDEX>(Handle));
  return VXDBRET_OK;
}

// Takes the segment out of its field's list but not out of the index's list or key length. A
// linked segment goes through vxdbDelSegment or vxdbDelSegmentEx instead.
VX_API VXDBRET vxdbFreeSegment(VXHANDLE Handle) {
  if (!Handle) return VXDBRET_NOTSEGMENT;
  uint16_t k;
  std::memcpy(&k, Handle, sizeof k);
  if (k != VXDB_SEGMENT_HANDLE) return VXDBRET_NOTSEGMENT;
  free_segment(static_cast<pVXDBISEG>(Handle));
  return VXDBRET_OK;
}

// Resolves a list position or one of the special numbers. The partition index can be asked for by
// any caller; the record-byte and row id numbers are recognised when internals is set, and
// otherwise go through the ordinary range check like any position.
pVXDBINDEX _vxdbGetIndex(VXHANDLE Handle, int32_t IndexNumber, int32_t internals) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE), nullptr;
  pVXDBINDEX ix = nullptr;
  if (IndexNumber == VXDB_PARTITION_INDEX) {
    ix = t->prtidx;
  } else if (internals && IndexNumber == VXDB_RECBYT_INDEX) {
    ix = t->recbytidx;
  } else if (internals && IndexNumber == VXDB_ROWID_INDEX) {
    ix = t->rowididx;
  } else {
    if (IndexNumber < 0 || IndexNumber >= _vxdbListCount(t->indices))
      return fail(Handle, VXDBRET_INDEXRANGE), nullptr;
    ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, IndexNumber));
  }
  // Reached with null when the table doesn't have the special index that was asked for, or when
  // the list holds nothing at that position.
  if (!ix) (void)fail(Handle, VXDBRET_NOSUCHINDEX);
  return ix;
}

VX_API VXHANDLE vxdbGetIndex(VXHANDLE Handle, int32_t IndexNumber) {
  return _vxdbGetIndex(Handle, IndexNumber, 0);
}

// Gives a position in the table's list, the number that vxdbGetIndex and vxdbDelIndex take, and
// not the engine's index number, which is vxdbGetIdxno's. Failure is -1.
VX_API int32_t vxdbGetIndexNbrByName(VXHANDLE Handle, const char *name) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE), -1;
  if (!name) return fail(Handle, VXDBRET_NULARG), -1;
  pVXDBINDEX ix = index_named(t, name);
  if (!ix) return fail(Handle, VXDBRET_NOSUCHINDEX), -1;
  return _vxdbListIndexOf(t->indices, ix);
}

VX_API VXHANDLE vxdbGetIndexByName(VXHANDLE Handle, const char *name) {
  int32_t n = vxdbGetIndexNbrByName(Handle, name);
  // A result of 0 or more proves that the handle led to a table, so the second selection needs no
  // null test.
  return n >= 0 ? _vxdbListItem(table_of(Handle)->indices, n) : nullptr;
}

VX_API VXDBRET vxdbGetIndexNbr(VXHANDLE Handle, int32_t *pNumber) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (!pNumber) return fail(Handle, VXDBRET_NULARG);
  // An index can point at its table without being in the list, for example one from
  // vxdbAllocIndex; the position is then -1 and no number is written.
  int32_t n = ix->pTable ? _vxdbListIndexOf(ix->pTable->indices, ix) : -1;
  if (n < 0) return fail(Handle, VXDBRET_NOSUCHINDEX);
  *pNumber = n;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetSegmentNbr(VXHANDLE Handle, int32_t *pNumber) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  if (!pNumber) return fail(Handle, VXDBRET_NULARG);
  int32_t n = seg->pIndex ? _vxdbListIndexOf(seg->pIndex->segments, seg) : -1;
  if (n < 0) return fail(Handle, VXDBRET_NOSUCHSEGMENT);
  *pNumber = n;
  return VXDBRET_OK;
}

// The uid of an index entry of the handle's database dictionary, found by
// the index's name.
VX_API VXDBRET vxdbGetIndexUID(VXHANDLE Handle, const char *Name, uint32_t *puid) {
  if (!Name || !puid) return fail(Handle, VXDBRET_NULARG);
  VXHANDLE db = _vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE);
  if (!db) return fail(Handle, VXDBRET_NULHANDLE);
  DICTDATA d;
  VXDBRET r = _vxdbDictFindIndex(db, Name, &d);
  // 101 is the dictionary's answer for an entry that isn't there and becomes the API's own code;
  // other errors pass through unchanged.
  if (r) return fail(Handle, r == 101 ? VXDBRET_NOSUCHINDEX : r);
  *puid = d.uid;
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbGetIndexByUID(VXHANDLE Handle, uint32_t uid) {
  pVXDBTABLE t = table_of(Handle);
  // The search is made on an open table alone. For a closed one, or a handle that isn't a table's,
  // the answer is the same as for an unknown uid.
  if (t && t->is_active)
    for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
      auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
      if (ix->uid == uid) return ix;
    }
  return fail_null(Handle, VXDBRET_NOSUCHINDEX);
}

VX_API int32_t vxdbGetIdxno(VXHANDLE Handle) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX), -1;
  // The number is the engine's for an open index file, so it has no use before the table is open.
  if (!ix->pTable || !ix->pTable->is_active) return fail(Handle, VXDBRET_NOTACTIVE), -1;
  return ix->idxno;
}

int32_t _vxdbGetIndexikeytyp(VXHANDLE Handle) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (!ix->idxptr) return fail(Handle, VXDBRET_INTERNAL);
  return ix->idxptr->ikeytyp;
}

// Getters of an index.
#define INDEX_GETTER(type, name, none, expr) \
  VX_API type name(VXHANDLE Handle) {        \
    pVXDBINDEX ix = index_of(Handle);        \
    if (!ix) {                               \
      (void)fail(Handle, VXDBRET_NOTINDEX);  \
      return none;                           \
    }                                        \
    return expr;                             \
  }
// The third argument is what a wrong handle yields. It is -1 where 0 could be a real value, but 0
// for the flags, where the handle's error has to tell the two apart. The name getters return the
// index's own string, which the matching setter frees when it replaces it.
INDEX_GETTER(int32_t, vxdbGetIndexSegmentCount, -1, _vxdbListCount(ix->segments))
INDEX_GETTER(int32_t, vxdbGetIndexKeyLength, -1, ix->key_length)
INDEX_GETTER(VXDBKEY, vxdbGetIndexKeyType, VXINDEX_ERROR, ix->key_type)
INDEX_GETTER(int32_t, vxdbGetIndexEmptyChar, -1, ix->emptchar)
INDEX_GETTER(int32_t, vxdbGetIndexDuplicateFlag, 0, ix->allow_duplicates)
INDEX_GETTER(int32_t, vxdbGetIndexNullFlag, 0, ix->nullflag)
INDEX_GETTER(int32_t, vxdbGetIndexTemporaryFlag, 0, _vxdbGetIdxTempFlag(ix))
INDEX_GETTER(const char *, vxdbGetIndexName, nullptr, ix->ridxnam)
INDEX_GETTER(const char *, vxdbGetIndexFilename, nullptr, ix->aidxnam)
INDEX_GETTER(uint32_t, vxdbGetIndexStatus, 0, ix->flags)
INDEX_GETTER(int32_t, vxdbGetIndexDistinctKeyCountFlag, 0, ix->distinct_count)
#undef INDEX_GETTER

VX_API VXDBRET vxdbSetIndexKeyType(VXHANDLE Handle, VXDBKEY KeyType) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (KeyType & ~VXINDEX_MASK) return fail(Handle, VXDBRET_INVTYPE);
  // The status bit is set on a real change alone, so writing the present value again gives the
  // alter nothing to do. The other property setters that compare first follow the same rule.
  if (KeyType != ix->key_type) {
    ix->key_type = KeyType;
    ix->flags |= kKeyTypeChanged;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexEmptyChar(VXHANDLE Handle, int32_t EmptyChar) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (EmptyChar != ix->emptchar) {
    ix->emptchar = EmptyChar;
    ix->flags |= kEmptyCharChanged;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexDuplicateFlag(VXHANDLE Handle, int32_t DupFlag) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (!ix->pTable) return fail(Handle, VXDBRET_NOTTABLE);
  // Brought to 0 or 1 so that it compares equal to the stored flag; otherwise a caller passing 2
  // for an index already allowing duplicates would have the room added twice.
  int32_t on = DupFlag ? 1 : 0;
  if (on == ix->allow_duplicates) return VXDBRET_OK;
  if (on) {
    ix->key_length += kDupKeyRoom;
  } else {
    ix->key_length = ix->key_length > kDupKeyRoom ? ix->key_length - kDupKeyRoom : 0;
    // Counts of distinct keys go with duplicates, so the flag is dropped along with them.
    ix->distinct_count = 0;
  }
  ix->allow_duplicates = on;
  ix->flags |= kDupChanged;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexNullFlag(VXHANDLE Handle, int32_t NullFlag) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  int32_t on = NullFlag ? 1 : 0;
  if (on != ix->nullflag) {
    ix->nullflag = on;
    ix->flags |= kNullChanged;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexTemporaryFlag(VXHANDLE Handle, int32_t TempFlag) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  // Replaces the -1 of a new index with a definite answer. No status bit goes with it.
  ix->is_temporary = TempFlag ? 1 : 0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexCndxExpr(VXHANDLE Handle, const char *conditionExpr) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  // Null and an empty string are stored alike, and cndx_set becomes 1 for both, which tells a
  // condition set to empty from one that was not given. The new copy exists before the old is
  // freed, so a failed allocation loses nothing.
  char *copy = _vxdb_strdup(conditionExpr ? conditionExpr : "");
  if (!copy) return fail(Handle, VXDBRET_NOMEMORY);
  _vxdb_free(ix->cndxExpr);
  ix->cndxExpr = copy;
  ix->cndx_set = 1;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexName(VXHANDLE Handle, const char *IndexName) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (!IndexName) return fail(Handle, VXDBRET_NULARG);
  if (!*IndexName) return fail(Handle, VXDBRET_INVARG);
  pVXDBINDEX other = ix->pTable ? index_named(ix->pTable, IndexName) : nullptr;
  // Finding the index itself is no conflict, which allows a rename that changes just the case of
  // the letters.
  if (other && other != ix) return fail(Handle, VXDBRET_INDEXEXIST);
  char *copy = _vxdb_strdup(IndexName);
  if (!copy) return fail(Handle, VXDBRET_NOMEMORY);
  _vxdb_free(ix->ridxnam);
  ix->ridxnam = copy;
  ix->flags |= kNameChanged;
  return VXDBRET_OK;
}

// Builds the index file name from a directory, a name and the table's index extension. Either
// argument may be null and is then taken from the table; with both null the stored name is
// dropped.
VX_API VXDBRET vxdbSetIndexFilename(VXHANDLE Handle, const char *path, const char *filename) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  pVXDBTABLE t = ix->pTable;
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!path && !filename) {
    if (ix->aidxnam) {
      ix->aidxnam = static_cast<char *>(_vxdb_free(ix->aidxnam));
      ix->flags |= kFileChanged;
    }
    return VXDBRET_OK;
  }
  const char *dir = path ? path : (t->path ? t->path : "");
  const char *name = filename ? filename : (t->physical_name ? t->physical_name : "");
  const char *ext = t->iext ? t->iext : ".idx";
  size_t extlen = std::strlen(ext);
  // The limit covers name and extension together: with ".idx" the name may have 259 characters.
  if (std::strlen(name) + extlen > kMaxFileName) return fail(Handle, VXDBRET_TOOBIG);
  char *joined = _vxdb_MakeFilePath(dir, name, _vxdbGetPathSeparator(Handle));
  if (!joined) return fail(Handle, VXDBRET_TOOBIG);
  size_t n = std::strlen(joined);
  if (n + extlen > VXDB_MAXPATH) {
    _vxdb_free(joined);
    return fail(Handle, VXDBRET_TOOBIG);
  }
  // Writes the extension with its terminator over the end of the joined path. This depends on
  // _vxdb_MakeFilePath returning a buffer with room for VXDB_MAXPATH characters and the null,
  // which is as much as the test above lets through.
  std::memcpy(joined + n, ext, extlen + 1);
  if (ix->aidxnam && std::strcmp(ix->aidxnam, joined) == 0) {
    _vxdb_free(joined);
    return VXDBRET_OK;
  }
  _vxdb_free(ix->aidxnam);
  ix->aidxnam = joined;
  ix->flags |= kFileChanged;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexDistinctKeyCountFlag(VXHANDLE Handle, int32_t Flag) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  pVXDBTABLE t = ix->pTable;
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (Flag) {
    if (ix->distinct_count) return VXDBRET_OK;
    // An open table, or one with a parent in hSuper, has a data file number under which the engine
    // can be asked for its file modes. Without either there is nothing to ask, and the flag is set
    // without a check.
    if (t->is_active || t->hSuper) {
      int32_t datno = t->is_active ? t->datno : t->hSuper->datno;
      int32_t mode = 0;
      if (_vxdbGETFIL(datno, 26, &mode) != VXDBRET_OK || !(mode & kDistinctModes)) {
        ix->distinct_count = 0;
        return fail(Handle, VXDBRET_NOTSUPPORTED);
      }
    }
    ix->distinct_count = 1;
  } else {
    // An open index whose descriptor has ikeydup equal to 5 counts as having the feature in the
    // file. Turning it off is then marked as a change even if distinct_count is already 0.
    if (!ix->distinct_count && !(ix->idxptr && ix->idxptr->ikeydup == 5)) return VXDBRET_OK;
    ix->distinct_count = 0;
  }
  ix->flags |= kDistinctChanged;
  return VXDBRET_OK;
}

// The engine's estimate of distinct keys, of the first nsegs segments
// when the caller gives its segment vectors; the engine's error as result.
VX_API VXDBRET vxdbEstimateNumberOfDistinctKeyEntries(VXHANDLE Handle, int32_t nsegs, void *vsegs,
                                                      int32_t *asegs, int64_t *pCount) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (!pCount) return fail(Handle, VXDBRET_NULARG);
  if (!ix->pTable || !ix->pTable->is_active) return fail(Handle, VXDBRET_NOTACTIVE);
  *pCount = nsegs > 0 && vsegs ? vxDISTINCTestXtd(ix->idxno, nsegs, vsegs, asegs)
                               : vxDISTINCTest(ix->idxno);
  // The estimate comes back as the function result, so the error is picked up from the engine's
  // per-instance variables straight after the call; another engine call in between could overwrite
  // it. If there are no such variables the result is -1. On an error *pCount has already been
  // written and shouldn't be used.
  vxgvars *g = GETVEXEL(WCHVEXEL());
  VXDBRET r = g ? g->suerr_cod : -1;
  return r ? fail(Handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexKSeg(VXHANDLE Handle, void *) { return fail(Handle, VXDBRET_NOTSUPPORTED); }
VX_API VXDBRET vxdbGetIndexKSeg(VXHANDLE Handle, void *) { return fail(Handle, VXDBRET_NOTSUPPORTED); }

// Adding and removing indexes.
VXHANDLE _vxdbPutIndex(VXHANDLE Handle, const char *name, VXDBKEY KeyType,
                       int32_t AllowDuplicates, int32_t NullFlag) {
  // Adds an index without the tests for empty and reserved names, which vxdbAddIndex makes before
  // it calls here. The name must be new among the table's indexes and its FTIs entries.
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail_null(Handle, VXDBRET_NOTTABLE);
  if (!name) return fail_null(Handle, VXDBRET_NOINDEXNAME);
  if (index_named(t, name) || fti_named(t, name)) return fail_null(Handle, VXDBRET_INDEXEXIST);
  pVXDBINDEX ix = new_index(t);
  if (!ix || !(ix->ridxnam = _vxdb_strdup(name))) {
    free_index(ix);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  ix->key_type = KeyType;
  ix->allow_duplicates = AllowDuplicates ? 1 : 0;
  ix->nullflag = NullFlag ? 1 : 0;
  // The key length starts with the room for the record position and the segments add to it: with
  // duplicates on an ordinary table it starts at 4, and a 6-byte segment makes it 10. An open
  // table created as a huge file starts at 8.
  if (ix->allow_duplicates)
    ix->key_length = t->is_active && (t->create_mode & VXCREATE_HUGEFILE) ? kHugeDupKeyRoom
                                                                            : kDupKeyRoom;
  if (_vxdbListAdd(t->indices, ix) != VXDBRET_OK) {
    free_index(ix);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  return ix;
}

VX_API VXHANDLE vxdbAddIndex(VXHANDLE Handle, const char *name, VXDBKEY KeyType,
                             int32_t AllowDuplicates, int32_t NullFlag) {
  if (!name || !*name) return fail_null(Handle, VXDBRET_NOINDEXNAME);
  if (_vxdbIsReservedName(name)) return fail_null(Handle, VXDBRET_RESERVEDNAME);
  // The database dictionary's index names come with the databases.
  return _vxdbPutIndex(Handle, name, KeyType, AllowDuplicates, NullFlag);
}

VX_API VXDBRET vxdbDelIndex(VXHANDLE Handle, int32_t IndexNumber) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (IndexNumber < 0 || IndexNumber >= _vxdbListCount(t->indices))
    return fail(Handle, VXDBRET_INDEXRANGE);
  auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, IndexNumber));
  if (!ix) return fail(Handle, VXDBRET_NOSUCHINDEX);
  // The two system indexes are recognised by name, in either case of letters, and refused before a
  // segment is touched.
  if (ix->ridxnam && strcasecmp(ix->ridxnam, "$RECBYT$") == 0)
    return fail(Handle, VXDBRET_CANTDELRECBYT);
  if (ix->ridxnam && strcasecmp(ix->ridxnam, "$ROWID$") == 0)
    return fail(Handle, VXDBRET_CANTDELROWID);
  // Runs from the last segment to the first because delete_segment removes new segments from the
  // list at once, which would shift the positions still to be visited.
  for (int32_t i = _vxdbListCount(ix->segments) - 1; i >= 0; i--) (void)delete_segment(ix, ix, i);
  // An index that was added in this definition can go at once, and its handle is dead afterwards.
  // A stored one keeps its place with kDeleted set, so the numbers of the indexes behind it don't
  // change.
  if (ix->flags & kNew) {
    (void)_vxdbListDelete(t->indices, IndexNumber);
    free_index(ix);
  } else {
    ix->flags |= kDeleted;
  }
  return VXDBRET_OK;
}

// Segments.
VX_API VXHANDLE vxdbAddSegment(VXHANDLE Handle, VXHANDLE FieldHandle, VXSEG_MODE SegMode) {
  return _i_vxdbAddSegment(Handle, FieldHandle, SegMode, 0);
}

VXHANDLE _i_vxdbAddSegment(VXHANDLE Handle, VXHANDLE FieldHandle, VXSEG_MODE SegMode,
                           int32_t intcall) {
  // An internal call runs no callbacks and no validation: the mode goes into the segment exactly
  // as given. The refusal of JSON fields still applies.
  int steps = intcall ? 0 : kCallbacks | kValidate | kGnx;
  return add_field_segment(Handle, FieldHandle, SegMode, -1, steps, VXDBRET_NOTFIELD);
}

VX_API VXHANDLE vxdbAddSegmentByNbr(VXHANDLE Handle, int32_t IndexNbr, int32_t FieldNbr,
                                    VXSEG_MODE SegMode) {
  // The lookups keep their error on Handle, but from vxdbAddSegment on the index is the handle, so
  // a refused segment leaves its error there. The other variants by number and by name work the
  // same way.
  VXHANDLE ix = vxdbGetIndex(Handle, IndexNbr);
  if (!ix) return nullptr;
  VXHANDLE f = vxdbGetField(Handle, FieldNbr);
  if (!f) return nullptr;
  return vxdbAddSegment(ix, f, SegMode);
}

VX_API VXHANDLE vxdbAddSegmentByName(VXHANDLE Handle, int32_t IndexNbr, const char *FieldName,
                                     VXSEG_MODE SegMode) {
  VXHANDLE ix = vxdbGetIndex(Handle, IndexNbr);
  if (!ix) return nullptr;
  VXHANDLE f = vxdbGetFieldByName(Handle, FieldName);
  if (!f) return nullptr;
  return vxdbAddSegment(ix, f, SegMode);
}

VX_API VXHANDLE vxdbAddSegmentEx(VXHANDLE Handle, int32_t offset, int32_t length,
                                 VXSEG_MODE SegMode) {
  return add_offset_segment(Handle, -1, offset, length, SegMode);
}

VX_API VXHANDLE vxdbAddRowIdSegment(VXHANDLE Handle) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  pVXDBISEG seg = new_segment(ix);
  if (!seg) return fail_null(Handle, VXDBRET_NOMEMORY);
  // The marker in place of a field is what key_share and the getters recognise; the length of -1
  // and the invalid mode just show that neither applies. The key grows by a fixed 8 bytes.
  seg->field = VXDB_ROWID_SEGFIELD;
  seg->length = -1;
  seg->mode = VXSEG_INVALID;
  if (!link_segment(ix, seg, -1)) {
    free_segment(seg);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  ix->key_length += kRowIdKeyRoom;
  return seg;
}

VX_API VXHANDLE vxdbAddJSONSegment(VXHANDLE Handle, VXHANDLE FieldHandle, const char *key,
                                   int32_t type, int32_t size) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  pVXDBFIELD f = field_of(FieldHandle);
  if (!f) return fail_null(Handle, VXDBRET_NOTFIELD);
  if (f->ftype != VX_JSON) return fail_null(Handle, VXDBRET_NOTSUPPORTED);
  pVXDBISEG seg = new_segment(ix);
  // free_segment takes null, so both failures share this path. The field is assigned further down,
  // which means there is no list entry to remove yet.
  if (!seg || !set_json_kseg(seg, key, type, size)) {
    free_segment(seg);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  seg->field = f;
  seg->mode = VXSEG_SCHSEG;
  // The length is the size of the value taken out of the document, not the field's own length, and
  // it is what the key grows by.
  seg->length = size;
  if (!link_segment(ix, seg, -1)) {
    seg->field = nullptr;
    free_segment(seg);
    return fail_null(Handle, VXDBRET_NOMEMORY);
  }
  ix->key_length += size;
  return seg;
}

VX_API VXHANDLE vxdbInsSegment(VXHANDLE Handle, int32_t SegNumber, VXHANDLE FieldHandle,
                               VXSEG_MODE SegMode) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  // An insert goes before an existing segment, so an empty index refuses every position and gets
  // its first segment from an add. Testing here reports a bad position ahead of a bad field.
  if (SegNumber < 0 || SegNumber >= _vxdbListCount(ix->segments))
    return fail_null(Handle, VXDBRET_INDEXRANGE);
  return add_field_segment(Handle, FieldHandle, SegMode, SegNumber, kCallbacks | kValidate,
                           VXDBRET_NOSUCHFIELD);
}

VX_API VXHANDLE vxdbInsSegmentByNbr(VXHANDLE Handle, int32_t IndexNbr, int32_t SegNumber,
                                    int32_t FieldNbr, VXSEG_MODE SegMode) {
  VXHANDLE ix = vxdbGetIndex(Handle, IndexNbr);
  if (!ix) return nullptr;
  VXHANDLE f = vxdbGetField(Handle, FieldNbr);
  if (!f) return nullptr;
  return vxdbInsSegment(ix, SegNumber, f, SegMode);
}

VX_API VXHANDLE vxdbInsSegmentByName(VXHANDLE Handle, int32_t IndexNbr, int32_t SegNumber,
                                     const char *FieldName, VXSEG_MODE SegMode) {
  VXHANDLE ix = vxdbGetIndex(Handle, IndexNbr);
  if (!ix) return nullptr;
  VXHANDLE f = vxdbGetFieldByName(Handle, FieldName);
  if (!f) return nullptr;
  return vxdbInsSegment(ix, SegNumber, f, SegMode);
}

VX_API VXHANDLE vxdbInsSegmentEx(VXHANDLE Handle, int32_t SegNumber, int32_t offset,
                                 int32_t length, VXSEG_MODE SegMode) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  // The mode is tested before the position, so a schema mode is refused whatever the position.
  if (!vxdbIsExtSegment(SegMode)) return fail_null(Handle, VXDBRET_INVSEGMODE);
  if (SegNumber < 0 || SegNumber >= _vxdbListCount(ix->segments))
    return fail_null(Handle, VXDBRET_INDEXRANGE);
  return add_offset_segment(Handle, SegNumber, offset, length, SegMode);
}

VX_API VXHANDLE vxdbGetSegment(VXHANDLE Handle, int32_t SegNumber) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail_null(Handle, VXDBRET_NOTINDEX);
  // Positions count stored segments that are marked deleted, since those stay in the list;
  // vxdbGetSegmentStatus tells them apart.
  if (SegNumber < 0 || SegNumber >= _vxdbListCount(ix->segments))
    return fail_null(Handle, VXDBRET_INDEXRANGE);
  VXHANDLE seg = _vxdbListItem(ix->segments, SegNumber);
  if (!seg) (void)fail(Handle, VXDBRET_NOSUCHSEGMENT);
  return seg;
}

VX_API VXDBRET vxdbDelSegment(VXHANDLE Handle, int32_t SegNumber) {
  pVXDBINDEX ix = index_of(Handle);
  if (!ix) return fail(Handle, VXDBRET_NOTINDEX);
  if (SegNumber < 0 || SegNumber >= _vxdbListCount(ix->segments))
    return fail(Handle, VXDBRET_INDEXRANGE);
  return delete_segment(Handle, ix, SegNumber);
}

// Finds the segment's position and deletes it there. If the segment was new its memory is
// released, and the handle passed in must not be used again.
VX_API VXDBRET vxdbDelSegmentEx(VXHANDLE Handle) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  int32_t n = seg->pIndex ? _vxdbListIndexOf(seg->pIndex->segments, seg) : -1;
  if (n < 0) return fail(Handle, VXDBRET_NOSUCHSEGMENT);
  return delete_segment(Handle, seg->pIndex, n);
}

// Changes a segment's place in its index. A new segment is moved within the list; a stored one is
// replaced by a copy at the new place. The caller's handle then still names the old segment, now
// marked deleted, and not the copy.
VX_API VXDBRET vxdbMoveSegment(VXHANDLE Handle, int32_t newIndex) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  pVXDBINDEX ix = seg->pIndex;
  int32_t cur = ix ? _vxdbListIndexOf(ix->segments, seg) : -1;
  if (cur < 0) return fail(Handle, VXDBRET_NOSUCHSEGMENT);
  int32_t count = _vxdbListCount(ix->segments);
  // Unlike an insert, a move accepts the count itself, which stands for the end of the list.
  if (newIndex < 0 || newIndex > count) return fail(Handle, VXDBRET_INDEXRANGE);
  if (newIndex == cur) return VXDBRET_OK;
  if (seg->flags & kDeleted) return fail(Handle, VXDBRET_CANTMOVE);
  if (seg->flags & kNew) {
    VXDBRET r = _vxdbListMove(ix->segments, cur, newIndex);
    if (r) return fail(Handle, r);
    seg->flags |= kMoved;
    return VXDBRET_OK;
  }
  // A stored segment stays where it is, marked deleted; a new copy takes
  // the place it moves to.
  pVXDBISEG copy = new_segment(ix);
  if (!copy) return fail(Handle, VXDBRET_NOMEMORY);
  copy->field = seg->field;
  copy->offset = seg->offset;
  copy->length = seg->length;
  copy->mode = seg->mode;
  copy->usertag = seg->usertag;
  copy->kseg = seg->kseg;
  copy->kseg_used = seg->kseg_used;
  copy->kseg_changed = seg->kseg_changed;
  // The definition was copied by value, but the long description is a separate block that
  // free_segment releases, so both segments need one of their own.
  if (seg->kseg_long_desc && !(copy->kseg_long_desc = _vxdb_strdup(seg->kseg_long_desc))) {
    copy->field = nullptr;
    free_segment(copy);
    return fail(Handle, VXDBRET_NOMEMORY);
  }
  copy->flags = kNew | kMoved;
  // Example: with stored segments A, B, C, moving A to 3 appends the copy and gives A marked
  // deleted, B, C, A. The key length stays the same, because the copy takes over the original's
  // share.
  if (!link_segment(ix, copy, newIndex >= count ? -1 : newIndex)) {
    copy->field = nullptr;
    free_segment(copy);
    return fail(Handle, VXDBRET_NOMEMORY);
  }
  // The original is marked once the copy is linked, so a failure up to this point leaves it in
  // use.
  seg->flags |= kDeleted;
  if (real_field(seg->field)) (void)_vxdbListDeleteEx(seg->field->pSegments, seg);
  return VXDBRET_OK;
}

// Replaces a segment's field: 0 in every case, a refusal kept as the
// session's error.
static VXDBRET replace_field(VXHANDLE Handle, VXHANDLE field, bool json, const char *key,
                             int32_t type, int32_t size) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT), VXDBRET_OK;
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(Handle, VXDBRET_NOTFIELD), VXDBRET_OK;
  // The kind of field must agree with the setter used: a JSON field through
  // vxdbSetJSONSegmentField, other types through vxdbSetSegmentField.
  if ((f->ftype == VX_JSON) != json) return fail(Handle, VXDBRET_NOTSUPPORTED), VXDBRET_OK;
  int32_t newlen = json ? size : f->flen;
  if (json) {
    if (!set_json_kseg(seg, key, type, size)) return fail(Handle, VXDBRET_NOMEMORY), VXDBRET_OK;
  } else {
    // A field that isn't JSON has no use for the key path, so the extended definition is wiped.
    // kseg_used becomes 0, a definite no in place of the -1 of a new segment, and kseg_changed
    // records the change.
    std::memset(&seg->kseg, 0, sizeof seg->kseg);
    seg->kseg_long_desc = static_cast<char *>(_vxdb_free(seg->kseg_long_desc));
    seg->kseg_used = 0;
    seg->kseg_changed = 1;
  }
  if (seg->field != f) {
    // The new field's list is joined before the old one is left, so a failed add still finds the
    // segment with its old field.
    if (real_field(f) && _vxdbListAdd(f->pSegments, seg) != VXDBRET_OK)
      return fail(Handle, VXDBRET_NOMEMORY), VXDBRET_OK;
    if (real_field(seg->field)) (void)_vxdbListDeleteEx(seg->field->pSegments, seg);
  }
  // Must come before the field and length are overwritten, because key_share reads the old ones.
  // Going from a 4-byte to a 10-byte field adds 6; replacing a row id segment by the 10-byte field
  // adds 2. A deleted segment has already left the key length and is passed over.
  if (seg->pIndex && !(seg->flags & kDeleted)) seg->pIndex->key_length += newlen - key_share(seg);
  seg->field = f;
  seg->length = newlen;
  seg->flags |= kFieldChanged;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetSegmentField(VXHANDLE Handle, VXHANDLE field) {
  return replace_field(Handle, field, false, nullptr, 0, 0);
}

VX_API VXDBRET vxdbSetJSONSegmentField(VXHANDLE Handle, VXHANDLE field, const char *key,
                                       int32_t type, int32_t size) {
  return replace_field(Handle, field, true, key, type, size);
}

VX_API VXDBRET vxdbGetJSONSegmentProperties(VXHANDLE Handle, const char **pKey, int32_t *pType,
                                            int32_t *pSize) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  // The type and size come from the fields set_json_kseg filled. The key handed out is the
  // segment's own string and lasts until the definition is replaced or the segment is freed.
  if (!_vxdbIsSegKsegUsed(seg)) return fail(Handle, VXDBRET_NOTFOUND);
  if (pKey) *pKey = seg->kseg_long_desc;
  if (pType) *pType = seg->kseg.kseg_comp;
  if (pSize) *pSize = seg->kseg.kseg_ssiz;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetSegmentMode(VXHANDLE Handle, VXSEG_MODE SegMode) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  // JSON segments keep the mode they were created with, VXSEG_SCHSEG.
  if (real_field(seg->field) && seg->field->ftype == VX_JSON)
    return fail(Handle, VXDBRET_NOTSUPPORTED);
  if (SegMode != seg->mode) {
    seg->mode = SegMode;
    seg->flags |= kModeChanged;
  }
  return VXDBRET_OK;
}

#define SEGMENT_GETTER(type, name, none, expr) \
  VX_API type name(VXHANDLE Handle) {          \
    pVXDBISEG seg = segment_of(Handle);        \
    if (!seg) {                                \
      (void)fail(Handle, VXDBRET_NOTSEGMENT);  \
      return none;                             \
    }                                          \
    return expr;                               \
  }
// Row id and offset segments answer null for the field and its name, as a wrong handle does; the
// handle's error tells which it was. The length of a row id segment is reported as -1, also the
// value for a wrong handle.
SEGMENT_GETTER(VXSEG_MODE, vxdbGetSegmentMode, VXSEG_INVALID, seg->mode)
SEGMENT_GETTER(int32_t, vxdbGetSegmentLength, -1, seg->length)
SEGMENT_GETTER(uint32_t, vxdbGetSegmentStatus, 0, seg->flags)
SEGMENT_GETTER(VXHANDLE, vxdbGetSegmentField, nullptr,
               real_field(seg->field) ? seg->field : nullptr)
SEGMENT_GETTER(const char *, vxdbGetSegmentFieldName, nullptr,
               real_field(seg->field) ? seg->field->name : nullptr)
#undef SEGMENT_GETTER

// The field an offset segment falls on, from the table's record schema;
// the variable-field numbering is the engine's and comes with open.
VX_API VXHANDLE vxdbGetSegmentPartialField(VXHANDLE Handle) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail_null(Handle, VXDBRET_NOTSEGMENT);
  pVXDBTABLE t = seg->pIndex ? seg->pIndex->pTable : nullptr;
  if (!t || !t->dodaptr || t->dodacount <= 0) return fail_null(Handle, VXDBRET_NOTFOUND);
  const DATOBJ *entry = nullptr;
  int32_t base = seg->mode & 0x0F;
  if (is_schema_mode(seg->mode)) {
    // In a schema mode the offset is an entry number of the record schema, so it is used directly
    // as the subscript once it is known to be in range.
    if (seg->offset >= 0 && seg->offset < t->dodacount) entry = &t->dodaptr[seg->offset];
  } else if (base != VXSEG_VARSEG && base != VXSEG_UVARSEG) {
    // In the other fixed modes the offset is a byte position. An entry matches when it starts
    // exactly there and is at least as long as the segment: offset 8 and length 4 match an entry
    // at 8 of length 4 or more, but not one that starts at 6 and runs across. The first match ends
    // the loop.
    for (int32_t i = 0; i < t->dodacount && !entry; i++)
      if (reinterpret_cast<uintptr_t>(t->dodaptr[i].fadr) == static_cast<uintptr_t>(seg->offset) &&
          t->dodaptr[i].flen >= seg->length)
        entry = &t->dodaptr[i];
  }
  pVXDBFIELD f = entry && entry->fsymb ? _vxdbFindField(t, entry->fsymb) : nullptr;
  if (!f) return fail_null(Handle, VXDBRET_NOTFOUND);
  return f;
}

VX_API VXDBRET vxdbSetSegmentKSeg(VXHANDLE Handle, const keysegdef *pKSeg) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  if (!pKSeg) return fail(Handle, VXDBRET_NULARG);
  // The structure is copied, so the caller's may go away afterwards. A long description already
  // held by the segment is left as it is.
  seg->kseg = *pKSeg;
  seg->kseg_used = 1;
  seg->kseg_changed = 1;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetSegmentKSeg(VXHANDLE Handle, keysegdef *pKSeg) {
  pVXDBISEG seg = segment_of(Handle);
  if (!seg) return fail(Handle, VXDBRET_NOTSEGMENT);
  if (!pKSeg) return fail(Handle, VXDBRET_NULARG);
  if (!_vxdbIsSegKsegUsed(seg)) return fail(Handle, VXDBRET_NOTFOUND);
  *pKSeg = seg->kseg;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetKSegDefaults(keysegdef *pKSeg) {
  // There is no handle to keep an error on, so the result is the one sign of a null argument.
  if (!pKSeg) return VXDBRET_NULARG;
  std::memset(pKSeg, 0, sizeof *pKSeg);
  pKSeg->kseg_ssiz = -2;
  pKSeg->kseg_type = 1;
  pKSeg->kseg_styp = 1;
  pKSeg->kseg_comp = 160;
  // Six bytes are the five characters and their terminator.
  std::memcpy(pKSeg->kseg_desc, "en_US", 6);
  return VXDBRET_OK;
}

// The background load of a table's indexes is known to the engine as
// "$BIXL$" and the table's name, in an area of 272 bytes: a longer name
// is refused rather than cut.
VX_API VXDBRET vxdbCheckIndexBackgroundLoad(VXHANDLE Handle, BGLDINF *status) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!status) return fail(Handle, VXDBRET_NULARG);
  static const char kPrefix[] = "$BIXL$";
  const char *name = t->logical_name ? t->logical_name : "";
  size_t n = std::strlen(name);
  // sizeof counts the prefix's null, hence the subtraction; the final 1 is the null of the whole
  // name. A name of 265 characters gives 272 and fits, one of 266 is refused.
  if (sizeof kPrefix - 1 + n + 1 > kLoadNameArea) return fail(Handle, VXDBRET_TOOBIG);
  char loadid[kLoadNameArea];
  std::memcpy(loadid, kPrefix, sizeof kPrefix - 1);
  std::memcpy(loadid + sizeof kPrefix - 1, name, n + 1);
  // The answer area starts zeroed and is offered to the engine with its full size in len.
  union {
    BGLDRES res;
    unsigned char bytes[sizeof(BGLDRES)];
  } answer{};
  BGLDRES *pres = &answer.res;
  int32_t len = static_cast<int32_t>(sizeof answer);
  int16_t r = vxGetBackgroundLoadStatus(t->datno, loadid, &pres, &len);
  // Both codes are reported to the caller as no load known for this table; other errors keep the
  // engine's number. *status is written on success alone.
  if (r == 408 || r == 101) return fail(Handle, VXDBRET_NOLOAD);
  if (r) return fail(Handle, r);
  *status = answer.res.bgldi[0];
  return VXDBRET_OK;
}
