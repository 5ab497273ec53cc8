// The XFD run of the catalog builder: each dictionary named becomes a
// table row with its column, condition and index rows; the views of its
// record types and the subtables of its OCCURS groups are xfdview.cpp.
// Plain C style: the library context's errors jump back to the run.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cobexec/cvtdata.h"
#include "cobexec/xfd.h"
#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "middleware/tools/xfdcat.h"
#include "qm/ostcat.h"
#include "qm/qfile.h"
#include "qm/qutil.h"

namespace xfdcat {

namespace {

constexpr int kNameLen = OSTCAT_NAMELEN;
constexpr int kIndexStem = 26;

// The catalog file of a handle (both COLUMNS handles share the file).
int file_of(int h) {
  switch (h) {
    case H_TABLES: return OSTCAT_TABLES;
    case H_COLUMNS:
    case H_COLUMNS2: return OSTCAT_COLUMNS;
    case H_INDEXES: return OSTCAT_INDEXES;
    case H_XCOLUMNS: return OSTCAT_XCOLUMNS;
    case H_DEPENDS: return OSTCAT_DEPENDS;
    case H_VIEWS: return OSTCAT_VIEWS;
    case H_FORKEYS: return OSTCAT_FORKEYS;
    default: return OSTCAT_CONDITIONS;
  }
}

void puti(unsigned char *row, int off, int len, long value) { OSTCATPUTI(row, off, len, value, 0); }

// A table name of a dictionary: upper case, "-" as "_", at most 30.
void sql_name(const char *in, char *out) {
  int n = 0;
  for (; in[n] != '\0' && n < kNameLen; ++n) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(in[n])));
    out[n] = c == '-' ? '_' : c;
  }
  out[n] = '\0';
}

// A blank row with the owner in its owner field (offset 30 in every file
// that has one).
void blank_row(unsigned char *row, int len) {
  std::memset(row, ' ', static_cast<std::size_t>(len));
  OSTCATPUTC(row, 30, kNameLen, g_opt.owner);
}

// The key column's name as its column is named.
void key_column_name(const XfdRecord *x, const XfdKeyColumn &kc, char *out) {
  const char *name = kc.kc_name;
  if (kc.kc_field >= 0 && kc.kc_field < x->x_n_fields) name = x->x_fdesc[kc.kc_field].f_name;
  sql_name(name, out);
}

bool write_index(const unsigned char *trow, const char *iname, char type, int keynum,
                 int ncols, const char *const *colnames) {
  unsigned char irow[OSTCAT_INDEXES_ROW];
  blank_row(irow, sizeof irow);
  std::memcpy(irow, trow, 90);
  OSTCATPUTC(irow, OSTCAT_INDEXES_I_NAME, kNameLen, iname);
  irow[OSTCAT_INDEXES_I_TYPE] = static_cast<unsigned char>(type);
  irow[OSTCAT_INDEXES_COLUMNS] = static_cast<unsigned char>(ncols);
  irow[OSTCAT_INDEXES_KEYNUM] = static_cast<unsigned char>(keynum);
  puti(irow, OSTCAT_INDEXES_OPTIONS, 2, 0);
  for (int j = 0; j < ncols; ++j) {
    unsigned char xrow[OSTCAT_XCOLUMNS_ROW];
    blank_row(xrow, sizeof xrow);
    std::memcpy(xrow, irow, 120);
    OSTCATPUTC(xrow, OSTCAT_XCOLUMNS_X_NAME, kNameLen, colnames[j]);
    xrow[OSTCAT_XCOLUMNS_X_POSITION] = static_cast<unsigned char>(j);
    xrow[OSTCAT_XCOLUMNS_X_DIRECTION] = 'A';
    if (!write_row(H_XCOLUMNS, xrow, sizeof xrow, "'OSTRIVA_XCOLUMNS'")) return false;
  }
  return write_row(H_INDEXES, irow, sizeof irow, "'OSTRIVA_INDEXES'");
}

