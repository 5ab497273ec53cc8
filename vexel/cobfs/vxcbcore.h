// The core file operations that the dispatcher runs: each takes the request
// block and its length, the reply block and the place of its length (the
// reply room on entry, the reply length on return), and returns non-zero on
// success; failures travel in the reply's err.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexel/vxcbblk.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbxmli.h"
#include "vexel/vxifil.h"

// The version exchange: the interface version text, compatibility id and
// the agreed structure version. 0 when the reply room is below 68 bytes.
int32_t vxs_version(void *input, int32_t l_input, void *output, int32_t *l_output);

// A core operation as the dispatcher calls it.
using VxCoreOp = int32_t (*)(void *input, int32_t l_input, void *output, int32_t *l_output);
// The core operation of a function code (null: not served, logical 17).
VxCoreOp vxcb_core_op(uint8_t function);
// Test hook: replaces the core operation of a function code (null puts the
// built-in one back); returns the one in force before.
VxCoreOp vxcb_core_hook(uint8_t function, VxCoreOp op);

// The log fields of the request being run, set by the dispatcher for the
// length of one operation (null outside one).
const VX_LOGINPUT *vxcb_core_log();
void vxcb_core_set_log(const VX_LOGINPUT *li);
// Whether the operation under way runs on the server for a client (false
// outside one).
bool vxcb_core_remote();
// An error of the core: err filled, the line logged under "core".
void vxcb_core_error(VX_ERROR *err, int32_t line, const char *func, int32_t logical, int32_t vexel,
                     int32_t system, const char *msg);
// The engine client's state of this thread (null before the thread's first
// engine call), and the system and engine codes of its last call (0, or
// `without` for the engine code, when the thread has no state).
struct vxgvars *vxcb_engine_vars();
int16_t vxcb_engine_system();
int16_t vxcb_engine_error(int16_t without);

// ---- Key definitions for the engine ----
// The engine segment mode of a COBOL segment type and mode.
int32_t vxs_segmode(int32_t type, int32_t mode);
// Fills the zeroed extended definition of an extended type code: 0, or 1
// for a code that has none.
int32_t vxs_setKSegdef(int32_t type, keysegdef *ksegdef);
// nkeys IIDX entries and their segments (consecutive from iseg, which has
// room for 16 per key plus one) from the COBOL keys; 1, or 0 with logical
// 2 in the reply. *gnxseg becomes 1 when a segment needs an extended
// definition.
int32_t vxs_key2iidx(const VX_INPUT *input, VX_OUTPUT *output, IIDX *iidx, ISEG *iseg, const VX_KEY2 *keys,
                     int32_t nkeys, COUNT *altseq, int32_t is_huge, int32_t is_vlen, int32_t dupscan,
                     int32_t rechdr, int32_t srloff, int32_t srlsiz, int32_t *gnxseg);
// Appends the compression attributes to the text of size bytes (always
// terminated); returns attrstr.
char *vxs_setcompress(char *attrstr, size_t size, int32_t comptype, int32_t complevl, int32_t compstgy);

// ---- The COBOL file information ----
// Fills info from a create request's description and keys.
void vxs_infopack(RESINFO *info, const VX_OPEN2 *open, const VX_KEY2 *keys);
// 1 when two descriptions agree on what a file's creation fixes.
int32_t vxs_infomatch(const RESINFO *info, const RESINFO *info2);

// The resources of a COBOL data file (type 10): the XDD (1), the legacy
// binary information (2) and features (0), the file information "PX!KOBI"
// (3).
enum { PXRES_TYPE = 10, PXRES_COBOL_FEAT = 0, PXRES_COBOL_XML = 1, PXRES_COBOL_INFO = 2, PXRES_KOB_INFO = 3 };
typedef enum {
  SAVEINFO_CREATE = 0,
  SAVEINFO_ADD_KEYS = 1,
  SAVEINFO_ADD_KOBI = 2,
  SAVEINFO_ADD_XDD_INFO = 3,
  SAVEINFO_ADD_XDD_SCHEMAS = 4
} SAVEINFO_MODE;

