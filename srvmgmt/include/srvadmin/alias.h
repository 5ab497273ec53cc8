/* The remote-run alias file: for each alias a client may name, the program
 * a server starts, its working directory and its runtime options. Kept in
 * memory as one list per process, read from the file SERVER_ALIAS_FILE names
 * (XML or sectioned text; ALIAS_FILE_IS_XML selects the form written back)
 * and reloaded when the file's modification time changes. One thread. */
#ifndef SRVADMIN_ALIAS_H
#define SRVADMIN_ALIAS_H

#include "kelmo/handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SRVADMIN_API __attribute__((visibility("default")))

/* Reads the alias file when it changed since the list was read (nothing
 * without SERVER_ALIAS_FILE or when the file cannot be examined), then
 * writes it back in the selected form. */
SRVADMIN_API void rcl_load_alias_file(void);
/* Writes the list to the file: 0, or the system error number. */
SRVADMIN_API int rcl_write_alias_file(void);
/* The alias's argument vector (*vector, null-terminated), the position of
 * its COBOL program in it (-1 when none) and its working directory (null
 * when none); the name is compared without regard to case. Returns the
 * argument count, or -1 when there is no name, no list or no such alias.
 * The outputs belong to the list and stay valid until the next reload. */
SRVADMIN_API int rcl_get_argv_from_alias(char ***vector, int *program_position, char **working_directory,
                                         const char *alias_name);
/* Adds the alias, or replaces the one of that name in its place, from a
 * runtime command line (options, program, program arguments), and writes
 * the file: 0, 12 (no memory) or 2 (no alias file configured). */
SRVADMIN_API int rcl_add_alias_entry(const char *alias_name, const char *working_directory, int count,
                                     char **arguments);
/* Removes the alias of that name and writes the file; nothing when none. */
SRVADMIN_API void remove_alias(const char *alias_name);
/* A new piece-string holding every alias name (free with ASTRINGDelete),
 * or 0 when memory runs out. */
SRVADMIN_API AHandle get_alias_names(void);
/* Frees the list and every entry. */
SRVADMIN_API void rcl_free_aliases(void);
/* The administrator's dialogue over the alias file, on standard input and
 * output; 0. */
SRVADMIN_API int rcl_alias_maintenance(void);

/* The administrative client of a running server (a connection from
 * srv_connect_to_server). rcl_info prints the status report (request 201,
 * separator as selector; 0 for the readable form) on the error output.
 * rcl_query_shutdown tells how many child runtimes run and, with ask,
 * asks the user: 1 to go on with the shutdown, 0 not to. */
SRVADMIN_API void rcl_info(AHandle connection, int selector);
SRVADMIN_API int rcl_query_shutdown(AHandle connection, const char *host_name, int ask);
/* Asks the server to stop one child runtime (request 207). */
SRVADMIN_API void rcl_kill_child_process(AHandle connection, int process_id);

#ifdef __cplusplus
}
#endif
#endif
