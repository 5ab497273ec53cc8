// INSERT, UPDATE and DELETE of a cursor's table, and the transactions that
// protect them (COMMIT, ROLLBACK, RELEASE's rollback).
#include <cstring>
#include <vector>

#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "kelmo/statusw.h"
#include "middleware/ods/odsint.h"
#include "qm/qval.h"

namespace ods {

namespace {

const QVAL *slot_of(const WDS *w, const ColDesc &d) { return reinterpret_cast<const QVAL *>(w->WBP + d.voff); }

bool is_record_number(const Cursor *cur, const ColDesc &d) {
  return cur->organisation == 1 && std::strcmp(d.name, "RECORD_NUMBER") == 0;
}

// The record types this record has, by condition number (0: always).
std::vector<int> record_types(Table *t, const unsigned char *rec) {
  std::vector<int> types(t->xconds.size() + 1, 1);
  for (std::size_t k = 0; k < t->xconds.size(); ++k)
    types[k + 1] = A4TestCOBOLCond(&t->xfd, static_cast<int>(k + 1), reinterpret_cast<const char *>(rec));
  return types;
}

// "Cannot update '%s'" and the like with the detail of a library error the
// driver itself recognised (no Keldra call failed).
void refuse_with(WDS *w, Conn *c, const char *format, const char *table, int code) {
  WDS149(w, "KELDRA", format, table);
  *Astdlib_f_errno() = static_cast<short>(code);
  keldra_detail(w, c);
}

// The row's values into rec; false after the error answer. shift moves the
// group fields of a subtable to the occurrence written.
bool put_columns(WDS *w, Conn *c, Cursor *cur, bool insert, unsigned char *rec, long shift) {
  Table *t = cur->table;
  const char *verb = insert ? "INSERT" : "UPDATE";
  const int ncols = static_cast<int>(t->cols.size()) - 1;  // ROWID is never written
  const bool subtable = (t->attributes & 4) != 0;
  // Two passes: the columns present in every record type first (the fields
  // that the conditions test among them), then those of a record type,
  // written only when the record has that type.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int> types;
    if (pass == 1) types = record_types(t, rec);
    for (int i = 0; i < ncols; ++i) {
      const ColDesc &d = t->cols[static_cast<std::size_t>(i)];
      if ((d.condition != 0) != (pass == 1)) continue;
      const QVAL *v = slot_of(w, d);
      // A slot the engine did not fill: left out of an UPDATE, NULL in an
      // INSERT.
      const bool given = v->flg != 0 && v->dty != 96;  // 96: a column the statement does not use
      if (!insert && !given) continue;
      const bool has_value = given && v->len > 0;
      if (subtable && (d.attributes & 32)) continue;  // occurrence numbers are not stored
      if (is_record_number(cur, d)) {
        if (has_value) {
          WDS149(w, "KELDRA", "Cannot %s RECORD_NUMBER", verb);
          return false;
        }
        continue;
      }
      if (d.attributes & 1) {
        if (has_value) {
          WDS149(w, "KELDRA", "Cannot %s a read-only field, %s", verb, d.name);
          return false;
        }
        continue;
      }
      if (!has_value && !d.nullable) {
        WDS149(w, "KELDRA", "NULL not allowed for column, %s", d.name);
        return false;
      }
      if (d.condition > 0 &&
          (d.condition >= static_cast<int>(types.size()) || !types[static_cast<std::size_t>(d.condition)]))
        continue;
      const long at = d.roffset + ((subtable && (d.attributes & 64)) ? shift : 0);
      if (at < 0 || at + d.rlength > t->reclen) {
        WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[CAT_COLUMNS]);
        return false;
      }
      static const QVAL kNull = {0, 0, 0, {0, 0, 0, 0}};
      QVAL null = kNull;
      null.dty = static_cast<unsigned char>(d.type == 0 ? QDT_NUM : d.type);
      if (c->debug > 1) log_conversion(c, insert ? "INSERT PRECNVT" : "UPDATE PRECNVT", has_value ? v : &null, d, nullptr);
      if (put_input(c, has_value ? v : &null, d, &t->cvt, rec + at) != 0) return false;
    }
  }
  return true;
}

