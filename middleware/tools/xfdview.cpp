// The catalog objects of layouts that one flat table does not fit: a view
// per named record type of a multi-record file (its columns, its SELECT
// text in 240-character pieces and its dependency on the table), and a
// subtable per named OCCURS group with one row per occurrence.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/statusw.h"
#include "middleware/tools/xfdcat.h"
#include "qm/ostcat.h"
#include "qm/qutil.h"

namespace xfdcat {

namespace {

constexpr int kNameLen = OSTCAT_NAMELEN;

void puti(unsigned char *row, int off, int len, long value) { OSTCATPUTI(row, off, len, value, 0); }

std::string sql_name(const char *in) {
  std::string out;
  for (int n = 0; in[n] != '\0' && n < kNameLen; ++n) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(in[n])));
    out += c == '-' ? '_' : c;
  }
  return out;
}

std::string trimmed(const unsigned char *p, int len) {
  len = QUTRLEN(reinterpret_cast<const char *>(p), len);
  return std::string(reinterpret_cast<const char *>(p), static_cast<std::size_t>(len));
}

// The base table's column rows in position order, read through key 0.
bool base_columns(const unsigned char *trow, std::vector<std::string> *rows) {
  unsigned char crow[OSTCAT_COLUMNS_ROW];
  std::memcpy(crow, trow, 90);
  std::memset(crow + 90, 0, sizeof crow - 90);
  rows->clear();
  void *h = g_h[H_COLUMNS2];
  if (!k5_start(h, reinterpret_cast<char *>(crow), 0, 90, 1)) return *Astdlib_f_errno() == 8;
  while (k5_next(h, reinterpret_cast<char *>(crow))) {
    if (std::memcmp(crow, trow, 90) != 0) break;
    rows->emplace_back(reinterpret_cast<const char *>(crow), sizeof crow);
  }
  k5_unlock(h);
  return true;
}

// Whether the named column of the base table is a number; false with
// *missing when the catalog has no such column.
bool numeric_column(const unsigned char *trow, const std::string &col, bool *missing) {
  unsigned char crow[OSTCAT_COLUMNS_ROW];
  std::memset(crow, ' ', sizeof crow);
  std::memcpy(crow, trow, 90);
  OSTCATPUTC(crow, OSTCAT_COLUMNS_C_NAME, kNameLen, col.c_str());
  const bool found = k5_read(g_h[H_COLUMNS2], reinterpret_cast<char *>(crow), 2) != 0;
  k5_unlock(g_h[H_COLUMNS2]);
  *missing = !found;
  return found && OSTCATGETI(crow, OSTCAT_COLUMNS_C_TYPE, 2, 0) == 2;
}

// Adds condition c to the view's own clause and its negation to the shared
// one; false when its column is not in the catalog.
bool build_default(const XfdCondition &c, const unsigned char *trow, std::string *own,
                   std::string *shared) {
  static const struct { int type; const char *op, *neg; } kOps[] = {
      {XFD_COND_EQ, " = ", " <> "}, {XFD_COND_GT, " > ", " <= "}, {XFD_COND_GE, " >= ", " < "},
      {XFD_COND_LT, " < ", " >= "}, {XFD_COND_LE, " <= ", " > "}, {XFD_COND_NE, " <> ", " = "}};
  if (c.c_type == XFD_COND_AND) {
    *own += " and ";
    *shared += " or ";
    return true;
  }
  if (c.c_type == XFD_COND_OR) {
    *own += " or ";
    *shared += " and ";
    return true;
  }
  const std::string col = sql_name(c.c_variable);
  bool missing = false;
  const bool number = numeric_column(trow, col, &missing);
  if (missing) {
    ERROR("%s: %s", "'OSTRIVA_COLUMNS'", keldra_error());
    return false;
  }
  std::string value;
  if (number) {
    value = c.c_value;
  } else {
    value = "'";
    for (const char *p = c.c_value; *p; ++p) {
      value += *p;
      if (*p == '\'') value += '\'';
    }
    value += "'";
  }
  for (const auto &o : kOps) {
    if (o.type == c.c_type) {
      *own += col + o.op + value + " ";
      *shared += col + o.neg + value + " ";
      return true;
    }
  }
  ERROR("Invalid A4XCondp->c_type '%d'", c.c_type);
  *own += col + value;
  *shared += col + value;
  return true;
}

