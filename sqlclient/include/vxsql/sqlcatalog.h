/* The catalog query texts: each ODBC catalog call as an SQL text over the
 * server's system tables (owned by the catalog owner, configuration
 * attribute 32) or as a call of one of its catalog procedures. */
#ifndef VXSQL_SQLCATALOG_H
#define VXSQL_SQLCATALOG_H

#include "vxsql/sqlbase.h"
#include "vxsql/sqlca.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The longest name or pattern a generator takes, in bytes (64 characters
 * with an escape each, and room for two more); a longer one sets sqlcode
 * -20068 and writes nothing. */
#define ZM_CATALOG_NAME_MAX 130

/* Conventions of the generators: a null name is the empty name; `out`
 * receives the whole text with its terminator (at most 35,001 bytes for
 * names within ZM_CATALOG_NAME_MAX); the outcome is `ca->sqlcode`: 0,
 * -20068 for a name too long, the code of a failing read of the catalog
 * owner, or -1 (tables) for inconsistent kind flags. `mode` 1 compares
 * table names in lower case. Arguments named `ignored` are not read. */

/* `kinds`: 8 bytes, each 1 or 0: attached tables, synonyms, system tables,
 * tables, views, the catalog list, the schema list, the table-type list. */
VXSQL_API void zm_formsql_for_tables(const char *schema_pattern, const char *table_pattern, const char *kinds,
                                     char *out, int ignored, struct sqlca *ca);
VXSQL_API void zm_formsql_for_primarykeys(const char *schema, const char *table, char *out, int ignored, int mode,
                                          struct sqlca *ca);
/* With neither table given nothing is written and sqlcode is 0. */
VXSQL_API void zm_formsql_for_foreignkeys(const char *pk_schema, const char *pk_table, const char *fk_schema,
                                          const char *fk_table, char *out, int ignored, int mode, struct sqlca *ca);
VXSQL_API void zm_formsql_for_procedures(const char *schema_pattern, const char *procedure_pattern, char *out,
                                         int ignored, struct sqlca *ca);
VXSQL_API void zm_formsql_for_procedurecolumns(const char *schema_pattern, const char *procedure_pattern,
                                               const char *column_pattern, char *out, int ignored, struct sqlca *ca);
/* `version` 2 asks for the ODBC 2 type codes. */
VXSQL_API void zm_formsql_for_columns(const char *schema, const char *table, const char *column, char *out,
                                      int ignored, int version, struct sqlca *ca);
VXSQL_API void zm_formsql_for_columnprivileges(const char *schema, const char *table, const char *column, char *out,
                                               int ignored, struct sqlca *ca);
VXSQL_API void zm_formsql_for_tableprivileges(const char *schema, const char *table, char *out, int ignored,
                                              struct sqlca *ca);
VXSQL_API void zm_formsql_for_specialcolumns(const char *schema, const char *table, int identifier_type, char *out,
                                             int ignored, struct sqlca *ca);
/* `all_indexes` non-zero lists indexes that allow duplicates too. */
VXSQL_API void zm_formsql_for_statistics(const char *schema, const char *table, int all_indexes, int ignored1,
                                         char *out, int ignored2, struct sqlca *ca);

/* Information requests are answered by the ODBC driver itself: sets
 * ca->sqlcode to -20024. */
VXSQL_API void zm_odbcgetinfo(void *dbc, int info_type, void *value, int buffer_length, int *length,
                              struct sqlca *ca);
/* The type list is built by the ODBC driver: sets *done to 1. */
VXSQL_API void zm_sqlgettypeinfo(int ignored, char *done);

#ifdef __cplusplus
}
#endif

#endif
