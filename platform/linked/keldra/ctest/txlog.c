/* The transaction log from C: rollback and commit of writes, rewrites and
 * deletes of a file opened 0x4002, the record locked against a second
 * process and a second handle until the commit, children that die inside
 * a transaction or after committing, the recovery at the first open, a log
 * cut short, a log that cannot be made, the k5_ transaction calls and a
 * begin without WITH ROLLBACK files. Exit status 0 on success. */
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "keldra/keldra.h"
#include "kelmo/statusw.h"

/* Counts the failures of this process alone: a forked child works on its own copy, so children
   answer through exit codes and the parent turns those into an expect. */
static int failures = 0;
/* mkdtemp in main replaces the X's in place, so this has to be a writable array and not a pointer
   to a literal. */
static char dir[] = "/tmp/keldra_tx_XXXXXX";
static char path[96];

/* Notes the failure and goes on, so one wrong answer does not hide the checks after it. The two
   codes printed are those standing when expect runs. */
static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "keldra txlog test: %s (file error %d, log error %d)\n", what, *Astdlib_f_errno(),
            *Astdlib_f_log_errno());
    ++failures;
  }
}

/* Fills 20 characters and a terminating zero, so rec must hold 21 bytes: key 8 with "eight" gives
   "0008eight" and 11 blanks. Keys stay within 0 to 9999, because a fifth digit would shift the
   text. */
static void record(char *rec, int key, const char *text) { snprintf(rec, 21, "%04d%-16s", key, text); }

/* 20 when the key is there (its data in rec), else 0 with the error. */
static int read_key(void *h, int key, char *rec) {
  /* Overwrites whatever rec held, so after a failed read the text the caller had put there is
     gone. */
  record(rec, key, "");
  return k5_read(h, rec, 0);
}

/* The transaction counter and the log are set separately, the counter first. The argument is 0
   here; begin_without_rollback_files passes 1 for its per-statement transaction. */
static int begin(void) {
  *Akeldra_i_in_transaction() = 1;
  return Alog_begin(0);
}
/* Alog_end_commit runs only once Alog_commit has succeeded, and the result is true only when both
   have. */
static int commit(void) {
  *Akeldra_i_in_transaction() = 0;
  return Alog_commit() && Alog_end_commit();
}
static int rollback(void) {
  *Akeldra_i_in_transaction() = 0;
  return Alog_rollback();
}

/* Logs of the process numbered pid in the log directory (0: any). */
static int logs_of(long pid) {
  DIR *d = opendir(dir);
  struct dirent *e;
  char want[64];
  int n = 0;
  /* The leading dot keeps one process number from matching the tail of another: for 23 the pattern
     is ".23.tlog", which "keldra.123.tlog" does not contain. */
  snprintf(want, sizeof want, ".%ld.tlog", pid);
  /* -1 matches neither the 0 nor the 1 the callers compare with, so an unreadable directory fails
     their checks. */
  if (!d) return -1;
  while ((e = readdir(d)) != NULL)
    if (strstr(e->d_name, ".tlog") && (pid == 0 || strstr(e->d_name, want))) ++n;
  closedir(d);
  return n;
}

/* A child writes 50 records from key `from` in a transaction, commits or
 * not, and exits without closing anything. Its process number. */
static long child_writes(int from, int commits) {
  /* The child opens its own handle on the global path and leaves by _exit, which runs no exit
     handlers, so an uncommitted transaction is simply abandoned. The parent waits for it, so the
     process has ended by the time a caller looks for its log. */
  pid_t pid = fork();
  if (pid == 0) {
    char rec[21];
    int i;
    void *h = k5_open(path, 0x4002, "0,0,0");
    if (!h || !begin()) _exit(2);
    for (i = 0; i < 50; ++i) {
      record(rec, from + i, "child");
      if (k5_write(h, rec, 20) != 1) _exit(3);
    }
    if (commits && !commit()) _exit(4);
    _exit(0);
  }
  {
    int status = 0;
    waitpid(pid, &status, 0);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child wrote its records");
  }
  return (long)pid;
}

static int count_keys(void *h, int from) {
  char rec[21];
  int i, n = 0;
  /* Each comparison adds 1 or 0, so the result runs from 0 to 50, the number of records
     child_writes puts in. */
  for (i = 0; i < 50; ++i) n += read_key(h, from + i, rec) == 20;
  return n;
}

/* Keys 8 and 9 are committed data for the rollback to restore. Key 8 must be present again at the
   end, because locked_until_commit starts by deleting it. */
