/* The two request blocks that pass between the middleware's libraries: the
   QDB database request block (application -> client interface -> database
   driver) and the WDS data-source request block (engine -> data-source
   driver), with the formats of the buffers they point to.

   The offsets are those of the 32-bit build, checked below on i386. The
   x86-64 build keeps the same field order and widths with 8-byte pointers
   at their natural alignment: the blocks only travel inside one process
   between our own libraries, so no other layout ever meets them. All
   integers are in native order. */
#ifndef QM_QDB_H
#define QM_QDB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QDB {
  char tag[4];          /* "DBDB" */
  int RBS;              /* size of the result buffer at RBP */
  int SBL;              /* length of the statement text at SBP */
  int PBL;              /* used length of the parameter buffer */
  short CUR;            /* cursor; -1 no cursor; CONFIG: cursors wanted */
  unsigned short AUX;   /* CONFIG: maximum result columns */
  unsigned short NRE;   /* rows requested by a fetch */
  unsigned short PDL;   /* length of the parameter descriptor; 0 none */
  unsigned short OPT;
  unsigned char FNC;    /* QDB_* function code */
  unsigned char CMD;    /* command code of a COMMAND */
  short RET;            /* 0 success, 2 error */
  short ARS;
  short NCO;
  short MSL;            /* length of the text in the message buffer */
  int DEC;              /* error code of a failure */
  int NRA;
  int RBL;              /* used length of the result buffer */
  char *MBP;            /* message buffer, MBL bytes */
  unsigned char *PDP;   /* parameter descriptor */
  char *SBP;            /* statement text */
  unsigned char *PBP;   /* parameter buffer */
  unsigned char *RBP;   /* result buffer */
  int DID;              /* bound driver, -1 none */
  int DBI;
  int DBC;
  int MBL;
  int MNC;
  int NAC;
  int NLC;
  int CIO;
  /* The tail, owned by the client interface; DRV is the driver context
     (the engine's context from CONFIG to FREE). */
  int TL0;
  void *DRV;
  char TLR[24];
} QDB;

enum {
  QDB_CONFIG, QDB_CONNECT, QDB_RELEASE, QDB_COMMIT, QDB_ROLLBACK, QDB_CANCEL, QDB_OPEN,
  QDB_OPENFETCH, QDB_FETCH, QDB_FETCHNEXT, QDB_CLOSE, QDB_EXEC, QDB_EXEC2, QDB_DESCRIBE,
  QDB_POPEN, QDB_PEXEC, QDB_COMMAND, QDB_FREE, QDB_EXIO, QDB_EXIO2, QDB_BLOB, QDB_IPC,
  QDB_FILE, QDB_DESCPARMS, QDB_NFNC
};
/* The function names in code order. */
extern const char *const QDB_FNCS[QDB_NFNC];

/* The WDS block lives inside the engine context. */
typedef struct WDS {
  int FNC;
  int OPT;
  int AX1;
  int AX2;
  int VFN;   /* the QDB function being served */
  int CUR;   /* data-source cursor slot 0-255 */
  int RET;
  int ARS;
  int NCO;
  int MBL;
  int MSL;
  int RS0;   /* reserved */
  int OWL;
  int DEC;
  int NRA;   /* CONFIG reply: the interface version, 221 */
  int WBL;
  int W2L;   /* fetches: the number of key ranges */
  char *MBP;
  void *RP0; /* reserved */
  char *OWP;
  unsigned char *CDP;
  unsigned char *WBP;
  unsigned char *W2P;
  int C256;  /* at CONFIG 256 */
  int CMAX;  /* at CONFIG the maximum columns */
  void *DRV; /* owned by the data-source driver */
  void *ENT; /* the engine's: the data-source entry in use */
  void *LIB; /* the engine's: the loaded data-source library */
  int DDL;
  int DOL;
  char DDB[30];
  char DOB[30];
} WDS;

#define WDS_VERSION 221
enum {
  WDS_DESCRIBE = 24, WDS_OPEN, WDS_INSERT, WDS_UPDATE, WDS_DELETE, WDS_CRETAB, WDS_DROPTAB,
  WDS_CREIDX, WDS_DROPIDX, WDS_CRESYN, WDS_DROPSYN, WDS_NFNC
};
/* The names of the data-source codes 24 to 34, in code order. */
extern const char *const WDS_FNCS[WDS_NFNC - WDS_DESCRIBE];

/* Key description of DESCRIBE's key block (a 32-bit count, then these). */
typedef struct WDS_KEY {
  int NKC;              /* key columns, at most 16 */
  int UNQ;
  int NUL;
  int GWA;
  unsigned short OPT;
  unsigned short KNU;
  unsigned short KCA[16];
  unsigned char DTY[16];
  int ASC[16];
} WDS_KEY;

/* One half (start or end) of the key ranges of an OPENFETCH. */
typedef struct WDS_KRANGE {
  int key;
  int nseg;                 /* up to 16 */
  unsigned char cmp[16];    /* 0 <, 1 <=, 2 =, 3 prefix =, 4 >, 5 >= */
  void *val[16];            /* the segment values (engine values) */
} WDS_KRANGE;

/* Column description: NCO of these, then all names without separators. */
typedef struct QDBCOLD {
  unsigned char dty;
  unsigned char sdty;
  unsigned short len;
  short subtype;   /* date and time: 4 date, 3 time, 7 timestamp */
  unsigned char prec;
  unsigned char scale;
  unsigned char flags; /* bit 0: NULL allowed */
  unsigned char namelen;
} QDBCOLD;

