/* The interface layer of the COBOL file-system interface: the connection
 * record of one runtime thread with its engine instances, the
 * configuration at run time (loading, file rules, name mapping, "vexel://"
 * names, edits), logon and failover, transactions over the instances and
 * the operation dispatch kobCALL. A connection belongs to one thread and is
 * used without locks. Operations return non-zero on success and 0 with the
 * connection's VX_ERROR filled. */
#ifndef VEXEL_VXCBAPI_H
#define VEXEL_VXCBAPI_H

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include "vexel/vxcbblk.h"
#include "vexel/vxcbconf.h"
#include "vexel/vxcbfsi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VX_CLIENT_VERSION "3.0.2.954-230625"
#define VX_COMPAT_ID 34
#define VX_MAX_INSTANCES 128

typedef uint32_t KOBTASKID;

/* Status bits of an instance slot. */
#define VXINST_CONFIGURED 0x1
#define VXINST_LOGGEDON 0x2
#define VXINST_RECONNECT 0x4
#define VXINST_CLIENT 0x40
#define VXINST_FORCELOCAL 0x80
#define VXINST_REDIR 0x100

typedef struct tagVX_INSTANCE {
  int16_t init[4]; /* buffers, files, sectors, data buffers of the logon */
  char server_name[255];
  char server_user[32];
  char server_word[64];
  int16_t server_prof;
  char nodename[255];
  char id[32]; /* registered name "I%p_%03d" */
  int8_t ssl;
  char *sslcert;
  int16_t num;
  int16_t status;
  int16_t transaction;
  int16_t trlevel;
  int32_t trnum, trnumh;
  int8_t multiopn_difusr, iict, copyfile, vxlink, xfrfile, byteswap, pathsep, do_checksum;
  int16_t keycompress;
  int8_t isSQL;
  char version[32];
  int32_t compatid, structver, logons;
  int64_t trncnt;
  CONFINST *conf;
  char *shmemdir;
  int32_t maxdkey, maxkseg;
  int8_t reconnect;
  int32_t reconnected;
  int8_t cluster;
  KOBTASKID taskid;
} VX_INSTANCE;

typedef struct tagVX_INIT {
  VX_ERROR err; /* first: the entry points map it */
  char fname[256], oname[256], rname[256], basename[256], dirname[256], envstring[256],
      cnf_file[256];
  void *avail;
  int16_t n_instance;
  int16_t a_instance;
  int16_t options;
  int16_t in_transaction;
  int8_t exclusive_tran;
  int8_t is_vxutil;
  KOBCONF *conf;
  INTFTYPE intf;
  KOBTASKID locker_taskid;
  void *filepool;
  VX_INSTANCE instance[VX_MAX_INSTANCES];
  char errmsg[256];
  const char *nodename;
} VX_INIT;

/* The open-file record as far as the dispatch and the entry points read it;
 * the open of a file fills and extends it. */