// The group fields of one occurrence, all NULL or empty as read.
bool occurrence_free(Conn *c, Table *t, const unsigned char *rec, long shift) {
  const int ncols = static_cast<int>(t->cols.size()) - 1;
  for (int i = 0; i < ncols; ++i) {
    const ColDesc &d = t->cols[static_cast<std::size_t>(i)];
    if (!(d.attributes & 64)) continue;
    const long at = d.roffset + shift;
    if (at < 0 || at + d.rlength > t->reclen) return false;
    unsigned char buf[QVAL_HDR + 4096];
    auto *v = reinterpret_cast<QVAL *>(buf);
    if (d.vlen > 4096) return false;
    int empty = 0;
    if (cnvt_output(c, v, &t->cvt, d, rec + at, &empty) != 0) return false;
    if (v->len > 0 && !empty) {
      // Text of blanks counts as empty too.
      bool blank = v->dty == QDT_CHAR;
      for (int k = 0; blank && k < v->len; ++k) blank = v->data[k] == ' ';
      if (!blank) return false;
    }
  }
  return true;
}

long occurrence_shift(const Table *t, const int *occ) {
  long shift = 0;
  for (int l = 0; l < t->levels && l < 16; ++l) shift += static_cast<long>(occ[l]) * t->group_span;
  return shift;
}

bool write_record(WDS *w, Conn *c, Cursor *cur, bool insert, unsigned char *rec, long recno) {
  Table *t = cur->table;
  void *h = cur->of->handle;
  char *r = reinterpret_cast<char *>(rec);
  int ok;
  switch (cur->organisation) {
    case 0: ok = insert ? k5_write(h, r, t->reclen) : k5_rewrite(h, r, t->reclen); break;
    case 1: ok = insert ? Ar_write(h, r, t->reclen, -1) : Ar_rewrite(h, r, t->reclen, recno); break;
    default: ok = insert ? As_write(h, r, t->reclen, 0) : As_rewrite(h, r, t->reclen); break;
  }
  if (ok) return true;
  WDS149(w, "KELDRA", insert ? "Cannot insert into '%s'" : "Cannot update '%s'", t->name.c_str());
  keldra_detail(w, c);
  return false;
}

// A subtable's INSERT: the parent record located by the first index, the
// row put into its first free occurrence, the parent rewritten.
bool insert_into_subtable(WDS *w, Conn *c, Cursor *cur) {
  Table *t = cur->table;
  std::vector<unsigned char> rec(static_cast<std::size_t>(t->reclen), 0);
  const int ncols = static_cast<int>(t->cols.size()) - 1;
  // The parent-key columns into the key fields.
  for (int i = 0; i < ncols; ++i) {
    const ColDesc &d = t->cols[static_cast<std::size_t>(i)];
    if (!(d.attributes & 16)) continue;
    const QVAL *v = slot_of(w, d);
    if (v->flg == 0 || v->len == 0) {
      WDS149(w, "KELDRA", "NULL not allowed for column, %s", d.name);
      return false;
    }
    if (d.roffset < 0 || d.roffset + d.rlength > t->reclen) {
      WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[CAT_COLUMNS]);
      return false;
    }
    if (put_input(c, v, d, &t->cvt, rec.data() + d.roffset) != 0) return false;
  }
  debug_line(c, "LOCATE_RECORD");
  cur->of->user = cur;
  if (k5_read(cur->of->handle, reinterpret_cast<char *>(rec.data()), 0) <= 0) {
    WDS149(w, "KELDRA", "Cannot locate record");
    keldra_detail(w, c);
    return false;
  }
  // The first free occurrence, the last level fastest.
  int occ[16] = {};
  const int levels = t->levels < 16 ? t->levels : 16;
  for (;;) {
    if (occurrence_free(c, t, rec.data(), occurrence_shift(t, occ))) break;
    int l = levels - 1;
    for (; l >= 0; --l) {
      if (++occ[l] < t->occurs) break;
      occ[l] = 0;
    }
    if (l < 0 || levels == 0) {
      WDS149(w, "KELDRA", "No space available for insert into '%s'", t->name.c_str());
      return false;
    }
  }
  if (!put_columns(w, c, cur, true, rec.data(), occurrence_shift(t, occ))) return false;
  // The parent exists: its record is rewritten.
  return write_record(w, c, cur, false, rec.data(), 0);
}

}  // namespace