static void rollback_and_commit(void *h) {
  char rec[21];
  record(rec, 8, "eight");
  expect(k5_write(h, rec, 20) == 1, "write outside a transaction");
  record(rec, 9, "nine");
  expect(k5_write(h, rec, 20) == 1, "write outside a transaction");

  expect(begin(), "begin");
  record(rec, 1, "one");
  expect(k5_write(h, rec, 20) == 1, "write in the transaction");
  /* A second change to a key that is itself new in this transaction: the rollback has to end with
     no record 1, not with its first text. */
  record(rec, 1, "one again");
  expect(k5_rewrite(h, rec, 20) == 1, "rewrite of the record written");
  record(rec, 9, "changed");
  expect(k5_rewrite(h, rec, 20) == 1, "rewrite in the transaction");
  record(rec, 8, "");
  expect(k5_delete(h, rec) == 1, "delete in the transaction");
  expect(read_key(h, 1, rec) == 20, "the writer reads its own record");
  expect(rollback(), "rollback");
  /* Error 8 is the answer for a key that is not in the file. */
  expect(read_key(h, 1, rec) == 0 && *Astdlib_f_errno() == 8, "the record written is gone");
  expect(read_key(h, 9, rec) == 20 && memcmp(rec + 4, "nine ", 5) == 0, "the rewrite is undone");
  expect(read_key(h, 8, rec) == 20 && memcmp(rec + 4, "eight", 5) == 0, "the delete is undone");

  expect(begin(), "begin");
  record(rec, 2, "two");
  expect(k5_write(h, rec, 20) == 1, "write in the transaction");
  /* The text is blank on purpose: if the refused duplicate had replaced the record, the comparison
     with "two" after the commit would fail. */
  record(rec, 2, "");
  expect(k5_write(h, rec, 20) == 0 && *Astdlib_f_errno() == 7, "a duplicate fails as ever");
  expect(commit(), "commit");
  expect(read_key(h, 2, rec) == 20 && memcmp(rec + 4, "two", 3) == 0, "the record committed stays");
  expect(rollback(), "a rollback after the commit");
  expect(read_key(h, 2, rec) == 20, "undoes nothing committed");
}

/* One process holds the transaction while a second handle and then a child try the same keys. Two
   pipes fix the order: the child tries and is refused, the parent commits, the child tries again. */
