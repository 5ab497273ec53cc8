/* Runs statements through ZLR4.so over the real ODS4 as the client
   interface would: a 25-customer Keldra file and a file of orders the test
   writes, described by a catalog xfdcat makes from engine/testdata. It
   checks the descriptions OPEN answers, the rows FETCH and FETCHNEXT
   answer (sizes, the result buffer's limits), the rows of the queries the
   engine plans (filters, sorts, groups, unions, joins, subqueries,
   functions), parameters, and the fetch time limit over a data source
   that is slow to answer. Exits non-zero when a check failed. */
#define _GNU_SOURCE
#include <crypt.h>
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "kelmo/statusw.h"
#include "qm/qdb.h"
#include "qm/qnum.h"

typedef int (*DllEntry)(QDB *);
typedef const char *(*CallsFn)(void);
typedef void (*ResetFn)(void);

static DllEntry dll;
static CallsFn ds_calls;
static ResetFn ds_reset;
static int failures;

#define CHECK(cond, ...)                                                 \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond);         \
      fprintf(stderr, __VA_ARGS__);                                      \
      fputc('\n', stderr);                                               \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

static char msg[512];
static unsigned char result[16384];
static char home[256];

static void request(QDB *q, int fnc, int cur, const char *text) {
  q->FNC = (unsigned char)fnc;
  q->CUR = (short)cur;
  q->SBP = (char *)text;
  q->SBL = text ? (int)strlen(text) : 0;
  q->MBP = msg;
  q->MBL = sizeof msg;
  q->RBP = result;
  if (q->RBS == 0) q->RBS = sizeof result;
  q->RET = -1;
  q->MSL = -1;
  memset(msg, 0, sizeof msg);
  dll(q);
}

static void expect_error(const QDB *q, const char *text, int dec, int line) {
  const int n = (int)strlen(text);
  if (q->RET != 2 || q->DEC != dec || q->MSL != n || strncmp(msg, text, (size_t)n) != 0) {
    fprintf(stderr, "%s:%d: expected '%s' (DEC %d), got RET %d DEC %d '%.*s' (MSL %d)\n", __FILE__, line,
            text, dec, q->RET, q->DEC, q->MSL > 0 ? q->MSL : 0, msg, q->MSL);
    ++failures;
  }
}
#define EXPECT_ERROR(q, text, dec) expect_error(q, text, dec, __LINE__)

static int expect_ok(const QDB *q, int line) {
  if (q->RET != 0) {
    fprintf(stderr, "%s:%d: RET %d DEC %d '%.*s'\n", __FILE__, line, q->RET, q->DEC, q->MSL, msg);
    ++failures;
    return 0;
  }
  return 1;
}
#define EXPECT_OK(q) expect_ok(q, __LINE__)

static void config(QDB *q, int cursors, int maxcols) {
  memset(q, 0, sizeof *q);
  memcpy(q->tag, "DBDB", 4);
  q->AUX = (unsigned short)maxcols;
  request(q, QDB_CONFIG, cursors, NULL);
}

static void write_file(const char *name, const char *text) {
  char path[512];
  snprintf(path, sizeof path, "%s/%s", home, name);
  FILE *f = fopen(path, "w");
  if (f == NULL) {
    perror(path);
    exit(1);
  }
  fputs(text, f);
  fclose(f);
}

/* The record of key in the file as a COBOL program reads it, or "" when
   there is none. */
static const char *keldra_record(const char *file, const char *params, const char *key) {
  static char rec[128];
  char path[512];
  snprintf(path, sizeof path, "%s/data/%s", home, file);
  rec[0] = '\0';
  void *h = k5_open(path, 0, params);
  CHECK(h != NULL, "k5_open %s", path);
  if (h == NULL) return rec;
  char buf[128] = {0};
  memcpy(buf, key, strlen(key));
  /* Without a lock, as a program reads while the engine's handle holds the
     record it wrote last. */
  short *no_lock = Astdlib_f_no_lock();
  const short kept = *no_lock;
  *no_lock = 1;
  const int n = k5_read(h, buf, 0);
  *no_lock = kept;
  if (n <= 0 && *Astdlib_f_errno() != 8) fprintf(stderr, "keldra_record %s: error %d\n", key, *Astdlib_f_errno());
  if (n > 0) {
    memcpy(rec, buf, (size_t)n);
    rec[n] = '\0';
  }
  k5_close(h);
  return rec;
}

/* ---- the fixture ---- */

static const char *const kNames[25] = {"ADAMS", "BAKER", "CLARK", "DAVIS",  "EVANS",    "FOSTER",  "GREEN",
                                       "HILL",  "IRWIN", "JONES", "KING",   "LEWIS",    "MOORE",   "NASH",
                                       "OWEN",  "PRICE", "QUINN", "REED",   "SMITH",    "SMITHERS", "SMIRNOV",
                                       "TAYLOR", "UNDERWOOD", "VANCE", "WHITE"};
static const char *const kCities[4] = {"OSLO", "ROME", "PARIS", "LIMA"};

static void make_file(const char *name, const char *sizes, const char *keys, char recs[][64], int n, int len) {
  char path[512];
  snprintf(path, sizeof path, "%s/data/%s", home, name);
  CHECK(k5_make(path, NULL, NULL, sizes, keys, NULL) != 0, "k5_make %s", path);
  void *h = k5_open(path, 2, sizes);
  CHECK(h != NULL, "k5_open %s", path);
  if (h == NULL) return;
  for (int i = 0; i < n; ++i) CHECK(k5_write(h, recs[i], len) != 0, "k5_write %d", i);
  k5_close(h);
}

/* CUSTOMER: number i, name, balance i * 37.25, city by i mod 4, born on
   day i of month i mod 12 + 1 of 1990. ORDERS:
   five orders, the last one of a customer that does not exist. */
static void setup_home(const char *xfdcat, const char *builddir, const char *fixtures) {
  char cmd[2048];
  snprintf(home, sizeof home, "/tmp/zexec_test_XXXXXX");
  if (mkdtemp(home) == NULL) {
    perror("mkdtemp");
    exit(1);
  }
  snprintf(cmd, sizeof cmd,
           "cd '%s' && mkdir data && OSTRIVA_HOME='%s' '%s' -z -c -d cat >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s' -a customer orders kcust >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s/../../tools/testdata' -a multi pair rel seq >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s' -a 'customer#WCUST#wcust' >/dev/null",
           home, builddir, xfdcat, builddir, xfdcat, fixtures, builddir, xfdcat, fixtures, builddir, xfdcat,
           fixtures);
  CHECK(system(cmd) == 0, "xfdcat");
  static char cust[25][64];
  for (int i = 1; i <= 25; ++i) {
    const int cents = i * 3725;
    char rec[64];
    snprintf(rec, sizeof rec, "%06d%-20s%07d%-12s1990%02d%02d", i, kNames[i - 1], cents, kCities[i % 4], i % 12 + 1,
             i);
    memcpy(cust[i - 1], rec, 53);
  }
  make_file("customer", "53,53,1", "1,0,6,0", cust, 25, 53);
  static char orders[5][64];
  static const int kOrders[5][2] = {{19, 100}, {19, 250}, {3, 75}, {21, 40}, {99, 10}};
  for (int i = 0; i < 5; ++i) {
    char rec[64];
    snprintf(rec, sizeof rec, "%04d%06d%05d", i + 1, kOrders[i][0], kOrders[i][1]);
    memcpy(orders[i], rec, 15);
  }
  make_file("orders", "15,15,1", "1,0,4,0", orders, 5, 15);
  /* WCUST: a copy of CUSTOMER that the tests of writes change. */
  make_file("wcust", "53,53,1", "1,0,6,0", cust, 25, 53);
  static char multi[4][64] = {"00001AANNA          ", "00002B00042restdata9", "00003AANTON         ",
                              "00004Zsomething    9"};
  make_file("multi", "20,20,1", "1,0,5,0", multi, 4, 20);
  /* KCUST: the customers with keys on the number, the city and the name;
     the cities by i mod 4 as in CUSTOMER, ROMA for 1, 5, 9, ... */
  static const char *const kKCities[4] = {"OSLO", "ROMA", "PARIS", "LIMA"};
  static char kcust[25][64];
  for (int i = 1; i <= 25; ++i) {
    char rec[64];
    snprintf(rec, sizeof rec, "%06d%-20s%-12s", i, kNames[i - 1], kKCities[i % 4]);
    memcpy(kcust[i - 1], rec, 38);
  }
  make_file("kcust", "38,38,3", "1,0,6,0,1,1,12,26,1,1,20,6", kcust, 25, 38);
  /* PAIRS: a key of two columns, GRP and SEQ, 1 to 3 each. */
  static char pairs[9][64];
  for (int i = 0; i < 9; ++i) {
    char rec[64];
    snprintf(rec, sizeof rec, "%03d%03dT%03d", i / 3 + 1, i % 3 + 1, i);
    memcpy(pairs[i], rec, 10);
  }
  make_file("pair", "10,10,1", "2,0,3,0,3,3", pairs, 9, 10);
  /* REL: a relative file of three records, the second one's slot empty
     after a delete, so that record 3 is the last. */
  {
    char path[512];
    snprintf(path, sizeof path, "%s/data/rel", home);
    CHECK(Ar_make(path, "10,10", NULL) != 0, "Ar_make %s", path);
    void *h = Ar_open(path, 2, 10, 10, NULL);
    CHECK(h != NULL, "Ar_open %s", path);
    static char kRel[4][11] = {"AAAA123456", "BBBB000102", "XXXX000000", "CCCC235959"};
    for (int i = 0; h != NULL && i < 4; ++i) CHECK(Ar_write(h, kRel[i], 10, -1) != 0, "Ar_write %d", i);
    if (h != NULL) {
      CHECK(Ar_delete(h, 3) != 0, "Ar_delete 3");
      Ar_close(h);
    }
    /* SEQ: the same records in a sequential file, the deleted one left
       out. */
    snprintf(path, sizeof path, "%s/data/seq", home);
    CHECK(As_make(path, "10,10") != 0, "As_make %s", path);
    h = As_open(path, 1, 10, -1, 0, 32, 0, 0);
    CHECK(h != NULL, "As_open %s", path);
    for (int i = 0; h != NULL && i < 4; ++i)
      if (i != 2) CHECK(As_write(h, kRel[i], 10, 0) != 0, "As_write %d", i);
    if (h != NULL) As_close(h, 0);
  }
  char text[1024];
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\n", home, home);
  write_file("custds", text);
  /* The writes' sources: with a transaction log, and read-only. */
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\nlog_dir %s/data\n", home, home, home);
  write_file("wrds", text);
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\nread_only yes\n", home, home);
  write_file("rods", text);
  setenv("OSTRIVA_HOME", home, 1);
  char msgfile[1024];
  snprintf(msgfile, sizeof msgfile, "%s/lib/sql.msg", builddir);
  setenv("OSTRIVA_MSG_FILE", msgfile, 1);
}

/* ---- rows as text ---- */

static int ncols;
static unsigned char dtys[64];
static char names[64][100];

/* The descriptions OPEN answered: their types and names. */
static void take_description(const QDB *q) {
  ncols = q->NCO < 64 ? q->NCO : 64;
  int at = ncols * (int)sizeof(QDBCOLD);
  for (int i = 0; i < ncols; ++i) {
    QDBCOLD d;
    memcpy(&d, result + sizeof d * (size_t)i, sizeof d);
    dtys[i] = d.dty;
    snprintf(names[i], sizeof names[i], "%.*s", d.namelen, (const char *)result + at);
    at += d.namelen;
  }
}

/* The rows of the result buffer appended to out: values joined by ",",
   rows ended by ";"; numbers in their decimal form, NULL as NULL. */
static void render(const QDB *q, char *out, size_t room) {
  int pos = 0;
  for (int r = 0; r < q->NRA; ++r) {
    for (int c = 0; c < ncols; ++c) {
      const unsigned char *data;
      int len;
      if (!QDBRGET(q->RBP, q->RBL, &pos, &data, &len)) {
        CHECK(0, "row %d column %d past RBL %d", r, c, q->RBL);
        return;
      }
      char v[128];
      if (len == 0)
        snprintf(v, sizeof v, "NULL");
      else if (dtys[c] == QDT_NUM)
        v[QCVN2S(data, len, v, 60, 0)] = '\0';
      else if (dtys[c] == QDT_INT && len == 4) {
        int x;
        memcpy(&x, data, 4);
        snprintf(v, sizeof v, "%d", x);
      } else
        snprintf(v, sizeof v, "%.*s", len, (const char *)data);
      size_t k = strlen(out);
      snprintf(out + k, room - k, "%s%s", c ? "," : "", v);
    }
    size_t k = strlen(out);
    snprintf(out + k, room - k, ";");
  }
  CHECK(pos == q->RBL, "RBL %d, rows end at %d", q->RBL, pos);
}

/* Every row of an opened cursor: FETCH, then FETCHNEXT until ARS 1. */
static const char *fetch_all(QDB *q, int cur, int nre) {
  static char out[8192];
  out[0] = '\0';
  q->NRE = (unsigned short)nre;
  request(q, QDB_FETCH, cur, NULL);
  for (int rounds = 0; rounds < 100; ++rounds) {
    if (!EXPECT_OK(q)) return "ERROR";
    render(q, out, sizeof out);
    if (q->ARS == 1) return out;
    request(q, QDB_FETCHNEXT, cur, NULL);
  }
  return "NO END";
}

static const char *query(QDB *q, const char *sql) {
  request(q, QDB_OPEN, 0, sql);
  if (!EXPECT_OK(q)) return msg;
  take_description(q);
  return fetch_all(q, 0, 7);
}

static void connect_keldra(QDB *q, int maxcols);
static const char *read_log(const char *path);

/* A statement given as the XML form of its tree, and the trees traced as
   XML with the XML option. */
