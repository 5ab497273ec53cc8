// The system catalog's file layouts, keys, row checksum and the built-in
// rows by which the catalog describes itself.
#include "qm/ostcat.h"

#include <cstring>

#include "qm/qutil.h"
#include "support/stdlib/internal/endian.h"

namespace {

#define OSTCOL(tab, col, off, len, type, digits, nulls, attr) \
  {OSTCAT_##tab, {#col, (off), (len), (type), (digits), (nulls), (attr)}},
struct TaggedCol {
  int file;
  OSTCATCOL col;
};
constexpr TaggedCol kAllCols[] = {
#include "qm/ostcat.def"
};
#undef OSTCOL
constexpr int kNCols = sizeof kAllCols / sizeof kAllCols[0];
static_assert(kNCols == 100, "the catalog describes 100 columns");

// The columns of every file, contiguous in kAllCols, copied out per file.
struct ColTable {
  OSTCATCOL cols[kNCols];
  int first[OSTCAT_NFILES];
  int count[OSTCAT_NFILES];
  constexpr ColTable() : cols{}, first{}, count{} {
    int n = 0;
    for (int f = 0; f < OSTCAT_NFILES; ++f) {
      first[f] = n;
      for (const auto &tc : kAllCols)
        if (tc.file == f) cols[n++] = tc.col;
      count[f] = n - first[f];
    }
  }
};
constexpr ColTable kCols;

#define FILEROW(tab, keys, nkeys, sum) \
  {"OSTRIVA_" #tab, OSTCAT_##tab##_ROW, kCols.count[OSTCAT_##tab], \
   kCols.cols + kCols.first[OSTCAT_##tab], (keys), (nkeys), (sum)}
// Key descriptions: per key its segment count, duplicates flag, then length
// and offset per segment.
const OSTCATFILE kFiles[OSTCAT_NFILES] = {
    FILEROW(TABLES, "1,0,90,0,1,1,60,30,1,1,30,60,1,1,30,92", 4, 1),
    FILEROW(COLUMNS, "2,0,90,0,2,120,2,1,60,30,2,120,1,0,120,0", 3, 1),
    FILEROW(INDEXES,
            "2,0,120,0,1,123,2,0,90,30,1,123,1,1,60,60,4,1,90,0,1,120,1,123,30,90,2,0,30,30,30,90",
            5, 1),
    FILEROW(XCOLUMNS, "2,0,120,0,1,150,2,1,90,30,1,150", 2, 1),
    FILEROW(DEPENDS, "1,1,90,0,1,1,90,90", 2, 0),
    FILEROW(VIEWS, "1,1,92,0,1,1,62,30", 2, 0),
    FILEROW(USERS, "1,0,30,0", 1, 0),
    FILEROW(FORKEYS,
            "1,1,90,0,1,1,60,30,1,1,30,60,1,1,90,120,1,1,60,150,1,1,30,180,5,1,90,0,30,276,90,120,30,246,2,240",
            7, 0),
    FILEROW(CONDITIONS, "2,0,90,0,1,120", 1, 1),
    FILEROW(AUTHS, "1,0,120,0,1,1,90,30", 2, 0),
};
#undef FILEROW


const char *const kIdxCols_TABLES0[] = {"T_DATABASE", "T_OWNER", "T_NAME"};
const char *const kIdxCols_TABLES1[] = {"T_OWNER", "T_NAME"};
const char *const kIdxCols_TABLES2[] = {"T_NAME"};
const char *const kIdxCols_TABLES3[] = {"SYNONYM"};
const char *const kIdxCols_COLUMNS0[] = {"C_DATABASE", "C_OWNER", "C_TABLE", "C_POSITION"};
const char *const kIdxCols_COLUMNS1[] = {"C_OWNER", "C_TABLE", "C_POSITION"};
const char *const kIdxCols_COLUMNS2[] = {"C_DATABASE", "C_OWNER", "C_TABLE", "C_NAME"};
const char *const kIdxCols_INDEXES0[] = {"I_DATABASE", "I_OWNER", "I_TABLE", "I_NAME", "KEYNUM"};
const char *const kIdxCols_INDEXES1[] = {"I_OWNER", "I_TABLE", "I_NAME", "KEYNUM"};
const char *const kIdxCols_INDEXES2[] = {"I_TABLE", "I_NAME"};
const char *const kIdxCols_INDEXES3[] = {"I_DATABASE", "I_OWNER", "I_TABLE",
                                         "I_TYPE",     "KEYNUM",  "I_NAME"};
const char *const kIdxCols_XCOLUMNS0[] = {"X_DATABASE", "X_OWNER", "X_TABLE", "X_INDEX",
                                          "X_POSITION"};
const char *const kIdxCols_XCOLUMNS1[] = {"X_OWNER", "X_TABLE", "X_INDEX", "X_POSITION"};
const char *const kIdxCols_DEPENDS0[] = {"D_DATABASE", "D_OWNER", "D_NAME"};
const char *const kIdxCols_DEPENDS1[] = {"D_DATABASE2", "D_OWNER2", "D_NAME2"};
const char *const kIdxCols_VIEWS0[] = {"V_DATABASE", "V_OWNER", "V_NAME", "V_SEQ"};
const char *const kIdxCols_VIEWS1[] = {"V_OWNER", "V_NAME", "V_SEQ"};
const char *const kIdxCols_USERS0[] = {"U_NAME"};
const char *const kIdxCols_FORKEYS0[] = {"F_F_DATABASE", "F_F_OWNER", "F_F_TABLE"};
const char *const kIdxCols_FORKEYS1[] = {"F_F_OWNER", "F_F_TABLE"};
const char *const kIdxCols_FORKEYS2[] = {"F_F_TABLE"};
const char *const kIdxCols_FORKEYS3[] = {"F_P_DATABASE", "F_P_OWNER", "F_P_TABLE"};
const char *const kIdxCols_FORKEYS4[] = {"F_P_OWNER", "F_P_TABLE"};
const char *const kIdxCols_FORKEYS5[] = {"F_P_TABLE"};
const char *const kIdxCols_FORKEYS6[] = {"F_F_DATABASE", "F_F_OWNER",   "F_F_TABLE",
                                         "F_F_NAME",     "F_P_DATABASE", "F_P_OWNER",
                                         "F_P_TABLE",    "F_P_NAME",     "F_SEQ"};
const char *const kIdxCols_AUTHS0[] = {"A_USER", "A_DATABASE", "A_OWNER", "A_TABLE"};
const char *const kIdxCols_AUTHS1[] = {"A_DATABASE", "A_OWNER", "A_TABLE"};

#define IX(name, file, type, key, opt, desc)                                             \
  {name, OSTCAT_##file, type, key, opt,                                                  \
   static_cast<int>(sizeof kIdxCols_##file##key / sizeof kIdxCols_##file##key[0]),      \
   kIdxCols_##file##key, desc}
// The index rows as the catalog has always carried them: OSTRIVA_VIEWS_IX,
// OSTRIVA_FORKEYS_IX7 and OSTRIVA_AUTHS_IX2 say unique over file keys that
// allow duplicates, and the fifth key of OSTRIVA_INDEXES and the key of
// OSTRIVA_CONDITIONS have no row.
const OSTCATINDEX kIndexes[OSTCAT_NINDEXES] = {
    IX("OSTRIVA_TABLES_IX", TABLES, 'U', 0, 1, nullptr),
    IX("OSTRIVA_TABLES_IX2", TABLES, 'D', 1, 0, nullptr),
    IX("OSTRIVA_TABLES_IX3", TABLES, 'D', 2, 0, nullptr),
    IX("OSTRIVA_TABLES_IX4", TABLES, 'D', 3, 0, nullptr),
    IX("OSTRIVA_COLUMNS_IX", COLUMNS, 'U', 0, 1, nullptr),
    IX("OSTRIVA_COLUMNS_IX2", COLUMNS, 'D', 1, 0, nullptr),
    IX("OSTRIVA_COLUMNS_IX3", COLUMNS, 'U', 2, 0, nullptr),
    IX("OSTRIVA_INDEXES_IX", INDEXES, 'U', 0, 1, nullptr),
    IX("OSTRIVA_INDEXES_IX2", INDEXES, 'U', 1, 0, nullptr),
    IX("OSTRIVA_INDEXES_IX3", INDEXES, 'D', 2, 0, nullptr),
    IX("OSTRIVA_INDEXES_IX4", INDEXES, 'D', 3, 0, "I_TYPE"),
    IX("OSTRIVA_XCOLUMNS_IX", XCOLUMNS, 'U', 0, 1, nullptr),
    IX("OSTRIVA_XCOLUMNS_IX2", XCOLUMNS, 'D', 1, 0, nullptr),
    IX("OSTRIVA_DEPENDS_IX", DEPENDS, 'D', 0, 1, nullptr),
    IX("OSTRIVA_DEPENDS_IX2", DEPENDS, 'D', 1, 1, nullptr),
    IX("OSTRIVA_VIEWS_IX", VIEWS, 'U', 0, 1, nullptr),
    IX("OSTRIVA_VIEWS_IX2", VIEWS, 'D', 1, 1, nullptr),
    IX("OSTRIVA_USERS_IX", USERS, 'U', 0, 0, nullptr),
    IX("OSTRIVA_FORKEYS_IX", FORKEYS, 'D', 0, 1, nullptr),
    IX("OSTRIVA_FORKEYS_IX2", FORKEYS, 'D', 1, 0, nullptr),
    IX("OSTRIVA_FORKEYS_IX3", FORKEYS, 'D', 2, 0, nullptr),
    IX("OSTRIVA_FORKEYS_IX4", FORKEYS, 'D', 3, 1, nullptr),
    IX("OSTRIVA_FORKEYS_IX5", FORKEYS, 'D', 4, 0, nullptr),
    IX("OSTRIVA_FORKEYS_IX6", FORKEYS, 'D', 5, 0, nullptr),
    IX("OSTRIVA_FORKEYS_IX7", FORKEYS, 'U', 6, 0, nullptr),
    IX("OSTRIVA_AUTHS_IX", AUTHS, 'U', 0, 0, nullptr),
    IX("OSTRIVA_AUTHS_IX2", AUTHS, 'U', 1, 0, nullptr),
};
#undef IX

constexpr const char kOwner[] = "PUBLIC";

}  // namespace

extern "C" const OSTCATFILE *OSTCATFIL(int file) {
  return file >= 0 && file < OSTCAT_NFILES ? &kFiles[file] : nullptr;
}

extern "C" int OSTCATFNO(const char *name) {
  if (name == nullptr) return -1;
  for (int f = 0; f < OSTCAT_NFILES; ++f)
    if (std::strcmp(kFiles[f].name, name) == 0) return f;
  return -1;
}

extern "C" const OSTCATINDEX *OSTCATIDX(int index) {
  return index >= 0 && index < OSTCAT_NINDEXES ? &kIndexes[index] : nullptr;
}

extern "C" int OSTCATSUM(const void *row, int len) {
  if (len < 2) return 0;
  return (QUTCSUM(row, len - 2) + 3) & 0xFFFF;
}

extern "C" void OSTCATSETSUM(void *row, int len) {
  if (len < 2) return;
  kelmo::store_le16(static_cast<unsigned char *>(row) + len - 2,
                    static_cast<std::uint16_t>(OSTCATSUM(row, len)));
}

extern "C" int OSTCATOKSUM(const void *row, int len) {
  if (len < 2) return 0;
  return kelmo::load_le16(static_cast<const unsigned char *>(row) + len - 2) ==
         OSTCATSUM(row, len);
}

extern "C" void OSTCATPUTC(void *row, int offset, int len, const char *text) {
  auto *p = static_cast<char *>(row) + offset;
  std::size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > static_cast<std::size_t>(len)) n = static_cast<std::size_t>(len);
  if (n != 0) std::memcpy(p, text, n);
  std::memset(p + n, ' ', static_cast<std::size_t>(len) - n);
}

extern "C" void OSTCATPUTI(void *row, int offset, int len, long value, int bigendian) {
  auto *p = static_cast<unsigned char *>(row) + offset;
  switch (len) {
    case 1: *p = static_cast<unsigned char>(value); break;
    case 2:
      if (bigendian) kelmo::store_be16(p, static_cast<std::uint16_t>(value));
      else kelmo::store_le16(p, static_cast<std::uint16_t>(value));
      break;
    case 4:
      if (bigendian) kelmo::store_be32(p, static_cast<std::uint32_t>(value));
      else kelmo::store_le32(p, static_cast<std::uint32_t>(value));
      break;
    default: break;
  }
}

extern "C" long OSTCATGETI(const void *row, int offset, int len, int bigendian) {
  const auto *p = static_cast<const unsigned char *>(row) + offset;
  switch (len) {
    case 1: return *p;
    case 2: return bigendian ? kelmo::load_be16(p) : kelmo::load_le16(p);
    case 4:
      return static_cast<std::int32_t>(bigendian ? kelmo::load_be32(p) : kelmo::load_le32(p));
    default: return 0;
  }
}

namespace {

// A blank row with the owner and table name of every catalog key.
void start_row(unsigned char *row, int len, const char *table) {
  std::memset(row, ' ', static_cast<std::size_t>(len));
  OSTCATPUTC(row, 30, OSTCAT_NAMELEN, kOwner);
  OSTCATPUTC(row, 60, OSTCAT_NAMELEN, table);
}

int put_file(OSTCATPUT put, void *ctx, const OSTCATFILE &f) {
  unsigned char row[OSTCAT_TABLES_ROW];
  long rlength = 0;
  int offset = 0;
  for (int c = 0; c < f.ncols; ++c) {
    const OSTCATCOL &col = f.cols[c];
    unsigned char *r = row;
    start_row(r, OSTCAT_COLUMNS_ROW, f.name);
    if (col.type == 0 && col.length == 2) offset = (offset + 1) & ~1;
    OSTCATPUTC(r, OSTCAT_COLUMNS_C_NAME, OSTCAT_NAMELEN, col.name);
    OSTCATPUTI(r, OSTCAT_COLUMNS_C_POSITION, 2, c, 1);
    OSTCATPUTI(r, OSTCAT_COLUMNS_C_TYPE, 2, col.type, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_C_LENGTH, 2, col.length, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_C_PRECISION, 2, col.digits, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_C_SCALE, 2, 0, 0);
    r[OSTCAT_COLUMNS_C_NULLS] = static_cast<unsigned char>(col.nulls);
    r[OSTCAT_COLUMNS_C_COMMENT] = 0;
    OSTCATPUTI(r, OSTCAT_COLUMNS_ORIGTYPE, 2, col.type, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_ROFFSET, 2, offset, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_RLENGTH, 2, col.length, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_ATTRIBUTES, 2, col.attributes, 0);
    OSTCATPUTI(r, OSTCAT_COLUMNS_CONDITION, 2, 0, 0);
    OSTCATSETSUM(r, OSTCAT_COLUMNS_ROW);
    if (int rc = put(ctx, OSTCAT_COLUMNS, r, OSTCAT_COLUMNS_ROW)) return rc;
    offset += col.length;
    rlength += col.length;
  }
  start_row(row, OSTCAT_TABLES_ROW, f.name);
  row[OSTCAT_TABLES_T_TYPE] = 'S';
  OSTCATPUTC(row, OSTCAT_TABLES_SYNONYM_, OSTCAT_NAMELEN, f.name);
  OSTCATPUTI(row, OSTCAT_TABLES_COLUMNS, 2, f.ncols, 0);
  OSTCATPUTI(row, OSTCAT_TABLES_RLENGTH, 4, rlength, 0);
  row[OSTCAT_TABLES_VTYPE] = 'I';
  OSTCATPUTC(row, OSTCAT_TABLES_FILENAME, OSTCAT_TABLES_FILENAME_LEN, f.name);
  row[OSTCAT_TABLES_CONDCNT] = 0;
  std::memset(row + OSTCAT_TABLES_CVTOPT, 0, OSTCAT_TABLES_CVTOPT_LEN);
  row[OSTCAT_TABLES_ATTRIBUTES] = 0;
  OSTCATPUTI(row, OSTCAT_TABLES_OCCURENCES, 2, 0, 0);
  OSTCATPUTI(row, OSTCAT_TABLES_SPARE, 2, 0, 0);
  OSTCATSETSUM(row, OSTCAT_TABLES_ROW);
  return put(ctx, OSTCAT_TABLES, row, OSTCAT_TABLES_ROW);
}

int put_index(OSTCATPUT put, void *ctx, const OSTCATINDEX &ix) {
  const char *table = kFiles[ix.file].name;
  unsigned char row[OSTCAT_XCOLUMNS_ROW];
  start_row(row, OSTCAT_INDEXES_ROW, table);
  OSTCATPUTC(row, OSTCAT_INDEXES_I_NAME, OSTCAT_NAMELEN, ix.name);
  row[OSTCAT_INDEXES_I_TYPE] = static_cast<unsigned char>(ix.type);
  row[OSTCAT_INDEXES_COLUMNS] = static_cast<unsigned char>(ix.ncols);
  row[OSTCAT_INDEXES_KEYNUM] = static_cast<unsigned char>(ix.keynum);
  OSTCATPUTI(row, OSTCAT_INDEXES_OPTIONS, 2, ix.options, 0);
  OSTCATSETSUM(row, OSTCAT_INDEXES_ROW);
  if (int rc = put(ctx, OSTCAT_INDEXES, row, OSTCAT_INDEXES_ROW)) return rc;
  for (int c = 0; c < ix.ncols; ++c) {
    start_row(row, OSTCAT_XCOLUMNS_ROW, table);
    OSTCATPUTC(row, OSTCAT_XCOLUMNS_X_INDEX, OSTCAT_NAMELEN, ix.name);
    OSTCATPUTC(row, OSTCAT_XCOLUMNS_X_NAME, OSTCAT_NAMELEN, ix.cols[c]);
    row[OSTCAT_XCOLUMNS_X_POSITION] = static_cast<unsigned char>(c);
    bool desc = ix.desc != nullptr && std::strcmp(ix.desc, ix.cols[c]) == 0;
    row[OSTCAT_XCOLUMNS_X_DIRECTION] = desc ? 'D' : 'A';
    OSTCATSETSUM(row, OSTCAT_XCOLUMNS_ROW);
    if (int rc = put(ctx, OSTCAT_XCOLUMNS, row, OSTCAT_XCOLUMNS_ROW)) return rc;
  }
  return 0;
}

}  // namespace

extern "C" int OSTCATSELF(OSTCATPUT put, void *ctx) {
  if (put == nullptr) return -1;
  for (const auto &f : kFiles)
    if (int rc = put_file(put, ctx, f)) return rc;
  for (const auto &ix : kIndexes)
    if (int rc = put_index(put, ctx, ix)) return rc;
  return 0;
}
