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

enum { ZCU_MAXTAB = 63, ZCU_MAXSUBQ = 32, ZCU_NBUF = 256 };

struct ZPL;
struct ZDESC;
struct QVAL;

// A table entry of a statement: a table, view or inline view named in it.
struct ZCUTAB {
  int CUR;        // data-source cursor slot, -1 none
  int state;      // the WDS code of the next fetch
  int scope;      // the query level that names it
  int bound;      // 1 once complete (never for inline views)
  int BNO;        // row buffer number
  int MTL;        // row length
  int NCO;        // columns, the row identifier (last) included
  int NKD;        // keys
  char dbname[30], owner[30], name[30];  // blank-padded
  void **cols;    // NCO XDATAREF column records
  int *refs;      // NCO reference counts
  WDS_KEY *keys;  // NKD keys
  unsigned char *buf;  // the row buffer (buflen bytes), made by the plan
  int buflen;
};

// A cursor record: the statement prepared in it and what the binder adds.
// A subquery of an expression gets a cursor of its own, linked to its
// parent, in the statement chain of the top cursor.
struct ZCU {
  int state;      // ZCU_*
  int kind;       // the root node's kind of the prepared statement
  int nparms;     // parameters the statement holds
  void **parms;   // their value pointers (nparms of them, in the statement chain)
  unsigned char *parmarea;  // where the values were bound last (in the chain), reused by a reopening
  int parmsize;
  QMEHEAP *chain; // the statement chain: what lives as long as the statement
  QMEHEAP *tree;  // the statement's parse chain, kept with its plan
  int rows;       // rows fetched or affected by the last run
  // Binding.
  int scope;      // the query level being bound
  int bctx;       // binding context of the expression being bound
  bool groupctx;  // a GROUP was bound: plain columns must be grouping columns
  bool hassources;// the statement holds views or inline views
  bool outbound;  // the select list is bound
  int NOC;        // output columns
  int NUC;
  int totalcols;  // columns of all entries, without row identifiers
  int OBL;
  int nsorts;
  int NSQ;
  ZCU *subq[ZCU_MAXSUBQ];
  ZCU *parent;
  int level;
  int stmtkind;   // 0 query, 1 INSERT/UPDATE/DELETE, 2 data definition
  void **outcols;
  void *root;
  int NTB;
  ZCUTAB *tabs[ZCU_MAXTAB];
  int nbuf;       // buffer numbers taken
  bool forupdate;
  int writeqno;   // the table entry DELETE and UPDATE write (a view's base table)
  // The plan and its run.
  ZPL *plan;      // the executable plan, in the statement chain
  QMEHEAP *run;   // what a run keeps (sorted rows, accumulators), emptied by ZEXINIT
  ZDESC *outdesc; // descriptions of the output columns (NOC of them)
  int nout;
  // The row that expressions' output columns read and the group whose row
  // grouping columns are read from.
  QVAL **frow;
  int fncol;
  ZPL *fgrp;
  // A fetch: the encoded row that did not fit the last result buffer, and
  // whether the plan has no more rows.
  unsigned char *pend;
  int pendlen;
  bool ended;
  bool started;
  // The optimiser's counts for the plan dump: keys used, key conditions,
  // predicates left, trial plans made and the number of the one chosen.
  int optkeys, optcols, optands, opttrials, optchosen;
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
  // Binding of one statement: its chain, the running scope and column id
  // counters, the data-source key area.
  QMEHEAP **stmtchain;
  int scopectr;
  int cuictr;
  unsigned char *keyarea;
  // Temporaries of expression evaluation, emptied between the rows of the
  // top statement.
  QMEHEAP *rowchain;
  int records;           // the RECORD option's file counter
  int sortfiles;         // the counter of the sorts' paging files "ZEX%d"
  bool tmprestarted;     // this request was restarted for a temporary index
};

// The cursor record of a request's CUR (-1 the internal one), or null when
// CUR names none.
inline ZCU *ZCURSOR(ZCTX *ctx, int cur) {
  if (cur < -1 || cur >= ctx->ncursors) return nullptr;
  return &ctx->cursors[cur + 1];
}

#endif