static void test_xml(void) {
  static const char kStmt[] =
      "<PROJECT NUM='1' P='Y'>\n"
      " <COLUMN NMP='Y'><IDENT>NAME</IDENT></COLUMN>\n"
      " <FILTER PVP='Y' P='Y'>\n"
      "  <EQU LTP='Y' RTP='Y'><COLUMN NMP='Y'><IDENT>CUST_NO</IDENT></COLUMN><PARM/></EQU>\n"
      "  <TABLE TNP='Y'><IDENT>CUSTOMER</IDENT></TABLE>\n"
      " </FILTER>\n"
      "</PROJECT>\n";
  QDB q;
  connect_keldra(&q, 50);
  {
    const int two[1] = {2};
    unsigned char buf[16];
    QDBPHDR h = {1, 1};
    QDBPDESC d = {QDT_INT, 0, 4, 1};
    static unsigned char desc[16];
    memcpy(desc, &h, sizeof h);
    memcpy(desc + sizeof h, &d, sizeof d);
    buf[0] = 1;
    memcpy(buf + 4, two, 4);
    q.PDP = desc;
    q.PDL = sizeof h + sizeof d;
    q.PBP = buf;
    q.PBL = 8;
    request(&q, QDB_OPEN, 0, kStmt);
    EXPECT_OK(&q);
    take_description(&q);
    const char *got = fetch_all(&q, 0, 5);
    CHECK(strcmp(got, "BAKER;") == 0, "XML statement answers '%s'", got);
    q.PDL = 0;
    q.PBL = 0;
    q.PBP = NULL;
  }
  request(&q, QDB_OPEN, 0, "<PROJECT NUM='1'><NOPE/></PROJECT>");
  EXPECT_ERROR(&q, "INTERNAL: Unknown element 'NOPE'", -5);
  /* Trees the later stages cannot take are refused before normalisation. */
  {
#define XT "<TABLE TNP='Y'><IDENT>CUSTOMER</IDENT></TABLE>"
#define XC "<COLUMN NMP='Y'><IDENT>NAME</IDENT></COLUMN>"
    static const char *const kBad[] = {
        /* a list count the input cannot hold */
        "<PROJECT NUM='1000000000' P='Y'>" XC XT "</PROJECT>",
        "<PROJECT NUM='1' P='Y'><LIST NUM='1000000000'>" XC "</LIST>" XT "</PROJECT>",
        /* a required child missing: the filter's condition, a list item */
        "<PROJECT NUM='1' P='Y'>" XC "<FILTER P='Y'>" XT "</FILTER></PROJECT>",
        "<PROJECT NUM='1' P='Y'><DEAD/>" XT "</PROJECT>",
        "<PROJECT NUM='1' P='Y'>" XC "<FILTER PVP='Y' P='Y'><EQU LTP='Y'>" XC "</EQU>" XT "</FILTER></PROJECT>",
        /* no statement at the root; a plan node inside */
        "<EQU LTP='Y' RTP='Y'>" XC XC "</EQU>",
        "<PROJECT NUM='1' P='Y'><XFETCH QNO='40'/>" XT "</PROJECT>",
        /* a function code above 40 */
        "<PROJECT NUM='1' P='Y'><BUILTIN FNC='41'/>" XT "</PROJECT>",
        /* a column record of a table the tree does not hold */
        "<PROJECT NUM='1' P='Y'><XDATAREF QNO='7' NMP='Y'><CONST DTY='1'>NAME</CONST></XDATAREF>" XT "</PROJECT>",
    };
#undef XT
#undef XC
    for (size_t i = 0; i < sizeof kBad / sizeof kBad[0]; ++i) {
      request(&q, QDB_OPEN, 0, kBad[i]);
      EXPECT_ERROR(&q, "INTERNAL: Bad format in tree", -5);
    }
    /* Nesting deeper than any statement. */
    static char deep[40000];
    int at = snprintf(deep, sizeof deep, "<PROJECT NUM='1' P='Y'>");
    for (int i = 0; i < 1500; ++i) at += snprintf(deep + at, sizeof deep - (size_t)at, "<NOT OPP='Y'>");
    request(&q, QDB_OPEN, 0, deep);
    EXPECT_ERROR(&q, "INTERNAL: Bad format in tree", -5);
    /* The engine lives on. */
    CHECK(strcmp(query(&q, "select NAME from CUSTOMER where CUST_NO = 3"), "CLARK;") == 0, "after bad trees");
  }

  char log[512], stmt[700];
  snprintf(log, sizeof log, "%s/xml.log", home);
  snprintf(stmt, sizeof stmt, "set option logfile '%s'", log);
  request(&q, QDB_EXEC, 0, stmt);
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option xml on");
  request(&q, QDB_EXEC, 0, "set option tree on");
  request(&q, QDB_OPEN, 0, "select NAME from CUSTOMER where CUST_NO = 1");
  EXPECT_OK(&q);
  request(&q, QDB_OPEN, 0, "select A_NAME from TYPE_A");
  EXPECT_OK(&q);
  /* HASH traces the duplicate tables' longest chain, EXPR the moves; PLAN
     writes the execution plan. */
  request(&q, QDB_EXEC, 0, "set option tree off");
  request(&q, QDB_EXEC, 0, "set option plan on");
  request(&q, QDB_EXEC, 0, "set option optimize off");
  request(&q, QDB_OPEN, 0, "select NAME from CUSTOMER where CUST_NO in (select CUST_NO from ORDERS)");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option plan off");
  request(&q, QDB_EXEC, 0, "set option hash on");
  request(&q, QDB_EXEC, 0, "set option expr on");
  CHECK(strcmp(query(&q, "select count(distinct CITY) from CUSTOMER"), "4;") == 0, "count distinct");
  request(&q, QDB_FREE, 0, NULL);
  FILE *f = fopen(log, "r");
  static char text[1 << 16];
  size_t n = f ? fread(text, 1, sizeof text - 1, f) : 0;
  if (f) fclose(f);
  text[n] = '\0';
  CHECK(strstr(text, "\nBound tree. Level: 0, Number: 0\n\n<PROJECT") != NULL, "XML trees:\n%s", text);
  /* Every tree traced as XML (the first statement's), sent back as the
     statement, answers the same rows. */
  static const char *const kStages[] = {"Parse", "Semantic", "Bound"};
  for (size_t i = 0; i < sizeof kStages / sizeof kStages[0]; ++i) {
    char head[64];
    snprintf(head, sizeof head, "\n%s tree. Level: 0, Number: 0\n\n<PROJECT", kStages[i]);
    const char *b = strstr(text, head);
    const char *e = b ? strstr(b, "\n\n") : NULL;
    if (b != NULL) e = strstr(b + strlen(head), "\n\n");
    static char tree[1 << 14];
    if (b != NULL && e != NULL && e - b < (long)sizeof tree - 16) {
      b += strlen(head) - 8;
      snprintf(tree, sizeof tree, "%.*s\n", (int)(e - b), b);
      connect_keldra(&q, 50);
      const char *got = query(&q, tree);
      CHECK(strcmp(got, "ADAMS;") == 0, "the %s tree answers '%s':\n%s", kStages[i], got, tree);
      request(&q, QDB_FREE, 0, NULL);
    } else {
      CHECK(0, "no %s tree in\n%s", kStages[i], text);
    }
  }
  CHECK(strstr(text, "<IDENT>CUSTOMER</IDENT>") != NULL, "the table's name in the parse tree");
  CHECK(strstr(text, "Entries: 1, Buckets used: 1 of 9973, Max chain: 1\n") != NULL, "HASH trace");
  {
    /* The view merged: its statement reads MULTI itself, no SOURCE left. */
    const char *pre = strstr(text, "\nPre-optimized tree. Level: 0, Number: 0\n\n");
    const char *exe = pre ? strstr(pre, "\nExecutable tree.") : NULL;
    CHECK(pre != NULL && exe != NULL, "no Pre-optimized tree");
    if (pre != NULL && exe != NULL) {
      const int n = (int)(exe - pre);
      CHECK(memmem(pre, (size_t)n, "<SOURCE", 7) == NULL && memmem(pre, (size_t)n, "<IDENT>MULTI</IDENT>", 20) != NULL,
            "merged tree:\n%.*s", n, pre);
    }
  }
  CHECK(strstr(text, "DEST(XOUTCOL): dty: 2\n") != NULL, "EXPR trace");
  CHECK(strstr(text, "\nExecution plan\n--------------\nTables ........... 1\nNo optimization attempted!\n"
                     "\nFetch node for table: 'PUBLIC.CUSTOMER'\n Cursor# ......... ") != NULL &&
            strstr(text, " Table# .......... 0\n Pushed key# ..... NONE\n\nSubquery 0\n") != NULL &&
            strstr(text, "\nFetch node for table: 'PUBLIC.ORDERS'\n") != NULL,
        "PLAN:\n%s", text);

  /* RECORD: the bound statement in two files of the current directory. */
  char cwd[1024];
  CHECK(getcwd(cwd, sizeof cwd) != NULL && chdir(home) == 0, "chdir");
  connect_keldra(&q, 50);
  request(&q, QDB_EXEC, 0, "set option record on");
  request(&q, QDB_OPEN, 0, "select NAME from CUSTOMER");
  EXPECT_OK(&q);
  request(&q, QDB_FREE, 0, NULL);
  f = fopen("ZLR4_0.zcu", "r");
  n = f ? fread(text, 1, sizeof text - 1, f) : 0;
  if (f) fclose(f);
  text[n] = '\0';
  CHECK(strncmp(text, "------- ZCU -------\nNOC NUC OBL NSQ NTB\n1 ", 42) == 0 &&
            strstr(text, "----- ZCU_TAB -----\nCUR BNO MTL NCO NKD\n") != NULL &&
            strstr(text, "\nPUBLIC\nCUSTOMER\n") != NULL && strstr(text, " NAME\nREF\n1\n") != NULL &&
            strstr(text, "----- WDS_KEY -----\n") != NULL,
        "ZLR4_0.zcu:\n%s", text);
  f = fopen("ZLR4_0.zno", "r");
  n = f ? fread(text, 1, sizeof text - 1, f) : 0;
  if (f) fclose(f);
  text[n] = '\0';
  CHECK(strncmp(text, "<PROJECT", 8) == 0, "ZLR4_0.zno:\n%s", text);
  CHECK(chdir(cwd) == 0, "chdir back");
}

/* The path of a paging file "ZEX%d" the process holds open (the
   runtime library makes it unique in the temporary folder), or "". */
static const char *paging_file(void) {
  static char path[512];
  path[0] = '\0';
  DIR *d = opendir("/proc/self/fd");
  if (d == NULL) return path;
  for (struct dirent *e; (e = readdir(d)) != NULL;) {
    char link[300], target[512];
    snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (strstr(target, "ZEX") != NULL) snprintf(path, sizeof path, "%s", target);
  }
  closedir(d);
  return path;
}

/* A sort of more rows than its memory pages hold pages to its file, and
   the file goes with the cursor; in the compact form (the default) and the
   plain one. */
static void test_paged_sort(int compact) {
  QDB q;
  connect_keldra(&q, 50);
  request(&q, QDB_EXEC, 0, compact ? "set option compsort on" : "set option compsort off");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option sortpagesize 4096");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option sortpages 1000 100");
  EXPECT_OK(&q);
  /* 15625 rows of about 150 bytes in the plain form, about 50 in the
     compact one: 100 pages of 4096 bytes hold 2600 or 8000. */
  request(&q, QDB_OPEN, 0,
          "select C1.NAME, C2.NAME, C3.CUST_NO from CUSTOMER C1, CUSTOMER C2, CUSTOMER C3 order by 3 desc, 1, 2");
  EXPECT_OK(&q);
  take_description(&q);
  q.NRE = 3;
  request(&q, QDB_FETCH, 0, NULL);
  EXPECT_OK(&q);
  char rows[512] = "";
  render(&q, rows, sizeof rows);
  CHECK(strcmp(rows, "ADAMS,ADAMS,25;ADAMS,BAKER,25;ADAMS,CLARK,25;") == 0, "first rows %s", rows);
  char paged[512];
  snprintf(paged, sizeof paged, "%s", paging_file());
  CHECK(paged[0] != '\0', "no paging file while the sorted rows are read");
  long total = q.NRA;
  q.NRE = 1000;
  do {
    request(&q, QDB_FETCHNEXT, 0, NULL);
    EXPECT_OK(&q);
    total += q.NRA;
  } while (q.ARS == 0 && q.RET == 0);
  CHECK(total == 15625, "rows %ld", total);
  request(&q, QDB_CLOSE, 0, NULL);
  EXPECT_OK(&q);
  CHECK(paging_file()[0] == '\0' && (paged[0] == '\0' || access(paged, F_OK) != 0), "the paging file %s is left behind",
        paged);
  request(&q, QDB_FREE, 0, NULL);
}

/* A compact sort of more than 32768 pages: each row (a filler of 2100
   characters) fills a page of 4096 bytes, and the index word of a row past
   page 32767 (page * 65536 + offset) is beyond 31 bits, also in the i386
   build; every row comes back once, in order: 3 * 18 * 25 * 25 = 33750
   rows, read by key. */
static void test_sort_past_32768_pages(void) {
  static char stmt[2600];
  char filler[2101];
  memset(filler, 'f', 2100);
  filler[2100] = '\0';
  snprintf(stmt, sizeof stmt,
           "select C4.CUST_NO, C3.CUST_NO, C2.CUST_NO, C1.CUST_NO, '%s' from CUSTOMER C1, CUSTOMER C2, "
           "CUSTOMER C3, CUSTOMER C4 where C4.CUST_NO <= 3 and C3.CUST_NO <= 18 "
           "order by 1 desc, 2, 3 desc, 4",
           filler);
  QDB q;
  connect_keldra(&q, 50);
  request(&q, QDB_EXEC, 0, "set option sortpagesize 4096");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option sortpages 40000 40000");
  EXPECT_OK(&q);
  request(&q, QDB_OPEN, 0, stmt);
  EXPECT_OK(&q);
  /* The expected order: C4 descending, C3 ascending, C2 descending, C1
     ascending. */
  int want[4] = {3, 1, 25, 1}, rows = 0, wrong = 0;
  q.NRE = 5;
  request(&q, QDB_FETCH, 0, NULL);
  while (q.RET == 0 && wrong == 0) {
    int pos = 0;
    for (int r = 0; r < q.NRA && wrong == 0; ++r, ++rows) {
      for (int c = 0; c < 5; ++c) {
        const unsigned char *data;
        int len;
        if (!QDBRGET(q.RBP, q.RBL, &pos, &data, &len)) {
          wrong = 1;
          break;
        }
        char v[64] = "";
        if (c < 4) v[QCVN2S(data, len, v, 60, 0)] = '\0';
        if (c < 4 ? atoi(v) != want[c] : len != 2100) {
          CHECK(0, "row %d column %d: '%s' (length %d), expected %d", rows, c, v, len, c < 4 ? want[c] : 2100);
          wrong = 1;
        }
      }
      /* The next expected row. */
      if (++want[3] > 25) {
        want[3] = 1;
        if (--want[2] < 1) {
          want[2] = 25;
          ++want[1];
          if (want[1] > 18) {
            want[1] = 1;
            --want[0];
          }
        }
      }
    }
    if (q.ARS == 1) break;
    request(&q, QDB_FETCHNEXT, 0, NULL);
  }
  EXPECT_OK(&q);
  CHECK(rows == 33750 && wrong == 0, "rows %d of 33750", rows);
  request(&q, QDB_CLOSE, 0, NULL);
  request(&q, QDB_FREE, 0, NULL);
}

/* A sorted row longer than a page fails the sort, in both forms, and the
   next statement on the block runs. */
static void test_sort_overflow(void) {
  static char stmt[9000];
  char a[3001], b[3001];
  memset(a, 'a', 3000);
  a[3000] = '\0';
  memset(b, 'b', 3000);
  b[3000] = '\0';
  snprintf(stmt, sizeof stmt, "select '%s' || NAME || '%s' from CUSTOMER order by 1", a, b);
  QDB q;
  connect_keldra(&q, 50);
  request(&q, QDB_EXEC, 0, "set option sortpagesize 4096");
  EXPECT_OK(&q);
  for (int compact = 1; compact >= 0; --compact) {
    request(&q, QDB_EXEC, 0, compact ? "set option compsort on" : "set option compsort off");
    EXPECT_OK(&q);
    request(&q, QDB_OPEN, 0, stmt);
    EXPECT_OK(&q);
    q.NRE = 1;
    request(&q, QDB_FETCH, 0, NULL);
    EXPECT_ERROR(&q, "INTERNAL: ZEXMAIN: Sort buffer overflow", -5);
    CHECK(paging_file()[0] == '\0', "compact %d: the paging file is left after the overflow", compact);
    const char *got = query(&q, "select NAME from CUSTOMER where CUST_NO < 3 order by NAME desc");
    CHECK(strcmp(got, "BAKER;ADAMS;") == 0, "compact %d: after the overflow '%s'", compact, got);
    /* Two columns described with 3000 bytes each but holding a few: the
       plain form keeps room for the described lengths, more than a page;
       the compact form keeps the real ones. */
    request(&q, QDB_OPEN, 0,
            "select NAME, CITY from (select CAST(NAME AS CHAR(3000)) NAME, CAST(CITY AS CHAR(3000)) CITY "
            "from CUSTOMER where CUST_NO < 4) X order by 2, 1");
    EXPECT_OK(&q);
    take_description(&q);
    if (compact) {
      got = fetch_all(&q, 0, 7);
      CHECK(strcmp(got, "CLARK,LIMA;BAKER,PARIS;ADAMS,ROME;") == 0, "compact sort of short values '%s'", got);
    } else {
      q.NRE = 7;
      request(&q, QDB_FETCH, 0, NULL);
      EXPECT_ERROR(&q, "INTERNAL: ZEXMAIN: Sort buffer overflow", -5);
    }
  }
  request(&q, QDB_FREE, 0, NULL);
}

static void exec_sql(QDB *q, const char *sql) {
  request(q, QDB_EXEC, 0, sql);
}

/* INSERT, UPDATE and DELETE through the engine into a Keldra file: what a
   SELECT and a COBOL program's read of the record see, and the errors. */
