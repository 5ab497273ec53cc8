// The SQL view of a COBOL file: the table and column descriptions built
// from the XDD, the physical layout (DODA) handed to the record API, the
// SQL type of every column, the field callbacks each column needs, and the
// virtual columns (fields with a record-type condition) of multi-record
// files.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbdate.h"

namespace {

using namespace vxsql;

// GetXDDinfo keeps at most this many visible columns from the XDD. From the 2500th visible one on,
// the fields are folded into a single filler, so the record keeps its length while the column list
// stays bounded.
constexpr int32_t kMaxVisible = 2500;
// The test is strictly greater: a field of 8192 bytes stays a VX_ARRAY column, one of 8193 becomes
// VX_4STRING with dbtype 5.
constexpr int32_t kBlobAbove = 8192;

// A field item of the XDD list, or one we make (fillers).
struct Item {
  // Borrowed from the field list, so an Item must not be used after that list is released. Null
  // marks an item made here, whose description is in own and whose name is in own_name.
  const FIELDLISTITEM *src = nullptr;
  FIELDLISTITEM own{};
  std::string own_name;
  const FIELDLISTITEM &f() const { return src ? *src : own; }
};

bool visible(const FIELDLISTITEM &f) { return !f.hidden && f.name && *f.name; }
bool has_cond(const FIELDLISTITEM &f) { return f.condition && *f.condition; }
// The three defaults are markers recognized by address, not by content, so this test has to come
// before any code that copies bytes from the pointer.
bool is_placeholder(const unsigned char *p) {
  return p == XDD_DEFAULT_LOW_VALUE || p == XDD_DEFAULT_HIGH_VALUE || p == XDD_DEFAULT_ALL_SPACES;
}
unsigned char placeholder_byte(const unsigned char *p) {
  return p == XDD_DEFAULT_HIGH_VALUE ? 0xFF : p == XDD_DEFAULT_ALL_SPACES ? ' ' : 0;
}

// own.name stays null and the name lives in own_name, because a pointer into the string would go
// stale when the Item is copied or moved. As a result visible() is false for a filler, and
// fill_doda reads own_name whenever src is null.
Item filler(const char *name, int32_t offset, int32_t size) {
  Item it;
  it.own_name = name;
  it.own.size = size;
  it.own.offset = offset;
  it.own.type = Alphanum;
  it.own.dbtype = 2;
  it.own.digits = size;
  it.own.itemsize = 1;
  it.own.strenc = 1;
  return it;
}

// Bytes appended to one block, then copied into an allocation of the
// exact size. Offsets are kept so that pointers are made after the copy.
struct Arena {
  // Growing the vector can move its bytes, so callers keep the returned offsets and add the base
  // address after the final copy.
  std::vector<unsigned char> bytes;
  size_t put(const void *p, size_t n) {
    size_t at = bytes.size();
    bytes.insert(bytes.end(), static_cast<const unsigned char *>(p), static_cast<const unsigned char *>(p) + n);
    return at;
  }
  size_t text(const char *s) { return put(s, std::strlen(s) + 1); }
  size_t fill(unsigned char c, size_t n) {
    size_t at = bytes.size();
    bytes.insert(bytes.end(), n, c);
    return at;
  }
};
// Marks an absent value. Offset 0 cannot serve, since it is the place of the first string stored.
constexpr size_t kNone = static_cast<size_t>(-1);

// A column while the string block is still growing: fi is complete except for its pointers, and
// each size_t is the offset that later becomes the pointer of the same purpose, or kNone for a
// null one.
struct Prepared {
  FIELDINFO fi{};
  size_t name = kNone, format = kNone, cond = kNone, def = kNone, fls = kNone, tru = kNone, err = kNone,
         nind = kNone;
};

// Reads type, size, digits and scale from fi, so the type switch in fill_doda must have run first.
// The result can be null, and it goes back through vxxmlPutConvertedValue.
unsigned char *converted(const char *text, const FIELDINFO &fi, unsigned char sign) {
  return ConvertValue(text, fi.type, fi.size, fi.digits, fi.scale, sign);
}

// The two blocks of one layout from items [first, first + count).
VXDBRET fill_doda(const std::vector<Item> &items, int32_t first, int32_t count, unsigned char sign_conv,
                  int32_t on_error, const char *lobsize, VXSQL_ALLOC onAlloc, DATOBJ **doda, int32_t *doda_size,
                  FIELDINFO **dusr, int32_t *dusr_size) {
  *doda = nullptr;
  *dusr = nullptr;
  *doda_size = *dusr_size = 0;
  // An empty range is a success with null blocks and zero sizes, which is what a table without
  // virtual columns gets for its second layout.
  if (count <= 0) return VXDBRET_OK;
  if (!onAlloc) return VXDBRET_NOMEMORY;
  Arena names, strings;
  std::vector<Prepared> prep(static_cast<size_t>(count));
  std::vector<size_t> name_at(static_cast<size_t>(count));
  int32_t generated = 0, internal = 0, lobnum = -1, offset = 0;
  // Holds the first failure. The loop goes on after it, but later failures don't replace it and
  // nothing is allocated once it is set.
  VXDBRET failure = VXDBRET_OK;
  for (int32_t k = 0; k < count; k++) {
    const FIELDLISTITEM &x = items[static_cast<size_t>(first + k)].f();
    const char *name = items[static_cast<size_t>(first + k)].src ? x.name : items[static_cast<size_t>(first + k)].own_name.c_str();
    char gen[16];
    if (!name || !*name) {
      // Numbering starts at 1, so the first unnamed field is "$000001$" and cannot clash with the
      // "$000000$" filler that GetXDDinfo puts at the front.
      std::snprintf(gen, sizeof gen, "$%06d$", ++generated);
      name = gen;
    }
    name_at[static_cast<size_t>(k)] = names.text(name);
    Prepared &p = prep[static_cast<size_t>(k)];
    FIELDINFO &fi = p.fi;
    const bool is_internal = !std::strcmp(name, "$DELFLD$") || !std::strcmp(name, "$ROWID$");
    fi.hidden = x.hidden;
    if (lobsize && !std::strcmp(name, lobsize)) {
      // The index of the size column leaves out the internal columns before it. With $DELFLD$,
      // $ROWID$, ID, LEN and LEN as the size field, k is 3 and internal is 2, giving 1.
      lobnum = k - internal;
      // FIELDINFO2DODA maps a column with hidden equal to 1 as raw bytes. The value 2 keeps the
      // size column hidden yet lets it get its real SQL type.
      if (fi.hidden) fi.hidden = 2;
    }
    if (is_internal) internal++;
    // Ordinary columns are packed one after another, whatever offset the XDD gives: sizes 4, 10
    // and 2 land at 0, 4 and 14. A column with a condition overlays the record, so it uses its own
    // XDD offset and does not move the running one.
    fi.offset = static_cast<uint16_t>(has_cond(x) ? x.offset : offset);
    if (!has_cond(x)) offset += x.size;
    fi.size = static_cast<uint16_t>(x.size);
    fi.digits = static_cast<uint16_t>(x.digits);
    fi.scale = static_cast<uint16_t>(x.scale);
    fi.dbtype = static_cast<uint16_t>(x.dbtype);
    fi.type = static_cast<uint16_t>(x.type);
    // 15 defers to the table's sign convention, as sign_of reads it. The suffixed types below
    // replace it with a fixed one and collapse to their base type, so the later mapping needs to
    // know just the base types.
    fi.forced_conv = 15;
    bool bit = false;
    switch (x.type) {
      case SignedComp3_A: fi.type = SignedComp3, fi.forced_conv = A_SIGN_CONV; break;
      case NumSigned_A: fi.type = NumSigned, fi.forced_conv = A_SIGN_CONV; break;
      case NumSigned_M: fi.type = NumSigned, fi.forced_conv = M_SIGN_CONV; break;
      case NumSigned_B: fi.type = NumSigned, fi.forced_conv = B_SIGN_CONV; break;
      case NumLeading_B: fi.type = NumLeading, fi.forced_conv = B_SIGN_CONV; break;
      case BT_Boolean:
        if (x.size != 1) failure = failure ? failure : VXDBRET_CALLBACK_5;
        // dbtype 3 sends the column to the VX_BOOL branch of FIELDINFO2DODA, and bit supplies the
        // bytes 1 and 0 below when the XDD gives no texts for true and false.
        fi.type = BinaryUnsigned, fi.dbtype = 3, bit = true;
        break;
      case BT_Currency:
        if (x.size != 8) failure = failure ? failure : VXDBRET_CALLBACK_5;
        // The eight bytes are treated as a scaled integer: with scale 4, a stored 15000 reads as
        // 1.5. The nonzero scale makes map_kind choose VX_NUMBER instead of VX_INT8.
        fi.type = NativeSigned, fi.scale = 4, fi.digits = 20;
        break;
      default:
        if (x.type > 198) failure = failure ? failure : VXDBRET_CALLBACK_5;
        break;
    }
    // The column's own setting wins when it is nonzero; otherwise the caller's default applies.
    // map_kind and FIELDINFO2DODA may still replace it with 3.
    fi.on_error = x.on_error ? x.on_error : on_error;
    fi.on_sign = x.on_sign;
    fi.strenc = x.strenc;
    fi.itemsize = static_cast<uint16_t>(x.itemsize > 1 ? x.itemsize : 1);
    fi.maxsize = static_cast<uint16_t>(x.maxsize);
    fi.jbase = static_cast<uint32_t>(x.jbase);
    fi.size_fld_idx = -1;
    fi.null_ind_fldnum = -1;
    if (x.format) p.format = strings.text(x.format);
    if (x.condition) p.cond = strings.text(x.condition);
    if (x.errorSQLValue) p.err = strings.text(x.errorSQLValue);
    if (x.nullindicator && *x.nullindicator) p.nind = strings.text(x.nullindicator);
    // Values in the stored form of the field.
    if (x.defaul && is_placeholder(x.defaul)) {
      // Default sources are tried in a fixed order: marker, ready bytes with a length, text to
      // convert, then zeros for a column with a null indicator. The marker comes first because it
      // stands for a repeated byte and its target must not be copied.
      p.def = strings.fill(placeholder_byte(x.defaul), fi.size);
      fi.deflen = fi.size;
    } else if (x.defaul && x.deflen > 0) {
      // deflen is taken from the XDD here and can differ from the field size; in the other
      // branches it equals the size.
      p.def = strings.put(x.defaul, static_cast<size_t>(x.deflen));
      fi.deflen = x.deflen;
    } else if (x.cbdefault) {
      unsigned char *v = converted(x.cbdefault, fi, sign_conv);
      if (!v) {
        failure = failure ? failure : VXDBRET_CALLBACK_18;
      } else {
        // Copies fi.size bytes, so the converted value has to be at least that long.
        p.def = strings.put(v, fi.size);
        fi.deflen = fi.size;
      }
      vxxmlPutConvertedValue(v);
    } else if (p.nind != kNone) {
      // The zero default matters beyond its bytes: extend_field counts a column with conversion
      // callbacks and a default as nullable, so a null indicator alone is enough to allow NULL.
      p.def = strings.fill(0, fi.size);
      fi.deflen = fi.size;
    }
    // The first pass handles the false value, the second the true one.
    for (int which = 0; which < 2; which++) {
      const char *text = which ? x.cbtrue : x.cbfalse;
      size_t &at = which ? p.tru : p.fls;
      if (text) {
        unsigned char *v = converted(text, fi, sign_conv);
        if (!v) {
          failure = failure ? failure : VXDBRET_CALLBACK_18;
        } else {
          at = strings.put(v, fi.size);
        }
        vxxmlPutConvertedValue(v);
      } else if (bit) {
        unsigned char b = which ? 1 : 0;
        at = strings.put(&b, 1);
      }
    }
  }
  // Leaves before either block is allocated, so there is nothing to give back and the outputs stay
  // null.
  if (failure) return failure;
  // Needs its own pass, because the size column may come after the column it measures. When no
  // column had the lobsize name, lobnum is still -1 and FIELDINFO2DODA later refuses the column
  // with VXDBRET_CALLBACK_11.
  for (int32_t k = 0; k < count; k++) {
    FIELDINFO &fi = prep[static_cast<size_t>(k)].fi;
    if (fi.dbtype == 4 || fi.dbtype == 5) fi.size_fld_idx = lobnum;
  }
  // Each block is an array of count entries followed directly by its text bytes. One release frees
  // both, and no name or default may be freed on its own.
  const size_t dsz = sizeof(DATOBJ) * static_cast<size_t>(count) + names.bytes.size();
  const size_t fsz = sizeof(FIELDINFO) * static_cast<size_t>(count) + strings.bytes.size();
  auto *d = static_cast<DATOBJ *>(onAlloc(static_cast<int32_t>(dsz)));
  auto *f = static_cast<FIELDINFO *>(onAlloc(static_cast<int32_t>(fsz)));
  if (!d || !f) {
    // One of the two may have been allocated, so both are handed back and the caller's outputs
    // remain null.
    _vxdb_free(d);
    _vxdb_free(f);
    return VXDBRET_NOMEMORY;
  }
  std::memset(d, 0, dsz);
  std::memset(f, 0, fsz);
  char *nbase = reinterpret_cast<char *>(d + count);
  unsigned char *sbase = reinterpret_cast<unsigned char *>(f + count);
  if (!names.bytes.empty()) std::memcpy(nbase, names.bytes.data(), names.bytes.size());
  if (!strings.bytes.empty()) std::memcpy(sbase, strings.bytes.data(), strings.bytes.size());
  auto at = [&](size_t o) { return o == kNone ? nullptr : sbase + o; };
  for (int32_t k = 0; k < count; k++) {
    Prepared &p = prep[static_cast<size_t>(k)];
    FIELDINFO &fi = f[k];
    fi = p.fi;
    fi.format = reinterpret_cast<char *>(at(p.format));
    fi.condition = reinterpret_cast<char *>(at(p.cond));
    fi.defaul = at(p.def);
    fi.falsebuf = reinterpret_cast<char *>(at(p.fls));
    fi.truebuf = reinterpret_cast<char *>(at(p.tru));
    fi.errorSQLValue = reinterpret_cast<char *>(at(p.err));
    fi.null_indicator = reinterpret_cast<char *>(at(p.nind));
    DATOBJ &e = d[k];
    e.fsymb = nbase + name_at[static_cast<size_t>(k)];
    // Holds the offset within the record, stored in a pointer field; it is not an address to read
    // from.
    e.fadr = reinterpret_cast<void *>(static_cast<uintptr_t>(fi.offset));
    e.flen = fi.size;
    // Every column starts as raw bytes. map_kind changes this where the stored form already is an
    // SQL type, and extend_field compares the two types to decide whether conversion callbacks are
    // needed.
    e.ftype = VX_ARRAY;
    // Points into the second block, so the FIELDINFO block must live as long as the layout that
    // refers to it.
    e.fusrp = &fi;
  }
  *doda = d;
  *doda_size = static_cast<int32_t>(dsz);
  *dusr = f;
  *dusr_size = static_cast<int32_t>(fsz);
  return VXDBRET_OK;
}

bool is_unsigned_display(uint16_t k) { return k == NumUnsigned || k == Comp2 || k == Comp3 || k == Comp6; }
bool is_signed_display(uint16_t k) {
  return k == NumSignSep || k == NumSigned || k == NumSepLead || k == NumLeading || k == SignedComp2 ||
         k == SignedComp3;
}

// One column of the kind table; deferred: a date column whose layout
// entry keeps its physical type.
void map_kind(DATOBJ &e, FIELDINFO &fi, unsigned char tmap_ver, bool deferred) {
  // Fills two types: doda_ftype, what SQL sees, and e.ftype, what the record holds. If they
  // differ, extend_field installs the full set of conversion callbacks. Where both are set alike,
  // as for Alphanum with strenc 1, the column is read without conversion.
  const uint16_t size = fi.size;
  bool can_fail = false;
  auto set = [&](unsigned char idx, uint16_t type, uint16_t len) {
    fi.idx_type = idx;
    fi.doda_ftype = type;
    fi.doda_flen = len;
  };
  auto phys = [&](uint16_t type) {
    if (!deferred) e.ftype = type;
  };
  // Unscaled integers take the next size up: 3 bytes unsigned become VX_INT4U of length 4, and 5
  // bytes become an 8-byte type. A scale needs VX_NUMBER, so 4 bytes with scale 2 give length 20.
  // Anything above 8 bytes stays raw.
  auto integer = [&](bool uns, unsigned char idx) {
    static const uint16_t s[] = {VX_CHAR, VX_INT2, VX_INT4, VX_INT8};
    static const uint16_t u[] = {VX_CHARU, VX_INT2U, VX_INT4U, VX_INT8U};
    const uint16_t *t = uns ? u : s;
    if (fi.scale == 0) {
      if (size == 1) return set(idx, t[0], 1);
      if (size == 2) return set(idx, t[1], 2);
      if (size >= 3 && size <= 4) return set(idx, t[2], 4);
      if (size >= 5 && size <= 8) return set(idx, t[3], 8);
      return set('B', VX_ARRAY, size);
    }
    can_fail = true;
    if (size <= 8) return set(idx, VX_NUMBER, 20);
    set('B', VX_ARRAY, size);
  };
  const uint16_t k = fi.type;
  if (k == NumEdited || k == AlphaEdited) {
    set('B', VX_FSTRING, size);
    phys(VX_FSTRING);
  } else if (is_unsigned_display(k) || is_signed_display(k)) {
    can_fail = true;
    const unsigned char idx = is_unsigned_display(k) ? 'B' : 'C';
    // Digits choose the narrowest type: 2 digits reach 99 and fit one signed byte, 4 reach 9999
    // and fit two, 9 reach 999999999 and fit four. A scaled column, or any column when tmap_ver is
    // 0, gets VX_NUMBER whatever its digits.
    if (tmap_ver == 0 || fi.scale != 0 || fi.digits > 19) {
      set(idx, VX_NUMBER, 20);
    } else if (fi.digits <= 2) {
      set(idx, VX_CHAR, 1);
    } else if (fi.digits <= 4) {
      set(idx, VX_INT2, 2);
    } else if (fi.digits <= 9) {
      set(idx, VX_INT4, 4);
    } else {
      set(idx, VX_INT8, 8);
    }
  } else if (k == BinarySigned || k == NativeSigned) {
    integer(false, 'C');
  } else if (k == BinaryUnsigned) {
    integer(true, 'B');
  } else if (k == NativeUnsigned) {
    integer(true, 'C');
  } else if (k == Alphanum) {
    switch (fi.strenc) {
      case 1: set('B', VX_FSTRING, size), phys(VX_FSTRING); break;
      // The SQL length doubles, so 10 stored bytes are announced as 20. The physical type stays
      // VX_ARRAY, and that difference brings in the conversion callbacks.
      case 2: set(0, VX_UNICODE, static_cast<uint16_t>(2 * size)), can_fail = true; break;
      case 3: case 5: set(0, VX_UNICODE, size), phys(VX_UNICODE); break;
      // Same length in both forms, but the physical type stays VX_ARRAY, so unlike cases 3 and 5
      // this column is converted.
      case 4: set(0, VX_UNICODE, size), phys(VX_ARRAY); break;
      default: set(0, VX_ARRAY, size); break;
    }
  } else if (k == JustAN) {
    set(0, VX_STRING, size);
    phys(VX_ARRAY);
  } else if (k == Float) {
    if (size == 8) {
      set('C', VX_DFLOAT, 8);
    } else if (size == 4) {
      set('C', VX_SFLOAT, 4);
    } else {
      set('B', VX_ARRAY, size);
    }
  } else if (k == BinaryBuffer) {
    // Changes dbtype as well as the type, because extend_field treats dbtype 5 as nullable. The
    // index -1 records that no size column belongs to it.
    if (size > kBlobAbove) {
      fi.dbtype = 5, fi.maxsize = size, fi.size_fld_idx = -1;
      set(0, VX_4STRING, size);
    } else {
      set('B', VX_ARRAY, size);
    }
  } else if (k == BT_Date) {
    set('C', VX_DATE, 4), can_fail = true;
  } else if (k == BT_Time) {
    set('C', VX_TIME_MS, 4), can_fail = true;
  } else if (k == BT_LString) {
    set(0, VX_PSTRING, size), phys(VX_PSTRING);
  } else if (k == BT_ZString) {
    set(0, VX_STRING, size), phys(VX_STRING);
  } else {
    set('B', VX_ARRAY, size);
  }
  // Overrides the setting from the XDD for kinds whose mapping has no failing conversion. A column
  // that had 1 here is therefore no longer nullable for that reason.
  if (!can_fail) fi.on_error = 3;
}

// c must be an upper-case letter, since only the letters of the format are converted.
bool has_letter(const char *f, char c) {
  for (; *f; f++)
    if (std::toupper(static_cast<unsigned char>(*f)) == c) return true;
  return false;
}

VXDBRET extend_field(pVXDBTABLE t, TABLEINFO *ti, pVXDBFIELD f, DATOBJ *e, bool is_virtual) {
  f->dodaptr = e;
  FIELDINFO *fi = static_cast<FIELDINFO *>(e->fusrp);
  if (!fi) return VXDBRET_OK;
  // The strongest need wins. An SQL type that differs from the stored one, or a virtual column,
  // needs every conversion; a null indicator needs the null test, clear and set; a visible column
  // with just a default needs clear. A column stored as VX_ARRAY and shown as VX_INT4 is FULL even
  // if it has a null indicator.
  KOB_CONVERSION level = KOB_CONV_NONE;
  if (fi->doda_ftype != e->ftype || is_virtual)
    level = KOB_CONV_FULL;
  else if (fi->null_indicator)
    level = KOB_CONV_NULLCLEARSET;
  else if (fi->hidden == 0 && fi->defaul)
    level = KOB_CONV_CLEAR;
  f->fprec = fi->digits;
  f->fscale = static_cast<int16_t>(fi->scale);
  f->binflag = fi->dbtype == 4 ? VXDB_BINARY_VARCHAR : VXDB_BINARY_FIXED;
  auto set = [&](VXDB_FIELD_CALLBACK_TYPE k, vxdbFldCallbackFunc fn) { f->callback[k] = fn; };
  set(VXDB_FIELD_FIX_SEGMODE, OnFieldFixSegMode);
  set(VXDB_FIELD_GNXSEG, OnFieldSetExtSegMode);
  // A virtual column overlays bytes that belong to ordinary columns, and it gets no clear callback
  // of its own.
  if (level != KOB_CONV_NONE && !is_virtual) set(VXDB_FIELD_CLEAR, OnFieldClear);
  if (level == KOB_CONV_NULLCLEARSET) {
    set(VXDB_FIELD_ISNULL, OnFieldIsNull);
    set(VXDB_FIELD_SET, OnFieldSetAs);
  }
  if (level == KOB_CONV_FULL) {
    set(VXDB_FIELD_GET_TYPE, OnFieldGetType);
    set(VXDB_FIELD_GET_LENGTH, OnFieldGetLength);
    set(VXDB_FIELD_GET, OnFieldGetAs);
    set(VXDB_FIELD_ISNULL, OnFieldIsNull);
    set(VXDB_FIELD_SET, OnFieldSetAs);
    set(VXDB_FIELD_DATA_LEN, OnFieldGetDataLen);
    // Keeps the longest converted length in the table. It starts at -1 in GetXDDinfo and counts
    // just the columns with full conversion.
    if (fi->doda_flen > ti->maxlen) ti->maxlen = fi->doda_flen;
  }
  const bool nullable = fi->on_error == 1 || is_virtual || fi->dbtype == 4 || fi->dbtype == 5 ||
                        (level != KOB_CONV_NONE && fi->defaul);
  // The flag is inverted: 1 forbids NULL. A virtual column is nullable in every case, whatever its
  // on_error and default.
  f->nonull = nullable ? 0 : 1;
  (void)t;
  return VXDBRET_OK;
}

// The record API's clear routine is called once per virtual field and
// frees the field itself: this one frees what the set hung on it.
void clear_vfield(VXHANDLE field) {
  auto *f = kind_of(field) == VXDB_FIELD_HANDLE ? static_cast<pVXDBFIELD>(field) : nullptr;
  if (!f) return;
  if (auto *vi = static_cast<VIRT_INFO *>(f->virt_info)) {
    // The tree refers to the schema stored in the same block as vi, so it must be freed before the
    // block.
    if (vi->cond_tree) cndxfree(static_cast<pTREE>(vi->cond_tree));
    // vi is the first member of its VirtCond, so this releases the schema and names with it.
    // Clearing the pointer afterwards makes a second call for the same field harmless to the
    // block.
    MemFree(f->pTable ? f->pTable->pSession : nullptr, vi);
    f->virt_info = nullptr;
  }
}

}  // namespace

