/* Security administration: users, groups, their membership, memory
 * limits, logon validation and the security settings of data files, over
 * the server's security superfile. One administration session per
 * process (SA_LOGON ... SA_LOGOF), driven from one thread at a time. */
#ifndef VEXEL_VXIADM_H
#define VEXEL_VXIADM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Caller records: text fields, each terminated. Lists (usr_list,
 * grp_list) are made with malloc and belong to the caller. */
typedef struct saUSRINFO {
  char usr_pass[64];
  char usr_group[255];
  char usr_id[32];
  char usr_desc[64];
  char usr_memory[11];
  char usr_memrule[2];
  char usr_xbegdat[11];
  char usr_xenddat[11];
  char usr_xlgnlmt[11];
  char usr_xlgnrsm[11];
  char usr_xmstlgn[11];
  char usr_authtype[10];
  char usr_xpwdexp[11];
  struct saUSRINFO *usr_list;
} saUSRINFO;

typedef struct saGRPINFO {
  char grp_id[32];
  char grp_desc[64];
  char grp_memory[32];
  char grp_memrule[2];
  char grp_user[33];
  struct saGRPINFO *grp_list;
} saGRPINFO;

typedef struct saFILINFO {
  char fil_pass[10];
  char fil_group[32];
  char fil_name[255];
  char fil_mask[16];
  char fil_owner[32];
  char fil_maskmode;
} saFILINFO;

/* The security files' records (byte layouts; numbers in the server's
 * order on the wire). */
typedef struct PX_USER {
  char userid[32];
  int32_t userstmp, usermem, userattr, usermaxlgn;
  char userword[64]; /* SHA-512(salt ‖ password) in the file */
  char usersalt[32];
  char userds[64];
} PX_USER;

typedef struct PX_GROUP {
  char groupid[32];
  int32_t groupstmp, groupmem, groupattr, groupmaxlgn;
  char groupds[64];
} PX_GROUP;

typedef struct PX_UG {
  char userid[32];
  unsigned char seqnum;
  char groupid[32];
} PX_UG;

typedef struct PX_UVAL {
  char userid[32];
  int32_t begstamp, endstamp, lgonover, reserved, rsmstamp, lgonfail, lgonany, lgonok, lgonbad,
      lgonoknum, lgonbadnum, disstamp, lgonmust, lastpasschg, passvaliddays;
  char resrv[92];
} PX_UVAL;

#ifdef __cplusplus
#define VXIADM_ASSERT(c, m) static_assert(c, m)
#else
#define VXIADM_ASSERT(c, m) _Static_assert(c, m)
#endif
VXIADM_ASSERT(sizeof(PX_USER) == 208 && offsetof(PX_USER, userword) == 48 &&
                  offsetof(PX_USER, usersalt) == 112 && offsetof(PX_USER, userds) == 144,
              "PX_USER");
VXIADM_ASSERT(sizeof(PX_GROUP) == 112 && offsetof(PX_GROUP, groupds) == 48, "PX_GROUP");
VXIADM_ASSERT(sizeof(PX_UG) == 65 && offsetof(PX_UG, groupid) == 33, "PX_UG");
VXIADM_ASSERT(sizeof(PX_UVAL) == 184 && offsetof(PX_UVAL, passvaliddays) == 88, "PX_UVAL");

/* Attribute bits of users and groups. */
#define PX_ATTR_GUIDELINE 0x2
#define PX_ATTR_ABSOLUTE 0x4
#define PX_ATTR_LDAP 0x40

/* Connects the calling thread's instance to servername as admnuid (null:
 * "root"; "root" in any case becomes "ROOT") and opens the security
 * superfile and its members; 0 or an SA error. A user who is not an
 * administrator gets 0 with every user and group action but its own
 * password and description refused (589). */
int16_t SA_LOGON(const char *admnuid, const char *admnpwd, const char *filepwd,
                 const char *servername);
/* Closes the security files and ends the instance; the passwords kept
 * for the session are wiped. */
int16_t SA_LOGOF(void);
/* The engine error behind the last failed SA_LOGON. */
int16_t SA_ERROR(void);
/* Users: 1 add, 2 remove, 3 list, 4 password, 5 add to usr_group, 6
 * description, 7 memory limit and rule, 8 logon validation, 9 remove from
 * usr_group, 10 read one. */
int16_t SA_USERS(int16_t action, saUSRINFO *usrinfo);
/* Groups: 1 add, 2 remove, 3 list, 4 add grp_user, 5 description, 6
 * memory, 7 read one, 8 remove grp_user. */
int16_t SA_GROUP(int16_t action, saGRPINFO *grpinfo);
/* Files: 1 password, 2 permission mask, 3 group, 4 owner, 5 read group,
 * owner and mask; 3010 for other actions and a null record. */
int16_t SA_FILES(int16_t action, saFILINFO *filinfo);

/* The dialogue workers: they take their answers from the record the
 * SA_ call last handed over. Worker actions: vxadmuser 1-8 and 10 as
 * SA_USERS, 9 the logon limit (set to 0), 11 remove from a group;
 * vxadmgroup 1-6 and 8 as SA_GROUP, 7 the logon limit (set to 0), 9 read
 * one; vxadmfile(name, action) as SA_FILES on the file name. */
int16_t vxadmuser(int16_t c);
int16_t vxadmgroup(int16_t c);
int16_t vxadmfile(const char *f, int16_t c);

#ifdef __cplusplus
}
#endif
#endif