static void test_writes(void) {
  QDB q;
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  EXPECT_OK(&q);
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME, BALANCE, CITY, BIRTH) "
               "values (300, 'NEWMAN', 12.5, 'BERGEN', {d '1991-03-04'})");
  EXPECT_OK(&q);
  CHECK(q.NRA == 1, "insert NRA %d", (int)q.NRA);
  const char *got = query(&q, "select CUST_NO, NAME, BALANCE, CITY from WCUST where CUST_NO >= 25");
  CHECK(strcmp(got, "25,WHITE,931.25,ROME;300,NEWMAN,12.5,BERGEN;") == 0, "after the insert '%s'", got);
  got = keldra_record("wcust", "53,53,1", "000300");
  CHECK(strcmp(got, "000300NEWMAN              0001250BERGEN      19910304") == 0, "the record '%s'", got);
  /* A column left out of the INSERT is NULL: spaces in a text field. */
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (301, 'PART')");
  EXPECT_OK(&q);
  got = keldra_record("wcust", "53,53,1", "000301");
  CHECK(strncmp(got, "000301PART                ", 26) == 0 && strlen(got) == 53, "the partial record '%s'", got);
  /* The unique key. */
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (1, 'TWICE')");
  EXPECT_ERROR(&q, "KELDRA: Cannot insert into 'WCUST',Duplicate key", -7);
  CHECK(strncmp(keldra_record("wcust", "53,53,1", "000001"), "000001ADAMS", 11) == 0, "the first record changed");
  /* UPDATE changes only the columns it sets. */
  exec_sql(&q, "update WCUST set CITY = 'OSLO', BALANCE = BALANCE + 1 where CUST_NO = 300");
  EXPECT_OK(&q);
  got = keldra_record("wcust", "53,53,1", "000300");
  CHECK(strcmp(got, "000300NEWMAN              0001350OSLO        19910304") == 0, "the updated record '%s'", got);
  /* A date written by UPDATE reads back as written. */
  exec_sql(&q, "update WCUST set BIRTH = {d '2000-02-29'} where CUST_NO = 300");
  EXPECT_OK(&q);
  got = keldra_record("wcust", "53,53,1", "000300");
  CHECK(strcmp(got + 45, "20000229") == 0, "the updated date '%s'", got);
  got = query(&q, "select TO_CHAR(BIRTH, 'YYYY-MM-DD') from WCUST where CUST_NO = 300");
  CHECK(strcmp(got, "2000-02-29;") == 0, "the updated date selected '%s'", got);
  exec_sql(&q, "update WCUST set NAME = 'ALL' where CUST_NO > 299");
  EXPECT_OK(&q);
  got = query(&q, "select CUST_NO, NAME, CITY from WCUST where CUST_NO > 299");
  CHECK(strcmp(got, "300,ALL,OSLO;301,ALL,NULL;") == 0, "after the update of two rows '%s'", got);
  /* DELETE removes the records. */
  exec_sql(&q, "delete from WCUST where CUST_NO > 299");
  EXPECT_OK(&q);
  CHECK(keldra_record("wcust", "53,53,1", "000300")[0] == '\0', "the record is still there after the delete");
  got = query(&q, "select count(*) from WCUST");
  CHECK(strcmp(got, "25;") == 0, "count after the delete '%s'", got);

  /* Transactions: with COMMAND 11 off the statements wait for COMMIT or
     ROLLBACK; RELEASE rolls back what is open. */
  q.CMD = 11;
  request(&q, QDB_COMMAND, 0, "OFF");
  EXPECT_OK(&q);
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (310, 'GONE')");
  EXPECT_OK(&q);
  got = query(&q, "select NAME from WCUST where CUST_NO = 310");
  CHECK(strcmp(got, "GONE;") == 0, "inside the transaction '%s'", got);
  q.OPT = 0;
  request(&q, QDB_ROLLBACK, 0, NULL);
  EXPECT_OK(&q);
  got = query(&q, "select NAME from WCUST where CUST_NO = 310");
  CHECK(strcmp(got, "") == 0, "after the rollback '%s'", got);
  CHECK(keldra_record("wcust", "53,53,1", "000310")[0] == '\0', "the rolled-back record is in the file");
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (311, 'KEPT')");
  EXPECT_OK(&q);
  exec_sql(&q, "delete from WCUST where CUST_NO = 2");
  EXPECT_OK(&q);
  request(&q, QDB_COMMIT, 0, NULL);
  EXPECT_OK(&q);
  got = query(&q, "select CUST_NO, NAME from WCUST where CUST_NO < 3 or CUST_NO > 300");
  CHECK(strcmp(got, "1,ADAMS;311,KEPT;") == 0, "after the commit '%s'", got);
  exec_sql(&q, "update WCUST set NAME = 'LOST' where CUST_NO = 311");
  EXPECT_OK(&q);
  request(&q, QDB_RELEASE, 0, NULL);
  EXPECT_OK(&q);
  CHECK(strncmp(keldra_record("wcust", "53,53,1", "000311"), "000311KEPT", 10) == 0, "RELEASE kept the update");
  request(&q, QDB_FREE, 0, NULL);

  /* A connection the settings make read-only. */
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:rods");
  EXPECT_OK(&q);
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (320, 'NO')");
  EXPECT_ERROR(&q, "KELDRA: Read only database connection", -1);
  exec_sql(&q, "delete from WCUST where CUST_NO = 1");
  EXPECT_ERROR(&q, "KELDRA: Read only database connection", -1);
  CHECK(keldra_record("wcust", "53,53,1", "000320")[0] == '\0', "the read-only connection wrote");
  request(&q, QDB_FREE, 0, NULL);
}

/* Two processes: a transaction of one holds the record it changed, and
   the other's write of that record fails with the Keldra detail until the
   first ends its transaction. */
/* A connection to the writes' source with autocommit off, and a statement
   run in its open transaction (for the children of the two-process tests). */
static void exec_in_transaction(QDB *c, const char *sql) {
  config(c, 3, 50);
  request(c, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  c->CMD = 11;
  request(c, QDB_COMMAND, 0, "OFF");
  request(c, QDB_EXEC, 0, sql);
}

/* The number of transaction logs in dir (of process pid, or of any when 0). */
static int count_logs(const char *dir, long pid) {
  char want[64];
  snprintf(want, sizeof want, ".%ld.tlog", pid);
  DIR *d = opendir(dir);
  int n = 0;
  if (d == NULL) return 0;
  for (struct dirent *e; (e = readdir(d)) != NULL;)
    if (strstr(e->d_name, ".tlog") && (pid == 0 || strstr(e->d_name, want))) ++n;
  closedir(d);
  return n;
}

/* The transaction log: a dead process's log is undone at the next start of
   the library and goes; the process's own log goes with its last
   connection; without log_dir the log is made in the temporary directory,
   not in the working folder. */
static void test_transaction_log(void) {
  char data[512], tmp[512], cwd[512];
  snprintf(data, sizeof data, "%s/data", home);
  snprintf(tmp, sizeof tmp, "%s/tmp", home);
  CHECK(mkdir(tmp, 0700) == 0, "mkdir %s", tmp);
  CHECK(getcwd(cwd, sizeof cwd) != NULL, "getcwd");
  const pid_t pid = fork();
  if (pid == 0) {
    QDB c;
    exec_in_transaction(&c, "insert into WCUST (CUST_NO, NAME) values (320, 'DEAD')");
    _exit(c.RET == 0 && c.NRA == 1 ? 0 : 3); /* dies with its transaction open */
  }
  int ws = 0;
  CHECK(pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0, "the dying process");
  CHECK(count_logs(data, pid) == 1, "the dead process's log");
  QDB q;
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  EXPECT_OK(&q);
  CHECK(count_logs(data, pid) == 0, "the dead process's log is still there after the CONNECT");
  CHECK(keldra_record("wcust", "53,53,1", "000320")[0] == '\0', "the dead process's record was not undone");
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (321, 'KEPT')");
  EXPECT_OK(&q);
  exec_sql(&q, "delete from WCUST where CUST_NO = 321");
  EXPECT_OK(&q);
  request(&q, QDB_FREE, 0, NULL);
  CHECK(count_logs(data, (long)getpid()) == 0, "the log is left behind after FREE");

  /* WCUST through a source without log_dir, TMPDIR pointing into the home. */
  char text[1024];
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\n", home, home);
  write_file("nologds", text);
  const char *kept = getenv("TMPDIR");
  char saved[512] = "";
  if (kept) snprintf(saved, sizeof saved, "%s", kept);
  setenv("TMPDIR", tmp, 1);
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:nologds");
  EXPECT_OK(&q);
  q.CMD = 11;
  request(&q, QDB_COMMAND, 0, "OFF");
  exec_sql(&q, "insert into WCUST (CUST_NO, NAME) values (322, 'TEMP')");
  EXPECT_OK(&q);
  CHECK(count_logs(tmp, (long)getpid()) == 1, "no log in the temporary directory");
  CHECK(count_logs(cwd, 0) == 0, "a log in the working folder %s", cwd);
  q.OPT = 0;
  request(&q, QDB_ROLLBACK, 0, NULL);
  EXPECT_OK(&q);
  request(&q, QDB_FREE, 0, NULL);
  CHECK(count_logs(tmp, 0) == 0, "the log is left behind after FREE");
  CHECK(keldra_record("wcust", "53,53,1", "000322")[0] == '\0', "the rolled-back record");
  if (kept) setenv("TMPDIR", saved, 1);
  else unsetenv("TMPDIR");
}

static void test_locks(void) {
  int ready[2], done[2];
  CHECK(pipe(ready) == 0 && pipe(done) == 0, "pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    QDB c;
    exec_in_transaction(&c, "update WCUST set NAME = 'HOLDER' where CUST_NO = 5");
    const char status = c.RET == 0 && c.NRA == 1 ? 'y' : 'n';
    if (write(ready[1], &status, 1) != 1) _exit(2);
    char go;
    if (read(done[0], &go, 1) != 1) _exit(2);
    request(&c, QDB_ROLLBACK, 0, NULL);
    request(&c, QDB_FREE, 0, NULL);
    _exit(0);
  }
  CHECK(pid > 0, "fork");
  char status = 'n';
  CHECK(read(ready[0], &status, 1) == 1 && status == 'y', "the other process could not update");
  QDB q;
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  EXPECT_OK(&q);
  /* With a read time-out the wait for the record ends in its own text;
     without one the library's error comes at once. */
  q.CMD = 0;
  request(&q, QDB_COMMAND, 0, "1");
  EXPECT_OK(&q);
  exec_sql(&q, "update WCUST set NAME = 'WAITER' where CUST_NO = 5");
  EXPECT_ERROR(&q, "KELDRA: Read timeout", -1);
  q.CMD = 0;
  request(&q, QDB_COMMAND, 0, "0");
  EXPECT_OK(&q);
  exec_sql(&q, "update WCUST set NAME = 'WAITER' where CUST_NO = 5");
  EXPECT_ERROR(&q, "KELDRA: Fetch error,Record locked", -5);
  const char go = 'g';
  CHECK(write(done[1], &go, 1) == 1, "pipe write");
  int ws = 0;
  CHECK(waitpid(pid, &ws, 0) == pid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0, "the other process");
  exec_sql(&q, "update WCUST set NAME = 'EVANS' where CUST_NO = 5");
  EXPECT_OK(&q);
  CHECK(q.NRA == 1, "after the other's rollback: NRA %d", q.NRA);
  const char *got = query(&q, "select NAME from WCUST where CUST_NO = 5");
  CHECK(strcmp(got, "EVANS;") == 0, "after the other's rollback '%s'", got);
  request(&q, QDB_FREE, 0, NULL);
  close(ready[0]);
  close(ready[1]);
  close(done[0]);
  close(done[1]);
}

static int data_file_exists(const char *name) {
  char path[512];
  snprintf(path, sizeof path, "%s/data/%s", home, name);
  return access(path, F_OK) == 0;
}

/* CREATE TABLE writes the catalog rows, the file is made at the first
   open, DROP TABLE removes file and rows. */
/* CREATE VIEW and DROP VIEW with the catalog rows they leave. */
static void test_views(QDB *q) {
  static const struct {
    const char *sql, *error; /* error null: the statement succeeds */
  } kDefs[] = {
      {"create view V1 as select CUST_NO, NAME from PUBLIC.CUSTOMER where CUST_NO < 3", NULL},
      {"create view V4 (A) as select CUST_NO, NAME from PUBLIC.CUSTOMER", "2"},
      {"create view V3 as select CUST_NO from V1 where CUST_NO > 1", NULL},
      /* a text of over 480 bytes: three pieces */
      {"create view V2 as select NAME from PUBLIC.CUSTOMER where NAME <> 'x' and NAME <> 'it''s' and "
       "NAME <> '0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"
       "4567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"
       "4567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"
       "0123456789012345678901234567890123456789012345678901234567890123456789"
       "4567890123456789012345678901234567890123456789012345678901234567890123456789' and CUST_NO = 4", NULL},
  };
  for (size_t i = 0; i < sizeof kDefs / sizeof kDefs[0]; ++i) {
    exec_sql(q, kDefs[i].sql);
    if (kDefs[i].error == NULL)
      CHECK(q->RET == 0, "'%s': %.*s", kDefs[i].sql, q->MSL, msg);
    else
      CHECK(q->RET == 2 && strstr(msg, kDefs[i].error) != NULL, "'%s': RET %d '%.*s'", kDefs[i].sql, q->RET,
            q->MSL, msg);
  }
  static const struct {
    const char *sql, *rows;
  } kReads[] = {
      {"select CUST_NO, NAME from V1", "1,ADAMS;2,BAKER;"},
      {"select CUST_NO from V3", "2;"},
      {"select NAME from V2", "DAVIS;"},
      {"select V_SEQ from PUBLIC.OSTRIVA_VIEWS where V_NAME = 'V1'", "0;"},
      {"select V_SEQ, LENGTH(V_TEXT) from PUBLIC.OSTRIVA_VIEWS where V_NAME = 'V2' order by V_SEQ", "0,240;1,240;2,"},
      {"select D_OWNER2, D_NAME2 from PUBLIC.OSTRIVA_DEPENDS where D_NAME = 'V1'", "PUBLIC,CUSTOMER;"},
      {"select D_OWNER2, D_NAME2 from PUBLIC.OSTRIVA_DEPENDS where D_NAME = 'V3'", "BOB,V1;"},
  };
  for (size_t i = 0; i < sizeof kReads / sizeof kReads[0]; ++i) {
    const char *got = query(q, kReads[i].sql);
    CHECK(strncmp(got, kReads[i].rows, strlen(kReads[i].rows)) == 0, "'%s': '%s'", kReads[i].sql, got);
    request(q, QDB_CLOSE, 0, NULL);
  }
  /* Dropping V1 takes V3, which reads it, along, with all of V3's
     dependency rows (V3 depends on CUSTOMER through V1 too). */
  exec_sql(q, "drop view V1");
  EXPECT_OK(q);
  static const char *const kGone[] = {
      "select V_SEQ from PUBLIC.OSTRIVA_VIEWS where V_NAME = 'V1' or V_NAME = 'V3'",
      "select D_NAME from PUBLIC.OSTRIVA_DEPENDS where D_NAME = 'V1' or D_NAME = 'V3' or D_NAME2 = 'V1'",
      "select T_NAME from PUBLIC.OSTRIVA_TABLES where T_NAME = 'V1' or T_NAME = 'V3'",
      "select C_NAME from PUBLIC.OSTRIVA_COLUMNS where C_TABLE = 'V1' or C_TABLE = 'V3'",
  };
  for (size_t i = 0; i < sizeof kGone / sizeof kGone[0]; ++i) {
    const char *got = query(q, kGone[i]);
    CHECK(strcmp(got, "") == 0, "'%s' after DROP VIEW: '%s'", kGone[i], got);
    request(q, QDB_CLOSE, 0, NULL);
  }
  request(q, QDB_OPEN, 0, "select CUST_NO from V1");
  CHECK(q->RET == 2, "the dropped view still answers");
  exec_sql(q, "drop view V2");
  EXPECT_OK(q);
  /* DROP TABLE takes the views over the table along. */
  exec_sql(q, "create table T5 (A INT)");
  EXPECT_OK(q);
  exec_sql(q, "create view V5 as select A from T5");
  EXPECT_OK(q);
  exec_sql(q, "drop table T5");
  EXPECT_OK(q);
  const char *got = query(q, "select T_NAME from PUBLIC.OSTRIVA_TABLES where T_NAME = 'V5' or T_NAME = 'T5'");
  CHECK(strcmp(got, "") == 0, "DROP TABLE left '%s'", got);
  request(q, QDB_CLOSE, 0, NULL);
  got = query(q, "select V_SEQ from PUBLIC.OSTRIVA_VIEWS where V_NAME = 'V5'");
  CHECK(strcmp(got, "") == 0, "DROP TABLE left the view text '%s'", got);
  request(q, QDB_CLOSE, 0, NULL);
  /* The data source's refusal of a drop is the request's error. */
  exec_sql(q, "drop view NOSUCHV");
  CHECK(q->RET == 2 && strstr(msg, "NOSUCHV") != NULL, "drop of an unknown view: RET %d '%.*s'", q->RET, q->MSL,
        msg);
}

/* The engine's key area holds 255 indexes and the row identifier's key:
   a 256th index is refused, and the 255 are described whole. */
static void test_key_area(void) {
  QDB q;
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  EXPECT_OK(&q);
  exec_sql(&q, "create table KT (A INT, B INT)");
  EXPECT_OK(&q);
  char sql[128];
  for (int i = 1; i <= 255; ++i) {
    snprintf(sql, sizeof sql, "create index KT%d on KT (%s)", i, i == 255 ? "B" : "A");
    exec_sql(&q, sql);
    if (!EXPECT_OK(&q)) break;
  }
  exec_sql(&q, "create index KT256 on KT (B)");
  EXPECT_ERROR(&q, "KELDRA: Cannot create index: the table has 255 keys, at most 255", -1);
  /* All 255 go to the data file's description, which the indexed-file
     library refuses whole (its own bound is lower): an error, no key cut. */
  exec_sql(&q, "insert into KT values (1, 7)");
  CHECK(q.RET == 2 && strstr(msg, "Cannot create file") != NULL, "the file of 255 keys: RET %d '%s'", q.RET, msg);
  request(&q, QDB_CLOSE, 0, NULL);
  exec_sql(&q, "drop table KT");
  EXPECT_OK(&q);
  request(&q, QDB_FREE, 0, NULL);
}

static void test_create_drop(void) {
  QDB q;
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  EXPECT_OK(&q);
  exec_sql(&q, "create table T2 (A INT, B CHAR(10))");
  EXPECT_OK(&q);
  CHECK(!data_file_exists("BOB%T2"), "the file is made before the first open");
  exec_sql(&q, "create table T2 (C INT)");
  EXPECT_ERROR(&q, "KELDRA: Table/View 'BOB.T2' already in catalog", -1);
  exec_sql(&q, "insert into T2 values (1, 'one')");
  EXPECT_OK(&q);
  exec_sql(&q, "insert into T2 (B, A) values ('two', 2)");
  EXPECT_OK(&q);
  CHECK(data_file_exists("BOB%T2"), "no file BOB%%T2 after the first open");
  const char *got = query(&q, "select A, B from T2");
  CHECK(strcmp(got, "1,one;2,two;") == 0, "the new table's rows '%s'", got);
  exec_sql(&q, "update T2 set B = 'uno' where A = 1");
  EXPECT_OK(&q);
  got = query(&q, "select B from T2 where A = 1");
  CHECK(strcmp(got, "uno;") == 0, "the new table's update '%s'", got);
  request(&q, QDB_CLOSE, 0, NULL);
  exec_sql(&q, "drop table T2");
  EXPECT_OK(&q);
  CHECK(!data_file_exists("BOB%T2"), "DROP TABLE left the file");
  request(&q, QDB_OPEN, 0, "select A from T2");
  CHECK(q.RET == 2, "the dropped table is still described");
  /* The same name again: nothing of the old table is left. */
  exec_sql(&q, "create table T2 (X CHAR(3))");
  EXPECT_OK(&q);
  exec_sql(&q, "insert into T2 values ('abc')");
  EXPECT_OK(&q);
  got = query(&q, "select * from T2");
  CHECK(strcmp(got, "abc;") == 0, "the table made again '%s'", got);
  request(&q, QDB_CLOSE, 0, NULL);
  exec_sql(&q, "drop table T2");
  EXPECT_OK(&q);
  /* An index and a synonym are defined before the file exists. */
  static const struct {
    const char *sql, *error; /* error null: the statement succeeds */
  } kDefs[] = {
      {"create table T4 (A INT, B CHAR(10))", NULL},
      {"create unique index T4B on T4 (B DESC, A)", NULL},
      {"create synonym S4 for T4", NULL},
      {"create synonym S4 for T4", "KELDRA: Synonym 'S4' already in catalog"},
      {"create index T4X on T4 (C)", NULL}, /* an unknown column: the binder's error */
      /* a table the catalog builder made from a dictionary */
      {"create index CX on PUBLIC.CUSTOMER (NAME)", "KELDRA: 'CREATE INDEX' not valid for this table type"},
      {"insert into S4 values (1, 'one')", NULL},
      {"create index T4A on T4 (A)", "KELDRA: Cannot create index on an existing file"},
  };
  for (size_t i = 0; i < sizeof kDefs / sizeof kDefs[0]; ++i) {
    exec_sql(&q, kDefs[i].sql);
    if (kDefs[i].error == NULL && i != 4)
      CHECK(q.RET == 0, "'%s': %.*s", kDefs[i].sql, q.MSL, msg);
    else if (kDefs[i].error != NULL)
      CHECK(q.RET == 2 && strstr(msg, kDefs[i].error) != NULL, "'%s': RET %d '%.*s'", kDefs[i].sql, q.RET, q.MSL,
            msg);
    else
      CHECK(q.RET == 2, "'%s' succeeded", kDefs[i].sql);
  }
  got = query(&q, "select A, B from S4");
  CHECK(strcmp(got, "1,one;") == 0, "the row through the synonym '%s'", got);
  request(&q, QDB_CLOSE, 0, NULL);
  exec_sql(&q, "drop synonym S4");
  EXPECT_OK(&q);
  exec_sql(&q, "drop table T4");
  EXPECT_OK(&q);
  test_views(&q);
  /* A name holding "/" or "@" makes no file at a path or host of its own. */
  static const char *const kOdd[] = {"\"A/B\"", "\"H@X\""};
  for (int i = 0; i < 2; ++i) {
    char stmt[128];
    snprintf(stmt, sizeof stmt, "create table %s (A INT)", kOdd[i]);
    exec_sql(&q, stmt);
    EXPECT_OK(&q);
    snprintf(stmt, sizeof stmt, "insert into %s values (1)", kOdd[i]);
    exec_sql(&q, stmt);
    char want[64];
    snprintf(want, sizeof want, "KELDRA: Cannot create file 'BOB%%%s'", i == 0 ? "A/B" : "H@X");
    EXPECT_ERROR(&q, want, -1);
    snprintf(stmt, sizeof stmt, "drop table %s", kOdd[i]);
    exec_sql(&q, stmt);
    EXPECT_OK(&q);
  }
  CHECK(!data_file_exists("BOB%A") && access("BOB%A", F_OK) != 0, "a file of the name with '/' was made");
  request(&q, QDB_FREE, 0, NULL);
}

/* Scans that share a file: self-joins by a unique key and by one with
   duplicates (KCUST's cities, whose runs the outer scan must read whole),
   a relative table bounded by RECORD_NUMBER in both directions, and the
   integer index of a table made by CREATE TABLE, negatives included. */
struct RowCase {
  const char *sql, *rows;
};

static void expect_rows(QDB *q, const struct RowCase *cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char *got = query(q, cases[i].sql);
    CHECK(strcmp(got, cases[i].rows) == 0, "'%s'\n  answers '%s'\n  expected '%s'", cases[i].sql, got,
          cases[i].rows);
  }
  request(q, QDB_CLOSE, 0, NULL);
}