extern "C" {

// For string, blob and UTF-16 types *msize is left untouched, so the caller must set it to the
// real length beforehand. Other known types store a fixed size, and an unknown type gives
// t_invalid and -1.
VX_API VXDB_FIELD_METATYPE getMetaType(VXDBTYPE type, int32_t *msize) {
  VXDB_FIELD_METATYPE m = t_invalid;
  int32_t size = -1;
  bool keep = false;
  switch (type) {
    case VX_BOOL: m = t_bool, size = 4; break;
    case VX_CHAR: case VX_INT2: case VX_INT4: case VX_MONEY: m = t_signed, size = 4; break;
    case VX_CHARU: case VX_INT2U: case VX_INT4U: case VX_DATE: case VX_TIME_MS: m = t_unsigned, size = 4; break;
    case VX_SFLOAT: case VX_DFLOAT: case VX_EFLOAT: case VX_TIMES_MS: m = t_float, size = 8; break;
    case VX_NUMBER: m = t_number, size = 20; break;
    case VX_CURRENCY: m = t_currency, size = 8; break;
    case VX_FSTRING: case VX_STRING: m = t_string, keep = true; break;
    case VX_4STRING: m = t_blob, keep = true; break;
    case VX_UNICODE: case 185: m = t_UTF16, keep = true; break;
    case VX_INT8: m = t_bigint, size = 8; break;
    case VX_INT8U: m = t_ubigint, size = 8; break;
    default: break;
  }
  if (msize && !keep) *msize = size;
  return m;
}

// Decides by the letters present, not by their order. "YYYYMMDD" is a date, "HHNNSS" a time, and a
// format with both is VX_TIMES_MS of length 8. "YYYYMM" has no D and is refused with -1, leaving
// fi unchanged.
VX_API int32_t DATETIMEINFO2DODA(FIELDINFO *fi) {
  if (!fi || !fi->format) return -1;
  const char *f = fi->format;
  const bool time = has_letter(f, 'H') || has_letter(f, 'N') || has_letter(f, 'S') || has_letter(f, 'T');
  const bool date = has_letter(f, 'J') || (has_letter(f, 'Y') && has_letter(f, 'E')) ||
                    (has_letter(f, 'Y') && has_letter(f, 'M') && has_letter(f, 'D'));
  if (time && date) {
    fi->doda_ftype = VX_TIMES_MS, fi->doda_flen = 8;
  } else if (time) {
    fi->doda_ftype = VX_TIME_MS, fi->doda_flen = 4;
  } else if (date) {
    fi->doda_ftype = VX_DATE, fi->doda_flen = 4;
  } else {
    return -1;
  }
  return 0;
}

// Works in place and stops at the first column it refuses, so columns before it are already
// mapped. An entry that was turned into dbtype 5 for its size carries no size column and would be
// refused by a second pass, so each layout should go through here once.
VX_API VXDBRET FIELDINFO2DODA(DATOBJ *dodaptr, int32_t dodacount, unsigned char tmap_ver, CBKINFO *cbk) {
  for (int32_t i = 0; i < dodacount; i++) {
    DATOBJ &e = dodaptr[i];
    auto *fi = static_cast<FIELDINFO *>(e.fusrp);
    if (!fi) continue;
    const uint16_t size = fi->size;
    if (fi->hidden == 1) {
      fi->idx_type = 'B', fi->doda_ftype = VX_ARRAY, fi->doda_flen = size, fi->on_error = 3;
      continue;
    }
    switch (fi->dbtype) {
      case 1: {
        const char *fmt = fi->format ? fi->format : "";
        const size_t len = std::strlen(fmt);
        bool bad = len == 0;
        // The format must cover the digits exactly, except for the type codes from BinarySigned to
        // NativeUnsigned, which may declare more. A binary field with 10 digits and format
        // "YYYYMMDD" is cut to 8 digits; one with 6 digits is refused.
        if (!bad && len != fi->digits) {
          if (fi->digits < len || fi->type < BinarySigned || fi->type > NativeUnsigned)
            bad = true;
          else
            fi->digits = static_cast<uint16_t>(len);
        }
        // DATETIMEINFO2DODA writes its result into its argument, so the check runs on a copy and a
        // refused format leaves the column's type and length alone.
        FIELDINFO probe = *fi;
        if (!bad && DATETIMEINFO2DODA(&probe) != 0) bad = true;
        if (bad) {
          CallBackLOG(cbk, "[FIELDINFO2DODA] {format check} field[%s] digits[%d] format[%s]", e.fsymb ? e.fsymb : "",
                      fi->digits, fmt);
          return VXDBRET_CALLBACK_13;
        }
        if (_vxdbDateTimeStringFormatSort(fmt)) {
          // The kind of the underlying field supplies idx_type here, while the deferred flag keeps
          // the entry's physical type. The call after this block must stay last, as it replaces
          // the type and length map_kind has just set with the date ones.
          map_kind(e, *fi, tmap_ver, true);
        } else {
          fi->idx_type = 'D';
        }
        (void)DATETIMEINFO2DODA(fi);
        break;
      }
      case 2:
        fi->idx_type = 'B', fi->doda_ftype = VX_ARRAY, fi->doda_flen = size, fi->on_error = 3;
        // An oversized raw column is switched inside this case, so it never meets the size-column
        // test that columns declared with dbtype 4 or 5 must pass.
        if (size > kBlobAbove) {
          fi->dbtype = 5, fi->maxsize = size, fi->size_fld_idx = -1, fi->idx_type = 0;
          fi->doda_ftype = VX_4STRING;
        }
        break;
      case 3:
        // One of the two values is enough. A BT_Boolean column has both by now, because fill_doda
        // supplies the missing ones.
        if (!fi->truebuf && !fi->falsebuf) {
          CallBackLOG(cbk, "[FIELDINFO2DODA] {bool check} field[%s] cbtrue or cbfalse not specified",
                      e.fsymb ? e.fsymb : "");
          return VXDBRET_CALLBACK_13;
        }
        fi->idx_type = 'C', fi->doda_ftype = VX_BOOL, fi->doda_flen = 1;
        break;
      case 4:
      case 5:
        fi->idx_type = 0, fi->doda_ftype = VX_4STRING, fi->doda_flen = size, fi->on_error = 3;
        if (fi->size_fld_idx < 0) return VXDBRET_CALLBACK_11;
        break;
      default: map_kind(e, *fi, tmap_ver, false); break;
    }
    // Runs after the mapping because some branches replace on_error with 3; a 4 that is left
    // belongs to a column whose mapping kept it. Such a column, or one with on_sign, loses its
    // idx_type.
    if (fi->idx_type && (fi->on_error == 4 || fi->on_sign)) fi->idx_type = 0;
  }
  return VXDBRET_OK;
}

// The range counts items of the whole list, and offsets start at 0 for its first ordinary item,
// not at that item's place in the record. Names and values are copied into the new blocks, so the
// caller may release the list afterwards.
VX_API VXDBRET FillDoda(pVXDBLIST fieldlist, int32_t firstfield, int32_t dodacount, unsigned char sign_conv,
                        int32_t on_error, const char *lobsize, VXSQL_ALLOC onAlloc, DATOBJ **doda,
                        int32_t *doda_size, FIELDINFO **dusr, int32_t *dusr_size) {
  if (!doda || !doda_size || !dusr || !dusr_size) return VXDBRET_NULARG;
  std::vector<Item> items;
  for (int32_t i = 0; i < _vxdbListCount(fieldlist); i++) {
    Item it;
    it.src = static_cast<const FIELDLISTITEM *>(_vxdbListItem(fieldlist, i));
    if (!it.src) return VXDBRET_CALLBACK_6;
    items.push_back(it);
  }
  if (firstfield < 0 || dodacount < 0 || firstfield + dodacount > static_cast<int32_t>(items.size()))
    return VXDBRET_INVARG;
  return fill_doda(items, firstfield, dodacount, sign_conv, on_error, lobsize, onAlloc, doda, doda_size, dusr,
                   dusr_size);
}

// Reads table, filters and fields in that order, then builds two layouts, ordinary and virtual.
// The sign convention is set first because the filter and field lists are requested with it.
// Blocks already stored in ti stay there when a later step fails, so the owner of ti has to
// release them on errors too.
VX_API VXDBRET GetXDDinfo(VXXML *hXDD, TABLEINFO *ti, char sign, int32_t vtablenum, VXSQL_ALLOC onAlloc,
                          CBKINFO *cbk) {
  if (!hXDD || !ti) return VXDBRET_NULARG;
  switch (sign) {
    case 'B': ti->sign_conv = B_SIGN_CONV; break;
    case 'I': ti->sign_conv = I_SIGN_CONV; break;
    case 'M': ti->sign_conv = M_SIGN_CONV; break;
    case 'N': ti->sign_conv = N_SIGN_CONV; break;
    case 'R': ti->sign_conv = R_SIGN_CONV; break;
    case 'V': ti->sign_conv = V_SIGN_CONV; break;
    default: ti->sign_conv = A_SIGN_CONV; break;
  }
  ti->maxlen = -1;
  ti->primary = -1;
  ti->dupidx = 0;
  ti->tmap_ver = 0;
  pVXDBLIST tables = vxxmlGetTABLELIST(hXDD, vtablenum, ti);
  pVXDBLIST filters = nullptr, fields = nullptr;
  // Every exit after this point goes through done, so the lists are released once. The items,
  // lobsize and tab point into those lists and are used up to the last layout.
  auto done = [&](VXDBRET r) {
    if (fields) vxxmlPutFIELDLIST(fields);
    if (filters) vxxmlPutFILTERLIST(filters);
    if (tables) vxxmlPutTABLELIST(tables);
    return r;
  };
  auto *tab = tables && _vxdbListCount(tables) > 0 ? static_cast<TABLELISTITEM *>(_vxdbListItem(tables, 0)) : nullptr;
  if (!tab || !tab->schema || hXDD->errflag) return done(VXDBRET_CALLBACK_1);
  ti->minreclen = tab->minreclen;
  ti->maxreclen = tab->maxreclen;
  ti->keydef = tab->keydef;
  ti->tmap_ver = tab->tmap_ver;
  ti->on_error = tab->on_error;
  filters = vxxmlGetFILTERLIST(hXDD, vtablenum, ti->sign_conv, ti);
  if (!filters || hXDD->errflag) {
    CallBackLOG(cbk, "[GetXDDinfo] {vxxmlGetFILTERLIST} %s", vxxmlGetError(hXDD) ? vxxmlGetError(hXDD) : "");
    return done(VXDBRET_CALLBACK_7);
  }
  const int32_t nf = _vxdbListCount(filters);
  if (nf > 0) {
    // Table 0 with filters is the host of the record types. The flag also makes the code below
    // fill a gap before the first field.
    if (vtablenum == 0) ti->isvtablehost = 1;
    Arena a;
    // Five offsets per filter: table name, criteria, lowest key, highest key, discriminator value.
    // The first loop collects the bytes, and the second turns offsets into pointers once the block
    // exists.
    std::vector<size_t> at(static_cast<size_t>(nf) * 5, kNone);
    for (int32_t i = 0; i < nf; i++) {
      auto *x = static_cast<FILTERLISTITEM *>(_vxdbListItem(filters, i));
      // The host may list a record type without its criteria, but when a record type itself is
      // opened they are required.
      if (!x || !x->table || (vtablenum != 0 && !x->content)) return done(VXDBRET_CALLBACK_7);
      size_t *p = &at[static_cast<size_t>(i) * 5];
      p[0] = a.text(x->table);
      if (x->content) p[1] = a.text(x->content);
      if (x->keyvalmin && x->keylenmin > 0) p[2] = a.put(x->keyvalmin, static_cast<size_t>(x->keylenmin));
      if (x->keyvalmax && x->keylenmax > 0) p[3] = a.put(x->keyvalmax, static_cast<size_t>(x->keylenmax));
      if (x->discr_value && x->discr_size > 0) p[4] = a.put(x->discr_value, static_cast<size_t>(x->discr_size));
    }
    const size_t sz = sizeof(FILTERINFO) * static_cast<size_t>(nf) + a.bytes.size();
    auto *blk = onAlloc ? static_cast<FILTERINFO *>(onAlloc(static_cast<int32_t>(sz))) : nullptr;
    if (!blk) return done(VXDBRET_NOMEMORY);
    std::memset(blk, 0, sz);
    unsigned char *base = reinterpret_cast<unsigned char *>(blk + nf);
    if (!a.bytes.empty()) std::memcpy(base, a.bytes.data(), a.bytes.size());
    auto ptr = [&](size_t o) { return o == kNone ? nullptr : base + o; };
    for (int32_t i = 0; i < nf; i++) {
      auto *x = static_cast<FILTERLISTITEM *>(_vxdbListItem(filters, i));
      const size_t *p = &at[static_cast<size_t>(i) * 5];
      FILTERINFO &f = blk[i];
      f.number = static_cast<uint16_t>(x->number);
      f.table = reinterpret_cast<char *>(ptr(p[0]));
      f.criteria = reinterpret_cast<char *>(ptr(p[1]));
      f.keyno = static_cast<uint16_t>(x->keyno);
      f.keyvalmin = ptr(p[2]);
      // A length counts just when its value was stored, so a keylenmin of 8 without bytes becomes
      // 0 and a reader cannot run over a null pointer.
      f.keylenmin = f.keyvalmin ? x->keylenmin : 0;
      f.keyvalmax = ptr(p[3]);
      f.keylenmax = f.keyvalmax ? x->keylenmax : 0;
      f.keysearch = x->keysearch;
      f.discr_off = x->discr_off;
      f.discr_size = x->discr_size;
      f.discr_op = x->discr_op;
      f.discr_value = ptr(p[4]);
    }
    ti->fltrptr = blk;
    ti->fltrcount = nf;
  }
  fields = vxxmlGetFIELDLIST(hXDD, tab->schema, ti->sign_conv, ti);
  if (!fields || hXDD->errflag) {
    CallBackLOG(cbk, "[GetXDDinfo] {vxxmlGetFIELDLIST} %s", vxxmlGetError(hXDD) ? vxxmlGetError(hXDD) : "");
    return done(VXDBRET_CALLBACK_6);
  }
  std::vector<Item> items;
  for (int32_t i = 0; i < _vxdbListCount(fields); i++) {
    Item it;
    it.src = static_cast<const FIELDLISTITEM *>(_vxdbListItem(fields, i));
    if (it.src) items.push_back(it);
  }
  if (items.empty()) return done(VXDBRET_CALLBACK_6);
  // fill_doda packs columns from offset 0, so a host whose first field starts at 10 needs a filler
  // of 10 bytes in front, or the ordinary columns would all sit 10 bytes too low.
  if (ti->isvtablehost && items[0].f().offset != 0) items.insert(items.begin(), filler("$000000$", 0, items[0].f().offset));
  if (static_cast<int32_t>(items.size()) > kMaxVisible) {
    int32_t seen = 0;
    size_t i = 0;
    // Hidden fields pass without being counted. With 2600 visible fields and no others, i stops at
    // 2499, the 101 fields from there on become one filler, and 2500 items remain. If the limit is
    // never reached, i equals the item count and nothing is folded.
    for (; i < items.size(); i++)
      if (visible(items[i].f()) && ++seen == kMaxVisible) break;
    if (i + 1 < items.size()) {
      int32_t total = 0;
      for (size_t j = i; j < items.size(); j++) total += items[j].f().size;
      Item foot = filler("VXSQL_FOOTER_FILLER", items[i].f().offset, total);
      items.resize(i);
      items.push_back(foot);
    }
  }
  int32_t ordinary = 0, virtuals = 0, lobs = 0;
  const char *lobsize = nullptr;
  for (const Item &it : items) {
    const FIELDLISTITEM &x = it.f();
    if (has_cond(x)) {
      virtuals++;
    } else {
      // Ordinary columns must all come first, since the two layouts are cut from the list as two
      // adjoining ranges.
      if (virtuals) return done(VXDBRET_CALLBACK_15);
      ordinary++;
    }
    if (x.dbtype == 4 || x.dbtype == 5) {
      // Allows one such column per table, because fill_doda tracks a single size column, and that
      // column must be named.
      if (!x.size_field || !*x.size_field || ++lobs > 1) return done(VXDBRET_CALLBACK_11);
      lobsize = x.size_field;
    }
  }
  const int32_t on_error = ti->on_error ? ti->on_error : 2;
  VXDBRET r = fill_doda(items, 0, ordinary, ti->sign_conv, on_error, lobsize, onAlloc,
                        reinterpret_cast<DATOBJ **>(&ti->dodaptr), &ti->doda_size, &ti->dusrptr, &ti->dusr_size);
  if (r) return done(r);
  ti->dodacount = ordinary;
  // No size field is passed, so a virtual column with dbtype 4 or 5 keeps index -1 and is refused
  // later by FIELDINFO2DODA.
  r = fill_doda(items, ordinary, virtuals, ti->sign_conv, on_error, nullptr, onAlloc,
                reinterpret_cast<DATOBJ **>(&ti->vdodaptr), &ti->vdoda_size, &ti->vdusrptr, &ti->vdusr_size);
  if (r) return done(r);
  ti->vdodacount = virtuals;
  return done(VXDBRET_OK);
}

VX_API VXDBRET OnTableGetDoda(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  TABLEINFO *ti = tableinfo(t);
  if (!ti) return VXDBRET_CALLBACK_5;
  if (t->dodaptr) {
    // A record-type table that already has a layout is an error; for other tables the present
    // layout is dropped and replaced by the one from the XDD.
    if (is_mrt(t)) return VXDBRET_CALLBACK_5;
    MemFree(t->pSession, t->dodaptr);
    t->dodaptr = nullptr;
    t->doda_size = 0;
  }
  CBKINFO *log = badrec_log(t);
  VXDBRET first = FIELDINFO2DODA(static_cast<DATOBJ *>(ti->dodaptr), ti->dodacount, ti->tmap_ver, log);
  if (!first) {
    // Ownership of the layout moves to the table, and ti's pointer is cleared so that the block
    // has one owner. The FIELDINFO block stays with ti, although the layout's entries point into
    // it. If the mapping failed, ti keeps both.
    t->dodaptr = static_cast<DATOBJ *>(ti->dodaptr);
    t->doda_size = ti->doda_size;
    t->dodacount = ti->dodacount;
    ti->dodaptr = nullptr;
  }
  // The virtual columns are mapped even after a failure above, but the earlier error is the one
  // returned.
  if (ti->vdodacount > 0) {
    VXDBRET r = FIELDINFO2DODA(static_cast<DATOBJ *>(ti->vdodaptr), ti->vdodacount, ti->tmap_ver, log);
    if (!first) first = r;
  }
  return first;
}

VX_API VXDBRET OnTableGetExtInfo(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  TABLEINFO *ti = tableinfo(t);
  if (!ti) return VXDBRET_CALLBACK_5;
  // Layout entries and table fields are matched by position, after skipping the leading internal
  // entries. With $DELFLD$, $ROWID$, A and B, field 0 gets entry 2. OnTableGetDoda has to run
  // first, because it installs the layout and sets the types compared in extend_field.
  int32_t k = 0;
  while (k < t->dodacount && t->dodaptr[k].fsymb &&
         (!std::strcmp(t->dodaptr[k].fsymb, "$ROWID$") || !std::strcmp(t->dodaptr[k].fsymb, "$DELFLD$") ||
          !std::strcmp(t->dodaptr[k].fsymb, "$NULFLD$")))
    k++;
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++, k++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i));
    if (!f || k >= t->dodacount) return VXDBRET_NOTFIELD;
    if (VXDBRET r = extend_field(t, ti, f, &t->dodaptr[k], false)) return r;
  }
  if (ti->vdodacount > 0) {
    // Registered before the first virtual field is added, so an error halfway through the loop
    // leaves fields that already have their release routine.
    if (VXDBRET r = vxdbSetVirtualFieldClear(t, clear_vfield)) return r;
    auto *vd = static_cast<DATOBJ *>(ti->vdodaptr);
    for (int32_t i = 0; i < ti->vdodacount; i++) {
      auto *vc = static_cast<VirtCond *>(MemAlloc(t->pSession, static_cast<int32_t>(sizeof(VirtCond))));
      if (!vc) return VXDBRET_NOMEMORY;
      // The zeroes matter: clear_vfield frees cond_tree when it is not null, and failed must start
      // as false.
      std::memset(vc, 0, sizeof *vc);
      VIRT_INFO *vi = &vc->vi;
      auto *f = static_cast<pVXDBFIELD>(vxdbAddVirtualField(t, vd[i].fsymb, vd[i].ftype, vd[i].flen, vi));
      if (!f) {
        // The field was not created, so nothing else refers to the block, and vi is also the
        // address of the whole VirtCond.
        MemFree(t->pSession, vi);
        VXDBRET e = vxdbGetError(t);
        return e ? e : VXDBRET_NOMEMORY;
      }
      f->flags = 0;
      if (VXDBRET r = extend_field(t, ti, f, &vd[i], true)) return r;
    }
  }
  t->padchar = ' ';
  t->dlmchar = ' ';
  t->has_nulfield = 1;
  (void)SetRecordCallbacks(t);
  return VXDBRET_OK;
}