// One view of condition i; other: the OTHER view, made last.
int do_view(const XfdRecord *x, int i, const unsigned char *trow, std::string *shared, bool other) {
  const XfdCondition &c = x->x_condition[i];
  const std::string view = sql_name(c.c_table_name);
  const std::string table = trimmed(trow + OSTCAT_TABLES_T_NAME, kNameLen);
  std::vector<std::string> rows;
  if (!base_columns(trow, &rows)) {
    ERROR("%s: %s", "'OSTRIVA_COLUMNS'", keldra_error());
    return 1;
  }
  std::string select = "SELECT ", own = "WHERE ";
  bool added = false;
  int ncols = 0;
  for (const std::string &r : rows) {
    unsigned char crow[OSTCAT_COLUMNS_ROW];
    std::memcpy(crow, r.data(), sizeof crow);
    const long cond = OSTCATGETI(crow, OSTCAT_COLUMNS_CONDITION, 2, 0);
    if (cond != 0 && cond != i + 1) continue;
    if (cond == i + 1 && !added && !other) {
      if (!build_default(c, trow, &own, shared)) return 1;
      added = true;
    }
    select += trimmed(crow + OSTCAT_COLUMNS_C_NAME, kNameLen) + ", ";
    OSTCATPUTC(crow, OSTCAT_COLUMNS_C_TABLE, kNameLen, view.c_str());
    OSTCATPUTI(crow, OSTCAT_COLUMNS_C_POSITION, 2, ncols, 1);
    if (!write_row(H_COLUMNS, crow, sizeof crow, "'OSTRIVA_COLUMNS'")) return 1;
    ++ncols;
  }
  if (!added && !other && c.c_type != XFD_COND_OTHER && !build_default(c, trow, &own, shared))
    return 1;
  if (other) {
    own = *shared;
    if (own.size() >= 4 && own.compare(own.size() - 4, 4, "AND ") == 0) own.resize(own.size() - 4);
  }
  if (select.size() >= 2) select.resize(select.size() - 2);
  const std::string text = select + " FROM " + table + " " + own;
  if (!other) *shared += " AND ";

  unsigned char vrow[OSTCAT_TABLES_ROW];
  std::memcpy(vrow, trow, sizeof vrow);
  OSTCATPUTC(vrow, OSTCAT_TABLES_T_NAME, kNameLen, view.c_str());
  vrow[OSTCAT_TABLES_T_TYPE] = 'V';
  puti(vrow, OSTCAT_TABLES_COLUMNS, 2, ncols);
  if (!write_row(H_TABLES, vrow, sizeof vrow, "'OSTRIVA_TABLES'")) return 1;
  std::size_t pos = 0;
  for (int seq = 0; pos < text.size(); ++seq) {
    unsigned char row[OSTCAT_VIEWS_ROW];
    std::memset(row, ' ', sizeof row);
    std::memcpy(row, vrow, 90);
    puti(row, OSTCAT_VIEWS_V_SEQ, 2, seq);
    const std::string piece = text.substr(pos, OSTCAT_VIEWPIECE);
    std::memcpy(row + OSTCAT_VIEWS_V_TEXT, piece.data(), piece.size());
    if (!write_row(H_VIEWS, row, sizeof row, "'OSTRIVA_VIEWS'")) return 1;
    pos += piece.size();
    // A piece that ends in a blank while text remains: the next one starts
    // at that blank.
    if (pos < text.size() && piece.size() == OSTCAT_VIEWPIECE && piece.back() == ' ') --pos;
  }
  unsigned char drow[OSTCAT_DEPENDS_ROW];
  std::memcpy(drow, vrow, 90);
  std::memcpy(drow + 90, trow, 90);
  if (!write_row(H_DEPENDS, drow, sizeof drow, "'OSTRIVA_DEPENDS'")) return 1;
  return 0;
}

}  // namespace

