// Clearing the SQL communication area, and the checks of its layout.
#include "vxsql/sqlca.h"

#include <stddef.h>
#include <string.h>

static_assert(offsetof(sqlca, sqlerrmc) == 18 && offsetof(sqlca, sqlerrd) == 540 && offsetof(sqlca, cost) == 592,
              "sqlca: natural layout");
static_assert(offsetof(sqlca, diag_more) == 644 && offsetof(sqlca, sqlstate) == 908 && sizeof(sqlca) == 1432,
              "sqlca: natural layout");
static_assert(sizeof(cost_val_t) == 24, "cost_val_t: two doubles and two 32-bit words");

extern "C" void tpe_sqlc_clear(struct sqlca *ca) {
  if (!ca) return;
  ca->sqlcode = 0;
  ca->sqlerrml = 0;
  memset(ca->sqlerrmc, 0, sizeof ca->sqlerrmc);
  memset(ca->sqlerrp, 0, sizeof ca->sqlerrp);
  memset(ca->sqlerrd, 0, sizeof ca->sqlerrd);
  memset(ca->sqlwarn, ' ', sizeof ca->sqlwarn);
  memset(ca->sqlext, 0, sizeof ca->sqlext);
  memset(&ca->cost, 0, sizeof ca->cost);
  ca->diag_number = 1;
  ca->diag_more = 'Y';
  memset(ca->command_function, 0, sizeof ca->command_function);
  memset(ca->dynamic_function, 0, sizeof ca->dynamic_function);
  ca->condition_number = 1;
  memcpy(ca->sqlstate, "00000", 6);
  memset(ca->class_origin, 0, sizeof ca->class_origin);
  memset(ca->subclass_origin, 0, sizeof ca->subclass_origin);
  memcpy(ca->class_origin, "ISO 9075", 9);
  memcpy(ca->subclass_origin, "ISO 9075", 9);
  memset(ca->server_name, 0, sizeof ca->server_name);
  memset(ca->connection_name, 0, sizeof ca->connection_name);
}
