/* Request and response blocks of the engine client: the in-memory blocks a
 * call fills and reads, the connection's message header, the function
 * table, the byte-order and checksum rules, and sending a request and
 * receiving its reply. Engine error numbers, 0 for success. */
#ifndef VEXEL_VXBLOCK_H
#define VEXEL_VXBLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxnpip.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The request block; the short form is its first 24 bytes. On the wire its
 * integers are in the server's byte order. */
typedef struct reqpb {
  int16_t pbfn, pbfl;
  int32_t pblg, pbsz, pbol;
  int16_t pbmd, pbvr, pbna;
  uint16_t pbmp;
  int32_t pblg2, pbrva, pbrvb;
  uint32_t pbchk;
  int32_t pbfl32, pbmd32;
} reqpb;

/* The response block; the short form is its first 32 bytes. */
typedef struct rsppb {
  int16_t qbfn, qbfl;
  int32_t qblg, qbrv, qbr3, qbsz;
  int16_t qbsh, qber, qbef, qbio;
  uint32_t qbat;
  int32_t qblg2, qbrv2, qbr32;
  uint32_t qbchk;
  int32_t qbfl32, qbef32;
} rsppb;

typedef struct vxsemrec3 {
  int32_t flag, owner, pad;
} vxsemrec3;

/* The connection's message header, one per instance. */
typedef struct lqmsg {
  int32_t lmlen[4];
  void *lctusrbuf;          /* the communication buffer */
  CommFuncStruct *lcommcmds; /* the connection's pipe operations */
  void *lgptr;
  vxsemrec3 lclnt, lsrvr;
  int32_t lcpid, lupid, lmemu, lattr, lrsv1, lrsv2;
  int32_t lsize; /* capacity of the communication buffer */
  int16_t lerrc, lmode, lslct;
  uint16_t lhdl, lrsvd;
  int16_t ltask;
  uint8_t lflvr, lalgn;
  char lusid[32];
  char luswd[10];
} lqmsg;

#ifdef __cplusplus
#define VXBLK_ASSERT(c, m) static_assert(c, m)
#else
#define VXBLK_ASSERT(c, m) _Static_assert(c, m)
#endif
VXBLK_ASSERT(sizeof(reqpb) == 48 && offsetof(reqpb, pblg2) == 24 && offsetof(reqpb, pbchk) == 36 &&
                 offsetof(reqpb, pbmd32) == 44,
             "reqpb");
VXBLK_ASSERT(sizeof(rsppb) == 56 && offsetof(rsppb, qbat) == 28 && offsetof(rsppb, qbchk) == 44 &&
                 offsetof(rsppb, qbef32) == 52,
             "rsppb");
VXBLK_ASSERT(sizeof(lqmsg) == 152 && offsetof(lqmsg, lsize) == 88 && offsetof(lqmsg, lhdl) == 98 &&
                 offsetof(lqmsg, lusid) == 106 && offsetof(lqmsg, luswd) == 138,
             "lqmsg");
#undef VXBLK_ASSERT

/* One row of the function table: which arguments go into the request, the
 * input and output data kinds and the special bits. */
typedef struct FNARRAY {
  int16_t numarg, inptyp, outtyp, spltyp;
} FNARRAY;
extern const FNARRAY vxfunc[233];

/* Message layout in the communication buffer: four segment-length words,
 * the block at 16, the data at svxinpoff (requests) or svxoutoff
 * (replies). */
#define VX_MSGHDR 16

int16_t sndblk(SrvrGbls *pGlobals, reqpb *pbp, void *ptr1, int32_t mode, vxgvars *instance);
int16_t rcvblk(SrvrGbls *pGlobals, int16_t fn, rsppb *pbp, reqpb *prb, void *outptr, void **plp,
               vxgvars *instance);
void vxClientSkipMessages(SrvrGbls *pGlobals, reqpb *pbp, rsppb *qbp, int32_t curred,
                          int32_t redblksiz);

/* A server in this process that takes an instance's requests as blocks:
 * neither side lays out, checks or reads a message. serve runs a request
 * (its block and the data pieces that would follow it) and keeps the
 * reply, or returns 0 for a request that is to go over the connection;
 * take gives the kept reply's block and its data, the first len1 bytes
 * into buf1 and the rest into buf2 (len2 bytes of room), the data's whole
 * length in *got: 0, or 128 when the data does not fit. Only for a
 * session in this machine's byte order. */
typedef struct vxlocalsrv {
  int (*serve)(void *ctx, const reqpb *pb, const unsigned char *d1, int32_t l1, const unsigned char *d2,
               int32_t l2);
  int32_t (*take)(void *ctx, rsppb *rb, unsigned char *buf1, int32_t len1, unsigned char *buf2, int32_t len2,
                  int32_t *got);
  void *ctx;
} vxlocalsrv;
/* Sets (srv null: ends) the calling thread's local server for instance. */
void vx_local_server(vxgvars *instance, const vxlocalsrv *srv);

/* The instance's communication buffer, with the server's side grown (in
 * whole packets) to hold len request and olen reply bytes; null when that
 * fails (634 for a negative olen). */
void *recommbuf(SrvrGbls *pGlobals, int32_t len, int32_t olen, vxgvars *instance);

int32_t vxGETHGH(void);
int32_t vxSETHGH(int32_t hw);

/* Sum of the block's 16-bit words (client order) up to its checksum field:
 * 18 words for a request (reqflg non-zero), 22 for a response. */
int32_t vxcomsum(void *block, int32_t reqflg);
int32_t vxcomchk(void *block, int32_t reqflg);

void revbyt(void *tp, int32_t wrdcnt);
void revwrd(void *tp, int32_t wrdcnt);
void revlng(void *tp, int32_t n);

int32_t dodaflen(int32_t ft, int32_t fl);
uint32_t vxadjadr(int32_t alignment, int32_t fkind, uintptr_t fadr);
int32_t vxadjfld(int32_t fkind, void *tp, int32_t flen);

#ifdef __cplusplus
}
#endif
#endif