static void test_shared_scans(void) {
  static const struct RowCase kCases[] = {
      {"select T1.CUST_NO, T2.NAME from CUSTOMER T1, CUSTOMER T2 where T2.CUST_NO = T1.CUST_NO + 1 "
       "and T1.CUST_NO > 20",
       "21,TAYLOR;22,UNDERWOOD;23,VANCE;24,WHITE;"},
      /* ROMA: 1, 5, ..., 25; LIMA: 3, 7, ..., 23 (i mod 4). */
      {"select A.CUST_NO, count(*) from KCUST A, KCUST B where A.CITY = 'ROMA' and B.CITY = A.CITY "
       "group by A.CUST_NO",
       "1,7;5,7;9,7;13,7;17,7;21,7;25,7;"},
      {"select A.CUST_NO, B.NAME from KCUST A, KCUST B where A.CITY = 'LIMA' and B.CUST_NO = A.CUST_NO + 1",
       "3,DAVIS;7,HILL;11,LEWIS;15,PRICE;19,SMITHERS;23,VANCE;"},
      {"select A.NAME, B.CUST_NO from KCUST A, KCUST B where A.NAME like 'SMI%' and B.NAME = A.NAME",
       "SMIRNOV,21;SMITH,19;SMITHERS,20;"},
      /* REL: records 1, 2 and 4 (3 deleted). */
      {"select RECORD_NUMBER, CODE from REL_DATA where RECORD_NUMBER = 2", "2,BBBB;"},
      {"select RECORD_NUMBER, CODE from REL_DATA where RECORD_NUMBER = 4", "4,CCCC;"},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER = 3", ""},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER = 0", ""},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER = 2.5", ""},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER > 1", "2;4;"},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER >= 2 and RECORD_NUMBER < 4", "2;"},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER > 1.5 and RECORD_NUMBER <= 99999999999", "2;4;"},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER < 4 order by RECORD_NUMBER desc", "2;1;"},
      {"select RECORD_NUMBER from REL_DATA where RECORD_NUMBER > -5 order by RECORD_NUMBER desc", "4;2;1;"},
      {"select A.CODE, B.CODE from REL_DATA A, REL_DATA B where B.RECORD_NUMBER = A.RECORD_NUMBER + 2",
       "BBBB,CCCC;"},
      /* SEQ: a sequential file read by two cursors at once. */
      {"select A.CODE, B.CODE from SEQ_DATA A, SEQ_DATA B where B.CODE > A.CODE", "AAAA,BBBB;AAAA,CCCC;BBBB,CCCC;"},
      {"select count(*) from SEQ_DATA A, SEQ_DATA B", "9;"},
  };
  QDB q;
  connect_keldra(&q, 50);
  expect_rows(&q, kCases, sizeof kCases / sizeof kCases[0]);
  request(&q, QDB_FREE, 0, NULL);
  /* INT and SMALLINT of CREATE TABLE: the index on each orders by value. */
  config(&q, 3, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/KELDRA:wrds");
  EXPECT_OK(&q);
  exec_sql(&q, "create table TI (I INT, S SMALLINT, N CHAR(4))");
  EXPECT_OK(&q);
  exec_sql(&q, "create index TII on TI (I)");
  EXPECT_OK(&q);
  exec_sql(&q, "create index TIS on TI (S)");
  EXPECT_OK(&q);
  static const char *const kRows[] = {"(1, 1, 'a')",        "(2000000000, 300, 'b')", "(5, -1, 'c')",
                                      "(-3, -300, 'd')",    "(70000, 0, 'e')",        "(-2000000000, 32767, 'f')",
                                      "(0, -32767, 'g')"};
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    char stmt[128];
    snprintf(stmt, sizeof stmt, "insert into TI values %s", kRows[i]);
    exec_sql(&q, stmt);
    EXPECT_OK(&q);
  }
  /* A row without I and S: NULL in both, which the field's lowest value
     holds; that value itself is refused. */
  exec_sql(&q, "insert into TI (N) values ('h')");
  EXPECT_OK(&q);
  exec_sql(&q, "insert into TI values (1, -32768, 'x')");
  EXPECT_ERROR(&q, "KELDRA: Column: 'S', integer overflow", -1);
  exec_sql(&q, "insert into TI values (-2147483648, 1, 'x')");
  EXPECT_ERROR(&q, "KELDRA: Column: 'I', integer overflow", -1);
  static const struct RowCase kInts[] = {
      {"select I from TI where I > 1", "5;70000;2000000000;"},
      {"select I from TI where I < 5", "-2000000000;-3;0;1;"},
      {"select I, N from TI where I >= -3 and I <= 0", "-3,d;0,g;"},
      {"select I from TI where I > 1 order by I desc", "2000000000;70000;5;"},
      {"select S from TI where S < 0", "-32767;-300;-1;"},
      {"select S, N from TI where S >= 0 and S < 400", "0,e;1,a;300,b;"},
      {"select N from TI where I is null and S is null", "h;"},
  };
  expect_rows(&q, kInts, sizeof kInts / sizeof kInts[0]);
  exec_sql(&q, "drop table TI");
  EXPECT_OK(&q);
  request(&q, QDB_FREE, 0, NULL);
}

static void connect_keldra(QDB *q, int maxcols) {
  config(q, 3, maxcols);
  request(q, QDB_CONNECT, 0, "bob/x/KELDRA:custds");
  EXPECT_OK(q);
}

/* ---- tests ---- */

/* Text read as a date by the connection's date masks, in their order. */
static void test_date_masks(void) {
  static const struct {
    const char *sql, *rows; /* rows null: fails with the mask error */
  } kCases[] = {
      {"select TO_CHAR(CAST('02-JAN-24' AS DATE), 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 1", "2024-01-02;"},
      {"select TO_CHAR(CAST('2024-01-02' AS DATE), 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 1", NULL},
      {"set option date 2 'YYYY-MM-DD'", ""},
      {"select TO_CHAR(CAST('2024-01-02' AS DATE), 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 1", "2024-01-02;"},
      {"select TO_CHAR(CAST('02-JAN-24' AS DATE), 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 1", "2024-01-02;"},
      /* an ODBC escape written as data is read by the ODBC forms */
      {"select TO_CHAR(CAST('{ts ''2023-12-31 10:11:12''}' AS DATE), 'YYYY-MM-DD HH:MI:SS') from CUSTOMER "
       "where CUST_NO = 1",
       "2023-12-31 10:11:12;"},
      {"select TO_CHAR(CAST('{d ''2023-12-31''}' AS DATE), 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 1",
       "2023-12-31;"},
      {"select CAST('31.12.2023' AS DATE) from CUSTOMER where CUST_NO = 1", NULL},
  };
  QDB q;
  connect_keldra(&q, 50);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    if (strncmp(kCases[i].sql, "set", 3) == 0) {
      exec_sql(&q, kCases[i].sql);
      EXPECT_OK(&q);
      continue;
    }
    request(&q, QDB_OPEN, 0, kCases[i].sql);
    EXPECT_OK(&q);
    if (kCases[i].rows) {
      take_description(&q);
      const char *got = fetch_all(&q, 0, 7);
      CHECK(strcmp(got, kCases[i].rows) == 0, "'%s': '%s'", kCases[i].sql, got);
    } else {
      q.NRE = 7;
      request(&q, QDB_FETCH, 0, NULL);
      CHECK(q.RET == 2 && q.DEC == -10 && strstr(msg, "Default Datetime Mask") != NULL, "'%s': RET %d '%s'",
            kCases[i].sql, q.RET, msg);
    }
    request(&q, QDB_CLOSE, 0, NULL);
  }
  request(&q, QDB_FREE, 0, NULL);
}