typedef struct tagVX_FILE {
  CONFFILE *conf;        /* the file's rule */
  int16_t inst;          /* its instance number */
  int32_t reconnected;   /* the instance's reconnect count at the open */
  int32_t openthrd;      /* thread handle of the opener */
  int32_t drvfilemode;   /* 0x200: opened WITH ROLLBACK */
  int32_t filno;         /* the engine's file number */
  char rname[256];       /* the name after mapping */
  /* The state every record request carries and its reply gives back. */
  int16_t context, io_context, act_context; /* the two ISAM contexts, the last used */
  int32_t env, io_env, env2;                /* state words kept for the executing side */
  uint32_t minlen, maxlen;
  uint8_t rechdr, srlsegsiz;
  int16_t curr_index;
  int32_t current_offset, current_offseth;  /* the current record */
  int32_t last_offset, last_offseth;        /* the last record read or written */
  int32_t last_retrvd, last_retrvdh;        /* the last record retrieved */
  int32_t last_recnum;
  int32_t trnum, trnumh;                    /* the transaction of the file's last request */
  int32_t batrdy, batadd;
  struct {
    int16_t idx, off, len;
  } autoinc;
  unsigned char *recptr; /* the last reply's record */
  int32_t fetret;        /* records in the last prefetch reply */
  /* What the open reply told of the file. */
  char name[256]; /* the name the program opened */
  int32_t got_filtyp, got_physiz, got_iphysiz, got_physizh, got_iphysizh, got_filmod, got_flmode2,
      got_flmode3, got_cmptype, got_ifilmod, got_numrecords, got_delrecords, got_segsiz, got_segmax;
  int8_t got_segmented, got_encrypted, is_huge;
  char signconv;
  int32_t xmllen;
  uint16_t nkeys, maxkeysize;
  int32_t blockfact, prealloc, extension;
  uint8_t compress;
  char comment[31];
  unsigned char trans[256];
  uint8_t fileformat, vxbrvk;
  VX_KEY2 *keys; /* nkeys descriptions in the record's trailing area */
  /* The record requests' area behind the key descriptions, allocated with
   * the record (vxl_reqarea_size): the request block with room for the
   * longest key, then the reply block with room for one record with its
   * header (or the longest key); recptr points into it. */
  unsigned char *reqarea;
  /* The open-file pool: the open description the file was opened with
   * (kept when the rule pools files, compared byte for byte by a later
   * open), and 1 while the record has just come back from the pool (the
   * next record request tells the executing side, then clears it). */
  VX_OPEN2 vx_open;
  int8_t filepool_reopen;
  /* Records sent ahead by the server for READ NEXT and PREVIOUS: the
   * buffer (fetsiz bytes, 0: no prefetch) is the data of its own reply
   * block (fetrep) behind the request area; fetpos the next entry, fetend
   * the end of the last fill, fetcnx the context it was filled under (-1:
   * none), fetttl its lifetime and fettime the fill (microseconds, 0: none). */
  unsigned char *fetptr, *fetpos, *fetend;
  VX_COMM_OUTPUT *fetrep;
  int32_t fetsiz;
  int16_t fetcnx;
  int64_t fetttl, fettime;
  /* Records queued by WRITE for one batch request: batsiz bytes of entries
   * (batlen used, batrdy records) in the data of a request block of their
   * own (batreq) behind the request area; 0: no batches. */
  unsigned char *batptr;
  VX_COMM_INPUT *batreq;
  int32_t batsiz, batlen;
  /* A START held back for the next READ NEXT or PREVIOUS. */
  int8_t startread;
  int16_t startread_keyno, startread_keylen, startread_keysiz;
  int32_t startread_keytype;
  unsigned char startread_key[1024];
  /* The record last read with lock, for a DELETE by current position. */
  int8_t delcurrent, delcurrent_found;
  unsigned char delcurrent_key[1024];
  int16_t delcurrent_keylen;
  int64_t delcurrent_trnid;
} VX_FILE;

/* The connection's open-file pool: `size` slots, the first `inuse` holding
 * pooled files, the oldest first; a full pool closes `freesize` at once. */
typedef struct tagVX_FILEHASH {
  VX_FILE *file;
  uint8_t used;
} VX_FILEHASH;

typedef struct tagVX_FILEPOOL {
  uint16_t size, inuse, freesize;
  VX_FILEHASH *hash;
} VX_FILEPOOL;

typedef enum {
  kobMAKE = 0, kobOPEN, kobCLOSE, kobSTART, kobREAD, kobNEXTPREV, kobWRITE, kobREWDEL,
  kobSTARTTRANSACTION, kobENDTRANSACTION, kobREMOVE, kobRENAME, kobCOPY, kobUNLOCK,
  kobUNLOCKREC, kobADDIDX, kobSQLINFO, kobSQLLINK
} KOBOP;

typedef union tagKOBPARM {
  void *p;
  int32_t l;
  int16_t s;
  int8_t c;
} KOBPARM;

typedef enum { VX_COMMIT = 1, VX_ROLLBACK = 2 } TRANOP;
typedef enum { CONF_NONE = 0, CONF_NEW = 2 } CONFTYPE;

