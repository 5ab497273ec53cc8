// Matching a file's description and a database table against the XFD
// dictionary: sizes and keys, columns bound to fields both ways, the primary
// key's columns; column lookup and the table's release.
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/fsi/4gl/a4support.h"

namespace {

// Reads comma- or blank-delimited integers from a text.
struct Numbers {
  const char *p;
  bool next(long &v) {
    // A null text reads like an empty one, so a missing argument ends in the caller's ordinary "no
    // number" return.
    if (!p) return false;
    while (*p == ' ' || *p == ',' || *p == '\t') ++p;
    if (!*p) return false;
    char *end = nullptr;
    v = strtol(p, &end, 10);
    // strtol leaves end at p when no digit follows, so a stray letter ends the reading with p
    // still on it.
    if (end == p) return false;
    p = end;
    return true;
  }
};

// One key as the text spells it: segment count, duplicates, then a size and an offset for each
// segment. "2,0,3,14,4,0" is two segments, 3 bytes at 14 and 4 bytes at 0.
struct KeyText {
  long segments = 0, duplicates = 0;
  long size[XFD_MAX_SEGMENTS] = {}, offset[XFD_MAX_SEGMENTS] = {};
};

// Starts where the previous key ended, since the reader keeps its position. The count is checked
// before the loop because it bounds the writes to both arrays.
bool read_key(Numbers &in, KeyText &k) {
  if (!in.next(k.segments) || !in.next(k.duplicates)) return false;
  if (k.segments < 0 || k.segments > XFD_MAX_SEGMENTS) return false;
  for (long i = 0; i < k.segments; ++i)
    if (!in.next(k.size[i]) || !in.next(k.offset[i])) return false;
  return true;
}

bool same_key(const KeyText &t, const XfdKeyDesc &k) {
  // Duplicates compare as yes or no: 5 in the text equals 1 in the dictionary. Segments must agree
  // in number and order.
  if (t.segments != k.k_n_segments || (t.duplicates != 0) != (k.k_duplicates != 0)) return false;
  for (long i = 0; i < t.segments; ++i)
    if (t.size[i] != k.k_seg_size[i] || t.offset[i] != k.k_seg_offset[i]) return false;
  return true;
}

// A positive t_compare_length limits the comparison to that many leading characters: with 3, "nam"
// equals "name". Otherwise the whole names must be equal.
bool names_equal(const DbTableDesc *t, const char *a, const char *b) {
  return t->t_compare_length > 0 ? strncmp(a, b, static_cast<size_t>(t->t_compare_length)) == 0
                                 : strcmp(a, b) == 0;
}

}  // namespace