VX_API VXDBRET OnTableGetVTableInfo(VXHANDLE vtableinfo) {
  auto *info = static_cast<pVXDBVTABLEINFO>(vtableinfo);
  pVXDBTABLE t = info ? table_of(info->hTable) : nullptr;
  if (!t) return VXDBRET_NOTTABLE;
  TABLEINFO *ti = tableinfo(t);
  if (!ti) return VXDBRET_CALLBACK_5;
  if (ti->fltrcount <= 0) {
    info->actual_elements = 0;
    return VXDBRET_OK;
  }
  // Refuses before writing any element when the caller's array is too small; a table without
  // filters has already returned with a count of 0.
  if (ti->fltrcount > info->data_elements) return VXDBRET_CALLBACK_8;
  for (int32_t i = 0; i < ti->fltrcount; i++) {
    info->data[i].id = ti->fltrptr[i].number;
    info->data[i].type = VTABLE_MRT;
    if (info->data[i].name) {
      // Each non-null name must point to at least 128 bytes. Longer names are cut to 127
      // characters and the terminator.
      std::snprintf(info->data[i].name, 128, "%s", ti->fltrptr[i].table ? ti->fltrptr[i].table : "");
    }
  }
  info->actual_elements = static_cast<uint16_t>(ti->fltrcount);
  return VXDBRET_OK;
}

VX_API void _vxdbClearVfields(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return;
  for (int32_t i = 0; i < _vxdbListCount(t->vfields); i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->vfields, i));
    if (!f) continue;
    // Must precede the release of the field, since it reads the field's virt_info and table. The
    // list is emptied last, after the loop has finished reading its pointers.
    clear_vfield(f);
    (void)vxdbFreeField(f);
  }
  (void)_vxdbListClear(t->vfields);
}

}  // extern "C"