static void test_fetch_sizes(void) {
  QDB q;
  connect_keldra(&q, 50);
  request(&q, QDB_OPEN, 0, "select CUST_NO, NAME from CUSTOMER");
  EXPECT_OK(&q);
  CHECK(q.NCO == 2 && q.NRA == q.RBS, "NCO %d NRA %d", q.NCO, q.NRA);
  take_description(&q);
  CHECK(dtys[0] == QDT_NUM && strcmp(names[0], "CUST_NO") == 0 && dtys[1] == QDT_CHAR &&
            strcmp(names[1], "NAME") == 0,
        "descriptions %d %s %d %s", dtys[0], names[0], dtys[1], names[1]);
  static const struct {
    int fnc, nra, ars;
  } kSteps[] = {{QDB_FETCH, 10, 0}, {QDB_FETCHNEXT, 10, 0}, {QDB_FETCHNEXT, 5, 1}, {QDB_FETCHNEXT, 0, 1}};
  char rows[4096] = "";
  for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    q.NRE = 10;
    request(&q, kSteps[i].fnc, 0, NULL);
    EXPECT_OK(&q);
    CHECK(q.NRA == kSteps[i].nra && q.ARS == kSteps[i].ars, "step %zu: NRA %d ARS %d", i, q.NRA, q.ARS);
    render(&q, rows, sizeof rows);
  }
  CHECK(strncmp(rows, "1,ADAMS;2,BAKER;3,CLARK;", 24) == 0 && strstr(rows, "25,WHITE;") != NULL, "rows %s", rows);
  /* A FETCH runs the statement from the start again. */
  q.NRE = 2;
  request(&q, QDB_FETCH, 0, NULL);
  rows[0] = '\0';
  render(&q, rows, sizeof rows);
  CHECK(strcmp(rows, "1,ADAMS;2,BAKER;") == 0 && q.ARS == 0, "refetch %s", rows);

  /* With command 29 the names of table columns are qualified. */
  q.CMD = 29;
  request(&q, QDB_COMMAND, -1, "yes");
  EXPECT_OK(&q);
  request(&q, QDB_DESCRIBE, 1, "select NAME, CUST_NO + 1 from CUSTOMER");
  EXPECT_OK(&q);
  take_description(&q);
  CHECK(q.NCO == 2 && strcmp(names[0], "PUBLIC.CUSTOMER.NAME") == 0 && strcmp(names[1], "EXPR1") == 0, "%s %s",
        names[0], names[1]);
  /* DESCRIBE leaves the cursor closed. */
  request(&q, QDB_FETCHNEXT, 1, NULL);
  EXPECT_ERROR(&q, "Cursor not fetchable (DDL auto-closed?)", -1);
  request(&q, QDB_FREE, 0, NULL);
}

static void test_queries(void) {
  /* Expected rows worked out from the fixture: balances are i * 37.25,
     cities by i mod 4 (0 OSLO, 1 ROME, 2 PARIS, 3 LIMA), orders of
     customers 19, 19, 3, 21 and 99. Rows without ORDER BY come in the
     order of the files' first key. */
  static const struct {
    const char *sql, *rows;
  } kCases[] = {
      {"select NAME from CUSTOMER where NAME like 'SMI%'", "SMITH;SMITHERS;SMIRNOV;"},
      {"select CUST_NO, BALANCE from CUSTOMER where CUST_NO <= 3 order by BALANCE desc",
       "3,111.75;2,74.5;1,37.25;"},
      {"select CUST_NO, NAME from CUSTOMER where CUST_NO > 22 order by 2 desc", "25,WHITE;24,VANCE;23,UNDERWOOD;"},
      {"select CITY, count(*), sum(BALANCE) from CUSTOMER group by CITY",
       "LIMA,6,2905.5;OSLO,6,3129;PARIS,6,2682;ROME,7,3389.75;"},
      {"select CITY, max(NAME), min(CUST_NO) from CUSTOMER where CUST_NO < 9 group by CITY having count(*) > 1",
       "LIMA,GREEN,3;OSLO,HILL,4;PARIS,FOSTER,2;ROME,EVANS,1;"},
      {"select count(*), avg(BALANCE), count(distinct CITY) from CUSTOMER", "25,484.25,4;"},
      {"select CITY, count(distinct NAME), sum(distinct 1) from CUSTOMER group by CITY",
       "LIMA,6,1;OSLO,6,1;PARIS,6,1;ROME,7,1;"},
      {"select distinct CITY from CUSTOMER", "LIMA;OSLO;PARIS;ROME;"},
      {"select NAME from CUSTOMER where CUST_NO = 2 union select NAME from CUSTOMER where CUST_NO < 3",
       "ADAMS;BAKER;"},
      {"select NAME from CUSTOMER where CUST_NO = 2 union all select NAME from CUSTOMER where CUST_NO < 3",
       "BAKER;ADAMS;BAKER;"},
      /* The optimiser reads ORDERS first and each customer by its key:
         the rows come in the orders' order. */
      {"select C.NAME, O.AMOUNT from CUSTOMER C, ORDERS O where C.CUST_NO = O.CUST_NO",
       "SMITH,100;SMITH,250;CLARK,75;SMIRNOV,40;"},
      {"select O.ORD_NO, C.NAME from ORDERS O left outer join CUSTOMER C on O.CUST_NO = C.CUST_NO",
       "1,SMITH;2,SMITH;3,CLARK;4,SMIRNOV;5,NULL;"},
      {"select O.ORD_NO, C.NAME from CUSTOMER C right outer join ORDERS O on O.CUST_NO = C.CUST_NO",
       "1,SMITH;2,SMITH;3,CLARK;4,SMIRNOV;5,NULL;"},
      {"select NAME from CUSTOMER where CUST_NO in (select CUST_NO from ORDERS)", "CLARK;SMITH;SMIRNOV;"},
      {"select NAME from CUSTOMER where CUST_NO not in (1, 2, 3) and CUST_NO < 6", "DAVIS;EVANS;"},
      {"select NAME from CUSTOMER C where exists (select ORD_NO from ORDERS O where O.CUST_NO = C.CUST_NO "
       "and O.AMOUNT > 90)",
       "SMITH;"},
      {"select skip 1 top 2 NAME from CUSTOMER where BALANCE > (select max(AMOUNT) from ORDERS) order by NAME desc",
       "VANCE;UNDERWOOD;"},
      {"select TO_CHAR(BALANCE, '9999.99') from CUSTOMER where CUST_NO = 2", "  74.50;"},
      {"select SUBSTR(NAME, 1, 3), UCASE('ab') || LENGTH(NAME) from CUSTOMER where CUST_NO = 20", "SMI,AB8;"},
      {"select CUST_NO * 1000000000, CUST_NO / 4 from CUSTOMER where CUST_NO = 3", "3000000000,.75;"},
      {"select SQRT(16), ASCII(NAME), CHR(65), INITCAP('hello wORLD 2x'), BITAND(12, 10), BITOR(12, 10), "
       "BITXOR(12, 10), REPLACE(NAME, 'A', 'aa') from CUSTOMER where CUST_NO = 1",
       "4,65,A,Hello World 2x,8,14,6,aaDaaMS;"},
      {"select DAYNAME({d '2004-09-05'}), HOUR(TO_DATE('2004-09-05 13:14:15', 'YYYY-MM-DD HH:MI:SS')), "
       "CAST(CUST_NO AS CHAR(3)), CAST('12' AS INT), CONVERT(CUST_NO, SQL_VARCHAR) from CUSTOMER where CUST_NO = 1",
       "SUNDAY,13,1,12,1;"},
      {"select count(*) from CUSTOMER where 1 = 2", "0;"},
      {"select ROWID, NAME from CUSTOMER where CUST_NO = 7", "000007,GREEN;"},
      {"select TO_CHAR(BIRTH, 'YYYY-MM-DD'), TO_CHAR(ROUND(BIRTH + 0.5, 'YYYY'), 'YYYY-MM-DD'), "
       "TO_CHAR(TRUNC(BIRTH + 1.75), 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 20",
       "1990-09-20,1991-01-01,1990-09-21;"},
      {"select TO_CHAR(BIRTH, 'YYYY-MM-DD') from CUSTOMER where CUST_NO = 1", "1990-02-01;"},
      {"select count(*), TO_CHAR(max(BIRTH), 'YYYY-MM-DD') from CUSTOMER "
       "where BIRTH >= TO_DATE('1990-06-01', 'YYYY-MM-DD')",
       "14,1990-12-23;"},
      {"select top 2 CUST_NO from CUSTOMER where CUST_NO < 13 order by BIRTH desc", "11;10;"},
      {"select CITY, count(*) from CUSTOMER where 1 = 2 group by CITY", ""},
      {"select NAME from CUSTOMER where CITY is null", ""},
      {"select REC_KEY, A_NAME from TYPE_A", "00001,ANNA;00003,ANTON;"},
      {"select N, C from (select NAME as N, CITY as C from CUSTOMER where CUST_NO < 3) X where C = 'PARIS'",
       "BAKER,PARIS;"},
      {"select NAME from CUSTOMER where CUST_NO > 100 order by NAME", ""},
      {"select C, N from (select CITY as C, count(*) as N from CUSTOMER group by CITY) X where N > 6", "ROME,7;"},
      {"select V.A_NAME, C.NAME from TYPE_A V, CUSTOMER C where C.CUST_NO = V.REC_KEY + 2", "ANNA,CLARK;ANTON,EVANS;"},
      {"select skip 2 top 3 CUST_NO from CUSTOMER where CUST_NO <= 10", "3;4;5;"},
      {"select O.ORD_NO from ORDERS O left outer join CUSTOMER C on O.CUST_NO = C.CUST_NO where C.NAME is null",
       "5;"},
      {"select NAME, (select count(*) from ORDERS O where O.CUST_NO = C.CUST_NO) from CUSTOMER C "
       "where CUST_NO in (3, 19)",
       "CLARK,1;SMITH,2;"},
      {"select CUST_NO from CUSTOMER where BALANCE between 70 and 120 and NAME not like 'B%'", "3;"},
  };
  QDB q;
  connect_keldra(&q, 50);
  /* Views run merged into their statements (PREOPT, the default) and as
     sources of their own; sorts over projections keep their rows in the
     compact form (COMPSORT, the default) and in the plain one. Every pass
     gives the same rows. */
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 1) {
      request(&q, QDB_EXEC, 0, "set option preopt off");
      EXPECT_OK(&q);
    }
    if (pass == 2) {
      request(&q, QDB_EXEC, 0, "set option compsort off");
      EXPECT_OK(&q);
    }
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
      const char *got = query(&q, kCases[i].sql);
      CHECK(strcmp(got, kCases[i].rows) == 0, "pass %d: '%s'\n  answers '%s'\n  expected '%s'", pass, kCases[i].sql,
            got, kCases[i].rows);
    }
  }
  request(&q, QDB_FREE, 0, NULL);
}

/* Comparisons with NULLs: two NULLs are equal and nothing else, one NULL
   against a value is unequal and nothing else, LIKE with a NULL is false
   and NOT of a false comparison true. The left outer join gives order 5 a
   NULL customer name (its customer 99 does not exist); the orders of
   customers 19, 19, 3, 21 are SMITH, SMITH, CLARK, SMIRNOV. */
static void test_null_rule(void) {
  static const struct {
    const char *where, *rows;
  } kCases[] = {
      {"C.NAME < 'ZZZ'", "1;2;3;4;"},
      {"C.NAME <= 'ZZZ'", "1;2;3;4;"},
      {"C.NAME = 'SMITH'", "1;2;"},
      {"C.NAME <> 'SMITH'", "3;4;5;"},
      {"C.NAME > 'A'", "1;2;3;4;"},
      {"C.NAME >= 'A'", "1;2;3;4;"},
      {"'SMITH' <> C.NAME", "3;4;5;"},
      {"'A' < C.NAME", "1;2;3;4;"},
      /* NULL against NULL: only "=". */
      {"C.NAME < C.NAME", ""},
      {"C.NAME <= C.NAME", "1;2;3;4;"},
      {"C.NAME = C.NAME", "1;2;3;4;5;"},
      {"C.NAME <> C.NAME", ""},
      {"C.NAME > C.NAME", ""},
      {"C.NAME >= C.NAME", "1;2;3;4;"},
      {"NULL = NULL", "1;2;3;4;5;"},
      {"NULL <> NULL", ""},
      {"NULL <= NULL", ""},
      {"NULL < 5", ""},
      {"NULL > 5", ""},
      {"NULL <> 5", "1;2;3;4;5;"},
      {"C.NAME = NULL", "5;"},
      {"C.NAME <> NULL", "1;2;3;4;"},
      {"C.NAME is null", "5;"},
      {"C.NAME is not null", "1;2;3;4;"},
      {"not (C.NAME = 'SMITH')", "3;4;5;"},
      {"not (C.NAME < 'ZZZ')", "5;"},
      {"C.NAME like '%'", "1;2;3;4;"},
      {"C.NAME not like 'S%'", "3;5;"},
      {"C.NAME in ('CLARK', 'X')", "3;"},
      {"C.NAME not in ('CLARK')", "1;2;4;5;"},
      {"C.NAME in ('CLARK', NULL)", "3;5;"},
      {"C.NAME <> all (select NAME from CUSTOMER where CUST_NO = 19)", "3;4;5;"},
      {"C.NAME = any (select NAME from CUSTOMER where CUST_NO = 3)", "3;"},
      {"C.NAME in (select NAME from CUSTOMER where CUST_NO = 21)", "4;"},
      {"decode(C.NAME, NULL, 'none', 'some') = 'none'", "5;"},
      {"C.NAME = 'SMITH' or C.NAME is null", "1;2;5;"},
      {"C.NAME <> 'SMITH' and O.AMOUNT < 50", "4;5;"},
  };
  QDB q;
  connect_keldra(&q, 50);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    char sql[512];
    snprintf(sql, sizeof sql,
             "select O.ORD_NO from ORDERS O left outer join CUSTOMER C on O.CUST_NO = C.CUST_NO where %s",
             kCases[i].where);
    const char *got = query(&q, sql);
    CHECK(strcmp(got, kCases[i].rows) == 0, "'%s'\n  answers '%s'\n  expected '%s'", sql, got, kCases[i].rows);
  }
  /* The catalog's qualifier columns are blank, read as NULLs by default:
     each equals itself on every row, and differs from any text. */
  char all[64];
  snprintf(all, sizeof all, "%s", query(&q, "select count(*) from PUBLIC.OSTRIVA_INDEXES"));
  CHECK(strcmp(all, "0;") != 0, "the catalog describes indexes: %s", all);
  static const char *const kCatalog[] = {
      "select count(*) from PUBLIC.OSTRIVA_INDEXES where I_DATABASE = I_DATABASE",
      "select count(*) from PUBLIC.OSTRIVA_INDEXES where I_DATABASE <> 'X'",
      "select count(*) from PUBLIC.OSTRIVA_INDEXES where I_DATABASE is null",
  };
  /* The primary-key text of the ODBC driver joins the indexes to their
     columns on the qualifier columns: every index column comes. */
  static const char kJoin[] =
      "select count(*) from PUBLIC.OSTRIVA_INDEXES I, PUBLIC.OSTRIVA_XCOLUMNS where I.I_DATABASE=X_DATABASE and "
      "I.I_OWNER=X_OWNER and I.I_TABLE=X_TABLE and I.I_NAME=X_INDEX";
  char cols[64];
  snprintf(cols, sizeof cols, "%s", query(&q, "select count(*) from PUBLIC.OSTRIVA_XCOLUMNS"));
  /* I_DATABASE leads the indexes' first key: IS NULL gives the same rows
     read by that key (the optimiser on) and read whole (off). */
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      request(&q, QDB_EXEC, 0, "set option optimize off");
      EXPECT_OK(&q);
    }
    const char *got = query(&q, kJoin);
    CHECK(strcmp(got, cols) == 0, "pass %d: '%s'\n  answers '%s'\n  expected '%s'", pass, kJoin, got, cols);
    for (size_t i = 0; i < sizeof kCatalog / sizeof kCatalog[0]; ++i) {
      got = query(&q, kCatalog[i]);
      CHECK(strcmp(got, all) == 0, "pass %d: '%s'\n  answers '%s'\n  expected '%s'", pass, kCatalog[i], got, all);
    }
  }
  request(&q, QDB_FREE, 0, NULL);
}