extern "C" {

// Returns 0 on a match, 2 for unreadable text or another maximum size, 3 for the minimum size, 4
// for the number of keys, 5 for the primary key and 5 plus the number of keys for an alternate
// key.
COBEXEC_API int A4MatchFDInfotoXFD(XfdRecord *xfd, const char *sizes, const char *keys) {
  ATrace(1, 5, "A4MatchFDInfotoXFD('%s', '%s')", sizes ? sizes : "", keys ? keys : "");
  if (!xfd) return 2;
  Numbers s{sizes};
  long max = 0, min = 0, n_keys = 0;
  if (!s.next(max) || !s.next(min) || !s.next(n_keys)) return 2;
  if (max != xfd->x_max_rec_size) return 2;
  if (min != xfd->x_min_rec_size) return 3;
  if (n_keys != xfd->x_n_keys) return 4;
  if (n_keys == 0) return 0;
  Numbers k{keys};
  KeyText key;
  if (!read_key(k, key)) return 2;
  if (!same_key(key, xfd->x_key_desc[0])) return 5;
  // Alternate keys may come in any order.
  bool matched[32768] = {};
  // Both sides have n_keys keys and a dictionary key is claimed once, so when each key of the text
  // finds a partner, no dictionary key is left over.
  for (long i = 1; i < n_keys; ++i) {
    if (!read_key(k, key)) return 2;
    bool found = false;
    for (int j = 1; j < xfd->x_n_keys && !found; ++j) {
      if (matched[j] || !same_key(key, xfd->x_key_desc[j])) continue;
      matched[j] = found = true;
    }
    if (!found) return 5 + static_cast<int>(n_keys);
  }
  ATrace(-1, 5, "A2 Leaving");
  return 0;
}

COBEXEC_API int A4MatchDBColstoXFD(XfdRecord *xfd, DbTableDesc *table) {
  if (!xfd || !table || (table->t_n_columns > 0 && !table->t_columns)) return 0;
  const int pk = xfd->x_n_keys > 0 ? xfd->x_key_desc[0].k_n_columns : 0;
  // Extra columns and one copy of the primary key per table are not counted: 5 columns, 1 extra
  // and one table with a one-column key leave 5 - 1 - 1 = 3.
  const long expected = static_cast<long>(table->t_n_columns) - table->t_n_extra_columns -
                        static_cast<long>(table->t_n_tables) * pk;
  ATrace(0, 9, "%s (%ld vs. %d)", xfd->x_table_name, expected, xfd->x_n_elementary_occurs);
  if (expected < xfd->x_n_elementary_occurs) return 0;
  if (expected > xfd->x_n_elementary_occurs && !ACGetValueBool("4GL_EXTRA_DB_COLS_OK", 0)) return 0;
  const int n_fields = xfd->x_n_elementary_occurs < xfd->x_n_fields ? xfd->x_n_elementary_occurs : xfd->x_n_fields;
  for (int i = 0; i < n_fields; ++i) {
    XfdField &f = xfd->x_fdesc[i];
    int found = -1;
    for (int c = 0; c < table->t_n_columns && found < 0; ++c) {
      DbColumnDesc &col = table->t_columns[c];
      // Columns already bound, or flagged by A4MatchDBKeystoXFD as a table's key copy, are passed
      // over, so a repeated name binds to the first free column.
      if ((col.c_flags & DB_COLUMN_UNMATCHED) || col.c_field >= 0) continue;
      ATrace(0, 9, "Matching '%s' against '%s'", f.f_name, col.c_match_name);
      if (names_equal(table, f.f_name, col.c_match_name)) found = c;
    }
    // Bindings made for earlier fields stay in both descriptions after this return.
    if (found < 0) return 0;
    f.f_column = found;
    table->t_columns[found].c_field = i;
  }
  for (int c = 0; c < table->t_n_columns; ++c)
    if (table->t_columns[c].c_field < 0) table->t_columns[c].c_flags |= DB_COLUMN_UNMATCHED;
  return 1;
}

COBEXEC_API int A4MatchDBKeystoXFD(XfdRecord *xfd, DbTableDesc *table, int key) {
  if (!xfd || !table || key < 0 || key >= xfd->x_n_keys || (table->t_n_columns > 0 && !table->t_columns))
    return 0;
  const XfdKeyDesc &k = xfd->x_key_desc[key];
  int i = 0;
  // The list ends at -1. It may be shorter than the key, but what it holds must follow the key's
  // columns from the first one on.
  for (; table->t_primary_key[i] != -1; ++i) {
    // A list longer than a key can be never matches.
    if (i >= DB_MAX_PRIMARY_KEY || i >= k.k_n_columns) return 0;
    const int c = table->t_primary_key[i];
    if (c < 0 || c >= table->t_n_columns) return 0;
    ATrace(0, 9, "Comparing %s with %s, i = %d, j = %d", table->t_columns[c].c_match_name, k.k_field[i].kc_name, i,
           c);
    if (!names_equal(table, table->t_columns[c].c_match_name, k.k_field[i].kc_name)) return 0;
  }
  // Each table needs its own copy of every key column. The copies are flagged, which keeps
  // A4MatchDBColstoXFD from binding them to fields.
  for (int t = 0; t < table->t_n_tables; ++t) {
    for (int j = 0; j < k.k_n_columns; ++j) {
      int found = -1;
      for (int c = 0; c < table->t_n_columns && found < 0; ++c) {
        const DbColumnDesc &col = table->t_columns[c];
        if (col.c_table == t && names_equal(table, col.c_match_name, k.k_field[j].kc_name)) found = c;
      }
      if (found < 0) return 0;
      table->t_columns[found].c_flags |= DB_COLUMN_UNMATCHED;
    }
  }
  return 1;
}

// Looks up c_name by exact comparison; neither c_match_name nor t_compare_length plays a part.
// Returns the column's index, or -1.
COBEXEC_API int A4FindColumn(DbTableDesc *table, const char *name) {
  ATrace(1, 9, "A26 A4FindColumn('%s')", name ? name : "");
  if (!table || !name || !table->t_columns) return -1;
  for (int c = 0; c < table->t_n_columns; ++c)
    if (strcmp(table->t_columns[c].c_name, name) == 0) {
      ATrace(-1, 9, "Returning, %d", c);
      return c;
    }
  ATrace(-1, 9, "Leaving, not found");
  return -1;
}

COBEXEC_API void A4FreeTable(DbTableDesc *table) {
  if (!table) return;
  // The columns go first, as their address is held in the table itself.
  Afree(table->t_columns, __FILE__, __LINE__, nullptr);
  Afree(table, __FILE__, __LINE__, nullptr);
}

}  // extern "C"
