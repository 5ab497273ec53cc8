/* The SQL direct API: connections, commands, cursors, parameters, long
 * values in pieces, value operations and stored-procedure transfer,
 * through which a C program runs SQL without precompilation. Valid C.
 *
 * Conventions:
 * - Every call accepts a null handle and then returns the value stated
 *   (-20068 for the calls that return a code, 0 or null for getters).
 * - Return codes are 0 or a negative SQL code; 100 means no (more) data.
 * - A failing call records its code, a message and a position on the
 *   connection it can reach (vxsqlGetError, vxsqlGetErrorMessage,
 *   vxsqlGetErrorPos); a later success does not clear them, only
 *   vxsqlClearError and the clearing operations do.
 * - Integers the calls take as plain values (a parameter value, a batch
 *   size, a time-out, rows per fetch) are long; flags, type codes, column
 *   and parameter indexes (from 0), buffer sizes and lengths are int. A
 *   DATE goes to vxsqlDayOfWeek by value as the packed 32-bit word of
 *   vxsql/sqltypes.h.
 * - Handles are the caller's: a connection is freed with
 *   vxsqlFreeConnection, a command with vxsqlFreeCommand, a cursor with
 *   vxsqlFreeCursor, a procedure record with vxsqlFreeProcInfo. Freeing a
 *   connection detaches its commands and cursors, which may then only be
 *   freed (and a cursor's current block read).
 * - One connection, with its commands and cursors, is used by one thread
 *   at a time. */
#ifndef VXSQL_VXSQLAPI_H
#define VXSQL_VXSQLAPI_H

#include <stdint.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlda.h"
#include "vxsql/sqlstp.h"
#include "vxsql/sqltypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tagVXSQLCONN tagVXSQLCONN;
typedef struct tagVXSQLCMD tagVXSQLCMD;
typedef struct tagVXSQLCURSOR tagVXSQLCURSOR;

/* Connections. */
VXSQL_API tagVXSQLCONN *vxsqlNewConnection(void);
/* "BASIC", a certificate file or "" for the next connect; null drops it.
 * Refused while connected (-20254), and (-20068) when the options text
 * would outgrow its 2,000 bytes. */
VXSQL_API int vxsqlSetSSL(tagVXSQLCONN *conn, const char *setting);
VXSQL_API int vxsqlSetPreserveCursor(tagVXSQLCONN *conn, int on);
/* database: the connect string, e.g. "port@host:db". */
VXSQL_API int vxsqlConnect(tagVXSQLCONN *conn, const char *database, const char *user, const char *password);
VXSQL_API int vxsqlDisconnect(tagVXSQLCONN *conn);
VXSQL_API void vxsqlFreeConnection(tagVXSQLCONN *conn);
/* Always -20133; the argument is not read. */
VXSQL_API int vxsqlAttach(tagVXSQLCONN *conn);
VXSQL_API int vxsqlDetach(tagVXSQLCONN *conn);
/* The texts stay the connection's. vxsqlGetPassword is always null. */
VXSQL_API const char *vxsqlGetDatabase(tagVXSQLCONN *conn);
VXSQL_API const char *vxsqlGetUsername(tagVXSQLCONN *conn);
VXSQL_API const char *vxsqlGetPassword(tagVXSQLCONN *conn);
VXSQL_API int vxsqlIsActiveConn(tagVXSQLCONN *conn);
VXSQL_API int vxsqlIsUnicodeLib(void);
VXSQL_API int vxsqlCleanPooled(tagVXSQLCONN *conn);

/* Transactions: a transaction begins with the first statement. */
VXSQL_API int vxsqlBegin(tagVXSQLCONN *conn);
VXSQL_API int vxsqlCommit(tagVXSQLCONN *conn);
VXSQL_API int vxsqlAbort(tagVXSQLCONN *conn);
VXSQL_API int vxsqlSetIsolationLevel(tagVXSQLCONN *conn, int level);
VXSQL_API int vxsqlGetIsolationLevel(tagVXSQLCONN *conn);
VXSQL_API int vxsqlGetAutoCommit(tagVXSQLCONN *conn);
VXSQL_API int vxsqlSetAutoCommit(tagVXSQLCONN *conn, int on);
VXSQL_API int vxsqlClearAutoCommit(tagVXSQLCONN *conn);
VXSQL_API int vxsqlSetTypeCheckOnGet(tagVXSQLCONN *conn, int on);