static void test_errors(void) {
  static const struct {
    int fnc;
    const char *sql, *error;
    int dec;
    int prefix;
  } kCases[] = {
      {QDB_OPEN, "insert into CUSTOMER values (1, 'A', 1, 'B')", "ZPASQL: Expected a SELECT statement", -5, 0},
      {QDB_OPEN, "select ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE from CUSTOMER", "Name too long at ", -19, 1},
      {QDB_OPEN, "select NAME from CUSTOMER where CUST_NO = ?", "Expected parameters", -1, 0},
      {QDB_OPEN, "select NAME, CITY from CUSTOMER union select NAME from CUSTOMER",
       "Column types of the queries differ", -39, 0},
      {QDB_OPEN, "select NAME from CUSTOMER where CUST_NO = (select NAME, CITY from CUSTOMER)",
       "Sub-query must return one column", -38, 0},
      {QDB_EXEC, "insert into CUSTOMER (CUST_NO, NAME) values (1, 'A')",
       "KELDRA: Cannot insert into 'CUSTOMER',Duplicate key", -7, 0},
      {QDB_EXEC, "drop table NOSUCH", "KELDRA: Table/View 'NOSUCH' undefined", -1, 0},
      {QDB_OPEN, "select SUBSTR(NAME) from CUSTOMER", "Wrong number of arguments for SUBSTR", -25, 0},
      {QDB_OPEN, "select DECODE(CUST_NO, 1, 'a', 2, 3) from CUSTOMER", "Operands not compatible", -6, 0},
      {QDB_OPEN, "select GREATEST(NAME, CUST_NO) from CUSTOMER", "Operands not compatible", -6, 0},
      {QDB_OPEN, "select TO_CHAR(BALANCE, NAME) from CUSTOMER", "Format argument must be a constant", -30, 0},
      {QDB_OPEN, "select NAME from CUSTOMER order by 3", "Unknown column id 3", -32, 0},
  };
  QDB q;
  connect_keldra(&q, 50);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    request(&q, kCases[i].fnc, 0, kCases[i].sql);
    if (kCases[i].prefix)
      CHECK(q.RET == 2 && strncmp(msg, kCases[i].error, strlen(kCases[i].error)) == 0 && q.MSL == (int)strlen(msg),
            "'%s': RET %d DEC %d '%s'", kCases[i].sql, q.RET, q.DEC, msg);
    else
      EXPECT_ERROR(&q, kCases[i].error, kCases[i].dec);
  }
  /* DESCPARMS: a text description per parameter. */
  request(&q, QDB_DESCPARMS, 1, "select NAME from CUSTOMER where CUST_NO = ? and NAME = ?");
  EXPECT_OK(&q);
  take_description(&q);
  /* The first stands next to the number CUST_NO, the second next to NAME;
     one next to no column is text. */
  CHECK(q.NCO == 2 && dtys[0] == QDT_NUM && dtys[1] == QDT_CHAR && strcmp(names[0], "Parm0") == 0 &&
            strcmp(names[1], "Parm1") == 0,
        "NCO %d %d %s %d %s", q.NCO, dtys[0], names[0], dtys[1], names[1]);
  request(&q, QDB_DESCPARMS, 1, "select ? from CUSTOMER where ? = 1");
  EXPECT_OK(&q);
  take_description(&q);
  CHECK(q.NCO == 2 && dtys[0] == QDT_CHAR && dtys[1] == QDT_CHAR, "NCO %d %d %d", q.NCO, dtys[0], dtys[1]);
  /* PEXEC on a positioned cursor: the statement meets the cursor's current
     row through its row identifier, and only that row is written (with
     the value it has, so that the fixture stays as it is). */
  request(&q, QDB_OPEN, 1, "select NAME from CUSTOMER where CUST_NO > 3");
  EXPECT_OK(&q);
  q.NRE = 1;
  request(&q, QDB_FETCH, 1, NULL);
  EXPECT_OK(&q);
  request(&q, QDB_PEXEC, 1, "update CUSTOMER set CITY = CITY");
  EXPECT_OK(&q);
  CHECK(q.NRA == 1, "PEXEC wrote %d rows", (int)q.NRA);
  request(&q, QDB_PEXEC, 1, "update CUSTOMER set NAME = 'X' where CUST_NO = 1");
  CHECK(q.RET == 2, "the positioned row is not customer 1: a second WHERE is a syntax error: %s", msg);

  /* Writes through a view reach its base table; an UPDATE whose view shows
     no row writes nothing. The fixture is put back afterwards. */
  static const struct {
    const char *sql, *error;  /* error: the expected failure, or null */
    int nra;
  } kViewWrites[] = {
      {"insert into TYPE_A values ('00009', 'A', 'ZED', 'x')", NULL, 1},
      {"insert into TYPE_A (A_NAME, REC_KEY) values ('ZED', '00009')",
       "KELDRA: Cannot insert into 'MULTI',Duplicate key", 0},
      {"update TYPE_A set A_NAME = 'X' where REC_KEY = '00003'", NULL, 1},
      {"update TYPE_A set A_NAME = 'X' where REC_KEY = '00002'", NULL, 0},
  };
  for (size_t i = 0; i < sizeof kViewWrites / sizeof kViewWrites[0]; ++i) {
    request(&q, QDB_EXEC, 0, kViewWrites[i].sql);
    if (kViewWrites[i].error != NULL) {
      EXPECT_ERROR(&q, kViewWrites[i].error, -7);
      continue;
    }
    EXPECT_OK(&q);
    CHECK(q.NRA == kViewWrites[i].nra, "'%s': NRA %d", kViewWrites[i].sql, q.NRA);
  }
  const char *rows = query(&q, "select REC_KEY, A_NAME from TYPE_A");
  CHECK(strcmp(rows, "00001,ANNA;00003,X;00009,ZED;") == 0, "after the writes through the view '%s'", rows);
  CHECK(strncmp(keldra_record("multi", "20,20,1", "00009"), "00009AZED", 9) == 0,
        "the record written through the view is not of type A");
  /* A field of another record type than the record's is not written. */
  request(&q, QDB_EXEC, 0,
          "insert into MULTI (REC_KEY, REC_TYPE, A_NAME, B_AMOUNT) values ('00010', 'B', 'NOPE', 42)");
  EXPECT_OK(&q);
  rows = keldra_record("multi", "20,20,1", "00010");
  CHECK(strncmp(rows, "00010B00042", 11) == 0, "the type B record '%s'", rows);
  request(&q, QDB_EXEC, 0, "delete from MULTI where REC_KEY in ('00009', '00010')");
  EXPECT_OK(&q);
  CHECK(q.NRA == 2, "delete of the two new records: NRA %d", q.NRA);
  request(&q, QDB_EXEC, 0, "update TYPE_A set A_NAME = 'ANTON' where REC_KEY = '00003'");
  EXPECT_OK(&q);
  rows = query(&q, "select REC_KEY, A_NAME from TYPE_A");
  CHECK(strcmp(rows, "00001,ANNA;00003,ANTON;") == 0, "the view put back '%s'", rows);

  /* A division by zero is the engine's error, and the block goes on. */
  request(&q, QDB_OPEN, 0, "select CUST_NO / 0 from CUSTOMER");
  EXPECT_OK(&q);
  q.NRE = 5;
  request(&q, QDB_FETCH, 0, NULL);
  EXPECT_ERROR(&q, "Divide by ZERO", -8);
  CHECK(strcmp(query(&q, "select NAME from CUSTOMER where CUST_NO = 1"), "ADAMS;") == 0, "after the error");
  request(&q, QDB_FREE, 0, NULL);
  /* More output columns than CONFIG's maximum. */
  connect_keldra(&q, 6);
  request(&q, QDB_OPEN, 0, "select NAME, NAME, NAME, NAME, NAME, NAME, NAME from CUSTOMER");
  EXPECT_ERROR(&q, "MANYCOLS: Too many columns (7) returned by query", -1);
  request(&q, QDB_FREE, 0, NULL);
}

/* A parameter buffer of integers (flag 1, each 4-aligned) or texts. */
static unsigned char pdesc[64];

static void int_params(QDB *q, const int *vals, int n, unsigned char *buf) {
  QDBPHDR h = {(unsigned short)n, 1};
  memcpy(pdesc, &h, sizeof h);
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    QDBPDESC d = {QDT_INT, 0, 4, 1};
    memcpy(pdesc + sizeof h + sizeof d * (size_t)i, &d, sizeof d);
    buf[pos] = 1;
    pos = (pos + 4) / 4 * 4;
    memcpy(buf + pos, &vals[i], 4);
    pos += 4;
  }
  q->PDP = pdesc;
  q->PDL = (unsigned short)(sizeof h + sizeof(QDBPDESC) * (size_t)n);
  q->PBP = buf;
  q->PBL = pos;
}

static void test_parameters(void) {
  QDB q;
  connect_keldra(&q, 50);
  static const struct {
    const char *sql;
    int vals[2];
    int n;
    const char *rows;
    int dty; /* the column's described type */
  } kCases[] = {
      /* 32-bit integers add exactly: the sum leaves their range. */
      {"select ? + ? from CUSTOMER where CUST_NO = 1", {2147483647, 1}, 2, "2147483648;", QDT_NUM},
      {"select ? * ? from CUSTOMER where CUST_NO = 1", {-2147483647 - 1, -1}, 2, "2147483648;", QDT_NUM},
      {"select ? / ? from CUSTOMER where CUST_NO = 1", {-2147483647 - 1, -1}, 2, "2147483648;", QDT_NUM},
      /* A parameter's column is described as text: the integer comes as text. */
      {"select ? from CUSTOMER where CUST_NO = 1", {5, 0}, 1, "5;", QDT_CHAR},
      {"select NAME from CUSTOMER where CUST_NO = ? or CUST_NO = ?", {4, 24}, 2, "DAVIS;VANCE;", QDT_CHAR},
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    unsigned char buf[64];
    int_params(&q, kCases[i].vals, kCases[i].n, buf);
    request(&q, QDB_OPEN, 0, kCases[i].sql);
    if (!EXPECT_OK(&q)) continue;
    take_description(&q);
    CHECK(dtys[0] == kCases[i].dty, "'%s' described %d", kCases[i].sql, dtys[0]);
    const char *got = fetch_all(&q, 0, 5);
    CHECK(strcmp(got, kCases[i].rows) == 0, "'%s' answers '%s'", kCases[i].sql, got);
  }
  /* A value longer than its column's description. */
  {
    QDBPHDR h = {1, 1};
    QDBPDESC d = {QDT_CHAR, 0, 40, 1};
    memcpy(pdesc, &h, sizeof h);
    memcpy(pdesc + sizeof h, &d, sizeof d);
    unsigned char buf[64] = {0, 40};
    memset(buf + 2, 'x', 40);
    q.PDP = pdesc;
    q.PDL = sizeof h + sizeof d;
    q.PBP = buf;
    q.PBL = 42;
    request(&q, QDB_OPEN, 0, "select ? from CUSTOMER");
    EXPECT_OK(&q);
    q.NRE = 1;
    request(&q, QDB_FETCH, 0, NULL);
    EXPECT_ERROR(&q, "INTERNAL: ZEXMOVE: Desc(dty: 1, len: 30), Act(dty: 1, len: 40)", -5);
  }
  /* A text value whose count runs past PBL is refused, nothing read past
     the buffer (which holds exactly PBL bytes). */
  {
    QDBPHDR h = {1, 1};
    QDBPDESC d = {QDT_CHAR, 0, 40, 1};
    memcpy(pdesc, &h, sizeof h);
    memcpy(pdesc + sizeof h, &d, sizeof d);
    unsigned char *buf = malloc(4);
    memcpy(buf, "\x00\x28" "ab", 4);
    q.PDP = pdesc;
    q.PDL = sizeof h + sizeof d;
    q.PBP = buf;
    q.PBL = 4;
    request(&q, QDB_OPEN, 0, "select NAME from CUSTOMER where NAME = ?");
    EXPECT_ERROR(&q, "Parameter count mismatch", -1);
    /* A descriptor shorter than its count says. */
    q.PDL = sizeof h + 2;
    request(&q, QDB_OPEN, 0, "select NAME from CUSTOMER where NAME = ?");
    EXPECT_ERROR(&q, "Parameter count mismatch", -1);
    free(buf);
  }
  q.PDL = 0;
  q.PBL = 0;
  q.PBP = NULL;
  request(&q, QDB_FREE, 0, NULL);
}

static void test_result_buffer(void) {
  QDB q;
  connect_keldra(&q, 50);
  request(&q, QDB_OPEN, 0, "select NAME from CUSTOMER");
  EXPECT_OK(&q);
  take_description(&q);
  /* 13 bytes hold ADAMS and BAKER (6 each); CLARK waits for the next. */
  q.RBS = 13;
  q.NRE = 10;
  request(&q, QDB_FETCH, 0, NULL);
  char rows[512] = "";
  render(&q, rows, sizeof rows);
  CHECK(q.NRA == 2 && q.ARS == 0 && strcmp(rows, "ADAMS;BAKER;") == 0, "NRA %d ARS %d %s", q.NRA, q.ARS, rows);
  request(&q, QDB_FETCHNEXT, 0, NULL);
  rows[0] = '\0';
  render(&q, rows, sizeof rows);
  CHECK(q.NRA == 2 && strcmp(rows, "CLARK;DAVIS;") == 0, "NRA %d %s", q.NRA, rows);
  /* A row larger than the whole buffer. */
  q.RBS = 5;
  request(&q, QDB_FETCH, 0, NULL);
  EXPECT_ERROR(&q, "FETCHOVER: Fetch buffer overflow", -1);
  q.RBS = 0;
  request(&q, QDB_FREE, 0, NULL);
}

/* Statements over the recording source: writes, parameter sets, and the
   fetch time limit of a source that takes two seconds for its first row. */
static void test_recording_source(void) {
  QDB q;
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/testds:here");
  EXPECT_OK(&q);
  ds_reset();
  request(&q, QDB_EXEC, 0, "insert into T values ('ab')");
  EXPECT_OK(&q);
  CHECK(q.NRA == 1, "NRA %d", q.NRA);
  CHECK(strstr(ds_calls(), "24 26 ") != NULL, "INSERT sent '%s'", ds_calls());
  /* Three parameter sets: the statement runs three times. */
  {
    QDBPHDR h = {1, 3};
    QDBPDESC d = {QDT_CHAR, 0, 4, 3};
    memcpy(pdesc, &h, sizeof h);
    memcpy(pdesc + sizeof h, &d, sizeof d);
    static unsigned char buf[] = {0, 1, 'a', 0, 2, 'b', 'b', 0, 1, 'c'};
    q.PDP = pdesc;
    q.PDL = sizeof h + sizeof d;
    q.PBP = buf;
    q.PBL = sizeof buf;
    ds_reset();
    request(&q, QDB_EXEC, 0, "insert into T values (?)");
    EXPECT_OK(&q);
    CHECK(q.NRA == 3 && strstr(ds_calls(), "26 26 26 ") != NULL, "NRA %d sent '%s'", q.NRA, ds_calls());
    q.PDL = 0;
    q.PBL = 0;
  }
  request(&q, QDB_EXEC, 0, "delete from T where A = 'x'");
  EXPECT_OK(&q);
  CHECK(q.NRA == 0, "no rows deleted: %d", q.NRA);

  /* Definitions go to the data source by their function codes; a DDL
     statement closes the other cursors first. */
  static const struct {
    const char *sql, *sent;
  } kDefs[] = {
      {"create table NEWT (A char(10) not null, B dec(5,2) unique)", "29 "},
      {"drop table NEWT", "30 "},
      {"drop view V", "30 "},
      {"drop index I", "32 "},
      {"drop synonym S", "34 "},
  };
  request(&q, QDB_OPEN, 1, "select A from T");
  EXPECT_OK(&q);
  for (size_t i = 0; i < sizeof kDefs / sizeof kDefs[0]; ++i) {
    ds_reset();
    request(&q, QDB_EXEC, 0, kDefs[i].sql);
    EXPECT_OK(&q);
    CHECK(strstr(ds_calls(), kDefs[i].sent) != NULL, "'%s' sent '%s'", kDefs[i].sql, ds_calls());
  }
  request(&q, QDB_FETCHNEXT, 1, NULL);
  EXPECT_ERROR(&q, "Cursor not fetchable (DDL auto-closed?)", -1);
  request(&q, QDB_EXEC, 0, "create table NEWT (A char(1), B int, A dec)");
  EXPECT_ERROR(&q, "Duplicate column name A", -33);

  q.CMD = 19;
  request(&q, QDB_COMMAND, -1, "1");
  EXPECT_OK(&q);
  setenv("ZLR4_TESTDS_SLOW", "1", 1);
  request(&q, QDB_OPEN, 1, "select A from T");
  EXPECT_OK(&q);
  q.NRE = 5;
  request(&q, QDB_FETCH, 1, NULL);
  EXPECT_ERROR(&q, "Fetch timed out", -1);
  unsetenv("ZLR4_TESTDS_SLOW");
  /* The block goes on: the next fetch runs, within the limit. */
  request(&q, QDB_FETCH, 1, NULL);
  EXPECT_OK(&q);
  CHECK(q.NRA == 0 && q.ARS == 1, "NRA %d ARS %d", q.NRA, q.ARS);
  request(&q, QDB_COMMAND, -1, "0");
  setenv("ZLR4_TESTDS_SLOW", "1", 1);
  request(&q, QDB_FETCH, 1, NULL);
  EXPECT_OK(&q);
  CHECK(q.NRA == 1, "without a limit the slow row comes: NRA %d", q.NRA);
  unsetenv("ZLR4_TESTDS_SLOW");
  request(&q, QDB_FREE, 0, NULL);
}

