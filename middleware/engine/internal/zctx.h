// The engine context: the runtime library's context followed by what the
// engine keeps per QDB block (options, sort settings, date masks, the log
// and the statement being parsed).
#ifndef ZLR4_ZCTX_H
#define ZLR4_ZCTX_H

#include <csetjmp>
#include <cstdio>

#include "qm/qctx.h"
#include "qm/qdb.h"
#include "qm/qmem.h"
#include "qm/qsys.h"

// Bits of the option word (SET OPTION name ON/OFF).
enum : unsigned {
  ZOPT_TREE = 0x10,
  ZOPT_EXPR = 0x20,
  ZOPT_HASH = 0x40,
  ZOPT_TRACE = 0x80,
  ZOPT_QDB = 0x100,
  ZOPT_OPTIMIZE = 0x200,
  ZOPT_ERROR = 0x400,
  ZOPT_COMPSORT = 0x800,
  ZOPT_TMPINDEX = 0x1000,
  ZOPT_OJNESTON = 0x2000,
  ZOPT_PLAN = 0x4000,
  ZOPT_MKEYOP = 0x8000,
  ZOPT_PREOPT = 0x10000,
  ZOPT_RECORD = 0x40000,
  ZOPT_XML = 0x80000,
};

enum { ZCTX_NMASKS = 4, ZCTX_MASKMAX = 63 };

// States of a cursor's statement.
enum { ZCU_FREE = 0, ZCU_PARSED = 2, ZCU_NORMALISED = 3, ZCU_BOUND = 4, ZCU_PREOPT = 5,
       ZCU_EXECUTABLE = 6 };

// A cursor record: what the entry and the prepare keep so far. The binder
// and the plan generator add their parts.
struct ZCU {
  int state;      // ZCU_*
  int kind;       // the root node's kind of the prepared statement
  int nparms;     // parameters the statement holds
  void **parms;   // their value pointers (nparms of them, in the statement chain)
  QMEHEAP *chain; // the statement chain: what lives as long as the statement
  int rows;       // rows fetched or affected by the last run
};

// Transaction modes.
enum { ZTX_NONE = 0, ZTX_EXPLICIT = 1, ZTX_AUTOCOMMIT = 2 };

// User rights bits.
enum { ZRIGHT_DBA = 1, ZRIGHT_CONNECT = 2, ZRIGHT_RESOURCE = 4 };

struct ZCTX {
  QMBCTX mb;             // first, so that a ZCTX is a QMBCTX
  unsigned options;      // ZOPT_* bits
  int sortpages;         // total pages of a sort
  int sortmempages;      // pages of a sort held in memory
  int heapblock;         // heap-block size of the chains
  int sortpagesize;
  int mergesize;
  int maxoptloop;
  int opstix;
  char masks[ZCTX_NMASKS][ZCTX_MASKMAX + 1];  // date masks, 0-terminated
  FILE *log;             // the log: standard output unless LOGFILE opened one
  bool ownlog;           // the log was opened by LOGFILE
  QMEHEAP *parse;        // the statement's parse chain
  const char *stmt;      // the statement text being parsed and its length
  int stmtlen;
  // Normalisation of one PROJECT: the aggregates collected (cell list)
  // and their count, the number of grouping columns, the select list's
  // columns (cells) for the HAVING check, a full outer join met.
  void *aggregates;
  int aggcount;
  int groupcols;
  void *havingcols;
  bool ojfull;

  // ---- the entry's state, per QDB block ----
  QDB *qdb;              // the block being served
  QMEHEAP *request;      // the per-request chain, emptied at every request
  WDS wds;               // the data-source block; wds.ENT the entry in use
  unsigned char slots[256];  // data-source cursor slots, 255 free
  int ncursors;          // cursors granted at CONFIG
  ZCU *cursors;          // ncursors + 1 records; [0] is the internal cursor
  ZCU viewcur;           // the internal cursor of the view reader
  ZCU catcur;            // the internal cursor of the engine's catalog statements
  int maxcols;           // CONFIG's maximum column count
  unsigned char *descarea;   // maxcols * 102 bytes of data-source descriptions
  unsigned char *work;   // the work buffer of parameter values
  int worklen;
  char *queue;           // statements left behind by a request, each 0-ended
  int queuelen, queueused;
  bool internal;         // the statement being run is one of the engine's own
  bool qualified;        // COMMAND 29: qualified names in descriptions
  bool blankcmp;         // the source compares character values without trailing blanks
  char user[31];         // connected user, upper case
  char dsname[256];      // data-source name
  int rights;            // ZRIGHT_* bits
  bool hasauths;         // the catalog holds the rights table
  int txmode;            // ZTX_*
  bool txopen;           // a data-source transaction is open
  int fetchlimit;        // seconds; 0 none
  QDBIPCSLOT ipc;        // the optional IPC library
  FILE *initsql;         // the INITSQL file while CONNECT reads it
};

// The cursor record of a request's CUR (-1 the internal one), or null when
// CUR names none.
inline ZCU *ZCURSOR(ZCTX *ctx, int cur) {
  if (cur < -1 || cur >= ctx->ncursors) return nullptr;
  return &ctx->cursors[cur + 1];
}

#endif