/* STARTOP and SEQOP values the entry points pass. */
#define VXS_EQ_KEY 1
#define VXS_GT_KEY 2
#define VXS_GTE_KEY 3
#define VXS_LT_KEY 4
#define VXS_LTE_KEY 5
#define VXS_DATASCAN 1024
#define VXS_PREV_RECORD 2
#define VXS_NEXT_OR_FIRST_RECORD 5
/* The other STARTOP and SEQOP values of the record reads. */
#define VXS_CURRENT_KEY 6
#define VXS_PERCENT_KEY 7
#define VXS_NEXT_RECORD 1
#define VXS_FIRST_RECORD 3
#define VXS_LAST_RECORD 4
#define VXS_PREV_OR_LAST_RECORD 6

/* ---- Connection ---- */
/* A new connection (free with vxl_exit), or null with err and errmsg (256)
 * filled. The configuration is borrowed. */
VX_INIT *vxl_init(KOBENV *env, const char *cnf_file, KOBCONF *conf, VX_ERROR *err, char *errmsg,
                  const char *nodename);
/* Logs every instance off and frees the connection; with cnf the
 * configuration is handed back for the caller to free. */
void vxl_exit(VX_INIT *conn, KOBCONF **cnf);

/* ---- Configuration ---- */
CONFTYPE vxl_initcnf(KOBENV *env, const char *name, KOBCONF **conf, char *fname, int32_t fnamelen,
                     VX_ERROR *err, char *errmsg);
void vxl_exitcnf(KOBCONF *conf);
CONFINST *vxl_confinst(KOBCONF *conf, int32_t n);
int32_t vxl_confinstcount(KOBCONF *conf);
CONFFILE *vxl_conffile3(KOBCONF *conf, const char *path, int32_t filetype, int32_t normalize);
CONFFILE *vxl_conffile2(KOBCONF *conf, const char *path, int32_t normalize);
CONFFILE *vxl_conffile(KOBCONF *conf, const char *path);
int32_t vxl_getfileinst2(VX_INIT *conn, char **name, CONFFILE **rule);
int32_t vxl_getfileinst(VX_INIT *conn, char **name);
int32_t vxl_getfileinst_no(VX_INIT *conn, char **name, CONFFILE **rule);
int32_t vxl_mapfile(VX_INIT *conn, CONFFILE *rule, char *name);
int32_t vxl_dynamic(VX_INIT *conn);
int32_t vxl_normalize(KOBCONF *conf, const char *path, char *out);
int32_t vxl_expandname(VX_INIT *conn, const char *pattern, char *out, int32_t outlen,
                       const char *path);
int32_t vxl_rpc(CONFFILE *rule);
int32_t vxl_getfilename(CONFFILE *rule, char *out, char *name, const char *suffix);
char *vxl_filename(const char *path);
void vxl_dirname(const char *path, char *out, int32_t size);
char *vxl_issep(char *p);
void vxl_stripsep(char *path);
void vxl_appendsep(char *path);
void vxl_replsep(char *path, char c);
char vxl_getdirsep(const char *name, int32_t length);
/* A copy of name for log lines: the password of a "vexel://" name is
 * replaced by "***". */
void vxl_maskname(const char *name, char *out, int32_t outlen);

/* ---- Instances ---- */
int32_t vxl_getinstance(VX_INIT *conn, KOBCONF *conf, int32_t n);
int32_t vxl_setinstance(VX_INIT *conn, int32_t n);
int32_t vxl_reginstance(VX_INIT *conn, int32_t n);
int32_t vxl_setfailover(VX_INIT *conn, VX_INSTANCE *inst);
int32_t vxl_version(VX_INIT *conn, int32_t n);
int32_t vxl_compatible(VX_INIT *conn, int32_t n, CONFFILE *rule);
int32_t vxl_exitinst(VX_INIT *conn, int32_t n);
int32_t vxl_connect(VX_INIT *conn, int32_t n);
unsigned long vxl_logons(VX_INIT *conn);
int32_t vxl_forcelocal(VX_INIT *conn);
/* The server requirements a cluster instance sends. */
extern const char vxl_cluster_requirements[];

/* ---- Transactions ---- */
int32_t vxl_starttransaction(VX_INIT *conn, int32_t exclusive);
int32_t vxl_startinsttransaction(VX_INIT *conn, int32_t n);
int32_t vxl_endtransaction(VX_INIT *conn, TRANOP op, int32_t keeplocks);
int32_t vxl_endinsttransaction(VX_INIT *conn, TRANOP op, int32_t n, int32_t explct,
                               int32_t keeplocks);

