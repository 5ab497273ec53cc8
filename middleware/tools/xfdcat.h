// The catalog builder's run state and the routines its units share: the
// options, the log, the catalog file handles, the Keldra error text and the
// table lookup (xfdcat.cpp); the XFD run (xfdconv.cpp); the record-type
// views and the OCCURS subtables (xfdview.cpp).
#pragma once

#include <csetjmp>
#include <cstdio>

#include "cobexec/xfd.h"
#include "qm/ostcat.h"
#include "qm/qctx.h"

namespace xfdcat {

struct Options {
  bool create = false, update = false, keep_users = false, verbose = false, banner = true;
  int users = 0;  // 0 none, 1 users, 2 users and rights
  bool users_asked = false;  // -p given (users may drop to 0 with -n)
  const char *owner = "PUBLIC";
  const char *catdir = nullptr;
  const char *xfddir = ".";
  int sign = -1;
  int first_name = -1;  // argument index after -a / -u
  const char *listfile = nullptr;
  char **namev = nullptr;  // the XFD names after -a or -u
  int names = 0;
};

extern Options g_opt;
extern FILE *g_log;
extern QMBCTX *g_ctx;
extern jmp_buf g_env;  // the library context's errors jump back to the run

// Handles in the order the files are opened; the second COLUMNS handle
// walks while the first reads and writes.
enum { H_TABLES, H_COLUMNS, H_COLUMNS2, H_INDEXES, H_XCOLUMNS, H_DEPENDS, H_VIEWS, H_FORKEYS,
       H_CONDITIONS, H_COUNT };
extern void *g_h[H_COUNT];

void log_line(const char *prefix, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
#define INFO(...) \
  do { if (::xfdcat::g_opt.verbose) ::xfdcat::log_line("Information: ", __VA_ARGS__); } while (0)
#define ERROR(...) ::xfdcat::log_line("Error: ", __VA_ARGS__)

// The Keldra library's text for its last error.
const char *keldra_error();
// Looks a table up by the first 90 bytes of its row (database, owner,
// name); with remove its definition and the views on it are removed. 1
// found, 0 not found, -1 on a library error.
int lookup_table(const unsigned char *key, bool remove);

// The XFD run over the names of -a/-u or the -f file: the exit status.
int xfd_run();

// Writes a row (checksum set here when the file has one) through handle
// h; false after logging "%s: %s" with label and the library's text.
bool write_row(int h, unsigned char *row, int len, const char *label);
// Fills a column row (owner and table already in it) from a field by the
// field-to-column rule.
void do_column(const XfdField &f, unsigned char *crow);
// One view per named record type of the table just written; 0, or 1
// after logging the error.
int do_views(const XfdRecord *x, const unsigned char *trow, const unsigned char *ctemplate);
// The subtables of the table's OCCURS groups; keynum is the number of the
// base table's first unique key. 0, or 1 after logging the error.
int do_subtable(XfdRecord *x, const unsigned char *trow, const unsigned char *ctemplate, int keynum);

}  // namespace xfdcat