/* A catalog with users and table rights: SYSTEM (a DBA, password SECRET),
   BOB who may connect, CAROL who may not; CAROL owns ORDERS, on which BOB
   may SELECT only. */
/* The user catalog that put_row writes into. */
static const char *user_cat = "ucat";

static void put_row(const char *file, const char *row, int len) {
  char path[512];
  snprintf(path, sizeof path, "%s/%s/%s", home, user_cat, file);
  void *h = k5_open(path, 2, NULL);
  CHECK(h != NULL, "k5_open %s", path);
  if (h == NULL) return;
  char rec[256];
  memcpy(rec, row, (size_t)len);
  CHECK(k5_write(h, rec, len) != 0, "k5_write %s", path);
  k5_close(h);
}

static void user_row(const char *name, const char *password, char dba, char connect) {
  char row[46];
  memset(row, ' ', sizeof row);
  memcpy(row, name, strlen(name));
  const char *hash = crypt(password, "ab");
  CHECK(hash != NULL && strlen(hash) == 13, "crypt");
  if (hash != NULL) memcpy(row + 30, hash, 13);
  row[43] = dba;
  row[44] = connect;
  row[45] = 'N';
  put_row("OSTRIVA_USERS", row, 46);
}

/* Whether the login connects: 1 when it does, 0 when it fails with the
   login error. */
static int can_connect(const char *login) {
  QDB q;
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, login);
  const int ok = q.RET == 0;
  if (!ok) EXPECT_ERROR(&q, "Invalid USERID and/or PASSWORD", -1);
  request(&q, QDB_FREE, 0, NULL);
  return ok;
}

/* A statement run by the user of the login (a query opened, anything else
   executed): NULL when it succeeds, else its message. */
static const char *run_as(const char *login, const char *sql) {
  static char out[512];
  QDB q;
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, login);
  CHECK(q.RET == 0, "'%s': %s", login, msg);
  request(&q, strncmp(sql, "select", 6) == 0 ? QDB_OPEN : QDB_EXEC, 0, sql);
  const char *r = NULL;
  if (q.RET != 0) {
    snprintf(out, sizeof out, "%.*s", q.MSL > 0 ? q.MSL : 0, msg);
    r = out;
  }
  request(&q, QDB_FREE, 0, NULL);
  return r;
}

/* GRANT, REVOKE and SET PASSWORD over the user catalog of test_users. */
static void test_grants(void) {
  static const char kSys[] = "system/secret/KELDRA:userds";
  static const struct {
    const char *login, *sql, *error; /* error null: the statement succeeds */
  } kCases[] = {
      {kSys, "GRANT CONNECT TO PUBLIC", "Authorization error: GRANT/REVOKE to/from PUBLIC illegal"},
      {kSys, "REVOKE CONNECT FROM PUBLIC", "Authorization error: GRANT/REVOKE to/from PUBLIC illegal"},
      {"bob/bobpw/KELDRA:userds", "GRANT CONNECT TO EVE IDENTIFIED BY pw", "DBA"},
      {kSys, "GRANT CONNECT TO DAVE IDENTIFIED BY davepw", NULL},
      /* a quote in a name reaches the catalog as a doubled quote */
      {kSys, "GRANT CONNECT, RESOURCE TO \"O'HARA\" IDENTIFIED BY pw", NULL},
      {kSys, "GRANT CONNECT TO CAROL", NULL},
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const char *r = run_as(kCases[i].login, kCases[i].sql);
    if (kCases[i].error == NULL)
      CHECK(r == NULL, "'%s': %s", kCases[i].sql, r);
    else
      CHECK(r != NULL && strstr(r, kCases[i].error) != NULL, "'%s': '%s'", kCases[i].sql, r ? r : "(ok)");
  }
  CHECK(can_connect("dave/DAVEPW/KELDRA:userds"), "DAVE after GRANT");
  CHECK(!can_connect("dave/other/KELDRA:userds"), "DAVE with another password");
  CHECK(can_connect("o'hara/pw/KELDRA:userds"), "O'HARA after GRANT");
  CHECK(can_connect("carol/carolpw/KELDRA:userds"), "CAROL after GRANT CONNECT");
  CHECK(run_as(kSys, "REVOKE CONNECT FROM CAROL") == NULL, "REVOKE CONNECT");
  CHECK(!can_connect("carol/carolpw/KELDRA:userds"), "CAROL after REVOKE CONNECT");

  /* SET PASSWORD: the old one must match; the new one then logs in. */
  const char *r = run_as("dave/davepw/KELDRA:userds", "SET PASSWORD wrong newpw");
  CHECK(r != NULL && strcmp(r, "Invalid password") == 0, "SET PASSWORD with a wrong old password: %s",
        r ? r : "(ok)");
  CHECK(run_as("dave/davepw/KELDRA:userds", "SET PASSWORD davepw newpw") == NULL, "SET PASSWORD");
  CHECK(can_connect("dave/newpw/KELDRA:userds"), "DAVE with the new password");
  CHECK(!can_connect("dave/davepw/KELDRA:userds"), "DAVE with the old password");

  /* Table privileges: BOB may delete CAROL's orders only while granted. */
  static const char kBob[] = "bob/bobpw/KELDRA:userds";
  CHECK(run_as(kBob, "delete from CAROL.ORDERS where ORD_NO = 6") != NULL, "BOB's delete before GRANT");
  CHECK(run_as(kSys, "GRANT DELETE, UPDATE ON CAROL.ORDERS TO BOB") == NULL, "GRANT DELETE");
  CHECK(run_as(kBob, "delete from CAROL.ORDERS where ORD_NO = 6") == NULL, "BOB's delete after GRANT");
  CHECK(run_as(kSys, "REVOKE DELETE ON CAROL.ORDERS FROM BOB") == NULL, "REVOKE DELETE");
  r = run_as(kBob, "delete from CAROL.ORDERS where ORD_NO = 7");
  CHECK(r != NULL && strcmp(r, "Authorization error: Table CAROL.ORDERS") == 0, "BOB's delete after REVOKE: %s",
        r ? r : "(ok)");
  CHECK(run_as(kBob, "select ORD_NO from CAROL.ORDERS") == NULL, "BOB keeps SELECT");
  CHECK(run_as(kSys, "REVOKE ALL PRIVILEGES ON CAROL.ORDERS FROM BOB") == NULL, "REVOKE ALL");
  r = run_as(kBob, "select ORD_NO from CAROL.ORDERS");
  CHECK(r != NULL && strcmp(r, "Authorization error: Table CAROL.ORDERS") == 0, "BOB's SELECT after REVOKE ALL: %s",
        r ? r : "(ok)");
  /* PUBLIC needs no user row. */
  CHECK(run_as(kSys, "GRANT SELECT ON CAROL.ORDERS TO PUBLIC") == NULL, "GRANT to PUBLIC");
  CHECK(run_as(kBob, "select ORD_NO from CAROL.ORDERS") == NULL, "BOB through PUBLIC's right");
  CHECK(run_as(kSys, "REVOKE SELECT ON CAROL.ORDERS FROM PUBLIC") == NULL, "REVOKE from PUBLIC");
  CHECK(run_as(kBob, "select ORD_NO from CAROL.ORDERS") != NULL, "BOB's SELECT after PUBLIC's REVOKE");
  /* Writing a PUBLIC table is the DBA's; a GRANT DBA counts from the next
     CONNECT. */
  static const char kUpdate[] = "update CUSTOMER set NAME = 'ADAMS' where CUST_NO = 1"; /* as it is */
  r = run_as(kBob, kUpdate);
  CHECK(r != NULL && strcmp(r, "Privilege DBA required") == 0, "BOB's UPDATE of a PUBLIC table: %s", r ? r : "(ok)");
  CHECK(run_as(kSys, "GRANT DBA TO BOB") == NULL, "GRANT DBA");
  CHECK(run_as(kBob, kUpdate) == NULL, "the UPDATE after GRANT DBA");
  CHECK(run_as(kSys, "REVOKE DBA FROM BOB") == NULL, "REVOKE DBA");
  r = run_as(kBob, kUpdate);
  CHECK(r != NULL && strcmp(r, "Privilege DBA required") == 0, "the UPDATE after REVOKE DBA: %s", r ? r : "(ok)");
  r = run_as("dave/newpw/KELDRA:userds", "SET PASSWORD wrong other");
  CHECK(r != NULL && strcmp(r, "Invalid password") == 0, "a wrong old password: %s", r ? r : "(ok)");
  r = run_as(kSys, "GRANT SELECT ON CAROL.ORDERS TO NOBODY");
  CHECK(r != NULL && strcmp(r, "Unknown user NOBODY") == 0, "an unknown user: %s", r ? r : "(ok)");
}

static void test_users(const char *xfdcat, const char *builddir, const char *fixtures) {
  char cmd[2048];
  snprintf(cmd, sizeof cmd,
           "cd '%s' && OSTRIVA_INIT_PASSWORD=SECRET OSTRIVA_HOME='%s' '%s' -z -c -pa -d ucat >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d ucat -x '%s' -a customer >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d ucat -o CAROL -x '%s' -a orders >/dev/null",
           home, builddir, xfdcat, builddir, xfdcat, fixtures, builddir, xfdcat, fixtures);
  CHECK(system(cmd) == 0, "xfdcat with users");
  user_row("BOB", "BOBPW", 'N', 'Y');
  user_row("CAROL", "CAROLPW", 'N', 'N');
  {
    char row[124];
    memset(row, ' ', sizeof row);
    memcpy(row, "BOB", 3);
    memcpy(row + 60, "CAROL", 5);
    memcpy(row + 90, "ORDERS", 6);
    memcpy(row + 120, "YNNN", 4);
    put_row("OSTRIVA_AUTHS", row, 124);
  }
  char text[1024];
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/ucat\n", home, home);
  write_file("userds", text);

  static const struct {
    const char *login, *error; /* error null: the CONNECT succeeds */
  } kLogins[] = {
      {"system/SECRET/KELDRA:userds", NULL},
      {"bob/bobpw/KELDRA:userds", NULL}, /* passwords compare in upper case */
      {"bob/wrong/KELDRA:userds", "Invalid USERID and/or PASSWORD"},
      {"dave/x/KELDRA:userds", "Invalid USERID and/or PASSWORD"},
      {"carol/carolpw/KELDRA:userds", "Invalid USERID and/or PASSWORD"}, /* neither DBA nor CONNECT */
      {"x'or'1'='1/x/KELDRA:userds", "Invalid USERID and/or PASSWORD"},  /* a name is only a value */
  };
  for (size_t i = 0; i < sizeof kLogins / sizeof kLogins[0]; ++i) {
    QDB q;
    config(&q, 2, 50);
    request(&q, QDB_CONNECT, 0, kLogins[i].login);
    if (kLogins[i].error)
      EXPECT_ERROR(&q, kLogins[i].error, -1);
    else
      CHECK(q.RET == 0, "'%s': %s", kLogins[i].login, msg);
    request(&q, QDB_FREE, 0, NULL);
  }

  /* BOB reads CAROL's orders but may not delete them; PUBLIC tables are
     read without a right; the DBA needs none. */
  QDB q;
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, "bob/bobpw/KELDRA:userds");
  EXPECT_OK(&q);
  CHECK(strcmp(query(&q, "select ORD_NO from CAROL.ORDERS where ORD_NO < 3"), "1;2;") == 0, "BOB's SELECT");
  CHECK(strcmp(query(&q, "select NAME from CUSTOMER where CUST_NO = 1"), "ADAMS;") == 0, "a PUBLIC table");
  request(&q, QDB_EXEC, 0, "delete from CAROL.ORDERS");
  EXPECT_ERROR(&q, "Authorization error: Table CAROL.ORDERS", -15);
  request(&q, QDB_FREE, 0, NULL);
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, "system/secret/KELDRA:userds");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "delete from CAROL.ORDERS where ORD_NO = 5");
  EXPECT_OK(&q);
  CHECK(q.NRA == 1, "the DBA's delete: NRA %d", q.NRA);
  request(&q, QDB_FREE, 0, NULL);
  test_grants();
}

/* A user catalog made without the rights file (-p, not -pa) and an
   administrator's password given in lower case: SYSTEM logs in with it in
   either case, and a user with the CONNECT right connects and reads what
   needs no privilege; a table that needs one is refused. */
static void test_users_without_rights(const char *xfdcat, const char *builddir, const char *fixtures) {
  char cmd[2048];
  snprintf(cmd, sizeof cmd,
           "cd '%s' && OSTRIVA_INIT_PASSWORD=secret OSTRIVA_HOME='%s' '%s' -z -c -p -d pcat >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d pcat -x '%s' -a customer >/dev/null && "
           "OSTRIVA_HOME='%s' '%s' -z -d pcat -o CAROL -x '%s' -a orders >/dev/null",
           home, builddir, xfdcat, builddir, xfdcat, fixtures, builddir, xfdcat, fixtures);
  CHECK(system(cmd) == 0, "xfdcat with users, no rights file");
  user_cat = "pcat";
  user_row("BOB", "BOBPW", 'N', 'Y');
  user_cat = "ucat";
  char text[1024];
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/pcat\n", home, home);
  write_file("pds", text);
  CHECK(can_connect("system/secret/KELDRA:pds"), "SYSTEM with the password as given");
  CHECK(can_connect("system/SECRET/KELDRA:pds"), "SYSTEM with the password in upper case");
  CHECK(!can_connect("system/secrets/KELDRA:pds"), "SYSTEM with another password");
  CHECK(can_connect("bob/bobpw/KELDRA:pds"), "a CONNECT user");
  QDB q;
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, "bob/bobpw/KELDRA:pds");
  EXPECT_OK(&q);
  CHECK(strcmp(query(&q, "select NAME from CUSTOMER where CUST_NO = 1"), "ADAMS;") == 0, "a PUBLIC table");
  request(&q, QDB_OPEN, 0, "select ORD_NO from CAROL.ORDERS");
  EXPECT_ERROR(&q, "Authorization error: Table CAROL.ORDERS", -15);
  /* The statement after the refused one reads again. */
  CHECK(strcmp(query(&q, "select NAME from CUSTOMER where CUST_NO = 2"), "BAKER;") == 0, "after the refusal");
  request(&q, QDB_FREE, 0, NULL);
}

/* The text the log file holds. */
static const char *read_log(const char *path) {
  static char text[1 << 16];
  FILE *f = fopen(path, "r");
  size_t n = f ? fread(text, 1, sizeof text - 1, f) : 0;
  if (f) fclose(f);
  text[n] = '\0';
  return text;
}

/* The "Executable" tree that TREE traces is the plan: a sort the key's
   order makes needless is not in it, one the order needs is. */
