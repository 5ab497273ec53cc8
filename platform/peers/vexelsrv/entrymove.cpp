// The move of the entries set aside: sorted in memory, read by SQLite
// through an eponymous table of the handle ("vx_entry_rows") that answers
// the rows of the move under way on the calling thread.
#include "entrymove.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vexelsrv {

namespace {

using Row = EntryRow;

uint64_t head_of(const unsigned char *k, size_t n) {
  uint64_t h = 0;
  for (size_t i = 0; i < 8; i++) h = h << 8 | (i < n ? k[i] : 0);
  return h;
}

// SQLite's order of blobs (bytes compared, then the shorter first), then
// the position: the order of the index tables' primary keys. The head, the
// key's first eight bytes big-endian (zeros past its end), keeps most
// comparisons inside the row.
bool before(const Row &a, const Row &b) {
  if (a.head != b.head) return a.head < b.head;
  const size_t n = std::min(a.len, b.len);
  if (n > 8) {
    const int c = std::memcmp(a.key + 8, b.key + 8, n - 8);
    if (c) return c < 0;
  }
  if (a.len != b.len) return a.len < b.len;
  return a.pos < b.pos;
}

// What the reading table answers on this thread: the rows of one insert.
struct Rows {
  const Row *row = nullptr;
  size_t n = 0;
};
thread_local const Rows *t_rows = nullptr;

struct RowsCursor : sqlite3_vtab_cursor {
  const Rows *rows = nullptr;
  size_t i = 0;
};

int rows_connect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **out, char **) {
  const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(key BLOB, pos INTEGER)");
  if (rc != SQLITE_OK) return rc;
  auto *v = new (std::nothrow) sqlite3_vtab{};
  if (!v) return SQLITE_NOMEM;
  *out = v;
  return SQLITE_OK;
}
int rows_disconnect(sqlite3_vtab *v) {
  delete v;
  return SQLITE_OK;
}
int rows_best_index(sqlite3_vtab *, sqlite3_index_info *info) {
  info->estimatedCost = 1e6;  // one way to read it: the whole table
  return SQLITE_OK;
}
int rows_open(sqlite3_vtab *, sqlite3_vtab_cursor **out) {
  auto *c = new (std::nothrow) RowsCursor{};
  if (!c) return SQLITE_NOMEM;
  *out = c;
  return SQLITE_OK;
}
int rows_close(sqlite3_vtab_cursor *c) {
  delete static_cast<RowsCursor *>(c);
  return SQLITE_OK;
}
int rows_filter(sqlite3_vtab_cursor *cur, int, const char *, int, sqlite3_value **) {
  auto *c = static_cast<RowsCursor *>(cur);
  c->rows = t_rows, c->i = 0;
  return SQLITE_OK;
}
int rows_next(sqlite3_vtab_cursor *cur) {
  ++static_cast<RowsCursor *>(cur)->i;
  return SQLITE_OK;
}
int rows_eof(sqlite3_vtab_cursor *cur) {
  const auto *c = static_cast<RowsCursor *>(cur);
  return !c->rows || c->i >= c->rows->n;
}
int rows_column(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int col) {
  const auto *c = static_cast<RowsCursor *>(cur);
  const Row &r = c->rows->row[c->i];
  // The bytes stay where they are until the insert has ended.
  if (col == 0 && r.len == 0) sqlite3_result_zeroblob(ctx, 0);  // (a null pointer would give NULL)
  else if (col == 0) sqlite3_result_blob64(ctx, r.key, r.len, SQLITE_STATIC);
  else sqlite3_result_int64(ctx, r.pos);
  return SQLITE_OK;
}
int rows_rowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *id) {
  *id = (sqlite3_int64) static_cast<RowsCursor *>(cur)->i;
  return SQLITE_OK;
}

// No xCreate: the table exists under the module's name alone.
const sqlite3_module kRowsModule = {
    .iVersion = 0,
    .xCreate = nullptr,
    .xConnect = rows_connect,
    .xBestIndex = rows_best_index,
    .xDisconnect = rows_disconnect,
    .xDestroy = rows_disconnect,
    .xOpen = rows_open,
    .xClose = rows_close,
    .xFilter = rows_filter,
    .xNext = rows_next,
    .xEof = rows_eof,
    .xColumn = rows_column,
    .xRowid = rows_rowid,
    .xUpdate = nullptr,
    .xBegin = nullptr,
    .xSync = nullptr,
    .xCommit = nullptr,
    .xRollback = nullptr,
    .xFindFunction = nullptr,
    .xRename = nullptr,
    .xSavepoint = nullptr,
    .xRelease = nullptr,
    .xRollbackTo = nullptr,
    .xShadowName = nullptr,
};

constexpr size_t kChunkKeyBytes = 64u << 20;

}  // namespace

bool insert_entries(sqlite3 *db, size_t ix, std::vector<EntryRow> &rows) {
  if (rows.empty()) return true;
  for (Row &r : rows) r.head = head_of(r.key, r.len);
  std::sort(rows.begin(), rows.end(), before);
  const std::string sql = "INSERT INTO idx" + std::to_string(ix) + "(key,pos) SELECT key,pos FROM vx_entry_rows";
  const Rows all{rows.data(), rows.size()};
  t_rows = &all;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  t_rows = nullptr;
  return ok;
}

bool EntryChunk::insert(sqlite3 *db, size_t ix) {
  for (size_t i = 0; i < rows_.size(); i++) rows_[i].key = keys_.data() + at_[i];
  const bool ok = insert_entries(db, ix, rows_);
  keys_.clear(), at_.clear(), rows_.clear();
  return ok;
}

bool entry_move_ready(sqlite3 *db) {
  return sqlite3_create_module_v2(db, "vx_entry_rows", &kRowsModule, nullptr, nullptr) == SQLITE_OK;
}

bool move_entries(sqlite3 *db, size_t ix, const KeyTable *kept, size_t chunk) {
  try {
    if (kept) {
      std::vector<Row> rows;
      rows.reserve(kept->size());
      kept->each([&](const unsigned char *k, size_t n, int64_t pos) { rows.push_back(Row{k, n, pos}); });
      return insert_entries(db, ix, rows);
    }
    if (chunk == 0) return false;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid,key,pos FROM pending WHERE ix=?1 AND rowid>=?2 ORDER BY rowid", -1, &q,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(q);
      return false;
    }
    EntryChunk chunk_rows;
    int64_t from = INT64_MIN;
    bool ok = true, more = true;
    while (ok && more) {
      sqlite3_bind_int64(q, 1, (sqlite3_int64)ix);
      sqlite3_bind_int64(q, 2, from);
      int rc;
      more = false;
      while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(q, 0);
        chunk_rows.add(static_cast<const unsigned char *>(sqlite3_column_blob(q, 1)),
                       (size_t)sqlite3_column_bytes(q, 1), sqlite3_column_int64(q, 2));
        if (chunk_rows.size() >= chunk || chunk_rows.key_bytes() >= kChunkKeyBytes) {
          more = id < INT64_MAX;
          from = id + (more ? 1 : 0);
          break;
        }
      }
      ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
      sqlite3_reset(q);
      ok = ok && chunk_rows.insert(db, ix);
    }
    sqlite3_finalize(q);
    return ok;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

}  // namespace vexelsrv