void do_write(WDS *w, Conn *c, Cursor *cur) {
  Table *t = cur->table;
  if (t == nullptr || cur->of == nullptr || cur->of->handle == nullptr) {
    WDS149(w, "KELDRA", "Cursor %d not open", w->CUR);
    return;
  }
  // Inside a transaction the file now holds the locks of what it writes.
  cur->of->for_update = true;
  if (c->readonly_fixed) {
    WDS149(w, "KELDRA", "Read only database connection");
    return;
  }
  const int fnc = w->FNC;
  if (fnc != WDS_DELETE && (w->WBP == nullptr || (w->WBL > 0 && w->WBL < t->rowlen))) {
    WDS149(w, "KELDRA", "Row buffer too small (%d, need %d)", w->WBL, t->rowlen);
    return;
  }
  const bool subtable = (t->attributes & 4) != 0;
  if (subtable && cur->organisation != 0) {
    WDS149(w, "KELDRA", "Sequential/Relative MU files not supported");
    return;
  }
  if (fnc == WDS_DELETE && cur->organisation == 2 && !subtable) {
    WDS149(w, "KELDRA", "Cannot delete from a sequential file");
    return;
  }
  if (fnc == WDS_INSERT) {
    if (subtable) {
      if (!insert_into_subtable(w, c, cur)) return;
    } else {
      std::vector<unsigned char> rec(static_cast<std::size_t>(t->reclen), 0);
      if (!put_columns(w, c, cur, true, rec.data(), 0)) return;
      if (!write_record(w, c, cur, true, rec.data(), 0)) return;
    }
    w->NRA = 1;
    return;
  }
  // UPDATE and DELETE act on the record the cursor's last FETCH read.
  unsigned char *last = nullptr;
  long recno = 0;
  const int *occ = nullptr;
  if (!last_record(cur, &last, &recno, &occ)) {
    refuse_with(w, c, fnc == WDS_DELETE ? "Cannot delete from '%s'" : "Cannot update '%s'", t->name.c_str(), 9);
    return;
  }
  std::vector<unsigned char> rec(last, last + t->reclen);
  const long shift = subtable ? occurrence_shift(t, occ) : 0;
  if (fnc == WDS_UPDATE) {
    if (!put_columns(w, c, cur, false, rec.data(), shift)) return;
    if (!write_record(w, c, cur, false, rec.data(), recno)) return;
  } else if (subtable) {
    // The occurrence's group fields become NULL as the settings write it.
    const int ncols = static_cast<int>(t->cols.size()) - 1;
    for (int i = 0; i < ncols; ++i) {
      const ColDesc &d = t->cols[static_cast<std::size_t>(i)];
      if (!(d.attributes & 64)) continue;
      const long at = d.roffset + shift;
      if (at < 0 || at + d.rlength > t->reclen) {
        WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[CAT_COLUMNS]);
        return;
      }
      QVAL null = {static_cast<unsigned char>(d.type == 0 ? QDT_NUM : d.type), 0, 0, {0, 0, 0, 0}};
      if (put_input(c, &null, d, &t->cvt, rec.data() + at) != 0) return;
    }
    if (!write_record(w, c, cur, false, rec.data(), 0)) return;
  } else {
    const int ok = cur->organisation == 0 ? k5_delete(cur->of->handle, reinterpret_cast<char *>(rec.data()))
                                          : Ar_delete(cur->of->handle, recno);
    if (!ok) {
      WDS149(w, "KELDRA", "Cannot delete from '%s'", t->name.c_str());
      keldra_detail(w, c);
      return;
    }
  }
  // A later UPDATE of the same row starts from what was written.
  std::memcpy(last, rec.data(), rec.size());
  w->NRA = 1;
}

namespace {

// The locks the connection's handles hold on the records they read last:
// a transaction's end must be able to restore or release those records.
void unlock_files(Conn *c) {
  for (OpenFile *f = c->files; f != nullptr; f = f->next) {
    if (f->handle != nullptr && f->org == 0) k5_unlock(f->handle);
    f->for_update = false;  // what the next transaction writes marks it again
  }
}

}  // namespace

void do_transaction(WDS *w, Conn *c) {
  if (!c->transactions) return;
  if (c->txopen) {
    c->txopen = false;
    unlock_files(c);
    const int ok = w->FNC == QDB_COMMIT ? k5_commit(0) : k5_rollback(0);
    close_idle_files(c, nullptr, nullptr, true);
    if (!ok) {
      WDS149(w, "KELDRA", "Cannot end transaction");
      keldra_detail(w, c);
      return;
    }
  }
  if (w->OPT & 3) {
    // A transaction starts with no file that no cursor uses, as it would
    // if files closed with their last cursor.
    close_idle_files(c);
    if (!k5_begin()) {
      WDS149(w, "KELDRA", "Cannot begin transaction");
      keldra_detail(w, c);
      return;
    }
    c->txopen = true;
  }
}

void rollback_open_transaction(Conn *c) {
  if (!c->txopen) return;
  c->txopen = false;
  unlock_files(c);
  k5_rollback(0);
  close_idle_files(c, nullptr, nullptr, true);
}

}  // namespace ods
