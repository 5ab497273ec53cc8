/* The server access file: one record per client machine and client user,
 * naming the local user the client's work runs as, its password and its
 * umask. An indexed file of libkeldra; one open at a time per process. */
#ifndef SRVADMIN_ACCESS_H
#define SRVADMIN_ACCESS_H

#ifdef __cplusplus
extern "C" {
#endif

#define SRVADMIN_API __attribute__((visibility("default")))

/* 119 bytes, blank-padded fields; the key is machine and user (36). */
typedef struct SafEntry {
  char machine[20];    /* "*": every machine without a record of its own */
  char user[16];       /* all blanks: any user */
  char local_user[16]; /* "%": the client user's own name; blanks: the default user */
  char password[64];   /* blank-padded, as ASAFPassword scrambles it */
  char umask[3];       /* up to three octal digits, blank-padded */
} SafEntry;

#define SAF_RECORD_SIZE 119
#define SAF_KEY_SIZE 36

/* The access file's name: the setting ACCESS_FILE (default
 * "/etc/ZakAccess"), defined on first use. */
SRVADMIN_API const char *saf_file_name(void);
/* Makes the file ACCESS_FILE names, mode 0600; 0. A failure is reported and
 * ends the process with status 1. */
SRVADMIN_API int saf_create(void);
/* mode: 0 to read, 2 to update. 1 when open (an older file converted
 * first), 0 otherwise with the library error reported. */
SRVADMIN_API int saf_open(int mode);
SRVADMIN_API void saf_close(void);
/* 0, or the file error code. password is cut to 64 characters. */
SRVADMIN_API int saf_add(const char *machine, const char *user, const char *local_user,
                         const char *password, const char *umask);
/* The records below live in one buffer that the next call overwrites; null
 * when there is none. saf_find cuts machine at its first '.'. */
SRVADMIN_API SafEntry *saf_read(const char *machine, const char *user);
SRVADMIN_API SafEntry *saf_find(char *machine, const char *user);
SRVADMIN_API SafEntry *saf_next(void);
SRVADMIN_API int saf_remove(const char *machine, const char *user);
/* 0 when every segment of the file exists and only its owner may write
 * it; 1 otherwise, the reason in message (size bytes) and the system log. */
SRVADMIN_API int saf_check_access_file(char *message, int size);
/* The clear password of a record (at most 64 characters, trailing blanks
 * cut) into out (65 bytes); wipe it after use. */
SRVADMIN_API void saf_password(const SafEntry *entry, char *out);
/* The administrator's dialogue on standard input and output: creates the
 * file when asked, then adds, removes, modifies and displays records or
 * writes them to a report file. Ends the process with status 1 when the
 * library cannot start or the file cannot be made. */
SRVADMIN_API void saf_access(void);

#ifdef __cplusplus
}
#endif
#endif
