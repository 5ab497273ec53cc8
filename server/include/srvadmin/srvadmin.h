/* libsrvadmin: the platform layer of the remote-access servers. The
 * per-connection record, the server's start options, system logons, user
 * mapping, file permissions, running a file operation as the mapped user,
 * and directory separators. Single-threaded: the password and group
 * database calls are used one at a time. */
#ifndef SRVADMIN_SRVADMIN_H
#define SRVADMIN_SRVADMIN_H

#include <stdint.h>
#include <sys/stat.h>

#include "kelmo/ags.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SRVADMIN_API __attribute__((visibility("default")))

/* Start options (set by the server program's command line). */
SRVADMIN_API extern int rcl_debug;       /* debug mode: no ownership checks, no change of user */
SRVADMIN_API extern int bypass_security; /* no ownership checks, no change of user */
SRVADMIN_API extern int srv_debug;       /* trace bits; 2: message calls */

#define SRV_TRACE_FILE_IO  0x1
#define SRV_TRACE_MESSAGES 0x2

/* flags A of client_info. */
#define CLIENT_FLAG_BUSY        0x01
#define CLIENT_FLAG_OWN_MAGIC   0x02
#define CLIENT_FLAG_RUNS_AS_USER 0x04 /* never set on this platform */

/* uid and gid of a record not mapped to any local user. */
#define CLIENT_NO_USER (-1)

/* One record per client connection, the connection's user data word.
 * shell and home are owned by the record (malloc). A zero-filled record is
 * not mapped yet: client_info_init puts it in the "no user" state. */
typedef struct client_info {
  int32_t client_version;
  int32_t client_version2;
  char client_machine[21];
  char client_user[17];
  char local_user[17];
  char stored_password[65];
  char connect_extra[20];
  int64_t client_pid;
  int64_t last_request_time;
  int64_t child_mark_time;
  int32_t last_request_code;
  uint16_t file_mode;
  int16_t attempts_left;
  int32_t handshake_value;
  uint8_t flags_a;
  uint8_t login_kind; /* low 4 bits */
  uint8_t flags_b;
  int16_t client_charset;
  uint8_t kill_flags;
  int32_t uid;
  int32_t gid;
  char *shell;
  char *home;
  int16_t wrong_passwords; /* wrong passwords over all logins of the connection */
} client_info;

/* Puts a record in the "no user" state (uid and gid CLIENT_NO_USER, no
 * shell or home), freeing what it owned. */
SRVADMIN_API void client_info_init(client_info *info);
/* 1 when the record is mapped to a local user. */
SRVADMIN_API int client_info_mapped(const client_info *info);

/* Access bits of get_file_perms. */
#define SRV_PERM_CREATE  8
#define SRV_PERM_READ    4
#define SRV_PERM_WRITE   2
#define SRV_PERM_EXECUTE 1

/* 1 when password is right for name; *uid is stored whenever the user
 * exists. An account whose stored hash is empty is refused. */
SRVADMIN_API int os_logon_user(const char *name, const char *password, int32_t *uid);
/* 1 when the system knows name: fills uid, gid, home ("/" by default) and
 * shell ("/bin/sh") of the record the connection's user data holds. */
SRVADMIN_API int set_socket_user_info(AHandle connection, const char *name);
/* The access bits the connection's mapped user has on path. */
SRVADMIN_API int get_file_perms(AHandle connection, const char *path);
/* Gives a file the connection's file mode and owner, by name; a symbolic
 * link is left alone. */
SRVADMIN_API void set_file_perms(AHandle connection, const char *path);
/* The same on an open descriptor: 0, or -1 with errno set. */
SRVADMIN_API int set_file_perms_fd(AHandle connection, int descriptor);
/* 1 when the caller may run an administrative option; otherwise message
 * 1144 on the error output (and the system log when also_syslog). */
SRVADMIN_API int check_execute_perms(int also_syslog);
SRVADMIN_API int root_owned_and_writable(const struct stat *status);
/* The next (last) "/", "\\" or ":" of path, double-byte characters of set
 * skipped whole; null when there is none. */
SRVADMIN_API char *find_next_dirsep(const char *path, int set);
SRVADMIN_API char *find_last_dirsep(const char *path, int set);

/* Hooks of the server framework: no action on this platform; 1. */
SRVADMIN_API int os_init_server(void);
SRVADMIN_API int os_cleanup_server(void);
SRVADMIN_API int os_pre_command(AHandle connection);
SRVADMIN_API int os_post_command(AHandle connection);

/* Runs one file operation for a client with the file-system identity of
 * the connection's mapped user: srv_run_as_user switches the file-system
 * uid and gid and the supplementary groups, srv_run_as_server puts the
 * server's own back. Nothing changes in debug or bypass mode, when the
 * server does not run as root, or for a record without a user. The switch
 * answers 0, or -1 with errno set (the identity is then the server's). */
typedef struct srv_identity {
  int switched;
  int32_t uid;
  int32_t gid;
  int group_count;
  uint32_t *groups; /* the server's own groups (malloc), freed on the way back */
} srv_identity;
SRVADMIN_API int srv_run_as_user(AHandle connection, srv_identity *saved);
SRVADMIN_API void srv_run_as_server(srv_identity *saved);

#ifdef __cplusplus
}

/* In C++: the mapped user's identity for a scope (ok() false when the
 * switch failed; the server's identity comes back at the scope's end). */
class SrvAsUser {
 public:
  explicit SrvAsUser(AHandle connection) { ok_ = srv_run_as_user(connection, &saved_) == 0; }
  ~SrvAsUser() { srv_run_as_server(&saved_); }
  SrvAsUser(const SrvAsUser &) = delete;
  SrvAsUser &operator=(const SrvAsUser &) = delete;
  bool ok() const { return ok_; }

 private:
  srv_identity saved_{};
  bool ok_;
};
#endif
#endif
