// The engine context: the runtime library's context followed by what the
// engine keeps per QDB block (options, sort settings, date masks, the log
// and the statement being parsed).
#ifndef ZLR4_ZCTX_H
#define ZLR4_ZCTX_H

#include <cstdio>

#include "qm/qctx.h"
#include "qm/qmem.h"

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
};

#endif
