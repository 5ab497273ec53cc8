/* A client of indexed, relative and sequential files through the library's
 * own calls, with the remote-access client registered: the same steps on
 * a local name and on a remote one print the same lines. One line per
 * call: its name, its result, the file error and, for reads, the record.
 * usage: kfharness indexed NAME | relative NAME | sequential NAME |
 *        batch NAME | lock NAME MS | open NAME
 * (batch: make and 20 writes, then an input open and a next, a read, a
 * next, a previous; lock: holds record 0005 for MS milliseconds; open: an
 * input open only.) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "keldra/keldra.h"
#include "kelmo/config.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"

/* Declared by hand, so the compiler can't compare these with their definitions; a change of
   signature in the client must be repeated here. */
int AClientRegisterRemoteFileFunctions(FileOps *ops);
int AClientRegisterRemoteKeldraFunctions(KeldraFileOps *ops);
int AClientDeregisterRemoteFileFunctions(FileOps *ops);
int AClientDeregisterRemoteKeldraFunctions(KeldraFileOps *ops);

/* Callers pass the file call itself as an argument, so it has finished before the error word is
   read here. The record is printed with a precision of n and so needs no NUL. */
static void line(const char *what, long rc, const char *record, int n) {
  printf("%s %ld %d", what, rc, *Astdlib_f_errno());
  if (record && n > 0) printf(" %.*s", n, record);
  printf("\n");
}

/* Splits the time because tv_nsec must stay below one second: 1500 gives 1 s and 500000000 ns. */
static void pause_ms(long ms) {
  struct timespec t;
  t.tv_sec = ms / 1000;
  t.tv_nsec = (ms % 1000) * 1000000L;
  nanosleep(&t, NULL);
}

/* Returns the handle still open, and the caller closes it; NULL means the open failed, which has
   already been printed. */
static void *make_and_fill(const char *name) {
  char rec[21];
  void *h;
  int i;
  /* Clears what an earlier run left behind. The result isn't printed, since it depends on whether
     there was such a file and would make the output differ between runs. */
  k5_remove(name);
  line("make", k5_make(name, "", "0,0,0,0,0", "20,20,2", "1,0,4,0,1,1,3,4", NULL), NULL, 0);
  h = k5_open(name, 2, "0,0,0");
  line("open", h != NULL, NULL, 0);
  if (!h) return NULL;
  /* Written from the highest key to the lowest, so a later walk in key order can't be mistaken for
     the order of writing. Each record is 20 bytes: for 20 it is "0020002" and 13 dashes. */
  for (i = 20; i >= 1; --i) {
    snprintf(rec, sizeof rec, "%04d%03d-------------", i, i % 3);
    if (k5_write(h, rec, 20) != 1) line("write", 0, NULL, 0);
  }
  /* The 20 is a fixed number and not a count of successes; a write that failed has printed its own
     line before this one. */
  line("writes", 20, NULL, 0);
  /* 7 % 3 is 1, so this is byte for byte the record already written for key 0007. */
  snprintf(rec, sizeof rec, "%04d%03d-------------", 7, 1);
  line("duplicate", k5_write(h, rec, 20), NULL, 0);
  /* Only the four key bytes are replaced; the rest of the buffer keeps its old contents until a
     read fills it. */
  memcpy(rec, "0012", 4);
  line("read", k5_read(h, rec, 0), rec, 20);
  memcpy(rec, "0099", 4);
  line("missing", k5_read(h, rec, 0), NULL, 0);
  /* Keeps the key 0003 and the "000" after it, as 3 % 3 is 0, so only the filler changes. */
  memcpy(rec, "0003000ZZZZZZZZZZZZZ", 20);
  line("rewrite", k5_rewrite(h, rec, 20), NULL, 0);
  memcpy(rec, "0004", 4);
  line("delete", k5_delete(h, rec), NULL, 0);
  return h;
}

static int indexed(const char *name) {
  char rec[21];
  int n;
  void *h = make_and_fill(name);
  if (!h) return 1;
  line("close", k5_close(h), NULL, 0);
  h = k5_open(name, 0, "0,0,0");
  line("input", h != NULL, NULL, 0);
  if (!h) return 1;
  while ((n = k5_next(h, rec)) > 0) line("next", n, rec, n);
  line("end", n, NULL, 0);
  /* Moves back after the walk has reached the end; the next that follows shows which record the
     start chose. */
  memcpy(rec, "0010", 4);
  line("start", k5_start(h, rec, 0, 0, 1), NULL, 0);
  n = k5_next(h, rec);
  line("next", n, rec, n);
  line("close", k5_close(h), NULL, 0);
  return 0;
}

static int batch(const char *name) {
  char rec[21];
  int n;
  void *h = make_and_fill(name);
  if (!h) return 1;
  k5_close(h);
  h = k5_open(name, 0, "0,0,0");
  line("input", h != NULL, NULL, 0);
  if (!h) return 1;
  n = k5_next(h, rec);
  line("next", n, rec, n);
  n = k5_next(h, rec);
  line("next", n, rec, n);
  /* Jumps by key away from the second record of the walk; the next and previous below then show
     what position the keyed read left. */
  memcpy(rec, "0015", 4);
  n = k5_read(h, rec, 0);
  line("read", n, rec, n);
  n = k5_next(h, rec);
  line("next", n, rec, n);
  n = k5_previous(h, rec);
  line("previous", n, rec, n);
  line("close", k5_close(h), NULL, 0);
  return 0;
}

