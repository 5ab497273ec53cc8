// ODS4's connection and cursor records and the routines its units share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cobexec/cvtdata.h"
#include "cobexec/xfd.h"
#include "qm/qdb.h"
#include "qm/qval.h"

namespace ods {

constexpr int kWorkSize = 4096;
constexpr int kMaxDirs = 64;

// The five catalog files the driver reads.
enum { CAT_TABLES, CAT_COLUMNS, CAT_INDEXES, CAT_XCOLUMNS, CAT_CONDITIONS, CAT_COUNT };

// The column attribute of an integer field stored big-endian (with 8) with
// its sign bit inverted: the form CRETAB gives integer columns, whose bytes
// sort in the order of their values, as an index compares them.
constexpr int kAttrOrdered = 128;

// A column of a table description (ROWID is the last one).
struct ColDesc {
  char name[31];
  int voff;  // value slot in the row buffer
  int vlen;  // room of the slot's value
  int type, length, digits, scale, origtype, roffset, rlength, attributes, condition;
  bool nullable;
  char format[31];
};

// Whether the field of d at f holds NULL: an ordered signed binary field's
// zero bytes (its lowest value, which no number is stored as).
bool binary_reads_null(const ColDesc &d, const unsigned char *f);

// A table as DESCRIBE found it in the catalog, with what the scan needs.
struct Table {
  unsigned char key[90];  // database, owner, name
  char ttype;
  int reclen, org, attributes, occurs;
  CvtInfo cvt;
  std::vector<ColDesc> cols;
  std::vector<WDS_KEY> keys;  // in the order answered, ROWID's last
  std::string filename, owner, name;
  int rowlen;  // bytes of the row buffer the values take
  // The record-type conditions, for A4TestCOBOLCond: one field per column.
  XfdRecord xfd;
  std::vector<XfdField> xfields;
  std::vector<XfdCondition> xconds;
  int levels;    // subtables: OCCURS levels (occurrence-number columns)
  int group_lo, group_span;  // subtables: the group columns' span
};

struct Cursor;

// An open data file, shared by the cursors that read it. The handle has one
// position: user is the cursor whose scan last moved it. A file closes with
// its last cursor, except one written or read for update in a transaction,
// which stays open until the transaction ends. Between requests an indexed
// file that holds no locks for a transaction is parked: a query the ODBC
// driver keeps prepared keeps its cursor, and so the file, but another
// process may then remove, rename or make the file as if it were closed.
struct OpenFile {
  OpenFile *next;
  std::string path, owner, table;
  int mode, org, uses;
  void *handle;
  const Cursor *user = nullptr;
  // Used by a cursor described for update: inside a transaction it may
  // hold the locks of the records written or read for update, and stays
  // open until the transaction ends.
  bool for_update = false;
  bool parked = false;  // k5_park since the last request that used it
  bool gone = false;    // its name no longer leads to the file: no new cursor takes it
};

struct Scan;

struct Cursor {
  int ncols;
  int organisation;
  void *file;
  Table *table;
  OpenFile *of;
  Scan *scan;
  // Described for update (a query FOR UPDATE, INSERT, UPDATE or DELETE):
  // its reads lock their records. A query's reads lock none, also in a
  // transaction, whose files are open for input and output only so that
  // the records it writes are locked.
  bool for_update;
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
  bool txopen;          // a Keldra transaction was begun and not yet ended
  bool connected;       // counted among the users of the Keldra library
  int timeout;          // read time-out in seconds, 0 none
  int maxcols;          // the engine's column limit (CMAX at CONFIG)
  void *cat[CAT_COUNT];
  char *catpath[CAT_COUNT];
  WDS *cur_wds;     // the request being served (for the conversions' errors)
  // filename_wildcard: search and replace texts of one length, pair by pair.
  char *wild_search[kMaxDirs], *wild_replace[kMaxDirs];
  int nwild;
  OpenFile *files;  // the data files open, newest first
  std::vector<Table *> *cache;  // catalog_cache: descriptions kept until FREE
};

// The error answer: "KELDRA: " and the text, RET 2, DEC -1; the length.
int WDS149(WDS *w, const char *prefix, const char *format, ...) __attribute__((format(printf, 3, 4)));
// After WDS149 for a failed Keldra call: "," and the library's text, DEC
// the negated error number.
void keldra_detail(WDS *w, Conn *c);
const char *keldra_text(int code);

void do_connect(WDS *w, Conn *c);
// DESCRIBE of the table named by WBP/WBL (owner OWP/OWL).
void do_describe(WDS *w, Conn *c, Cursor *cur);
// Gives back what CONNECT took (files, settings, the library's count).
void release_connection(Conn *c);

// The debug log's line (a newline added) when the debug level is above 0.
void debug_line(Conn *c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// At debug level 2 and above: a conversion's title, the value and the
// column ("QDA ..." and "DDP ..." lines), or with value null the field.
void log_conversion(Conn *c, const char *title, const QVAL *value, const ColDesc &d,
                    const unsigned char *field);
// The debug lines of one Keldra positioning.
void log_find_fnc(Conn *c, const char *title, const unsigned char *key, int keylen, int keynum,
                  int mode, bool next);

// Opens the cursor's data file (shared with other cursors), for input and
// output when for_update or while a transaction is open; false after the
// error answer.
bool open_data_file(WDS *w, Conn *c, Cursor *cur, bool for_update);
// Ends the cursor's scan, closes its file (by use count) and forgets its
// table description.
void close_cursor(Conn *c, Cursor *cur);
// Closes the files that no cursor uses: all of them, or those of one
// table (owner and name without trailing blanks), or with io_only those
// opened for input and output.
void close_idle_files(Conn *c, const std::string *owner = nullptr, const std::string *table = nullptr,
                      bool io_only = false);
// The process's connections, whose unused files of a table close before the
// table's file is removed: made by CONFIG, forgotten by FREE.
void track_connection(Conn *c, bool live);
void close_idle_files_everywhere(const std::string &owner, const std::string &table);
// At the end of each request: the files that hold no transaction's locks
// are parked. Before a cursor's request: its file taken back; one whose
// name no longer leads to it is left, and with reopen (OPEN, OPENFETCH)
// the name is opened again (the file made again there is read, a missing
// one is the open's error answer). False after the error answer.
void park_idle_files(Conn *c);
bool unpark_file(WDS *w, Conn *c, Cursor *cur, bool reopen);
// OPEN (25) and OPENFETCH (7); FETCH and FETCHNEXT (8, 9).
void do_open(WDS *w, Conn *c, Cursor *cur, bool fetch);
void do_fetch(WDS *w, Conn *c, Cursor *cur);

// The conversions of one column (0 done; see convert.cpp for the codes).
int cnvt_output(Conn *c, QVAL *out, const CvtInfo *cvt, const ColDesc &d, const unsigned char *f,
                int *empty);
int cnvt_input(Conn *c, const QVAL *v, const CvtInfo *cvt, const ColDesc &d, unsigned char *f, int mode);
int put_input(Conn *c, const QVAL *v, const ColDesc &d, const CvtInfo *cvt, unsigned char *f);

// The record the cursor's last FETCH read (a subtable's parent record and
// the occurrence numbers of the row), its record number; false when the
// cursor has answered no row since it was opened.
bool last_record(Cursor *cur, unsigned char **rec, long *recno, const int **occ);
// INSERT, UPDATE and DELETE (26, 27, 28) on the cursor's table.
void do_write(WDS *w, Conn *c, Cursor *cur);
// COMMIT and ROLLBACK (3, 4): the open transaction ended, the next begun
// when OPT asks it.
void do_transaction(WDS *w, Conn *c);
// RELEASE and FREE: an open transaction rolled back.
void rollback_open_transaction(Conn *c);

// CRETAB (29) and DROPTAB (30): a table's catalog rows added, or removed
// with its data file.
void do_cretab(WDS *w, Conn *c);
void do_droptab(WDS *w, Conn *c);
// CREIDX (31), DROPIDX (32): an index of a CRETAB table whose file does
// not exist yet; CDP holds a pair a key column (its name in 30 bytes, then
// 1 ascending or 0 descending). CRESYN (33), DROPSYN (34): SYNONYM_.
void do_creidx(WDS *w, Conn *c);
void do_dropidx(WDS *w, Conn *c);
void do_cresyn(WDS *w, Conn *c);
void do_dropsyn(WDS *w, Conn *c);

void WDSDUMP(const WDS *w, FILE *out, int zero);
void print_hex(const void *area, long len, FILE *out);

}  // namespace ods