// Writes info as the "PX!KOBI" resource of the open data file datno
// (updated for SAVEINFO_ADD_KEYS and SAVEINFO_ADD_XDD_INFO, else added):
// 0, the engine's error, or -1 out of memory; err filled on failure.
// Exported with C names: the separately built SQL callback library reads
// and saves it.
extern "C" __attribute__((visibility("default"))) int32_t vxcbSaveInfo(int32_t datno, const RESINFO *info, const VX_INPUT *input, VX_ERROR *err, SAVEINFO_MODE mode);
// The "PX!KOBI" resource in a new zeroed block with one zero byte past its
// length (kobFREE): 0, 408 (none), the engine's error, or -1.
int32_t vxs_getres(int32_t filno, unsigned char **resdefs, int32_t *reslen, const VX_INPUT *input, VX_ERROR *err);
// info (cleared first) from whichever description the open file carries;
// ifil may be null. 0 (also without any), the engine's error, or -1.
extern "C" __attribute__((visibility("default"))) int32_t vxcbGetInfo(int32_t filno, RESINFO *info, const VX_INPUT *input, VX_ERROR *err, const IFIL *ifil);
// Whether the legacy feature resource's header and serial-index settings
// apply to the file ifil describes (may clear its serial flag).
int32_t vxs_cobfresver(unsigned char *resfeat, const IFIL *ifil);
// The "%03d!ismod" resource of an index looked up by name: the engine's
// error; vxs_isvxbrvk: 1 when index 0's exists (404 in a 16-byte room).
int32_t vxs_ismodres(int32_t datno, int32_t idxno);
int32_t vxs_isvxbrvk(int32_t datno);

// ---- SQL link ----
// The link or unlink of a data file as an SQL table through the SQL
// import: 1, or 0 with the reply's error (logical 11 locked, 36 no such
// SQL table, 19 otherwise; the engine code is the import's result).
int32_t vxs_sqllink(void *input, int32_t l_input, void *output, int32_t *l_output);
extern "C" {
// The core's answers to the import's questions; ctx is the import's
// context.
int32_t coreSQLLinkCallbackXtd(void *ctx, int32_t mode, const char *msg, int32_t def, void *extra);
// The import's message sink: the first error or warning is kept for the
// reply (tag: the link's debug record).
void vxs_sqlizeLOG(int32_t level, const char *msg, void *tag);
}

// ---- Create ----
// The COBOL data file with its index file from a create request; 1 when
// the set was created, emptied or rebuilt (and left closed), else 0 with
// the reply's err (and locker_taskid for logical 11).
int32_t vxs_make(void *input, int32_t l_input, void *output, int32_t *l_output);
// The creation with files that exist already: the result of the last
// creation (0 or an engine code) with the reply's err set on a failure;
// an XDD of a replaced data file is handed back (kobFREE) when asked for.
int32_t vxs_make3(const VX_MAKE2_INPUT *input, VX_MAKE2_OUTPUT *output, int32_t l_output, const char *makename,
                  IFIL *ifil, const char *datext, const char *idxext, int32_t permmask, XCREblk *xcb,
                  unsigned char **xddptr, int32_t *xddlen);
// The most rounds vxs_make3 makes before it gives the creation's code.
constexpr int kMake3Rounds = 8;

// ---- Open, close, unlock ----
// The stored definition of an open data file (kobFREE): 1, or 0 with err.
int32_t vxs_GETIFIL(const VX_INPUT *input, int32_t filno, IFIL **ifil, VX_ERROR *err);
// The create blocks of the data file and its index files (kobFREE): 1, or
// 0 with err; 0 without effect when either result pointer is null.
int32_t vxs_GETXCREBLK(const VX_INPUT *input, int32_t filno, int32_t drvfilemode, int32_t nkeys, const IFIL *ifil,
                       XCREblk **xcb, int32_t *count, VX_ERROR *err);