int do_views(const XfdRecord *x, const unsigned char *trow, const unsigned char *) {
  bool named = false;
  for (int i = 0; i < x->x_n_conditions; ++i) named = named || x->x_condition[i].c_table_name[0] != '\0';
  if (!named) return 0;
  std::string shared = "WHERE ";
  int deferred = -1;
  for (int i = 0; i < x->x_n_conditions; ++i) {
    const XfdCondition &c = x->x_condition[i];
    if (c.c_table_name[0] == '\0') continue;
    if (c.c_type == XFD_COND_OTHER) {
      deferred = i;
      continue;
    }
    if (do_view(x, i, trow, &shared, false) != 0) return 1;
  }
  if (deferred >= 0 && do_view(x, deferred, trow, &shared, true) != 0) return 1;
  return 0;
}

int do_subtable(XfdRecord *x, const unsigned char *trow, const unsigned char *ctemplate, int keynum) {
  int i = 0;
  while (i < x->x_n_fields) {
    const XfdField &first = x->x_fdesc[i];
    if (first.f_offset < 0 || first.f_subtable[0] == '\0') {
      ++i;
      continue;
    }
    char group[kNameLen + 1];
    std::snprintf(group, sizeof group, "%s", first.f_subtable);
    INFO("Begin Subtable %s", group);
    unsigned char srow[OSTCAT_TABLES_ROW];
    std::memcpy(srow, trow, sizeof srow);
    OSTCATPUTC(srow, OSTCAT_TABLES_T_NAME, kNameLen, group);
    srow[OSTCAT_TABLES_ATTRIBUTES] = 6;
    puti(srow, OSTCAT_TABLES_OCCURENCES, 2, first.f_occurs[0]);
    puti(srow, OSTCAT_TABLES_SPARE, 2, 0);
    // With -u the subtables of the earlier definition go too.
    if (g_opt.update && lookup_table(srow, true) < 0) {
      ERROR("%s: %s", "lookup_table", keldra_error());
      return 1;
    }
    unsigned char ctab[OSTCAT_COLUMNS_ROW];
    std::memcpy(ctab, ctemplate, sizeof ctab);
    OSTCATPUTC(ctab, OSTCAT_COLUMNS_C_TABLE, kNameLen, group);
    int ncols = 0;
    auto put_column = [&](unsigned char *crow, const char *label) {
      OSTCATPUTI(crow, OSTCAT_COLUMNS_C_POSITION, 2, ncols, 1);
      ++ncols;
      return write_row(H_COLUMNS, crow, OSTCAT_COLUMNS_ROW, label);
    };
    // The parent's key: columns and the index over them.
    unsigned char irow[OSTCAT_INDEXES_ROW];
    std::memset(irow, ' ', sizeof irow);
    std::memcpy(irow, ctab, 90);
    std::string iname = group;
    if (iname.size() <= 26) iname += "_IX";
    OSTCATPUTC(irow, OSTCAT_INDEXES_I_NAME, kNameLen, iname.c_str());
    irow[OSTCAT_INDEXES_I_TYPE] = 'U';
    irow[OSTCAT_INDEXES_KEYNUM] = static_cast<unsigned char>(keynum);
    puti(irow, OSTCAT_INDEXES_OPTIONS, 2, 0);
    int nkey = 0;
    for (int k = 0; k < x->x_n_fields; ++k) {
      const XfdField &f = x->x_fdesc[k];
      if (f.f_offset < 0 || !(f.f_flags & XFD_FIELD_KEY) || f.f_subtable[0] != '\0') continue;
      unsigned char crow[OSTCAT_COLUMNS_ROW];
      std::memcpy(crow, ctab, sizeof crow);
      do_column(f, crow);
      puti(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, OSTCATGETI(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, 0) + 16);
      if (!put_column(crow, "'OSTRIVA_COLUMNS'")) return 1;
      unsigned char xrow[OSTCAT_XCOLUMNS_ROW];
      std::memset(xrow, ' ', sizeof xrow);
      std::memcpy(xrow, irow, 120);
      std::memcpy(xrow + OSTCAT_XCOLUMNS_X_NAME, crow + OSTCAT_COLUMNS_C_NAME, kNameLen);
      xrow[OSTCAT_XCOLUMNS_X_POSITION] = static_cast<unsigned char>(nkey++);
      xrow[OSTCAT_XCOLUMNS_X_DIRECTION] = 'A';
      if (!write_row(H_XCOLUMNS, xrow, sizeof xrow, "'OSTRIVA_XCOLUMNS'")) return 1;
    }
    irow[OSTCAT_INDEXES_COLUMNS] = static_cast<unsigned char>(nkey);
    if (!write_row(H_INDEXES, irow, sizeof irow, "'OSTRIVA_INDEXES'")) return 1;
    // One occurrence number per OCCURS level of the group's first field.
    for (int l = 0; l < XFD_MAX_LEVELS && first.f_occurs[l] != 0; ++l) {
      unsigned char crow[OSTCAT_COLUMNS_ROW];
      std::memcpy(crow, ctab, sizeof crow);
      char name[16];
      std::snprintf(name, sizeof name, "INST_NO_%d", l + 1);
      OSTCATPUTC(crow, OSTCAT_COLUMNS_C_NAME, kNameLen, name);
      puti(crow, OSTCAT_COLUMNS_C_TYPE, 2, 2);
      puti(crow, OSTCAT_COLUMNS_C_LENGTH, 2, 22);
      puti(crow, OSTCAT_COLUMNS_C_PRECISION, 2, 10);
      puti(crow, OSTCAT_COLUMNS_C_SCALE, 2, 0);
      crow[OSTCAT_COLUMNS_C_NULLS] = 'N';
      puti(crow, OSTCAT_COLUMNS_ORIGTYPE, 2, 0);
      puti(crow, OSTCAT_COLUMNS_ROFFSET, 2, 0);
      puti(crow, OSTCAT_COLUMNS_RLENGTH, 2, 0);
      puti(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, 32);
      puti(crow, OSTCAT_COLUMNS_CONDITION, 2, 0);
      OSTCATPUTC(crow, OSTCAT_COLUMNS_FORMAT, OSTCAT_COLUMNS_FORMAT_LEN, "");
      if (!put_column(crow, "'OSTRIVA_COLUMNS'")) return 1;
    }
    // The group's fields, each once (from its first occurrence).
    while (i < x->x_n_fields && std::strcmp(x->x_fdesc[i].f_subtable, group) == 0) {
      const XfdField &f = x->x_fdesc[i];
      long span = 1;
      for (int l = 0; l < XFD_MAX_LEVELS && f.f_occurs[l] != 0; ++l) span *= f.f_occurs[l];
      if (f.f_offset >= 0) {
        unsigned char crow[OSTCAT_COLUMNS_ROW];
        std::memcpy(crow, ctab, sizeof crow);
        do_column(f, crow);
        puti(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, OSTCATGETI(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2, 0) + 64);
        if (!put_column(crow, "'OSTRIVA_COLUMNS'")) return 1;
      }
      i += span > 0 ? static_cast<int>(span) : 1;
    }
    puti(srow, OSTCAT_TABLES_COLUMNS, 2, ncols);
    if (!write_row(H_TABLES, srow, sizeof srow, "'OSTRIVA_TABLES'")) return 1;
  }
  return 0;
}

}  // namespace xfdcat