/* ---- Run-time edits, threads, mutexes ---- */
void *vxl_config(KOBENV *env, VX_INIT *conn, int32_t op, KOBCONF *conf, void *item, int32_t argc,
                 char **argv);
CONFINST *vxl_confaddinst(VX_INIT *conn, int32_t intf, KOBCONF *conf, INSTTYPE type, char **argv,
                          int32_t argc);
int32_t vxl_confdelinst(KOBCONF *conf, CONFINST *inst);
CONFFILE *vxl_confaddfile2(VX_INIT *conn, int32_t intf, KOBCONF *conf, CONFINST *inst,
                           int32_t sort, const char *name, const char *dir, const char *priority,
                           const char *casesensitive, const char *filetype);
CONFFILE *vxl_confaddfile(VX_INIT *conn, int32_t intf, KOBCONF *conf, CONFINST *inst,
                          const char *name, const char *dir, const char *priority,
                          const char *casesensitive, const char *filetype);
int32_t vxl_confsetinstopt(KOBCONF *conf, CONFINST *inst, const char *keyword, const char *value);
int32_t vxl_confsetfileopt(KOBCONF *conf, CONFFILE *rule, const char *keyword, const char *value);
int32_t vxl_confdelfile(KOBCONF *conf, CONFFILE *rule);
int32_t vxl_initthrd(void);
int32_t vxl_termthrd(void);
int32_t vxl_getthrdhandle(void);
int32_t vxl_attachthrd(void);
int32_t vxl_detachthrd(void);
/* Error-checking mutexes: 1, or 0 with err (when given) filled with 635,
 * 636, 637 or 641. */
int32_t vxl_inimtx(pthread_mutex_t *mtx, VX_ERROR *err);
int32_t vxl_getmtx(pthread_mutex_t *mtx, VX_ERROR *err);
int32_t vxl_relmtx(pthread_mutex_t *mtx, VX_ERROR *err);
int32_t vxl_clsmtx(pthread_mutex_t *mtx, VX_ERROR *err);
int32_t vxl_buildopt(VX_INIT *conn, char *text, char **words, int32_t maxwords);
void *vxl_getmem(uint32_t *needed, void *current, uint32_t *allocated, void *fixed,
                 uint32_t fixedsize);
void vxl_putmem(void *buffer, uint32_t allocated);

/* ---- Operations ---- */
int32_t kobCALL(KOBOP op, VX_INIT *conn, void *file, KOBPARM *parms);
int32_t kob_make(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys);
VX_FILE *kob_open(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys);
int32_t kob_close(VX_INIT *conn, VX_FILE *file);
int32_t kob_start(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t relation,
                  int32_t keynum, char *rec, char *key, int16_t keysize);
uint32_t kob_read(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t keynum,
                  char *rec, uint32_t reclen, char *key);
uint32_t kob_nextprev(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t dir,
                      char *rec, uint32_t reclen);
int32_t kob_write(VX_INIT *conn, VX_FILE *file, char *rec, uint32_t len, int32_t mode);
int32_t kob_rewdel(VX_INIT *conn, VX_FILE *file, int32_t keymode, char *rec, uint32_t len);
int32_t kob_starttransaction(VX_INIT *conn, int32_t exclusive);
int32_t kob_endtransaction(VX_INIT *conn, TRANOP op, int32_t keeplocks);
int32_t kob_remove(VX_INIT *conn, const char *name);
int32_t kob_rename(VX_INIT *conn, const char *from, const char *to, int32_t overwrite);
int32_t kob_copy(VX_INIT *conn, const char *from, const char *to, int32_t mode);
int32_t kob_unlock(VX_INIT *conn, VX_FILE *file);
int32_t kob_unlockrec(VX_INIT *conn, VX_FILE *file, int32_t pos, int32_t posh);
int32_t kob_addidx(VX_INIT *conn, VX_FILE *file, VX_KEY2 *keys, int32_t nkeys, char *trans);
int32_t kob_sqlinfo(VX_INIT *conn, VX_FILE *file, char *xml, char sign, char *rules);
/* The SQL link (unlink) of a data file by name on its instance's server:
 * non-zero on success, else 0 with the connection's error (logical 35 for
 * a server without SQL, 17 for what the rule or server cannot do). */
