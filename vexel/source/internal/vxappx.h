/* What the request-block layer shares with its data packers. */
#ifndef VEXEL_INTERNAL_VXAPPX_H
#define VEXEL_INTERNAL_VXAPPX_H

#include <stdint.h>

#include "vexel/vxblock.h"

/* The client interface version sent in every request; the first logon
 * adds 0x3000 for the rest of the process. */
extern int16_t vxi_apvr;

/* Whether the instance's server works in the other byte order (its
 * flavour byte is known and not the client's). */
int vx_order_differs(const vxgvars *g);
int vx_checksums_on(const vxgvars *g);
/* Whether a call's records go through the schema of its data file (the
 * file vx_schema_file names), which is then fetched before the request. */
int vx_schema_wanted(vxgvars *g, int16_t fn);
int32_t vx_schema_file(vxgvars *g, int32_t filno);
/* convert_ifil28 on a form of len bytes: 198 when its counts pass it. */
int32_t vx_convert_ifil(unsigned char *p, int64_t len, int32_t xcmode, int32_t mode);

/* Up to two data pieces after the block; join: the first and the second
 * form one segment. */
typedef struct vxpieces {
  unsigned char *ref[2];
  int32_t len[2];
  int join;
  void *scratch; /* released after the write */
  int undo;      /* the caller's buffer was converted: convert it back */
} vxpieces;

/* Whether a function's input and output kinds are built here (454 before
 * anything is sent otherwise). */
int vx_kinds_built(int16_t fn);
/* The instance's transaction-file array, (svx_mxfil + 1) * 16 bytes,
 * grown when the table grew; null when it cannot be had. */
void *vx_trnfil(vxgvars *g);
/* Input kind 23: the batch request's pieces (vxappxbat.c). */
int16_t vx_pack_batch(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc);
/* After a batch reply: its entries checked against the bytes delivered
 * (749 when it announces more) and the counts written back into the
 * request block. */
void vx_batch_done(vxgvars *g, int32_t filno, void *request, int32_t lg, const reqpb *pb,
                   const rsppb *rb, const void *out, int32_t got, int16_t *err);
/* SECURITY's message and CREDATX8's create block, in scratch copies
 * (vxappxsec.c). */
int16_t vx_pack_security(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc);
int16_t vx_pack_creblk(vxgvars *g, void *ptr1, vxpieces *pc);
/* A record image of len bytes of filno's data file turned in place
 * through its cached schema: to the server's layout (mode 2) or back
 * (mode 1); 0 when there is nothing to turn, else an error number. */
int16_t vx_turn_record(vxgvars *g, int32_t filno, unsigned char *p, int32_t len, int mode);
/* The conditional-index block (two 16-bit counts, 8-byte entries) of len
 * bytes turned to the other byte order: mode 1 (arriving) reads the
 * counts after turning them, mode 2 (leaving) before; every entry the
 * counts announce is turned, none past len. -1 (the block as it came)
 * when they lead past it. */
int32_t vx_convert_cidx(void *block, int32_t len, int32_t mode);
/* The remote procedure's request: a 32-byte header, then the block. Its
 * numbers turned for a server of the other byte order. */
#define VX_RPC_HEAD 32
void vx_turn_rpc_head(unsigned char *p);
/* The remote procedure's reply conversation: while the server sends log
 * lines (qbrv 1), each goes to the thread's message routine and the
 * request is sent again (997 in pblg when the routine asks to stop). The
 * lines and the final reply land in buf of pb->pbol bytes (vxappxcall.c). */
int16_t vx_rpc_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *ptr1, unsigned char *buf);
/* Fills the pieces for the function's input kind; an engine error. */
int16_t vx_pack(vxgvars *g, reqpb *pb, void *ptr1, int32_t mode, vxpieces *pc);
/* A request sent and its (first) reply received, by the thread's local
 * server when it serves it (vx_local_server), else over the connection;
 * the further replies of a stream are read with rcvblk. */
int16_t vx_exchange(SrvrGbls *G, int16_t fn, reqpb *pb, rsppb *rb, void *ptr1, int32_t mode, void *outptr,
                    vxgvars *g);
/* Returns the caller's input to its own form after the write. */
void vx_unpack_input(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc);
/* Converts the reply data in the output area by the output kind. */
int16_t vx_unpack_output(vxgvars *g, int16_t fn, rsppb *rb, reqpb *pb, void *out);

/* The dispatcher's helpers: the local configuration answer (1024 bytes),
 * the release of a connection's local state, and the logon calls. */
void vx_syscfg_local(int32_t *cfg, int connected);
void vx_release_session(vxgvars *g);
int16_t vx_logon_call(vxgvars *g, int16_t fn, int32_t filno, void *ptr1, int32_t *pl, void *ptr2,
                      int32_t *ps, int16_t mode);

/* After the logon call's reply (out: its data, got bytes): the file
 * tables, the files a parameter-file session opened, the cluster step. */
int16_t vx_logon_done(vxgvars *g, int16_t fn, unsigned char *lb, const rsppb *rb, const void *out,
                      int32_t got);
#ifdef __cplusplus
extern "C" {
#endif
/* The position the reply of the thread's last engine call named for the
 * record it added: 1, with its words in *lo and *hi, when that call was an
 * ADDREC or ADDVREC of datno that answered 0 in the long reply form (the
 * record then is the data file's current one); else 0. The next call of
 * the thread forgets it. */
int vx_added_position(int32_t datno, int32_t *lo, int32_t *hi);
#ifdef __cplusplus
}
#endif
/* Failover notices a logon call follows at most before it gives up (133). */
#define VX_FAILOVER_REPEATS_MAX 16
/* Tests only: called after each connect of a logon, before the failover
 * check. */
extern void (*vx_logon_connected_hook)(void);

#endif