static void locked_until_commit(void *h) {
  char rec[21], c = 0;
  int to_child[2], to_parent[2];
  void *other = k5_open(path, 2, "0,0,0");
  pid_t pid;
  expect(other != NULL, "second handle");
  expect(begin(), "begin");
  record(rec, 3, "three");
  expect(k5_write(h, rec, 20) == 1, "write in the transaction");
  expect(read_key(other, 3, rec) == 0 && *Astdlib_f_errno() == 5, "another handle finds it locked");
  record(rec, 8, "");
  expect(k5_delete(h, rec) == 1, "delete in the transaction");
  /* The deleted key stays reserved until the commit; if another handle could take it now, a
     rollback would have no room to put the old record back. */
  record(rec, 8, "other");
  expect(k5_write(other, rec, 20) == 0 && *Astdlib_f_errno() == 5, "another handle cannot write the key deleted");
  if (pipe(to_child) != 0 || pipe(to_parent) != 0) exit(2);
  pid = fork();
  if (pid == 0) {
    void *ch = k5_open(path, 2, "0,0,0");
    int first, second;
    if (!ch) _exit(2);
    /* Runs while the parent waits on to_parent, so the transaction is certainly still open. The
       result is kept in first and reported at the exit. */
    first = read_key(ch, 3, rec) == 0 && *Astdlib_f_errno() == 5;
    record(rec, 8, "child");
    first = first && k5_write(ch, rec, 20) == 0 && *Astdlib_f_errno() == 5;
    /* Tells the parent that the first attempts are over, then blocks until the parent has
       committed. */
    if (write(to_parent[1], "r", 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(3);
    second = read_key(ch, 3, rec) == 20 && memcmp(rec + 4, "three", 5) == 0;
    record(rec, 8, "child");
    second = second && k5_write(ch, rec, 20) == 1;
    /* 4 means the locks did not hold before the commit, 5 that the record or the free key was not
       there after it, and 0 that both halves were right. */
    _exit(first ? (second ? 0 : 5) : 4);
  }
  /* Without this wait the commit could come before the child's first attempts, which would then
     succeed and fail the test. */
  if (read(to_parent[0], &c, 1) != 1) exit(2);
  expect(commit(), "commit");
  if (write(to_child[1], "c", 1) != 1) exit(2);
  {
    int status = 0;
    waitpid(pid, &status, 0);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "another process gets 5 until the commit and the record after it");
  /* Read after waitpid, so the child's write of key 8 is finished. */
  expect(read_key(h, 8, rec) == 20 && memcmp(rec + 4, "child", 5) == 0, "the key deleted is free after the commit");
  }
  expect(read_key(other, 3, rec) == 20, "the other handle reads it after the commit");
  k5_close(other);
  close(to_child[0]);
  close(to_child[1]);
  close(to_parent[0]);
  close(to_parent[1]);
}

/* The parent keeps h open throughout, so Alog_recover undoes the child's writes in a file that is
   in use here. Each child gets its own block of 50 keys, which keeps the counts apart. */
static void dead_children(void *h) {
  long pid = child_writes(1000, 0);
  expect(logs_of(pid) == 1, "the dead child's log is there");
  expect(Alog_recover(), "recover");
  expect(count_keys(h, 1000) == 0, "a child that died in its transaction leaves none of its records");
  expect(logs_of(pid) == 0, "its log is gone once recovered");

  child_writes(2000, 1);
  expect(Alog_recover(), "recover");
  expect(count_keys(h, 2000) == 50, "a child that committed leaves all of its records");
}

/* Recovery without Alog_recover: at the first open of the file named. */
static void recovery_at_open(void) {
  void *h;
  child_writes(3000, 0);
  /* main closes its own handle before this test, which makes this the first open. The mode is a
     plain 2: recovery does not depend on opening with 0x4002. */
  h = k5_open(path, 2, "0,0,0");
  expect(h != NULL, "first open after the death");
  if (!h) return;
  expect(count_keys(h, 3000) == 0, "the first open recovered the dead child's log");
  k5_close(h);
}

/* A log whose last record was cut short by the death: the records before
 * it are undone, and the log goes. */
static void cut_short(void *h) {
  long pid = child_writes(4000, 0);
  char name[160];
  FILE *f;
  snprintf(name, sizeof name, "%s/keldra.%ld.tlog", dir, pid);
  f = fopen(name, "ab");
  expect(f != NULL, "the dead child's log by name");
  if (!f) return;
  /* Appended after what the child logged, so the earlier records stay whole. The length is given
     as 6 because the bytes contain zeros, where a string function would stop. */
  fwrite("\0\0\0\x30\1\2", 1, 6, f);
  fclose(f);
  expect(Alog_recover(), "recover a log cut short");
  expect(count_keys(h, 4000) == 0, "the images before the cut are undone");
  expect(logs_of(pid) == 0, "the log cut short is gone");
}

/* A dead child's log naming a file removed since: the recovery skips it. */
static void removed_file(void) {
  char gone[120], saved[96];
  long pid;
  snprintf(gone, sizeof gone, "%s/gone.dat", dir);
  expect(k5_make(gone, "gone", "0,0,0,0,0", "20,20,1", "1,0,4,0", NULL) == 1, "make");
  /* child_writes takes its file from the global path, so path is switched for one call and put
     back before the later tests use it. */
  strcpy(saved, path);
  strcpy(path, gone);
  pid = child_writes(7000, 0);
  strcpy(path, saved);
  expect(k5_remove(gone) == 1, "remove the file the child wrote");
  expect(Alog_recover(), "recover a log naming a removed file");
  expect(logs_of(pid) == 0, "that log is gone too");
}

/* In a child with a log directory that does not exist: the write fails
 * with log error 5 and changes nothing. */
static void log_cannot_be_made(void *h) {
  pid_t pid = fork();
  if (pid == 0) {
    char rec[21];
    void *ch = k5_open(path, 0x4002, "0,0,0");
    int ok;
    /* Set in the child, so the parent's log directory is untouched. begin still succeeds here: the
       missing directory shows at the first write, which is when the log is needed. */
    setenv("A_TMPDIR", "/nonexistent/keldra", 1);
    if (!ch || !begin()) _exit(2);
    record(rec, 5000, "lost");
    ok = k5_write(ch, rec, 20) == 0 && *Astdlib_f_log_errno() == 5 && errno == ENOENT;
    _exit(ok ? 0 : 3);
  }
  {
    char rec[21];
    int status = 0;
    waitpid(pid, &status, 0);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a log that cannot be made fails the write with 5");
    expect(read_key(h, 5000, rec) == 0 && *Astdlib_f_errno() == 8, "and the record was not written");
  }
}

/* A per-statement transaction on a file without WITH ROLLBACK, in a child
 * with a log directory of its own: no log is made. */
static void begin_without_rollback_files(void) {
  pid_t pid = fork();
  if (pid == 0) {
    char rec[21], own[96];
    void *ch = k5_open(path, 2, "0,0,0");
    DIR *d;
    struct dirent *e;
    int logs = 0;
    /* An empty directory of its own lets the child count any entry as a log, without the logs of
       other processes getting in the way. main removes it at the end. */
    snprintf(own, sizeof own, "%s/own", dir);
    if (mkdir(own, 0700) != 0) _exit(2);
    setenv("A_TMPDIR", own, 1);
    if (!ch) _exit(2);
    *Akeldra_i_in_transaction() = 1;
    if (!Alog_begin(1)) _exit(3);
    record(rec, 6000, "plain");
    if (k5_write(ch, rec, 20) != 1) _exit(4);
    if (!commit()) _exit(5);
    d = opendir(own);
    while (d && (e = readdir(d)) != NULL) logs += e->d_name[0] != '.';
    if (d) closedir(d);
    _exit(logs == 0 ? 0 : 6);
  }
  {
    int status = 0;
    waitpid(pid, &status, 0);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a begin without WITH ROLLBACK files writes no log");
  }
}

/* A file open exclusively: the rollback undoes through its own handle. */
static void exclusive_file(void) {
  char other[120], rec[21];
  void *h;
  snprintf(other, sizeof other, "%s/excl.dat", dir);
  expect(k5_make(other, "exclusive", "0,0,0,0,0", "20,20,1", "1,0,4,0", NULL) == 1, "make");
  /* 0x4202 is the 0x4002 of the other tests with 0x0200 added for the exclusive open. */
  h = k5_open(other, 0x4202, "0,0,0");
  expect(h != NULL, "open exclusively with rollback");
  if (!h) return;
  record(rec, 11, "eleven");
  expect(k5_write(h, rec, 20) == 1, "write outside a transaction");
  expect(begin(), "begin");
  record(rec, 12, "twelve");
  expect(k5_write(h, rec, 20) == 1, "write in the transaction");
  record(rec, 11, "");
  expect(k5_delete(h, rec) == 1, "delete in the transaction");
  expect(rollback(), "rollback of a file open exclusively");
  expect(read_key(h, 12, rec) == 0 && *Astdlib_f_errno() == 8, "the write is undone");
  expect(read_key(h, 11, rec) == 20 && memcmp(rec + 4, "eleven", 6) == 0, "the delete is undone");
  k5_close(h);
  k5_remove(other);
}

/* Relative files opened 0x4002: the slots written, rewritten and deleted
 * come back at the rollback, stay locked meanwhile, and a dead child's
 * slots are emptied again by the recovery. */
static void relative_file(void) {
  /* Slots hold 10 bytes of data, yet a successful Ar_read is expected to return 11, hence the size
     of rec. */
  char rel[120], rec[11];
  void *h, *other;
  pid_t pid;
  snprintf(rel, sizeof rel, "%s/tx.rel", dir);
  expect(Ar_make(rel, "10,10", NULL) == 1, "relative make");
  h = Ar_open(rel, 0x4002, 10, 10, NULL);
  other = Ar_open(rel, 2, 10, 10, NULL);
  expect(h != NULL && other != NULL, "relative opens");
  if (!h || !other) return;
  expect(Ar_write(h, "fivefive55", 10, 5) == 1, "write outside a transaction");
  expect(Ar_write(h, "seven77777", 10, 7) == 1, "write outside a transaction");
  expect(begin(), "begin");
  expect(Ar_write(h, "one1111111", 10, 1) == 1, "write in the transaction");
  expect(Ar_rewrite(h, "FIVEFIVE55", 10, 5) == 1, "rewrite in the transaction");
  expect(Ar_delete(h, 7) == 1, "delete in the transaction");
  /* With -1 the library picks the slot; Astdlib_r_recno tells that it was 6, the slot checked
     after the rollback. */
  expect(Ar_write(h, "next888888", 10, -1) == 1 && *Astdlib_r_recno() == 6, "write -1 in the transaction");
  expect(Ar_read(other, rec, 5) == 0 && *Astdlib_f_errno() == 5, "another handle finds the slot locked");
  expect(Ar_read(h, rec, 1) == 11, "the writer reads its own slot");
  expect(rollback(), "rollback");
  expect(Ar_read(h, rec, 1) == 0 && *Astdlib_f_errno() == 8, "the slot written is empty again");
  expect(Ar_read(h, rec, 6) == 0 && *Astdlib_f_errno() == 8, "the slot of write -1 is empty again");
  expect(Ar_read(other, rec, 5) == 11 && memcmp(rec, "fivefive55", 10) == 0, "the rewrite is undone");
  expect(Ar_read(other, rec, 7) == 11 && memcmp(rec, "seven77777", 10) == 0, "the delete is undone");
  /* Releases what the reads through other may hold before h starts its next transaction. */
  Ar_unlock(other);
  expect(begin(), "begin");
  expect(Ar_write(h, "two2222222", 10, 2) == 1, "write in the transaction");
  expect(commit(), "commit");
  expect(Ar_read(other, rec, 2) == 11, "the slot committed stays");
  Ar_unlock(other);
  Ar_close(other);
  pid = fork();
  if (pid == 0) {
    void *ch = Ar_open(rel, 0x4002, 10, 10, NULL);
    long i;
    if (!ch || !begin()) _exit(2);
    for (i = 100; i < 110; ++i)
      if (Ar_write(ch, "childchild", 10, i) != 1) _exit(3);
    /* Gives the recovery a delete to undo besides the ten writes. */
    if (Ar_delete(ch, 5) != 1) _exit(4);
    _exit(0);
  }
  {
    int status = 0;
    long i, left = 0;
    waitpid(pid, &status, 0);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child wrote its slots");
    expect(Alog_recover(), "recover");
    /* Counts the slots of 100 to 109 that still answer; one leftover is enough to fail the check. */
    for (i = 100; i < 110; ++i) left += Ar_read(h, rec, i) != 0;
    expect(left == 0, "a dead child's slots are empty again");
    expect(Ar_read(h, rec, 5) == 11, "and the slot it deleted is back");
  }
  Ar_close(h);
  Ar_remove(rel);
}

/* The k5_ calls keep the nesting count themselves: two begins take it to 2, the inner commit to 1,
   the rollback to 0. The inner commit makes nothing permanent, so the write made at depth 2 goes
   with the outer rollback. */
static void k5_calls(void *h) {
  char rec[21];
  expect(k5_begin() == 1 && *Akeldra_i_in_transaction() == 1, "k5_begin");
  expect(k5_begin() == 1 && *Akeldra_i_in_transaction() == 2, "a nested k5_begin");
  record(rec, 7, "seven");
  expect(k5_write(h, rec, 20) == 1, "write in a k5 transaction");
  expect(k5_commit(0) == 1 && *Akeldra_i_in_transaction() == 1, "the inner k5_commit");
  expect(k5_rollback(0) == 1 && *Akeldra_i_in_transaction() == 0, "k5_rollback");
  expect(read_key(h, 7, rec) == 0 && *Astdlib_f_errno() == 8, "the outer rollback undid the write");
  expect(k5_begin() == 1, "k5_begin");
  /* rec was last filled by read_key, so this writes key 7 with blank text. */
  expect(k5_write(h, rec, 20) == 1, "write in a k5 transaction");
  expect(k5_commit(0) == 1, "k5_commit");
  expect(read_key(h, 7, rec) == 20, "k5_commit kept the write");
  /* The count must stay at 0 here and not go below it. */
  expect(k5_commit(0) == 1 && *Akeldra_i_in_transaction() == 0, "a commit without a begin");
  expect(k5_recover() == 1, "k5_recover");
}

int main(void) {
  void *h;
  if (!mkdtemp(dir)) return 2;
  /* Must come before the first open, so that the logs land in the directory logs_of reads. */
  setenv("A_TMPDIR", dir, 1);
  snprintf(path, sizeof path, "%s/tx.dat", dir);
  expect(k5_make(path, "transactions", "0,0,0,0,0", "20,20,1", "1,0,4,0", NULL) == 1, "make");
  h = k5_open(path, 0x4002, "0,0,0");
  expect(h != NULL, "open with rollback");
  if (!h) return 1;
  rollback_and_commit(h);
  locked_until_commit(h);
  dead_children(h);
  cut_short(h);
  removed_file();
  log_cannot_be_made(h);
  begin_without_rollback_files();
  k5_calls(h);
  exclusive_file();
  relative_file();
  /* Has to precede recovery_at_open, which needs the file closed in this process. */
  k5_close(h);
  recovery_at_open();
  expect(Alog_shutdown() == 1, "shutdown");
  expect(logs_of(0) == 0, "no log is left behind");
  k5_remove(path);
  {
    /* The directory left by begin_without_rollback_files goes first, since rmdir removes none but
       empty directories. */
    char own[96];
    snprintf(own, sizeof own, "%s/own", dir);
    rmdir(own);
  }
  rmdir(dir);
  return failures ? 1 : 0;
}