/* The SQL presentation of a file at open: the rule's XDD (or XFD, made an
 * XDD) of the name stored in the file and the file linked into the SQL
 * catalog (unlinked first); refresh only inside a transaction. 1 on
 * success, else 0 with the connection's error. */
int32_t vxl_sqlize(VX_INIT *conn, VX_OPEN2 *open, char *name, int32_t n, CONFFILE *rule, int32_t refresh);
int32_t vxl_sqllink(VX_INIT *conn, const char *filename, const char *dbname, const char *adminpw, int32_t unlink,
                    const char *symname, const char *owner, char grantpub, const char *prefix, int32_t logerror,
                    int32_t refresh, int32_t skipmissing);
int32_t kob_sqllink(VX_INIT *conn, const char *name, const char *dbname, const char *adminpw,
                    int32_t unlink, const char *symname, const char *owner, char grantpub,
                    const char *prefix, int32_t logerror, int32_t refresh, int32_t skipmissing);
/* The file operations of the interface layer: 1 (or the file) on
 * success, 0 (null) with the connection's err set. vxl_close2 frees the
 * record; without callsrv it asks the server nothing. */
int32_t vxl_make(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys);
VX_FILE *vxl_open(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys);
VX_FILE *vxl_open2(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys, char *name, int32_t n, CONFFILE *rule);
/* Key descriptions: vxl_chkkeyseg gives 0 when the two agree, else a
 * KEYMISMATCH value: -1 other segment counts, -2 other key types (bits
 * 0xC5), or the kind of the first difference in the high 16 bits and the
 * 0-based segment in the low 16. vxl_mrgkeyseg writes the source into the
 * destination with adjacent segments of mode 0 joined. A null segment
 * pointer means the key's own segments. */
#define KEYMISMATCH_KEYSEG (-1)
#define KEYMISMATCH_KEYTYP (-2)
#define KEYMISMATCH_SEGOFF 1
#define KEYMISMATCH_SEGLEN 2
#define KEYMISMATCH_SEGTYP 3
#define KEYMISMATCH_SEGMOD 4
int32_t vxl_chkkeyseg(const VX_KEY2 *lkey, const VX_SEG2 *lseg, const VX_KEY2 *rkey,
                      const VX_SEG2 *rseg);
void vxl_mrgkeyseg(const VX_KEY2 *skey, const VX_SEG2 *sseg, VX_KEY2 *dkey, VX_SEG2 *dseg);
int32_t vxl_close(VX_INIT *conn, VX_FILE *file);
int32_t vxl_close2(VX_INIT *conn, VX_FILE *file, int32_t callsrv);
int32_t vxl_remove(VX_INIT *conn, const char *name);
int32_t vxl_rename(VX_INIT *conn, const char *from, const char *to, int32_t overwrite);
/* Record reading: vxl_read by key number (1-based; 4096 the current
 * record; 0x4000 plus a key number by serial number) gives the record's
 * length without header, vxl_nextprev (a SEQOP) the length of the record
 * read, vxl_start (a STARTOP, VXS_DATASCAN for physical order) non-zero
 * when positioned; 0 with the connection's err. At most reclen bytes go
 * into rec (0: the whole record). vxl_invalidate drops records the server
 * sent ahead. */
uint32_t vxl_read(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t keyno, char *rec,
                  uint32_t reclen, char *key);
uint32_t vxl_nextprev(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t op, char *rec,
                      uint32_t reclen);
int32_t vxl_start(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t op, int32_t keyno,
                  char *rec, char *key, int16_t keysize);
int32_t vxl_invalidate(VX_INIT *conn, VX_FILE *file, int32_t mode);
/* The bytes of the request area an open file's record needs behind its
 * key descriptions. */
uint32_t vxl_reqarea_size(uint32_t maxkeysize, uint32_t rechdr, uint32_t maxlen);
/* The open file's sizes and record counts refreshed from the engine. */
int32_t vxl_info(VX_INIT *conn, VX_FILE *file);