static void test_executable_tree(void) {
  static const struct {
    const char *sql, *rows;
    int sorted;
  } kCases[] = {
      {"select CUST_NO from KCUST where CUST_NO > 21 order by CUST_NO", "22;23;24;25;", 0},
      {"select CITY, CUST_NO from KCUST where CUST_NO < 6 order by CITY", "LIMA,3;OSLO,4;PARIS,2;ROMA,1;ROMA,5;", 1},
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    char log[512], stmt[700];
    snprintf(log, sizeof log, "%s/exe%d.log", home, (int)i);
    QDB q;
    connect_keldra(&q, 50);
    snprintf(stmt, sizeof stmt, "set option logfile '%s'", log);
    request(&q, QDB_EXEC, 0, stmt);
    request(&q, QDB_EXEC, 0, "set option tree on");
    const char *got = query(&q, kCases[i].sql);
    CHECK(strcmp(got, kCases[i].rows) == 0, "'%s' answers '%s'", kCases[i].sql, got);
    request(&q, QDB_FREE, 0, NULL);
    const char *text = read_log(log);
    const char *exe = strstr(text, "\nExecutable tree. Level: 0, Number: 0\n\nX");
    const char *pre = strstr(text, "\nBound tree. Level: 0, Number: 0\n");
    CHECK(exe != NULL && pre != NULL && pre < exe, "'%s': no plan as the Executable tree:\n%s", kCases[i].sql, text);
    if (exe == NULL) continue;
    CHECK(strstr(exe, "XFETCH PUBLIC.KCUST, key 0\n") != NULL, "'%s': no fetch by the key:\n%s", kCases[i].sql, exe);
    CHECK((strstr(exe, "XSORT") != NULL) == kCases[i].sorted, "'%s': sort %s in\n%s", kCases[i].sql,
          kCases[i].sorted ? "missing" : "left", exe);
  }
}

/* The optimiser seen through the plan dump and the rows: key conditions
   with start and stop lists, LIKE prefixes, the multi-key fetch of a
   disjunction, join orders, sorts left out; the options that switch parts
   of it off. */
static void test_optimiser(void) {
  static const struct {
    const char *set; /* an option set first, or null */
    const char *sql, *rows;
    const char *plan[4]; /* lines the dump holds (null: fewer) */
    const char *absent;  /* a text the dump must not hold */
  } kCases[] = {
      {NULL, "select * from KCUST where CUST_NO = 20", "20,SMITHERS,OSLO;",
       {"Tables ........... 1\nKeys used ........ 1\nColumns pushed ... 1\nANDs not pushed .. 0\n",
        " Pushed key# ..... 0, Col/Dty/Dir/Name: 0/2/A/CUST_NO\n  KeySeg 0 oper .. =\n   Constant ...... "},
       "Key-start"},
      {NULL, "select CUST_NO from CUSTOMER where NAME = 'BAKER'", "2;", {" Pushed key# ..... NONE\n"}, NULL},
      /* A range: one start and one stop condition. */
      {NULL, "select CUST_NO from KCUST where CUST_NO > 10 and CUST_NO < 14", "11;12;13;",
       {"  Key-start\n  KeySeg 0 oper .. >\n   Constant ...... ", "  Key-end\n  KeySeg 0 oper .. <\n",
        "ANDs not pushed .. 0\n"},
       NULL},
      {NULL, "select CUST_NO from KCUST where CUST_NO >= 24 and 2 > 1", "24;25;", {"ANDs not pushed .. 1\n"}, NULL},
      /* The upper bound first: the lists are put start first. */
      {NULL, "select CUST_NO from KCUST where CUST_NO <= 13 and CUST_NO > 10", "11;12;13;",
       {"  Key-start\n  KeySeg 0 oper .. >\n", "  Key-end\n  KeySeg 0 oper .. <=\n"}, NULL},
      /* A disjunction read by one keyed fetch per term, a row once. */
      {NULL, "select CUST_NO from KCUST where CITY = 'ROMA' or CUST_NO = 5", "1;5;9;13;17;21;25;",
       {" Pushed key# ..... 1, Col/Dty/Dir/Name: 2/1/A/CITY\n", " Pushed key# ..... 0, Col/Dty/Dir/Name: 0/2/A/CUST_NO\n"},
       "NONE"},
      {NULL, "select CUST_NO from KCUST where CUST_NO in (3, 4, 3) or NAME = 'KING'", "3;4;11;",
       {"Keys used ........ 4\n"}, "NONE"},
      {"set option mergesize 0", "select CUST_NO from KCUST where CITY = 'ROMA' or CUST_NO = 5", "1;5;9;13;17;21;25;",
       {" Pushed key# ..... NONE\n", "ANDs not pushed .. 1\n"}, NULL},
      /* A key that gives the order leaves the sort out; DESC keeps it. */
      {NULL, "select CUST_NO from KCUST where CUST_NO > 21 order by CUST_NO", "22;23;24;25;",
       {" Pushed key# ..... 0,"}, NULL},
      {"set option trace on", "select CITY, CUST_NO from KCUST where CUST_NO < 6 order by CITY",
       "LIMA,3;OSLO,4;PARIS,2;ROMA,1;ROMA,5;", {"node: XSORT"}, NULL},
      {"set option trace on", "select CITY from KCUST where CITY > 'P' order by CITY", "PARIS;PARIS;PARIS;PARIS;PARIS;PARIS;ROMA;ROMA;ROMA;ROMA;ROMA;ROMA;ROMA;",
       {" Pushed key# ..... 1,"}, "node: XSORT"},
      {"set option trace on", "select NAME from KCUST order by NAME", "ADAMS;BAKER;CLARK;DAVIS;EVANS;FOSTER;GREEN;HILL;IRWIN;JONES;KING;LEWIS;MOORE;NASH;OWEN;PRICE;QUINN;REED;SMIRNOV;SMITH;SMITHERS;TAYLOR;UNDERWOOD;VANCE;WHITE;",
       {" Pushed key# ..... 2,", "  KeySeg 0 oper .. >=\n   Constant ...... "}, "node: XSORT"},
      {NULL, "select CUST_NO from KCUST where CUST_NO > 21 order by CUST_NO desc", "25;24;23;22;",
       {" Pushed key# ..... 0,"}, NULL},
      {"set option trace on", "select CUST_NO from KCUST where CUST_NO > 23 order by CUST_NO desc", "25;24;",
       {"node: XSORT"}, NULL},
      /* LIKE with a constant beginning: a prefix condition, the LIKE kept;
         without a wild card an equality. */
      {NULL, "select NAME from KCUST where NAME like 'SMI%'", "SMIRNOV;SMITH;SMITHERS;",
       {" Pushed key# ..... 2, Col/Dty/Dir/Name: 1/1/A/NAME\n  KeySeg 0 oper .. sub =\n", "ANDs not pushed .. 1\n"},
       NULL},
      {NULL, "select NAME from KCUST where NAME like 'KING'", "KING;", {"KeySeg 0 oper .. =\n", "ANDs not pushed .. 0\n"},
       NULL},
      {NULL, "select NAME from KCUST where NAME like '%ING'", "KING;", {" Pushed key# ..... NONE\n"}, NULL},
      /* A key fed from the row of the table read before. */
      {NULL, "select O.ORD_NO, K.NAME from ORDERS O, KCUST K where K.CUST_NO = O.CUST_NO",
       "1,SMITH;2,SMITH;3,CLARK;4,SMIRNOV;",
       {"   Dataref ....... Buffer#/offset: ", "Column#/Name: 1/'CUST_NO'\n"}, NULL},
      /* The operator follows the column side. */
      {NULL, "select O.ORD_NO, K.CUST_NO from ORDERS O, KCUST K where O.CUST_NO > K.CUST_NO and O.ORD_NO = 3",
       "3,1;3,2;", {"KeySeg 0 oper .. <\n"}, NULL},
      /* Three tables on keyed columns: the first trial only. */
      {"set option maxoptloop 1",
       "select C.NAME, O.AMOUNT, K.CITY from CUSTOMER C, ORDERS O, KCUST K where C.CUST_NO = O.CUST_NO and "
       "K.CUST_NO = C.CUST_NO and O.ORD_NO < 3",
       "SMITH,100,LIMA;SMITH,250,LIMA;", {"Tables ........... 3\n", "Plan chosen ...... 1 of 1\n"}, NULL},
      {NULL,
       "select C.NAME, O.AMOUNT, K.CITY from CUSTOMER C, ORDERS O, KCUST K where C.CUST_NO = O.CUST_NO and "
       "K.CUST_NO = C.CUST_NO and O.ORD_NO < 3",
       "SMITH,100,LIMA;SMITH,250,LIMA;", {"Keys used ........ 3\n", "ANDs not pushed .. 0\n"}, "1 of 1"},
      {"set option optimize off", "select CUST_NO from KCUST where CUST_NO = 2", "2;",
       {"Tables ........... 1\nNo optimization attempted!\n", " Pushed key# ..... NONE\n"}, NULL},
      /* A subquery that reads nothing around it gives a key's value; an
         outer column reaches the subquery's key through its scope. */
      {NULL, "select CUST_NO from KCUST where CUST_NO = (select min(CUST_NO) from ORDERS)", "3;",
       {"  KeySeg 0 oper .. =\n   Subquery ...... 0\n"}, NULL},
      {NULL,
       "select C.NAME from CUSTOMER C where exists (select CUST_NO from KCUST K where K.CUST_NO = C.CUST_NO and "
       "K.CITY = 'ROMA')",
       "ADAMS;EVANS;IRWIN;MOORE;QUINN;SMIRNOV;WHITE;", {"\nSubquery 0\n", "  Scope level .... 1\n"}, NULL},
      /* A key of two columns: equalities on both; a bound after the
         equality only with MKEYOP (which ODS4 switches on at CONNECT). */
      {NULL, "select TAG from PAIRS where SEQ = 2 and GRP = 3", "T007;",
       {"  KeySeg 0 oper .. =\n   Constant ...... ", "  KeySeg 1 oper .. =\n", "ANDs not pushed .. 0\n"}, NULL},
      {"set option mkeyop off", "select TAG from PAIRS where GRP = 2 and SEQ > 1", "T004;T005;",
       {"ANDs not pushed .. 1\n"}, "KeySeg 1"},
      {"set option mkeyop on", "select TAG from PAIRS where GRP = 2 and SEQ > 1", "T004;T005;",
       {"  KeySeg 1 oper .. >\n", "ANDs not pushed .. 0\n"}, NULL},
      /* A comparison with NULL meets no row. */
      {NULL, "select CUST_NO from KCUST where CUST_NO = NULL", "", {NULL}, NULL},
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    QDB q;
    connect_keldra(&q, 50);
    char log[512], stmt[700];
    snprintf(log, sizeof log, "%s/opt%d.log", home, (int)i);
    snprintf(stmt, sizeof stmt, "set option logfile '%s'", log);
    request(&q, QDB_EXEC, 0, stmt);
    request(&q, QDB_EXEC, 0, "set option plan on");
    if (kCases[i].set) {
      request(&q, QDB_EXEC, 0, kCases[i].set);
      EXPECT_OK(&q);
    }
    const char *got = query(&q, kCases[i].sql);
    CHECK(strcmp(got, kCases[i].rows) == 0, "'%s' answers '%s'", kCases[i].sql, got);
    request(&q, QDB_FREE, 0, NULL);
    const char *text = read_log(log);
    for (int k = 0; k < 4 && kCases[i].plan[k]; ++k)
      CHECK(strstr(text, kCases[i].plan[k]) != NULL, "'%s': no '%s' in\n%s", kCases[i].sql, kCases[i].plan[k], text);
    if (kCases[i].absent)
      CHECK(strstr(text, kCases[i].absent) == NULL, "'%s': '%s' in\n%s", kCases[i].sql, kCases[i].absent, text);
  }
  /* A parameter as the key's value, prepared once and run per value. */
  {
    QDB q;
    connect_keldra(&q, 50);
    static const int kKeys[3] = {7, 25, 99};
    static const char *const kRows[3] = {"GREEN;", "WHITE;", ""};
    for (int i = 0; i < 3; ++i) {
      unsigned char buf[64];
      int_params(&q, &kKeys[i], 1, buf);
      request(&q, QDB_OPEN, 0, "select NAME from KCUST where CUST_NO = ?");
      if (!EXPECT_OK(&q)) continue;
      take_description(&q);
      const char *got = fetch_all(&q, 0, 5);
      CHECK(strcmp(got, kRows[i]) == 0, "key %d answers '%s'", kKeys[i], got);
    }
    q.PDL = 0;
    q.PBL = 0;
    q.PBP = NULL;
    request(&q, QDB_FREE, 0, NULL);
  }
  /* The work arrays' bounds: 512 conjuncts, 128 disjuncts. */
  {
    static char sql[16384];
    QDB q;
    connect_keldra(&q, 50);
    for (int pass = 0; pass < 2; ++pass) {
      int at = snprintf(sql, sizeof sql, "select CUST_NO from KCUST where ");
      const int n = pass == 0 ? 513 : 129;
      for (int i = 0; i < n; ++i)
        at += snprintf(sql + at, sizeof sql - (size_t)at, "%sCUST_NO %s %d", i ? (pass == 0 ? " and " : " or ") : "",
                       pass == 0 ? ">" : "=", i);
      request(&q, QDB_OPEN, 0, sql);
      EXPECT_ERROR(&q, pass == 0 ? "INTERNAL: ZGEOROP: Too many ANDs" : "INTERNAL: ZGEOROP: Too many ORs", -5);
    }
    request(&q, QDB_FREE, 0, NULL);
  }
}

/* A join the keys cannot serve asks the source for a temporary index
   (TMPINDEX); the source makes it and the request starts again, once: the
   second plan goes on without asking again. */
static void test_temporary_index(void) {
  QDB q;
  config(&q, 2, 50);
  request(&q, QDB_CONNECT, 0, "bob/x/testds:here");
  EXPECT_OK(&q);
  char log[512], stmt[700];
  snprintf(log, sizeof log, "%s/tmpidx.log", home);
  snprintf(stmt, sizeof stmt, "set option logfile '%s'", log);
  request(&q, QDB_EXEC, 0, stmt);
  request(&q, QDB_EXEC, 0, "set option plan on");
  for (int pass = 0; pass < 2; ++pass) {
    request(&q, QDB_EXEC, 0, pass == 0 ? "set option tmpindex on" : "set option tmpindex off");
    ds_reset();
    request(&q, QDB_OPEN, 0, "select T1.A from T1, T2 where T1.A = T2.A");
    EXPECT_OK(&q);
    int creidx = 0;
    for (const char *c = ds_calls(); (c = strstr(c, "31 ")) != NULL; c += 3)
      if (c == ds_calls() || c[-1] == ' ') ++creidx;
    CHECK(creidx == (pass == 0 ? 1 : 0), "pass %d: CREIDX sent %d times: '%s'", pass, creidx, ds_calls());
  }
  request(&q, QDB_FREE, 0, NULL);
  const char *text = read_log(log);
  const char *first = strstr(text, "\nCreating temporary index. Table: T2, Columns: A\n");
  CHECK(first != NULL && strstr(first + 10, "Creating temporary index") == NULL, "log:\n%s", text);
}

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s ZLR4.so xfdcat builddir fixtures\n", argv[0]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  dll = (DllEntry)dlsym(lib, "QDBDLL");
  void *ds = dlopen("testds.so", RTLD_NOW | RTLD_LOCAL);
  if (dll == NULL || ds == NULL) {
    fprintf(stderr, "QDBDLL or testds.so missing\n");
    return 1;
  }
  ds_calls = (CallsFn)dlsym(ds, "testds_calls");
  ds_reset = (ResetFn)dlsym(ds, "testds_reset");
  unsetenv("ZELTRA_HOME");
  unsetenv("VELM_HOME");
  unsetenv("OSTRIVA_INITSQL");
  setup_home(argv[2], argv[3], argv[4]);
  test_fetch_sizes();
  test_queries();
  test_null_rule();
  test_errors();
  test_parameters();
  test_result_buffer();
  test_recording_source();
  test_xml();
  test_optimiser();
  test_executable_tree();
  test_temporary_index();
  test_shared_scans();
  test_paged_sort(1);
  test_paged_sort(0);
  test_sort_overflow();
  test_sort_past_32768_pages();
  test_users(argv[2], argv[3], argv[4]);
  test_users_without_rights(argv[2], argv[3], argv[4]);
  test_date_masks();
  test_writes();
  test_create_drop();
  test_key_area();
  test_locks();
  test_transaction_log();
  char cmd[512];
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
