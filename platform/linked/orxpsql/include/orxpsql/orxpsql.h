/* The SQL bridge library that the runtime's $SQL routines load by name:
 * thirteen entry points over one SQLite connection per process.
 *
 * Conventions: texts are NUL-terminated; a program file name keys the
 * statement files loaded for that program; result sets are numbered from 0
 * and live until CblClear, CloseDB or the next OpenDB. Nothing here is
 * thread-safe: the runtime calls it from its one thread. No call returns
 * memory the caller frees. */
#ifndef ORXPSQL_ORXPSQL_H
#define ORXPSQL_ORXPSQL_H

#include <stdint.h>

#define ORXPSQL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Results of CblExec: a statement that has a result set (its index stored),
 * and one without (the index stored is -1). */
#define ORXPSQL_EXEC_ROWS 3
#define ORXPSQL_EXEC_DONE 4
/* Results of CblFetchOne/CblFetchNext. */
#define ORXPSQL_FETCH_VALUE 1
#define ORXPSQL_FETCH_END 2
#define ORXPSQL_FETCH_NO_SET 107 /* no such result set */
#define ORXPSQL_FETCH_ERROR 108  /* column out of range, or the step failed */
/* The value buffer CblFetchOne/CblFetchNext fill (a text and its NUL). */
#define ORXPSQL_VALUE_SIZE 4096
/* Bind kinds of CblExec. */
#define ORXPSQL_BIND_NUMERIC 1
#define ORXPSQL_BIND_STRING 2

/* The library's version number (1). */
ORXPSQL_API int GetLibraryVersion(void);
/* Opens (creating when missing) the SQLite database file the connection
 * text names; a connection already open is closed first. 0 when open. */
ORXPSQL_API int OpenDB(const char *connection);
/* Closes the connection with its result sets and attached schemas; 0. */
ORXPSQL_API int CloseDB(void);
/* Reads the statement file for the program (replacing what was loaded for
 * it); 0 when read. */
ORXPSQL_API int LoadSQL(const char *path, const char *program);
/* Forgets the program's statements; 0. */
ORXPSQL_API int UnloadSQL(const char *program);
/* BEGIN, COMMIT and ROLLBACK on the connection; 0 when done. */
ORXPSQL_API int BeginTransaction(void);
ORXPSQL_API int CommitTransaction(void);
ORXPSQL_API int RollbackTransaction(void);
/* Runs the program's statement named by text, else text as SQL; its "?"
 * placeholders take values[0..count-1] in order (kinds[i] 1 numeric text,
 * 2 string; a null value binds NULL). Returns ORXPSQL_EXEC_ROWS with the
 * new result set's index in *rs_index, ORXPSQL_EXEC_DONE with -1 there, or
 * another value on failure. values and kinds may be null when count is 0. */
ORXPSQL_API int CblExec(const char *program, const char *text, int count, char **values,
                        int32_t *kinds, int32_t *rs_index);
/* Column column (from 1) of the first row / of the current row into buffer
 * (ORXPSQL_VALUE_SIZE bytes, cut and NUL-terminated; NULL gives an empty
 * text). CblFetchNext moves to the next row first when column is not above
 * the column of the previous fetch on the result set (and on its first
 * call). reserved is 0. Results above. */
ORXPSQL_API int CblFetchOne(int column, char *buffer, int rs_index, int reserved);
ORXPSQL_API int CblFetchNext(int column, char *buffer, int rs_index, int reserved);
/* Ends the result set; 0, or 107 when there is none of that index. */
ORXPSQL_API int CblClear(int rs_index);
/* create 0: SEARCH, text a list of quoted names ("a","b"); create 1:
 * CREATE, text one quoted name. Each name is a schema: the database file
 * <name>.db beside the main database, attached under that name (SEARCH
 * attaches the listed ones in order). 0 when done, -1 otherwise. */
ORXPSQL_API int CblSchema(int create, const char *text);

#ifdef __cplusplus
}
#endif

#endif
