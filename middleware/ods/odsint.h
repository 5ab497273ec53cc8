// ODS4's connection and cursor records and the routines its units share.
#pragma once

#include <cstdio>

#include "qm/qdb.h"

namespace ods {

constexpr int kWorkSize = 4096;
constexpr int kMaxDirs = 64;

// The five catalog files the driver reads.
enum { CAT_TABLES, CAT_COLUMNS, CAT_INDEXES, CAT_XCOLUMNS, CAT_CONDITIONS, CAT_COUNT };

struct Cursor {
  int ncols;
  int organisation;
  void *file;
};

struct Conn {
  int ncursors;
  Cursor *cursors;
  char *work;  // kWorkSize bytes: paths, messages
  // Settings of CONNECT.
  char *dirs[kMaxDirs];
  int ndirs;
  char *dictdir;
  char *suffix;
  char dbname[30];
  int dblen;
  char owner[30];
  int ownerlen;
  int debug;
  FILE *log;
  int century;
  bool catalog_cache;
  int null_alpha_read, null_alpha_write, null_numeric_read, null_numeric_write;
  int invalid_numeric;
  int file_case;  // 0 as is, 1 upper, 2 lower
  bool oem;
  bool readonly_fixed;  // the settings made the whole connection read-only
  bool readonly;        // switched by COMMAND 24
  bool transactions;
  bool connected;       // counted among the users of the Keldra library
  int timeout;          // read time-out in seconds, 0 none
  int maxcols;          // the engine's column limit (CMAX at CONFIG)
  void *cat[CAT_COUNT];
  char *catpath[CAT_COUNT];
};

// The error answer: "KELDRA: " and the text, RET 2, DEC -1; the length.
int WDS149(WDS *w, const char *prefix, const char *format, ...) __attribute__((format(printf, 3, 4)));
// After WDS149 for a failed Keldra call: "," and the library's text, DEC
// the negated error number.
void keldra_detail(WDS *w, Conn *c);
const char *keldra_text(int code);

void do_connect(WDS *w, Conn *c);
// DESCRIBE of the table named by WBP/WBL (owner OWP/OWL).
void do_describe(WDS *w, Conn *c);
// Gives back what CONNECT took (files, settings, the library's count).
void release_connection(Conn *c);

void WDSDUMP(const WDS *w, FILE *out, int zero);
void print_hex(const void *area, long len, FILE *out);

}  // namespace ods