static int lock(const char *name, long ms) {
  char rec[21];
  int n;
  void *h = k5_open(name, 2, "0,0,0");
  line("open", h != NULL, NULL, 0);
  if (!h) return 1;
  memcpy(rec, "0005", 4);
  n = k5_read(h, rec, 0);
  line("read", n, rec, n);
  /* When the output goes to a pipe or file it is buffered; without the flush, a process waiting
     for the "read" line would see it only after the pause, when the record is no longer held. */
  fflush(stdout);
  pause_ms(ms);
  line("close", k5_close(h), NULL, 0);
  return 0;
}

static int relative(const char *name) {
  char rec[11];
  void *h;
  int n = 0;
  long i;
  Ar_remove(name);
  line("make", Ar_make(name, "10,10", NULL), NULL, 0);
  h = Ar_open(name, 1, 10, 10, NULL);
  line("open", h != NULL, NULL, 0);
  if (!h) return 1;
  for (i = 1; i <= 5; ++i) {
    snprintf(rec, sizeof rec, "rel%07ld", i * 11);
    /* Fills only the even numbers 2 to 10, leaving gaps for the reads below: number 3 was never
       written. The first record is "rel0000011", ten characters. */
    line("write", Ar_write(h, rec, 10, i * 2), NULL, 0);
  }
  line("close", Ar_close(h), NULL, 0);
  h = Ar_open(name, 2, 10, 10, NULL);
  line("io", h != NULL, NULL, 0);
  if (!h) return 1;
  n = Ar_read(h, rec, 4);
  /* The result is taken as the record's length plus one, so 11 prints ten bytes of text. */
  line("read", n, rec, n - 1);
  line("missing", Ar_read(h, rec, 3), NULL, 0);
  line("start", Ar_start(h, 5, 1), NULL, 0);
  while ((n = Ar_next(h, rec)) > 0) line("next", n, rec, n - 1);
  line("end", n, NULL, 0);
  line("delete", Ar_delete(h, 6), NULL, 0);
  line("reread", Ar_read(h, rec, 6), NULL, 0);
  line("close", Ar_close(h), NULL, 0);
  return 0;
}

static int sequential(const char *name) {
  char rec[11];
  void *h;
  int n, i;
  As_remove(name);
  line("make", As_make(name, "10,\xfd,0"), NULL, 0);
  h = As_open(name, 1, 10, -3, 0, -1, 0, 0);
  line("open", h != NULL, NULL, 0);
  if (!h) return 1;
  for (i = 1; i <= 4; ++i) {
    snprintf(rec, sizeof rec, "line %d", i);
    line("write", As_write(h, rec, (int)strlen(rec), 0), NULL, 0);
  }
  line("close", As_close(h, 0), NULL, 0);
  h = As_open(name, 0, 10, -3, 0, -1, 0, 0);
  line("input", h != NULL, NULL, 0);
  if (!h) return 1;
  while ((n = As_read(h, rec)) > 0) line("read", n, rec, n - 1);
  line("end", n, NULL, 0);
  line("seek", As_seek(h, 0, 0), NULL, 0);
  line("close", As_close(h, 0), NULL, 0);
  return 0;
}

int main(int argc, char **argv) {
  /* Stays 2 when the first argument names no known mode; such a run still registers and
     deregisters the client but prints nothing. */
  int rc = 2;
  if (argc < 3) {
    fprintf(stderr, "usage: kfharness indexed|relative|sequential|batch|lock|open NAME [MS]\n");
    return 2;
  }
  ACInit();
  AClientRegisterRemoteFileFunctions(GetFileOpsPtr());
  AClientRegisterRemoteKeldraFunctions(GetKeldraFileOpsPtr());
  /* After the registration, which defines the client's settings. */
  ACCheckEnvironment(0);
  if (!strcmp(argv[1], "indexed")) rc = indexed(argv[2]);
  else if (!strcmp(argv[1], "relative")) rc = relative(argv[2]);
  else if (!strcmp(argv[1], "sequential")) rc = sequential(argv[2]);
  else if (!strcmp(argv[1], "batch")) rc = batch(argv[2]);
  else if (!strcmp(argv[1], "lock")) rc = lock(argv[2], argc > 3 ? atol(argv[3]) : 1000);
  else if (!strcmp(argv[1], "open")) {
    void *h = k5_open(argv[2], 0, "0,0,0");
    line("open", h != NULL, NULL, 0);
    if (h) k5_close(h);
    /* The printed line carries the outcome, so the exit status is 0 even when the open failed. */
    rc = 0;
  }
  /* Undone in the reverse order of the registration, after the chosen mode has made its last file
     call. */
  AClientDeregisterRemoteKeldraFunctions(GetKeldraFileOpsPtr());
  AClientDeregisterRemoteFileFunctions(GetFileOpsPtr());
  return rc;
}
