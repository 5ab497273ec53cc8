// The 22 SQL type classes, the environment's type table with its lookup,
// and the fixed type-information rows copied into SQLDAs.
#include "odbc/internal/types.h"

#include "odbc/internal/convert.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "vxsql/sqlda.h"

namespace vxodbc {

namespace {

// The order in which the table registers the classes.
const int32_t kTableOrder[22] = {-8, -9, 1, 12, 3, 2, 5, 4, 7, 6, 8, 91, 92, 93, -1, -10, -7, -6, -5, -2, -3, -4};

// The columns of the type-information result.
struct Column {
  const char *name;
  int16_t client_type;  // 21 VARCHAR, 3 SMALLINT, 4 INTEGER
  int32_t length;
  int32_t precision;
  int16_t nullable;
};

const Column kColumns[kTypeInfoCols] = {
    {"TYPE_NAME", 21, 65, 64, 0},         {"DATA_TYPE", 3, 2, 5, 2},
    {"COLUMN_SIZE", 4, 4, 10, 2},         {"LITERAL_PREFIX", 21, 2, 1, 1},
    {"LITERAL_SUFFIX", 21, 2, 1, 1},      {"CREATE_PARAMS", 21, 65, 64, 1},
    {"NULLABLE", 3, 2, 5, 1},             {"CASE_SENSITIVE", 3, 2, 5, 1},
    {"SEARCHABLE", 3, 2, 5, 1},           {"UNSIGNED_ATTRIBUTE", 3, 2, 5, 1},
    {"FIXED_PREC_SCALE", 3, 2, 5, 1},     {"AUTO_UNIQUE_VALUE", 3, 2, 5, 1},
    {"LOCAL_TYPE_NAME", 21, 2, 1, 1},     {"MINIMUM_SCALE", 3, 2, 5, 2},
    {"MAXIMUM_SCALE", 3, 2, 5, 2},        {"SQL_DATA_TYPE", 3, 2, 5, 0},
    {"SQL_DATETIME_SUB", 3, 2, 5, 1},     {"NUM_PREC_RADIX", 4, 4, 10, 2},
    {"INTERVAL_PRECISION", 3, 2, 5, 1},
};

constexpr int32_t N = INT32_MIN;  // a null value in the numeric columns

// The fixed rows: name, data type, column size, quoted (prefix and
// suffix "'"), create params (null: none), nullable, case sensitive,
// searchable, unsigned, fixed prec, auto unique, min scale, max scale, SQL
// data type, datetime sub, radix. LOCAL_TYPE_NAME and INTERVAL_PRECISION
// are null in every row.
struct Row {
  const char *name;
  int32_t data_type, column_size;
  bool quoted;
  const char *create_params;
  int32_t nullable, case_sensitive, searchable, unsigned_attr, fixed_prec, auto_unique, min_scale, max_scale,
      sql_data_type, datetime_sub, radix;
};

const Row kRows[kTypeInfoRows] = {
    {"nlvarchar", -10, -4, true, nullptr, 1, 0, 0, N, 0, N, N, N, -10, N, N},
    {"nvarchar", -9, 65500, true, "max length", 1, 1, 3, N, 0, N, N, N, -9, N, N},
    {"nchar", -8, 65500, true, "max length", 1, 1, 3, N, 0, N, N, N, -8, N, N},
    {"bit", -7, 1, false, nullptr, 1, 0, 2, N, 0, N, N, N, -7, N, N},
    {"tinyint", -6, 3, false, nullptr, 1, 0, 2, 0, 0, N, N, N, -6, N, 10},
    {"bigint", -5, 20, false, nullptr, 1, 0, 2, 0, 0, N, N, N, -5, N, 10},
    {"lvarbinary", -4, 2147483647, true, nullptr, 1, 0, 0, N, 0, N, N, N, -4, N, N},
    {"varbinary", -3, 65500, true, "max length", 1, 0, 2, N, 0, N, N, N, -3, N, N},
    {"binary", -2, 65500, true, "max length", 1, 0, 2, N, 0, N, N, N, -2, N, N},
    {"lvarchar", -1, 2147483647, true, nullptr, 1, 1, 0, N, 0, N, N, N, -1, N, N},
    {"character", 1, 65500, true, "max length", 1, 1, 3, N, 0, N, N, N, 1, N, N},
    {"numeric", 2, 32, false, "precision,scale", 1, 0, 2, 0, 0, N, 0, 32, 2, N, 10},
    {"money", 2, 32, false, "precision", 1, 0, 2, 0, 1, N, 2, 2, 2, N, 10},
    {"decimal", 3, 32, false, "precision,scale", 1, 0, 2, 0, 0, N, 0, 32, 3, N, 10},
    {"integer", 4, 10, false, nullptr, 1, 0, 2, 0, 0, 0, N, N, 4, N, 10},
    {"smallint", 5, 5, false, nullptr, 1, 0, 2, 0, 0, 0, N, N, 5, N, 10},
    {"float", 6, 15, false, "precision", 1, 0, 2, 0, 0, N, N, N, 6, N, 10},
    {"real", 7, 7, false, nullptr, 1, 0, 2, 0, 0, N, N, N, 7, N, 10},
    {"double precision", 8, 15, false, nullptr, 1, 0, 2, 0, 0, N, N, N, 8, N, 10},
    {"varchar", 12, 65500, true, "max length", 1, 1, 3, N, 0, N, N, N, 12, N, N},
    {"date", 91, 10, true, nullptr, 1, 0, 2, N, 0, N, N, N, 9, 1, N},
    {"time", 92, 8, true, nullptr, 1, 0, 2, N, 0, N, 0, 0, 9, 2, N},
    {"timestamp", 93, 19, true, nullptr, 1, 0, 2, N, 0, N, 0, 0, 9, 3, N},
    {"blob", -4, 2147483647, true, nullptr, 1, 0, 0, N, 0, N, N, N, 2004, N, N},
    {"clob", -1, 2147483647, true, nullptr, 1, 1, 1, N, 0, N, N, N, 2005, N, N},
};

// An SQLDA laid out for the type information, its buffers from the C heap.
struct sqlda *make_info_sqlda() {
  struct sqlda *a = sqld_alloc(kTypeInfoCols, 65);
  if (!a) return nullptr;
  a->sqld = kTypeInfoCols;
  a->sqlarrsz = kTypeInfoRows;
  for (int i = 0; i < kTypeInfoCols; ++i) {
    const Column &c = kColumns[i];
    a->sqldata[i] = static_cast<char *>(calloc(kTypeInfoRows, c.length));
    a->sqlind[i] = static_cast<int16_t *>(calloc(kTypeInfoRows, sizeof(int16_t)));
    if (!a->sqldata[i] || !a->sqlind[i]) {
      free_type_info_sqlda(a);
      return nullptr;
    }
    a->sqllen[i] = c.length;
    if (a->sqlbuflen) a->sqlbuflen[i] = c.length * kTypeInfoRows;
    a->sqltype[i] = c.client_type;
    a->sqlprecision[i] = c.precision;
    a->sqlscale[i] = 0;
    a->sqlnullable[i] = c.nullable;
    if (a->sqlname && a->sqlname[i]) strncpy(a->sqlname[i], c.name, 64);
  }
  return a;
}

void put_row(struct sqlda *a, int row, const Row &r, int version) {
  auto text = [&](int col, const char *v) {
    char *p = a->sqldata[col] + row * a->sqllen[col];
    if (!v) {
      a->sqlind[col][row] = -1;
      return;
    }
    strncpy(p, v, a->sqllen[col] - 1);
    a->sqlind[col][row] = 0;
  };
  auto number = [&](int col, int32_t v) {
    char *p = a->sqldata[col] + row * a->sqllen[col];
    if (v == N) {
      a->sqlind[col][row] = -1;
      return;
    }
    if (a->sqllen[col] == 2) {
      const int16_t s = static_cast<int16_t>(v);
      memcpy(p, &s, 2);
    } else {
      memcpy(p, &v, 4);
    }
    a->sqlind[col][row] = 0;
  };
  int32_t data_type = r.data_type;
  if (version == 2 && data_type >= 91 && data_type <= 93) data_type -= 82;
  text(0, r.name);
  number(1, data_type);
  number(2, r.column_size);
  text(3, r.quoted ? "'" : nullptr);
  text(4, r.quoted ? "'" : nullptr);
  text(5, r.create_params);
  number(6, r.nullable);
  number(7, r.case_sensitive);
  number(8, r.searchable);
  number(9, r.unsigned_attr);
  number(10, r.fixed_prec);
  number(11, r.auto_unique);
  text(12, nullptr);
  number(13, r.min_scale);
  number(14, r.max_scale);
  number(15, r.sql_data_type);
  number(16, r.datetime_sub);
  number(17, r.radix);
  number(18, N);
}

}  // namespace

void make_type_objects(odbc_env_t *env) {
  env->type_table = static_cast<TypeEntry *>(calloc(kTypeEntries, sizeof(TypeEntry)));
  if (!env->type_table) return;
  for (int i = 0; i < 22; ++i) {
    env->type_table[i].code = kTableOrder[i];
    env->type_table[i].object = make_type_object(kTableOrder[i]);
  }
}

void free_type_objects(odbc_env_t *env) {
  if (env->type_table) {
    for (int i = 0; i < kTypeEntries; ++i) {
      delete env->type_table[i].object;
      env->type_table[i].object = nullptr;
    }
    free(env->type_table);
    env->type_table = nullptr;
  }
  free_type_info_sqlda(env->type_info);
  env->type_info = nullptr;
  env->type_info_built = 0;
}

int find_type_object(odbc_env_t *env, int32_t code, odbc_data_t **out) {
  *out = nullptr;
  if (code >= 9 && code <= 11) code += 82;
  if (!env->type_table) return kErrInsufficientMemory;
  for (int i = 0; i < kTypeEntries; ++i) {
    if (env->type_table[i].code != code) continue;
    *out = env->type_table[i].object;
    return *out ? 0 : kErrInsufficientMemory;
  }
  return kErrInconsistentTypes;
}

void free_type_info_sqlda(struct sqlda *a) {
  if (!a) return;
  for (int i = 0; i < a->sqln; ++i) {
    free(a->sqldata[i]);
    free(a->sqlind[i]);
    a->sqldata[i] = nullptr;
    a->sqlind[i] = nullptr;
  }
  sqld_free(a);
}

int build_type_info(odbc_env_t *env) {
  if (env->type_info_built && env->type_info) return 0;
  struct sqlda *a = make_info_sqlda();
  if (!a) {
    env->error = kErrNoMemory;
    return kErrInsufficientMemory;
  }
  const int version = env->odbc_version == 2 ? 2 : 3;
  for (int r = 0; r < kTypeInfoRows; ++r) put_row(a, r, kRows[r], version);
  env->type_info = a;
  env->type_info_built = 1;
  return 0;
}

int fetch_type_info(odbc_env_t *env, odbc_stmt_t *stmt, int32_t type, int filter) {
  const struct sqlda *src = env->type_info;
  if (!src) return kErrInsufficientMemory;
  int rows[kTypeInfoRows];
  int n = -1;  // all rows
  if (filter == 1 && type != 0) {
    if (env->odbc_version == 2 && type >= 91 && type <= 93) type -= 82;
    n = 0;
    for (int r = 0; r < kTypeInfoRows; ++r) {
      int16_t v;
      memcpy(&v, src->sqldata[1] + r * src->sqllen[1], 2);
      if (src->sqlind[1][r] == 0 && v == type) rows[n++] = r;
    }
  }
  if (!stmt->result) {
    stmt->result = make_info_sqlda();
    if (!stmt->result) return kErrInsufficientMemory;
  }
  struct sqlda *dst = stmt->result;
  dst->sqld = src->sqld;
  dst->sqlarrsz = src->sqlarrsz;
  for (int i = 0; i < kTypeInfoCols; ++i) {
    dst->sqllen[i] = src->sqllen[i];
    dst->sqltype[i] = src->sqltype[i];
    dst->sqlprecision[i] = src->sqlprecision[i];
    dst->sqlscale[i] = src->sqlscale[i];
    dst->sqlnullable[i] = src->sqlnullable[i];
    if (dst->sqlbuflen && src->sqlbuflen) dst->sqlbuflen[i] = src->sqlbuflen[i];
    if (dst->sqlxattr1 && src->sqlxattr1) dst->sqlxattr1[i] = src->sqlxattr1[i];
    if (dst->sqlname && src->sqlname && dst->sqlname[i] && src->sqlname[i]) strncpy(dst->sqlname[i], src->sqlname[i], 64);
    const int len = src->sqllen[i];
    if (n < 0) {
      memcpy(dst->sqldata[i], src->sqldata[i], static_cast<size_t>(len) * kTypeInfoRows);
      memcpy(dst->sqlind[i], src->sqlind[i], sizeof(int16_t) * kTypeInfoRows);
    } else {
      for (int k = 0; k < n; ++k) {
        memcpy(dst->sqldata[i] + k * len, src->sqldata[i] + rows[k] * len, len);
        dst->sqlind[i][k] = src->sqlind[i][rows[k]];
      }
    }
  }
  stmt->result_rows = n < 0 ? kTypeInfoRows : n;
  return 0;
}

}  // namespace vxodbc