// The indexes of the file's keys; with groups, the key flags end up on the
// fields of the first unique key only, whose number goes to *unique_key.
bool write_indexes(XfdRecord *x, const unsigned char *trow, bool groups, int *unique_key) {
  char stem[kNameLen + 1];
  const int tlen = QUTRLEN(reinterpret_cast<const char *>(trow + OSTCAT_TABLES_T_NAME), kNameLen);
  const int slen = tlen < kIndexStem ? tlen : kIndexStem;
  std::memcpy(stem, trow + OSTCAT_TABLES_T_NAME, static_cast<std::size_t>(slen));
  stem[slen] = '\0';
  if (groups)
    for (int i = 0; i < x->x_n_fields; ++i) x->x_fdesc[i].f_flags &= static_cast<uint8_t>(~XFD_FIELD_KEY);
  *unique_key = -1;
  for (int k = 0; k < x->x_n_keys; ++k) {
    const XfdKeyDesc &key = x->x_key_desc[k];
    char iname[kNameLen + 8];
    std::snprintf(iname, sizeof iname, "%s%02d", stem, k);
    const int ncols = key.k_n_columns < 0 ? 0 : (key.k_n_columns > 255 ? 255 : key.k_n_columns);
    char names[256][kNameLen + 1];
    const char *ptrs[256];
    for (int j = 0; j < ncols; ++j) {
      key_column_name(x, key.k_field[j], names[j]);
      ptrs[j] = names[j];
    }
    if (!write_index(trow, iname, key.k_duplicates ? 'D' : 'U', k, ncols, ptrs)) return false;
    if (groups && *unique_key < 0 && !key.k_duplicates) {
      *unique_key = k;
      for (int j = 0; j < ncols && j < 16; ++j) {
        const int f = key.k_field[j].kc_field;
        if (f >= 0 && f < x->x_n_fields) x->x_fdesc[f].f_flags |= XFD_FIELD_KEY;
      }
    }
  }
  if (x->x_organization == XFD_RELATIVE) {
    char iname[kNameLen + 8];
    std::snprintf(iname, sizeof iname, "%s%02d", stem, 0);
    const char *col = "RECORD_NUMBER";
    if (!write_index(trow, iname, 'U', 0, 1, &col)) return false;
  }
  return true;
}

// The sign flags of -s into the dictionary's conversion settings.
void apply_sign(CvtInfo *c) {
  c->flags = static_cast<uint16_t>(g_opt.sign);
  if (g_opt.sign & 8) {
    if (g_opt.sign & 64) {
      c->signOffset = 16;
      c->letterSign = 13;
    } else {
      c->signOffset = 64;
    }
  }
}