/* ---- The open-file pool ---- */
/* A pool of n slots (fewer than 2 make 2), freed by vxl_exitFP; null for 0
 * slots or without memory. conn (may be null) only logs. */
VX_FILEPOOL *vxl_initFP(VX_INIT *conn, uint16_t n);
/* The pooled file of this name and description, taken out of the pool (the
 * caller owns it again), or null. A match of a lost connection is closed
 * without the server and not returned. */
VX_FILE *vxl_findFP(VX_INIT *conn, CONFFILE *rule, VX_FILEPOOL *pool, const VX_OPEN2 *open,
                    const char *name);
/* Puts file into the pool, which owns it then: 0 stored, 1 no pool, 2 the
 * slot is taken (the caller keeps the file). */
int32_t vxl_addFP(VX_INIT *conn, VX_FILEPOOL *pool, CONFFILE *rule, VX_FILE *file);
/* Closes and frees a file that leaves the pool; the close result. */
int32_t vxl_closeFP(VX_INIT *conn, VX_FILE *file);
/* Closes and removes every pooled file of this name. */
void vxl_delFP(VX_INIT *conn, CONFFILE *rule, VX_FILEPOOL *pool, const char *name);
/* Frees every pooled file without the server, then the pool. */
void vxl_exitFP(VX_INIT *conn, VX_FILEPOOL *pool);
/* 0 when name and the pooled resolved name match ('/' and '\' alike,
 * the rest of rname equal to suffix, which may be null), 1 otherwise. */
int32_t _FileNameCmpFP(const char *name, const char *rname, const char *suffix);
/* Moves the slots from first + count up to inuse - 1 down to first and
 * zeroes the last count of them. */
void _CompactFP(VX_FILEHASH *slots, uint16_t first, uint16_t count, uint16_t inuse);
/* 1 for an engine error that means a lost server connection. */
int32_t vxl_lostconn(int32_t vexel);

/* ---- Writing records and releasing locks ---- */
/* WRITE of one record of len bytes (0: minlen), checked against the file's
 * lengths: the length, 0 on failure. vxl_write2 sends it as it is (add
 * mode 0x4000000 keeps the position of the program's own reads). */
int32_t vxl_write(VX_INIT *conn, VX_FILE *file, char *rec, uint32_t len, int32_t mode);
int32_t vxl_write2(VX_INIT *conn, VX_FILE *file, char *buf, uint32_t len, int32_t addmode);
/* REWRITE (key mode 0x1000000) or DELETE (0x2000000) of the record with
 * rec's primary key, or at the current position (0x10000000): non-zero on
 * success. */
int32_t vxl_rewdel(VX_INIT *conn, VX_FILE *file, int32_t keymode, char *rec, uint32_t len);
/* Releases the file's record locks, or that of the record at pos/posh. */
int32_t vxl_unlock(VX_INIT *conn, VX_FILE *file);
int32_t vxl_unlockrec(VX_INIT *conn, VX_FILE *file, int32_t pos, int32_t posh);

/* ---- Keys and file images ---- */
/* (vxl_chkkeyseg, vxl_mrgkeyseg and the KEYMISMATCH values: with the
 * file operations above.) */

typedef enum {
  VXMAKE_INVALID = 0, VXMAKE_FILE2IMG, VXMAKE_IMG2MAKE, VXMAKE_MAKE2IMG, VXMAKE_IMG2RBL,
  VXMAKE_IMGCHECK, VXMAKE_IMGADDIDX, VXMAKE_IMGIDX2MAKE
} IMAGEOP;

/* The room an image text may need: 128 keys of 16 segments. */
#define VXL_IMAGE_MAX 43520

/* Key numbers are 1-based and may carry the flags 0x2000 and 0x4000; a
 * number of 0 or below, or above the file's keys, has length 0. */
uint16_t vxl_keylen(VX_FILE *file, int32_t keyno);
/* Clears buf for the smaller of maxkeysize and maxsize (0: maxkeysize) and
 * copies the key into it (without key it stays zero); returns the key's
 * length and does nothing for a length of 0. */
