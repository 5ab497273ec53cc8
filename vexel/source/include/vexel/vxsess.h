/* Session start and end calls and the users, node and configuration
 * calls of the engine client. Engine error numbers, 0 for success. */
#ifndef VEXEL_VXSESS_H
#define VEXEL_VXSESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start an ISAM (INTISAMX4) or low-level (INVEXELX4) session on the server
 * named ("name[@host][^protocol]"); the short forms use user profile 33
 * and no user, password or server. */
int16_t INTISAMX4(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                  const char *userid, const char *userword, const char *servname);
int16_t INTISAM4(int32_t bufs, int32_t fils, int32_t sect);
int16_t INVEXELX4(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                  const char *userid, const char *userword, const char *servname);
int16_t INVEXEL4(int32_t bufs, int32_t fils, int32_t sect);
/* Start an ISAM session from a parameter file on the server: CREISAMX4
 * creates the files it names, OPNISAMX4 opens them (their numbers as the
 * file says); permmask, groupid and fileword are the files' permission
 * mask, group and password. The short forms use user profile 33. */
int16_t CREISAMX4(const char *filnam, int32_t userprof, const char *userid, const char *userword,
                  const char *servname, int32_t permmask, const char *groupid, const char *fileword);
int16_t CREISAM4(const char *filnam);
int16_t OPNISAMX4(const char *filnam, int32_t userprof, const char *userid, const char *userword,
                  const char *servname, const char *fileword);
int16_t OPNISAM4(const char *filnam);
/* The older forms: 1138 without a request. */
int16_t INTISAMX(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                 const char *userid, const char *userword, const char *servname);
int16_t INTISAM(int32_t bufs, int32_t fils, int32_t sect);
int16_t INVEXELX(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                 const char *userid, const char *userword, const char *servname);
int16_t INVEXEL(int32_t bufs, int32_t fils, int32_t sect);
int16_t CREISAMX(const char *filnam, int32_t userprof, const char *userid, const char *userword,
                 const char *servname, int32_t permmask, const char *groupid, const char *fileword);
int16_t CREISAM(const char *filnam);
int16_t OPNISAMX(const char *filnam, int32_t userprof, const char *userid, const char *userword,
                 const char *servname, const char *fileword);
int16_t OPNISAM(const char *filnam);

int16_t CLISAM(void);
int16_t STPUSR(void);
int16_t STPUSRA(int32_t mode);

/* The server's configuration: 1024 bytes (256 32-bit entries). */
int16_t SYSCFG(void *bufptr);
/* The server's tasks (16,386 bytes) and one task's profile (144 bytes). */
int16_t USERLIST(void *pc);
int16_t USERINFO(int32_t task, void *pup);
/* Names this client's node; the same name twice is sent once. */
int16_t SETNODE(const char *nodename);

/* Stops the server after delay seconds (STPSRV: as "root"); the
 * instance is then stopped (later calls 150). */
int16_t STPSRVX(const char *admnuser, const char *userword, const char *servname, int32_t delay);
int16_t STPSRV(const char *userword, const char *servname, int32_t delay);

#ifdef __cplusplus
}
#endif
#endif