// 1 when the first 30 characters of the file name up to its first blank
// hold a character that is not a letter or a digit.
bool odd_file_name(const char *name) {
  for (int i = 0; i < 30 && name[i] != '\0' && name[i] != ' '; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return true;
  return false;
}

// One dictionary name: 0 done or skipped, 1 the run ends.
int convert_one(const char *given) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%s", given);
  QUTPARTS parts;
  char *rest = QUTBASNM(buf, &parts);
  if (parts.dir != nullptr) {
    const char *dir = parts.dir[0] != '\0' ? parts.dir : "/";
    ACSetValueString("XFD_DIRECTORY", 0, dir);
    INFO("Changing XFD_DIRECTORY to %s", dir);
  } else {
    ACSetValueString("XFD_DIRECTORY", 0, g_opt.xfddir);
  }
  char *fields[3] = {nullptr, nullptr, nullptr};
  const int nf = QUTSPLIT(rest, static_cast<int>(std::strlen(rest)), '#', 3, fields);
  const char *xfile = fields[0];
  const char *tname = nf > 1 && fields[1][0] != '\0' ? fields[1] : nullptr;
  const char *dfile = nf > 2 && fields[2][0] != '\0' ? fields[2] : xfile;
  INFO("Begin XFD file %s", xfile);
  XfdRecord *x = A4ParseXFD(xfile, 0, 30);
  if (x == nullptr) {
    ERROR("A4ParseXFD failed opening file '%s'", xfile);
    return 0;
  }
  char table[kNameLen + 1];
  sql_name(tname != nullptr ? tname : x->x_table_name, table);
  INFO("Begin Table %s", table);

  unsigned char trow[OSTCAT_TABLES_ROW];
  blank_row(trow, sizeof trow);
  OSTCATPUTC(trow, OSTCAT_TABLES_T_NAME, kNameLen, table);
  trow[OSTCAT_TABLES_T_TYPE] = 'T';
  OSTCATPUTC(trow, OSTCAT_TABLES_FILENAME, OSTCAT_TABLES_FILENAME_LEN, dfile);
  trow[OSTCAT_TABLES_ATTRIBUTES] = static_cast<unsigned char>(2 + (odd_file_name(dfile) ? 1 : 0));
  puti(trow, OSTCAT_TABLES_OCCURENCES, 2, 0);
  puti(trow, OSTCAT_TABLES_SPARE, 2, 0);
  CvtInfo *cvt = x->x_cvt_info;
  if (g_opt.sign >= 0 && cvt != nullptr) apply_sign(cvt);
  char cvtopt[64] = "";
  if (cvt != nullptr)
    std::snprintf(cvtopt, sizeof cvtopt, "%d/%d/%d/%d/%d/%d/%d", cvt->flags, cvt->workLength,
                  cvt->signOffset, cvt->letterSign, cvt->decimalPoint, cvt->grouping,
                  cvt->encoding & 0xFF);
  OSTCATPUTC(trow, OSTCAT_TABLES_CVTOPT, OSTCAT_TABLES_CVTOPT_LEN, cvtopt);

  int status = 0;
  switch (lookup_table(trow, g_opt.update)) {
    case -1:
      ERROR("%s: %s", "lookup_table", keldra_error());
      A4XFDFree(x);
      return 1;
    case 1:
      if (!g_opt.update) {
        ERROR("Table %s is already defined", table);
        A4XFDFree(x);
        return 0;
      }
      break;
    default: break;
  }
  char vtype;
  switch (x->x_organization) {
    case XFD_INDEXED: vtype = 'I'; break;
    case XFD_RELATIVE: vtype = 'R'; break;
    case XFD_SEQUENTIAL: vtype = 'S'; break;
    default:
      ERROR("Unknown file type '%X'\n", static_cast<unsigned>(x->x_organization));
      A4XFDFree(x);
      return 0;
  }
  trow[OSTCAT_TABLES_VTYPE] = static_cast<unsigned char>(vtype);
  puti(trow, OSTCAT_TABLES_RLENGTH, 4, x->x_max_rec_size);
  trow[OSTCAT_TABLES_CONDCNT] = static_cast<unsigned char>(x->x_n_conditions);

  // The column template: the table's key, the rest blank.
  unsigned char ctemplate[OSTCAT_COLUMNS_ROW];
  blank_row(ctemplate, sizeof ctemplate);
  std::memcpy(ctemplate, trow, 90);
  int ncols = 0, last_end = 0;
  bool groups = false;
  for (int i = 0; i < x->x_n_fields && status == 0; ++i) {
    const XfdField &f = x->x_fdesc[i];
    if (f.f_offset < 0 || (f.f_flags & XFD_FIELD_USER_20)) continue;
    if (f.f_subtable[0] != '\0') {
      groups = true;
      continue;
    }
    unsigned char crow[OSTCAT_COLUMNS_ROW];
    std::memcpy(crow, ctemplate, sizeof crow);
    do_column(f, crow);
    OSTCATPUTI(crow, OSTCAT_COLUMNS_C_POSITION, 2, ncols, 1);
    char label[80];
    std::snprintf(label, sizeof label, "'OSTRIVA_COLUMNS', %s", f.f_name);
    if (!write_row(H_COLUMNS, crow, sizeof crow, label)) status = 1;
    ++ncols;
    last_end = f.f_offset + static_cast<int>(f.f_item.a_size);
  }
  for (int i = 0; i < x->x_n_conditions && status == 0; ++i) {
    const XfdCondition &c = x->x_condition[i];
    unsigned char nrow[OSTCAT_CONDITIONS_ROW];
    blank_row(nrow, sizeof nrow);
    std::memcpy(nrow, trow, 90);
    char name[kNameLen + 1];
    int n = 0;
    for (; c.c_variable[n] != '\0' && n < kNameLen; ++n)
      name[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(c.c_variable[n])));
    name[n] = '\0';
    OSTCATPUTC(nrow, OSTCAT_CONDITIONS_N_NAME, kNameLen, name);
    nrow[OSTCAT_CONDITIONS_N_SEQ] = static_cast<unsigned char>(i);
    OSTCATPUTC(nrow, OSTCAT_CONDITIONS_N_VALUE, OSTCAT_CONDITIONS_N_VALUE_LEN, c.c_value);
    puti(nrow, OSTCAT_CONDITIONS_N_TYPE, 2, c.c_type);
    puti(nrow, OSTCAT_CONDITIONS_N_CNUM1, 2, c.c_operand1);
    puti(nrow, OSTCAT_CONDITIONS_N_CNUM2, 2, c.c_operand2);
    puti(nrow, OSTCAT_CONDITIONS_N_FNUM, 2, c.c_field);
    if (!write_row(H_CONDITIONS, nrow, sizeof nrow, "'OSTRIVA_CONDITIONS'")) status = 1;
  }
  if (status == 0 && x->x_n_conditions > 0) {
    puti(trow, OSTCAT_TABLES_COLUMNS, 2, ncols);
    status = do_views(x, trow, ctemplate);
  }
  if (status == 0 && x->x_organization == XFD_RELATIVE) {
    unsigned char crow[OSTCAT_COLUMNS_ROW];
    std::memcpy(crow, ctemplate, sizeof crow);
    OSTCATPUTC(crow, OSTCAT_COLUMNS_C_NAME, kNameLen, "RECORD_NUMBER");
    OSTCATPUTI(crow, OSTCAT_COLUMNS_C_POSITION, 2, ncols, 1);
    puti(crow, OSTCAT_COLUMNS_C_TYPE, 2, 0);
    puti(crow, OSTCAT_COLUMNS_C_LENGTH, 2, 4);
    puti(crow, OSTCAT_COLUMNS_C_PRECISION, 2, 10);
    puti(crow, OSTCAT_COLUMNS_C_SCALE, 2, 0);
    crow[OSTCAT_COLUMNS_C_NULLS] = 'Y';
    puti(crow, OSTCAT_COLUMNS_ORIGTYPE, 2, 0);
    puti(crow, OSTCAT_COLUMNS_ROFFSET, 2, last_end);
    puti(crow, OSTCAT_COLUMNS_RLENGTH, 2, 4);
    puti(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, 3);
    puti(crow, OSTCAT_COLUMNS_CONDITION, 2, 0);
    if (!write_row(H_COLUMNS, crow, sizeof crow, "'OSTRIVA_COLUMNS', RECORD_NUMBER")) status = 1;
    ++ncols;
  }
  int unique_key = -1;
  if (status == 0 && !write_indexes(x, trow, groups, &unique_key)) status = 1;
  if (status == 0) {
    puti(trow, OSTCAT_TABLES_COLUMNS, 2, ncols);
    if (!write_row(H_TABLES, trow, sizeof trow, "'OSTRIVA_TABLES'")) status = 1;
  }
  if (status == 0 && groups) status = do_subtable(x, trow, ctemplate, unique_key < 0 ? 0 : unique_key);
  A4XFDFree(x);
  return status;
}

}  // namespace