/* Parameter descriptor at PDP: this header, then one QDBPDESC a parameter. */
typedef struct QDBPHDR {
  unsigned short n;
  unsigned short dims;
} QDBPHDR;
typedef struct QDBPDESC {
  unsigned char dty;
  unsigned char unused;
  unsigned short maxlen;
  unsigned int count;
} QDBPDESC;

#define QDBP_NULL 255

/* Reads the parameter value at pos of the parameter buffer (len bytes)
   whose descriptor gives maxlen: 1 with data and dlen set (data null for a
   NULL) and pos moved behind it; 0 when the value runs past the buffer. */
int QDBPVAL(const unsigned char *buf, int len, int *pos, int maxlen,
            const unsigned char **data, int *dlen);
/* Appends one result value (null data: NULL) at pos of a result buffer of
   room bytes: 1, or 0 when it does not fit (nothing written). */
int QDBRPUT(unsigned char *buf, int room, int *pos, const void *data, int dlen);
/* Reads the result value at pos: 1 with data and dlen, 0 past the end. */
int QDBRGET(const unsigned char *buf, int len, int *pos, const unsigned char **data, int *dlen);

/* The engine's built-in data source: every function but FREE fails with
   "No DS driver linked". */
void WDSS(WDS *w);
/* RET 2, ARS 14, DEC -1, the text formatted into MBP; returns MSL. */
int WDSS2(WDS *w, const char *format, const char *text);

#ifdef __cplusplus
#define QDB_CHECK_OFFSET(t, f, o) static_assert(offsetof(t, f) == (o), #t "." #f)
#define QDB_CHECK_SIZE(t, n) static_assert(sizeof(t) == (n), #t)
#else
#define QDB_CHECK_OFFSET(t, f, o) _Static_assert(offsetof(t, f) == (o), #t "." #f)
#define QDB_CHECK_SIZE(t, n) _Static_assert(sizeof(t) == (n), #t)
#endif
#if defined(__i386__)
/* The interface's 32-bit layout: every offset is fixed. */
QDB_CHECK_SIZE(QDB, 132);
QDB_CHECK_OFFSET(QDB, CUR, 16);
QDB_CHECK_OFFSET(QDB, FNC, 26);
QDB_CHECK_OFFSET(QDB, RET, 28);
QDB_CHECK_OFFSET(QDB, DEC, 36);
QDB_CHECK_OFFSET(QDB, RBL, 44);
QDB_CHECK_OFFSET(QDB, MBP, 48);
QDB_CHECK_OFFSET(QDB, RBP, 64);
QDB_CHECK_OFFSET(QDB, DID, 68);
QDB_CHECK_OFFSET(QDB, CIO, 96);
QDB_CHECK_OFFSET(QDB, TL0, 100);
QDB_CHECK_OFFSET(QDB, DRV, 104);
QDB_CHECK_SIZE(WDS, 180);
QDB_CHECK_OFFSET(WDS, W2L, 64);
QDB_CHECK_OFFSET(WDS, MBP, 68);
QDB_CHECK_OFFSET(WDS, CDP, 80);
QDB_CHECK_OFFSET(WDS, WBP, 84);
QDB_CHECK_OFFSET(WDS, W2P, 88);
QDB_CHECK_OFFSET(WDS, C256, 92);
QDB_CHECK_OFFSET(WDS, DRV, 100);
QDB_CHECK_OFFSET(WDS, LIB, 108);
QDB_CHECK_OFFSET(WDS, DDB, 120);
QDB_CHECK_OFFSET(WDS, DOB, 150);
QDB_CHECK_OFFSET(WDS_KEY, KCA, 20);
QDB_CHECK_OFFSET(WDS_KEY, DTY, 52);
QDB_CHECK_OFFSET(WDS_KEY, ASC, 68);
QDB_CHECK_SIZE(WDS_KRANGE, 88);
QDB_CHECK_OFFSET(WDS_KRANGE, val, 24);
#elif defined(__x86_64__)
/* The same fields with 8-byte pointers at their natural alignment: the
   integers before the first pointer keep their offsets. */
QDB_CHECK_SIZE(QDB, 160);
QDB_CHECK_OFFSET(QDB, CUR, 16);
QDB_CHECK_OFFSET(QDB, FNC, 26);
QDB_CHECK_OFFSET(QDB, RBL, 44);
QDB_CHECK_OFFSET(QDB, MBP, 48);
QDB_CHECK_OFFSET(QDB, RBP, 80);
QDB_CHECK_OFFSET(QDB, DID, 88);
QDB_CHECK_OFFSET(QDB, TL0, 120);
QDB_CHECK_OFFSET(QDB, DRV, 128);
QDB_CHECK_SIZE(WDS, 224);
QDB_CHECK_OFFSET(WDS, W2L, 64);
QDB_CHECK_OFFSET(WDS, MBP, 72);
QDB_CHECK_OFFSET(WDS, CDP, 96);
QDB_CHECK_OFFSET(WDS, WBP, 104);
QDB_CHECK_OFFSET(WDS, W2P, 112);
QDB_CHECK_OFFSET(WDS, DRV, 128);
QDB_CHECK_OFFSET(WDS, DDB, 160);
QDB_CHECK_OFFSET(WDS, DOB, 190);
QDB_CHECK_SIZE(WDS_KRANGE, 152);
QDB_CHECK_OFFSET(WDS_KRANGE, val, 24);
#endif
/* Same on every build: no pointers inside. */
QDB_CHECK_SIZE(QDBCOLD, 10);
QDB_CHECK_SIZE(QDBPDESC, 8);
QDB_CHECK_SIZE(WDS_KEY, 132);
#undef QDB_CHECK_OFFSET
#undef QDB_CHECK_SIZE

#ifdef __cplusplus
}
#endif

#endif
