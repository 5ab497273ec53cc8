// The fixed layouts of the SQL value types, checked where they are built.
#include <stddef.h>

#include "vxsql/sqltypes.h"

static_assert(sizeof(tpe_num_t) == 20 && offsetof(tpe_num_t, data) == 2, "tpe_num_t: 16-bit length, 18 bytes");
static_assert(sizeof(tpe_date_t) == 4 && offsetof(tpe_date_t, month) == 2 && offsetof(tpe_date_t, day) == 3,
              "tpe_date_t");
static_assert(sizeof(tpe_time_t) == 6 && offsetof(tpe_time_t, millisecond) == 4, "tpe_time_t");
static_assert(sizeof(tpe_timestamp_t) == 10 && offsetof(tpe_timestamp_t, hour) == 4 &&
                  offsetof(tpe_timestamp_t, millisecond) == 8,
              "tpe_timestamp_t: a date, then the time's layout");
static_assert(sizeof(tpe_bigint_t) == 8 && offsetof(tpe_bigint_t, high) == 4, "tpe_bigint_t: low word first");
static_assert(offsetof(tpe_binary_t, data) == 4, "tpe_binary_t: 32-bit length, bytes");