bool write_row(int h, unsigned char *row, int len, const char *label) {
  if (OSTCATFIL(file_of(h))->checksummed) OSTCATSETSUM(row, len);
  if (!k5_write(g_h[h], reinterpret_cast<char *>(row), len)) {
    ERROR("%s: %s", label, keldra_error());
    return false;
  }
  return true;
}

void do_column(const XfdField &f, unsigned char *crow) {
  puti(crow, OSTCAT_COLUMNS_ROFFSET, 2, f.f_offset);
  puti(crow, OSTCAT_COLUMNS_RLENGTH, 2, static_cast<long>(f.f_item.a_size));
  char name[kNameLen + 1];
  sql_name(f.f_name, name);
  OSTCATPUTC(crow, OSTCAT_COLUMNS_C_NAME, kNameLen, name);
  const int scale = f.f_item.a_scale;
  puti(crow, OSTCAT_COLUMNS_C_PRECISION, 2, f.f_item.a_digits);
  puti(crow, OSTCAT_COLUMNS_C_SCALE, 2, scale < 0 ? -scale : scale);
  puti(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, (scale < 0 ? 4 : 0) + ((f.f_flags & XFD_FIELD_USER_40) ? 1 : 0));
  puti(crow, OSTCAT_COLUMNS_CONDITION, 2, f.f_condition);
  const int xtype = f.f_item.a_type;
  puti(crow, OSTCAT_COLUMNS_ORIGTYPE, 2, 100 + xtype);
  OSTCATPUTC(crow, OSTCAT_COLUMNS_FORMAT, OSTCAT_COLUMNS_FORMAT_LEN, "");
  crow[OSTCAT_COLUMNS_C_NULLS] = f.f_condition == 0 && xtype >= 8 && xtype <= 14 ? 'N' : 'Y';
  const int user = f.f_user_type & 0x0F;
  int type, length = static_cast<int>(f.f_item.a_size);
  if (f.f_date_format[0] == '\0' && user != 1) {
    if (user == 2) {
      type = 99;
    } else if (user == 3) {
      type = 9;
    } else if (xtype == 40 || xtype == 41) {
      type = 83;
    } else if ((xtype >= 1 && xtype <= 14) || xtype == 23 || (xtype >= 30 && xtype <= 33) ||
               (xtype >= 35 && xtype <= 39)) {
      type = 2;
      length = 22;
    } else {
      type = 1;
    }
  } else {
    type = 12;
    // The format cut to 30 characters.
    char fmt[kNameLen + 1];
    const std::size_t flen = strnlen(f.f_date_format, kNameLen);
    std::memcpy(fmt, f.f_date_format, flen);
    fmt[flen] = '\0';
    OSTCATPUTC(crow, OSTCAT_COLUMNS_FORMAT, OSTCAT_COLUMNS_FORMAT_LEN, fmt);
    bool date_letter = false, rest = false;
    for (char *p = fmt; *p; ++p) {
      if (std::strchr("YMDEJ", *p) != nullptr) {
        *p = ' ';
        date_letter = true;
      }
    }
    for (char *p = fmt; *p; ++p) rest = rest || *p != ' ';
    if (!rest) {
      length = 4;
      puti(crow, OSTCAT_COLUMNS_C_SCALE, 2, 4);
    } else {
      bool other = false;
      for (char *p = fmt; *p; ++p) {
        if (std::strchr("HNS", *p) != nullptr) *p = ' ';
        other = other || *p != ' ';
      }
      length = 7;
      puti(crow, OSTCAT_COLUMNS_C_SCALE, 2, !other && !date_letter ? 3 : 10);
    }
  }
  puti(crow, OSTCAT_COLUMNS_C_TYPE, 2, type);
  puti(crow, OSTCAT_COLUMNS_C_LENGTH, 2, length);
}

int xfd_run() {
  INFO("Begin XFD Conversion");
  ACSetValueBool("ALLOW_EFD_FILES", 0, 1);
  int status = 0;
  if (g_opt.listfile != nullptr) {
    QFIHANDLE list;
    QFIOPEN(g_ctx, g_opt.listfile, QFI_READ, 0, 1, &list, &g_env);
    char line[1024];
    while (status == 0 && QFIRDLN(g_ctx, &list, line, static_cast<int>(sizeof line - 1), 0, &g_env) >= 0) {
      int n = static_cast<int>(std::strlen(line));
      while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = '\0';
      if (n == 0) continue;
      status = convert_one(line);
    }
    QFICLOS(g_ctx, &list, &g_env);
  } else {
    for (int i = 0; i < g_opt.names && status == 0; ++i) status = convert_one(g_opt.namev[i]);
  }
  if (status == 0) INFO("End Repository Conversion");
  return status;
}

}  // namespace xfdcat