/* The connection's error state. The message stays valid until the next
 * call on the connection. */
VXSQL_API int vxsqlGetError(tagVXSQLCONN *conn);
VXSQL_API const char *vxsqlGetErrorMessage(tagVXSQLCONN *conn);
VXSQL_API int vxsqlGetErrorPos(tagVXSQLCONN *conn);
VXSQL_API void vxsqlClearError(tagVXSQLCONN *conn);

/* Commands. */
VXSQL_API tagVXSQLCMD *vxsqlNewCommand(tagVXSQLCONN *conn);
VXSQL_API void vxsqlFreeCommand(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlPrepare(tagVXSQLCMD *cmd, const char *text);
/* batch_size rows of parameters for a statement without results. */
VXSQL_API int vxsqlPrepareBatch(tagVXSQLCMD *cmd, const char *text, long batch_size);
/* A query (or a call returning rows) stores a new cursor in *cursor,
 * which the caller frees with vxsqlFreeCursor. */
VXSQL_API int vxsqlExecute(tagVXSQLCMD *cmd, tagVXSQLCURSOR **cursor);
VXSQL_API int vxsqlExecuteDirect(tagVXSQLCMD *cmd, const char *text);
VXSQL_API int vxsqlClose(tagVXSQLCMD *cmd);
VXSQL_API long vxsqlAffectedRows(tagVXSQLCMD *cmd);
VXSQL_API long vxsqlGetTimeout(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlSetTimeout(tagVXSQLCMD *cmd, long seconds);
VXSQL_API long vxsqlGetTupleCount(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlSetTupleCount(tagVXSQLCMD *cmd, long rows);
VXSQL_API int vxsqlIsSelect(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlIsProcedureCall(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlGetScrollableCursor(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlSetScrollableCursor(tagVXSQLCMD *cmd, int on);
/* The next batch row: its index, or -1 past the batch. */
VXSQL_API long vxsqlNextBatchItem(tagVXSQLCMD *cmd);

/* Cursors. A descriptor cursor steps over the caller's SQLDA (which stays
 * the caller's). */
VXSQL_API tagVXSQLCURSOR *vxsqlNewCursor(tagVXSQLCMD *cmd);
VXSQL_API tagVXSQLCURSOR *vxsqlNewDACursor(struct sqlda *area);
VXSQL_API void vxsqlFreeCursor(tagVXSQLCURSOR *cursor);
/* 0, 100 at the end, or an error. */
VXSQL_API int vxsqlNext(tagVXSQLCURSOR *cursor);

/* Column metadata (columns from 0). Texts returned stay the cursor's. */
VXSQL_API int vxsqlGetColumnCount(tagVXSQLCURSOR *cursor);
VXSQL_API int vxsqlGetColumnNameLen(tagVXSQLCURSOR *cursor, int column);
VXSQL_API const char *vxsqlGetColumnName(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlGetColumnTitle(tagVXSQLCURSOR *cursor, int column, char *buffer, int size);
VXSQL_API int vxsqlGetColumnType(tagVXSQLCURSOR *cursor, int column);
/* A long column's length is the length of its current value. */
VXSQL_API long vxsqlGetColumnLength(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlGetColumnPrecision(tagVXSQLCURSOR *cursor, int column);
VXSQL_API long vxsqlGetColumnPrecisionX(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlGetColumnScale(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlIsNullable(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlGetTableName(tagVXSQLCURSOR *cursor, int column, char *buffer, int size);
VXSQL_API int vxsqlGetBaseTableName(tagVXSQLCURSOR *cursor, int column, char *buffer, int size);
VXSQL_API int vxsqlGetBaseColumnName(tagVXSQLCURSOR *cursor, int column, char *buffer, int size);
VXSQL_API int vxsqlIsSearchable(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlIsUpdatable(tagVXSQLCURSOR *cursor, int column);
/* The current row's value of the column, in the cursor's block. */
VXSQL_API void *vxsqlGetVariableAddress(tagVXSQLCURSOR *cursor, int column);

/* Values of the current row. */
VXSQL_API int vxsqlIsColumnNull(tagVXSQLCURSOR *cursor, int column);
VXSQL_API int vxsqlGetNumeric(tagVXSQLCURSOR *cursor, int column, tpe_num_t *value);
VXSQL_API int vxsqlGetMoney(tagVXSQLCURSOR *cursor, int column, tpe_num_t *value);
VXSQL_API int vxsqlGetSmallInt(tagVXSQLCURSOR *cursor, int column, short *value);
VXSQL_API int vxsqlGetInteger(tagVXSQLCURSOR *cursor, int column, int *value);
VXSQL_API int vxsqlGetReal(tagVXSQLCURSOR *cursor, int column, float *value);
VXSQL_API int vxsqlGetFloat(tagVXSQLCURSOR *cursor, int column, double *value);
VXSQL_API int vxsqlGetDate(tagVXSQLCURSOR *cursor, int column, tpe_date_t *value);
VXSQL_API int vxsqlGetTime(tagVXSQLCURSOR *cursor, int column, tpe_time_t *value);
VXSQL_API int vxsqlGetTimeStamp(tagVXSQLCURSOR *cursor, int column, tpe_timestamp_t *value);
VXSQL_API int vxsqlGetTinyInt(tagVXSQLCURSOR *cursor, int column, unsigned char *value);
VXSQL_API int vxsqlGetBit(tagVXSQLCURSOR *cursor, int column, unsigned char *value);
VXSQL_API int vxsqlGetBigInt(tagVXSQLCURSOR *cursor, int column, tpe_bigint_t *value);
/* The value as text with its terminator: `destination` holds the column
 * length, or the converted text and its terminator. */
VXSQL_API int vxsqlGetChar(tagVXSQLCURSOR *cursor, int column, char *destination);
/* Always -20008; the arguments are not read. */
VXSQL_API int vxsqlGetNChar(tagVXSQLCURSOR *cursor, int column, void *destination);
VXSQL_API int vxsqlGetNumericAsString(tagVXSQLCURSOR *cursor, int column, char *destination, int size);
/* The value with its 32-bit length prefix. */
VXSQL_API int vxsqlGetBinary(tagVXSQLCURSOR *cursor, int column, void *destination);
/* Up to size bytes of the value: the count, or -1. */
VXSQL_API int vxsqlGetBytes(tagVXSQLCURSOR *cursor, int column, void *destination, int size);
/* Up to size bytes of a long value from offset; *total the bytes read. */
VXSQL_API int vxsqlGetBlob(tagVXSQLCURSOR *cursor, int column, void *buffer, int size, int offset, int *total);
VXSQL_API int vxsqlGetBlobByAddress(tagVXSQLCURSOR *cursor, const char *reference, void *buffer, int size,
                                    int offset, int *total);

/* Parameters (from 0). */
VXSQL_API int vxsqlGetParameterCount(tagVXSQLCMD *cmd);
VXSQL_API int vxsqlGetParameterType(tagVXSQLCMD *cmd, int index);
VXSQL_API long vxsqlGetParameterLength(tagVXSQLCMD *cmd, int index);
VXSQL_API int vxsqlGetParameterPrecision(tagVXSQLCMD *cmd, int index);
VXSQL_API long vxsqlGetParameterPrecisionX(tagVXSQLCMD *cmd, int index);
VXSQL_API int vxsqlGetParameterScale(tagVXSQLCMD *cmd, int index);
VXSQL_API int vxsqlGetParameterNullFlag(tagVXSQLCMD *cmd, int index);
VXSQL_API const char *vxsqlGetParameterName(tagVXSQLCMD *cmd, int index);
VXSQL_API int vxsqlGetParameterIndexByName(tagVXSQLCMD *cmd, const char *name);
VXSQL_API int vxsqlIsParameterNull(tagVXSQLCMD *cmd, int index);
VXSQL_API int vxsqlGetParameter(tagVXSQLCMD *cmd, int index, void *destination, int size);
VXSQL_API int vxsqlGetNumericParameterAsString(tagVXSQLCMD *cmd, int index, char *destination, int size);
VXSQL_API int vxsqlSetParameterScale(tagVXSQLCMD *cmd, int index, int scale);
VXSQL_API int vxsqlSetParameterPrecision(tagVXSQLCMD *cmd, int index, int precision);
VXSQL_API int vxsqlSetParameterPrecisionX(tagVXSQLCMD *cmd, int index, long precision);
/* Values go to the current batch row; isnull (its low byte) makes the
 * parameter null and the value arguments are not read. */
VXSQL_API int vxsqlSetParameter(tagVXSQLCMD *cmd, int index, int type, int length, int isnull, const void *data);
VXSQL_API int vxsqlSetIntegerParameter(tagVXSQLCMD *cmd, int index, int type, int isnull, long value);
VXSQL_API int vxsqlSetBigIntParameter(tagVXSQLCMD *cmd, int index, int isnull, const tpe_bigint_t *value);
VXSQL_API int vxsqlSetNumericParameter(tagVXSQLCMD *cmd, int index, int type, int isnull, const tpe_num_t *value);
VXSQL_API int vxsqlSetFloatParameter(tagVXSQLCMD *cmd, int index, int type, int isnull, double value);
VXSQL_API int vxsqlSetDateParameter(tagVXSQLCMD *cmd, int index, int isnull, const tpe_date_t *value);
VXSQL_API int vxsqlSetTimeParameter(tagVXSQLCMD *cmd, int index, int isnull, const tpe_time_t *value);
VXSQL_API int vxsqlSetTimeStampParameter(tagVXSQLCMD *cmd, int index, int isnull, const tpe_timestamp_t *value);
VXSQL_API int vxsqlSetCharParameter(tagVXSQLCMD *cmd, int index, int type, int isnull, const char *data, int length);
VXSQL_API int vxsqlSetNCharParameter(tagVXSQLCMD *cmd, int index, int type, int isnull, const char *data,
                                     int length);
VXSQL_API int vxsqlSetBinaryParameter(tagVXSQLCMD *cmd, int index, int isnull, const void *data, int length);
VXSQL_API int vxsqlSetNumericParameterAsString(tagVXSQLCMD *cmd, int index, int type, int isnull, const char *text);
VXSQL_API int vxsqlSetParameterAsString(tagVXSQLCMD *cmd, int index, const char *text);
/* One piece of a long parameter's value at offset. */
VXSQL_API int vxsqlSetBlob(tagVXSQLCMD *cmd, int index, const void *data, int length, int offset);

/* Value operations. */
VXSQL_API int vxsqlConvert(int from_type, const void *source, int source_length, const char *format, int to_type,
                           void *destination, int destination_size);
VXSQL_API int vxsqlCompare(int type, const void *value1, int length1, const void *value2, int length2, int *result);
VXSQL_API int vxsqlAddNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *result);
VXSQL_API int vxsqlSubNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *result);
VXSQL_API int vxsqlMulNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *result);
VXSQL_API int vxsqlDivNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *result);
VXSQL_API int vxsqlRoundNumeric(tpe_num_t *value, int precision, int scale);
VXSQL_API int vxsqlNumericToString(const tpe_num_t *value, char *destination, int size);
VXSQL_API int vxsqlStringToNumeric(const char *text, int length, tpe_num_t *destination);
/* 0 (Sunday) to 6, or the conversion's code. */
VXSQL_API int vxsqlDayOfWeek(uint32_t date);

/* Stored-procedure dump and deploy. The two texts of vxsqlNewProcInfo
 * stay the caller's and must outlive the record's use; what a dump brings
 * goes with vxsqlFreeProcInfo. */
VXSQL_API px_stpdump_t *vxsqlNewProcInfo(const char *ident1, const char *ident2, int kind);
VXSQL_API void vxsqlFreeProcInfo(px_stpdump_t *info);
VXSQL_API int vxsqlDumpStp(tagVXSQLCONN *conn, px_stpdump_t *info);
/* The image stays the record's. */
VXSQL_API int vxsqlDumpStpRaw(tagVXSQLCONN *conn, px_stpdump_t *info, void **image, int *length);
VXSQL_API int vxsqlDeployStp(tagVXSQLCONN *conn, px_stpdump_t *info);
VXSQL_API int vxsqlDeployStpRaw(tagVXSQLCONN *conn, px_stpdump_t *info, const void *image, int length);
/* Do nothing. */
VXSQL_API void vxsqlLogStp(void);
VXSQL_API void vxsqlErrStp(void);

#ifdef __cplusplus
}
#endif

#endif