uint16_t vxl_keycopy(VX_FILE *file, const char *key, int32_t keyno, char *buf, int32_t maxsize);
/* The key as the raw bytes of the record's segments (rec null: the last
 * record received, else zeros), copied into buf (when given) as far as the
 * smaller of maxkeysize and maxsize reaches; returns the key's length. */
uint16_t vxl_buildkey(VX_INIT *conn, VX_FILE *file, const char *rec, int32_t keyno, char *buf, int32_t maxsize);
/* Image texts: VXMAKE_FILE2IMG writes that of the open file p1,
 * VXMAKE_MAKE2IMG that of the creation parameters p1 with the keys p2 (null:
 * their own), into text (VXL_IMAGE_MAX bytes of room); VXMAKE_IMG2MAKE and
 * VXMAKE_IMGIDX2MAKE read text into p1 and the keys p2 (null: p1's own).
 * 1 on success, 0 for a text that cannot be read; other operations do
 * nothing and give 1. */
int32_t vxl_mkimage(IMAGEOP op, VX_INIT *conn, void *p1, void *p2, char *text);

/* ---- Utilities: copies, checks, indexes added, SQL information,
 * commands ---- */
typedef enum {
  VXCOPY_COPY_REPLACE = 0, VXCOPY_CLONE_REPLACE, VXCOPY_FILECOPY, VXCOPY_FILECOPY_REPLACE,
  VXCOPY_UPGRADE, VXCOPY_COPY, VXCOPY_CLONE
} COPYMODE;

/* The room of an image text a command carries or gets back. */
#define VXL_IMAGE_TEXT 2048

/* The engine's verification callbacks (vexel/vxext.h). */
typedef int32_t (*VXL_VFYMSGCB)(const char *msg);
typedef int32_t (*VXL_VFYPRGCB)(int32_t hi, int32_t lo, int32_t value);
typedef int32_t (*VXL_VFYERRCB)(int32_t w0, int32_t w1, int32_t w2, const char *text);

/* Verifies a file: quickly (its indexes; keyno 0 all of them) or fully.
 * 1 when the check ran (its findings in err), 0 when the file could not
 * be opened. */
int32_t vxl_check(VX_INIT *conn, const char *name, int32_t keyno, int32_t full, VXL_VFYMSGCB msgcb,
                  VXL_VFYPRGCB prgcb, VXL_VFYERRCB errcb);
/* Copies a file by records or as a whole (COPYMODE): 1 / 0 with err. */
int32_t vxl_copy(VX_INIT *conn, const char *from, const char *to, int32_t mode);
/* The engine's copy of a data file and its index files (names as mapped):
 * 1 / 0 with err. */
int32_t vxl_filecopy(VX_INIT *conn, const char *from, const char *to, CONFFILE *frule, CONFFILE *trule,
                     int32_t fn, int32_t tn, int32_t mode);
/* Adds nkeys keys to the open file (trans: a 256-byte collating table or
 * null): 1 / 0 with err. */
int32_t vxl_addidx(VX_INIT *conn, VX_FILE *file, VX_KEY2 *keys, int32_t nkeys, char *trans);
/* Stores the XDD text xml (with its rules applied) and the sign
 * convention, or, with an empty xml buffer, fetches the stored text into
 * it (the buffer must hold the file's xmllen bytes): 1 / 0 with err. */
int32_t vxl_sqlinfo(VX_INIT *conn, VX_FILE *file, char *xml, char sign, char *rules);
/* A file image operation on the named file; image holds up to
 * VXL_IMAGE_TEXT bytes: 1 / 0 with err. */
int32_t vxl_runimage(IMAGEOP op, VX_INIT *conn, const char *name, char *image);
/* A utility command line (argv[0] the command) with its output on stream
 * (null: standard output): 1 / 0 with err. */
int32_t vxl_execos(VX_INIT *conn, int32_t argc, char **argv, FILE *stream);
/* A command string: 'S', 'C', 'R' (transactions) or 'O' and a command
 * line: 1 / 0 with err. */
int32_t vxl_execute(VX_INIT *conn, const char *command);

#ifdef __cplusplus
}
#endif
#endif