// The open reply's description from the open file's header and definition.
int32_t vxs_getinfo(const VX_INPUT *input, VX_OPEN2_OUTPUT *reply, const IFIL *ifil);
// The file information applied to the open reply; 1, or 0 with its err.
int32_t vxs_infounpack(const RESINFO *info, VX_OPEN2_OUTPUT *reply, const VX_INPUT *input);
// The open, ordinary or carrying maintenance (vxs_openmaint).
int32_t vxs_open(void *input, int32_t l_input, void *output, int32_t *l_output);
// Closes a file whose open is undone; 0 or the engine's error.
int32_t vxs_clopen(const VX_OPEN_INPUT *openinput, VX_OPEN2_OUTPUT *openreply);
int32_t vxs_close(void *input, int32_t l_input, void *output, int32_t *l_output);
int32_t vxs_close2(const VX_CLOSE2_INPUT *input, VX_OUTPUT *output, IFIL *ifil);
int32_t vxs_unlock(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Remove ----
// The file set named by the request deleted, inside the transaction the
// file needs: 1 when it ran as far as the reply says, 0 on an early failure.
int32_t vxs_remove(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Rename ----
// The file set renamed inside the transaction the file needs, an existing
// target replaced only with overwrite: 1, or 0 with the reply's err.
int32_t vxs_rename(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- File information ----
// The sizes and record counts of the open file in the request.
int32_t vxs_info(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Record locks, reads by position and adds ----
// Engine lock modes as the core sends them: 21 asks the mode this task
// holds the record with, 27 whether another task holds it (system code 2
// or 3), 28 takes it as a test (42 when another task holds it).
enum {
  VXS_LOCK_FREE = 0, VXS_LOCK_ENABLE = 2, VXS_LOCK_ENABLE_BLK = 3, VXS_LOCK_READREC = 4,
  VXS_LOCK_FREE_FILE = 18, VXS_LOCK_TEST = 21, VXS_LOCK_FILE = 23, VXS_LOCK_FREE_REDLOKS = 25,
  VXS_LOCK_TEST2 = 27, VXS_LOCK_TAKE_TEST = 28
};
// The engine file of interface key number idxno (1 the primary key, 0x1000
// the data file; the flags 0x2000 and 0x4000 beside it, 0x4000 the serial
// index).
int32_t vxs_keyno(int32_t idxno, const VX_COMM_INPUT *input);
// The lock the program asked for, by the request's environment word *env:
// 0 or the engine's lock error (41, not locked, counts as 0).
int32_t vxs_LOKREC(const int32_t *env, int32_t filno, int32_t mode, int32_t record, int32_t recordh,
                   const VX_INPUT *input);
// One engine lock call, logged: the engine's answer.
int32_t vxs_LOKREC2(int32_t filno, int32_t mode, int32_t record, int32_t recordh, const VX_INPUT *input);
// The task id of the first holder of the record's lock (0: none).
int32_t vxs_locktaskid(int32_t filno, int32_t recbyt, int32_t recbyth);
// Reads the record at the reply's position into recptr (*reclen: the room,
// and for variable-length records the length read); with keyno > 0 and
// chkkey, checks that the record carries that key. 0 or the engine's code,
// the reply's err filled.
int32_t vxs_REDIREC(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *recptr, int32_t *reclen, int32_t isvlen,
                    int32_t keyno, const char *chkkey);
// Fills the request's auto-increment field of rec when it is zero (the last
// key's value plus one) or when *last holds the value tried before (plus
// one). 0, or the engine's code; a value that cannot be incremented gives
// the duplicate (2, logical 7).
int32_t vxs_autoinc(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *rec, uint64_t *last);
// Adds rec, with a new auto-increment value after each collision on its
// index: the engine's answer (0 on success).
int32_t vxs_ADDREC(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *rec, int32_t reclen, int32_t isvlen);
// The position of the record an add that answered 0 just put into the data
// file filno (its current record), as GETCURP and vxGETHGH give it. On the
// server the add's own reply names it, which spares the engine call.
void vxs_addedpos(int32_t filno, int32_t *record, int32_t *recordh);
// A zeroed record area of reclen + 1 bytes (null when memory is short),
// freed with vxs_putcrec; a pointer not obtained here is left alone.
void *vxs_getcrec(int32_t reclen);
void vxs_putcrec(void *crec);

// ---- Random read ----
// The ISAM context of a request made current (-1: the one in force, echoed
// as -1): 1, or 0 when the engine refused it.
int32_t vxs_CHGICON(int16_t context, int16_t *replycontext);
// The locks a read frees or takes before it looks for its record: the
// file's record locks (unless it keeps them), prefetched read locks, the
// file lock of an exclusive transaction's first use. 1, or 0 with err.
int32_t vxs_lockpreamble(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out);
// Locks (as the request asks) and reads the record at the reply's position
// into rec (reclen bytes of room), its key checked against chkkey when
// given: the record's length, or 0 with err (a locked record may come back
// with logical 5).
int32_t vxs_getrecord(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *rec, int32_t reclen, int32_t keyno,
                      const char *chkkey);
// Runs op again while it fails with an index and record inconsistency
// (engine code 160 not found by the key check), up to the engine's limit.
int32_t vxs_itimretry(VxCoreOp op, void *input, int32_t l_input, void *output, int32_t *l_output);
// The random read (vxs_read2 without the retry): the record's length, 0 on
// failure; *l_output the reply's length.
int32_t vxs_read(void *input, int32_t l_input, void *output, int32_t *l_output);
int32_t vxs_read2(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Write ----
// 1 when a change runs in a transaction of its own: a transactional file,
// no transaction of the instance, and iict off or the file opened WITH
// ROLLBACK.
int32_t vxs_owntran(const VX_COMM_INPUT *in);
// The WRITE of one record (batches answer 17 for now): the record's
// length, or 0 with err.
int32_t vxs_write(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Rewrite and delete ----
// The REWRITE or DELETE of the record with the request's primary key (or
// at the client's position, key type 0x10000000), run again on an index and
// record inconsistency: the new record's length (rewrite), the length of
// the record read (delete), or 0 with err.
int32_t vxs_rewdel(void *input, int32_t l_input, void *output, int32_t *l_output);
int32_t vxs_rewdel2(void *input, int32_t l_input, void *output, int32_t *l_output);
// The DELETE of the records of a primary key in one engine batch call: the
// request's minlen, or 0 with err.
int32_t vxs_delete(void *input, int32_t l_input, void *output, int32_t *l_output);
// ---- Sequential reads and START ----
// READ NEXT, PREVIOUS, first and last (the operation in keytype & 0xf000),
// or one step of a data scan (keyno 0x1000): the record's length, 0 at an
// end or on failure; *l_output the reply's length. A request with a
// prefetch buffer may get a batch of following records (below).
int32_t vxs_nextprev(void *input, int32_t l_input, void *output, int32_t *l_output);
// vxs_nextprev3 inside the retry on an index and record inconsistency.
int32_t vxs_nextprev2(void *input, int32_t l_input, void *output, int32_t *l_output);
// One index step and its record read, with the position state of the
// reply's env.
int32_t vxs_nextprev3(void *input, int32_t l_input, void *output, int32_t *l_output);
// One step in physical order, from the first record when the reply's env
// has 0x1000000, else after the client's record.
int32_t vxs_datascan(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Prefetch batches ----
// true when a sequential read asks for a batch: a prefetch buffer offered
// on the second NEXT (or, for newer clients, PREVIOUS) in a row.
bool vxs_batch_wanted(const VX_COMM_INPUT *in, const VX_COMM_OUTPUT *out);
// The batch: the first record's reply head with fetret entries of
// following records bounded by fetsiz and the reply room; the entries'
// total length, or 0 with the first read's reply.
int32_t vxs_nextprev_batch(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Batch addition ----
// The records of a batch write (env 0x2000): batrdy entries in the data
// area, each length bounded by it; with env2 0x1 or 0x2 the records before
// a failing one stay and their positions (or numbers) come back. The
// positions' length, or the last record's length; 0 with err.
int32_t vxs_write_batch(void *input, int32_t l_input, void *output, int32_t *l_output);
// The engine's answer r to the last add (of record rec) turned into the
// reply's err and position.
void vxs_write_result(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, int32_t r, const void *rec, bool vlen,
                      bool batch_without_positions);

// START on a key relation, a fraction of an index or the current record: 1
// when positioned (the key's length for a key-only request), 0 with err.
int32_t vxs_start(void *input, int32_t l_input, void *output, int32_t *l_output);

// ---- Copy and SQL information ----
// Every record of the open source into the open target, by batches in
// physical order (a raw copy between files that store records alike) or
// record by record: 1 when the source's end was reached, else 0 with err.
int32_t vxs_copy(void *input, int32_t l_input, void *output, int32_t *l_output);
// The SQL information of the open file: stored (a sign byte or an XDD
// text in the data area) or read (neither): 1, or 0 with err.
int32_t vxs_sqlinfo(void *input, int32_t l_input, void *output, int32_t *l_output);
// The maintenance of an open request on the opened file (the definition,
// create blocks and information block of the open): 1, or 0 with the
// reply's err; the file is closed either way (filno -1).
int32_t vxs_openmaint(VX_OPEN_INPUT *in, VX_OPEN2_OUTPUT *out, IFIL *ifil, XCREblk *xcb, int32_t nxcb, RESINFO *info,
                      int32_t alone);

// ---- Add index ----
// The request's keys added to its open data file, and to the key part of
// the file information: 1, or 0 with err.
int32_t vxs_addidx(void *input, int32_t l_input, void *output, int32_t *l_output);
