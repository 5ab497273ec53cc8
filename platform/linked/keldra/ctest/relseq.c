/* Relative and sequential files through the library's C interface, as the
 * runtime's file statements and the utilities call it: record numbers,
 * reads that return the length plus 1, line-sequential and print files,
 * rewrite and seek, a command as a file, file and record locks between
 * processes and between handles, the busy-file question, and the make
 * texts. Exit status 0 on success. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "keldra/keldra.h"
#include "kelmo/statusw.h"

/* Drives relative and sequential files through groups of checks that share one temporary directory
   and one failure count. The directory must exist before any group runs, because every file name
   is built from it, and it is removed after the last group. Each group makes its own files, so
   none depends on data left by another, and a group whose open fails returns early while the rest
   still run. A failed check only prints and counts; the count becomes exit status 1 at the end,
   and 2 reports that the directory could not be made or removed. */
static int failures = 0;

static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "keldra relative/sequential C test: %s (file error %d)\n", what, *Astdlib_f_errno());
    ++failures;
  }
}

static int ferr(void) { return *Astdlib_f_errno(); }

/* A writable array, because mkdtemp replaces the X characters in place; path() reads the result
   from here. */
static char dir[] = "/tmp/keldra_rs_XXXXXX";

/* Hands out four static buffers in turn, so a returned name stays valid through the next three
   calls and is overwritten by the fourth. Callers keep the pointer and never free it. */
static const char *path(const char *name) {
  static char buf[4][128];
  static int next = 0;
  char *p = buf[next++ % 4];
  snprintf(p, 128, "%s/%s", dir, name);
  return p;
}

/* The whole file as text (at most 255 bytes); its length. */
static long slurp(const char *name, char *out) {
  FILE *f = fopen(name, "rb");
  long n;
  if (!f) return -1;
  n = (long)fread(out, 1, 255, f);
  out[n] = 0;
  fclose(f);
  return n;
}

static void relative_numbers(void) {
  const char *rel = path("numbers.rel");
  char rec[50];
  void *h;
  int i;
  expect(Ar_make(rel, "50,10", NULL) == 1, "relative make");
  h = Ar_open(rel, 1, 50, 10, NULL);
  expect(h != NULL, "relative open output");
  if (!h) return;
  for (i = 1; i <= 3; ++i) {
    memset(rec, 'a' + i, sizeof rec);
    /* Record number -1 lets the library choose the next number, which it reports through
       Astdlib_r_recno: 1, 2, 3 on this new file. The fill letters are 'b', 'c' and 'd', so a later
       read can tell the records apart. */
    expect(Ar_write(h, rec, 50, -1) == 1, "write -1");
    expect(*Astdlib_r_recno() == i, "write -1 takes 1, 2, 3");
  }
  expect(Ar_close(h) == 1, "close");
  h = Ar_open(rel, 2, 50, 10, NULL);
  expect(h != NULL, "relative open i-o");
  if (!h) return;
  expect(Ar_read(h, rec, 1) == 51, "a 50-byte record reads as 51");
  expect(Ar_delete(h, 2) == 1, "delete 2");
  /* Record 0 is never written, so this places the handle ahead of record 1, and the following
     Ar_next returns 1 itself. */
  expect(Ar_start(h, 0, 1) == 1, "start not less than 0");
  expect(Ar_next(h, rec) == 51 && *Astdlib_r_recno() == 1 && rec[0] == 'b', "next reads 1");
  expect(Ar_next(h, rec) == 51 && *Astdlib_r_recno() == 3 && rec[0] == 'd', "next skips 2, reads 3");
  /* Running off the end gives 8 once and uses up the position; asking again without a new start
     gives 9. */
  expect(Ar_next(h, rec) == 0 && ferr() == 8, "then the end: 8");
  expect(Ar_next(h, rec) == 0 && ferr() == 9, "then no position: 9");
  expect(Ar_close(h) == 1, "close");
}

static void line_sequential(void) {
  const char *name = path("lines.txt");
  char rec[16], text[256];
  void *h;
  /* The byte \xfd is -3 as a signed 8-bit value, the same number that As_open receives below as
     its fourth argument. The print file pairs \xfc with -4 and the fixed file \xff with -1 in the
     same way. */
  expect(As_make(name, "10,\xfd,0") == 1, "line-sequential make");
  h = As_open(name, 1, 10, -3, 0, -1, 0, 0);
  expect(h != NULL, "line-sequential open output");
  if (!h) return;
  expect(As_write(h, "AB  ", 4, 1) == 1, "write AB and two blanks");
  expect(As_close(h, 0) == 1, "close");
  h = As_open(name, 0, 10, -3, 0, -1, 0, 0);
  expect(h != NULL, "line-sequential open input");
  if (!h) return;
  *(void **)h = (void *)&failures;
  memset(rec, 0, sizeof rec);
  /* The trailing blanks count: 4 characters read back as 5. The file is also 5 bytes long, but
     there the fifth is the newline. */
  expect(As_read(h, rec) == 5 && memcmp(rec, "AB  ", 4) == 0, "reads back AB and two blanks with 5");
  expect(As_read(h, rec) == 0 && ferr() == 8, "then the end");
  expect(As_close(h, 0) == 1, "close");
  expect(slurp(name, text) == 5 && strcmp(text, "AB  \n") == 0, "the file holds the line and its end");
}

static void print_page(void) {
  const char *name = path("report.prt");
  char text[256];
  void *h;
  expect(As_make(name, "20,\xfc,0") == 1, "print make");
  h = As_open(name, 1, 20, -4, 0, -1, 0, 0);
  expect(h != NULL, "print open");
  if (!h) return;
  expect(As_write(h, "TOP", 3, 10000) == 1, "write before page");
  /* The first write puts its form feed after TOP, and this one puts its newline ahead of NEXT, so
     the file holds 3 + 1 + 1 + 4 = 9 bytes with no newline at the end. */
  expect(As_write(h, "NEXT", 4, -1) == 1, "write after one line");
  expect(As_close(h, 0) == 1, "close");
  expect(slurp(name, text) == 9 && strcmp(text, "TOP\f\nNEXT") == 0, "a form feed after the first record");
}

static void rewrite_and_seek(void) {
  const char *name = path("fixed.dat");
  char rec[9];
  void *h;
  expect(As_make(name, "8,\xff,0") == 1, "fixed make");
  h = As_open(name, 1, 8, -1, 0, -1, 0, 0);
  expect(h != NULL, "fixed open output");
  if (!h) return;
  expect(As_write(h, "REC-0001", 8, 0) == 1 && As_write(h, "REC-0002", 8, 0) == 1 &&
             As_write(h, "REC-0003", 8, 0) == 1,
         "three fixed records");
  expect(As_close(h, 0) == 1, "close");
  h = As_open(name, 2, 8, -1, 0, -1, 0, 0);
  expect(h != NULL, "fixed open i-o");
  if (!h) return;
  expect(As_read(h, rec) == 9 && As_read(h, rec) == 9 && memcmp(rec, "REC-0002", 8) == 0, "read two");
  /* Replaces the record read last, bytes 8 to 15, and leaves the position at 16, so the next read
     returns the third record. */
  expect(As_rewrite(h, "NEW-0002", 8) == 1, "rewrite the second");
  expect(As_read(h, rec) == 9 && memcmp(rec, "REC-0003", 8) == 0, "the next record follows");
  /* The last argument picks the base as in lseek: 2 is the end, 0 the start, 1 the current
     position. With 24 bytes in the file, -8 from the end lands on 16. */
  expect(As_seek(h, -8, 2) == 1, "seek one record before the end");
  expect(As_read(h, rec) == 9 && memcmp(rec, "REC-0003", 8) == 0, "reads the last record");
  expect(As_seek(h, 8, 0) == 1 && As_read(h, rec) == 9 && memcmp(rec, "NEW-0002", 8) == 0,
         "the rewritten record is in its place");
  /* The position is 16 after the read above, so -24 leads to -8. The seek itself still returns 1,
     and the error only appears at the next read. */
  expect(As_seek(h, -24, 1) == 1 && As_read(h, rec) == 0 && ferr() == 9, "a seek before the start: 9");
  expect(As_close(h, 0) == 1, "close");
}

static void cat_pipe(void) {
  char command[256], rec[16];
  const char *out = path("piped.txt");
  void *h;
  int n = 0;
  snprintf(command, sizeof command, "cat > %s", out);
  /* The command text goes in twice, as the name and as a pointer carried in the 64-bit seventh
     argument, so the buffer is refilled only after this handle is closed. */
  h = As_open(command, 1, 10, -3, 0, -1, (int64_t)(intptr_t)command, 0);
  expect(h != NULL, "pipe open for output");
  if (!h) return;
  expect(As_write(h, "one", 3, 1) == 1 && As_write(h, "two", 3, 1) == 1 && As_write(h, "three", 5, 1) == 1,
         "three lines into the command");
  /* Closed before the second command starts, because that one reads the file the first is writing. */
  expect(As_close(h, 0) == 1, "the command ends well");
  snprintf(command, sizeof command, "cat %s", out);
  h = As_open(command, 0, 10, -3, 0, -1, (int64_t)(intptr_t)command, 0);
  expect(h != NULL, "pipe open for input");
  if (!h) return;
  memset(rec, 0, sizeof rec);
  while (As_read(h, rec) > 0) {
    const char *want = n == 0 ? "one" : n == 1 ? "two" : "three";
    expect(strcmp(rec, want) == 0, "the lines come back in order");
    /* Cleared before each read so that strcmp finds a zero after the text and no letters left from
       a longer line. */
    memset(rec, 0, sizeof rec);
    ++n;
  }
  expect(n == 3 && ferr() == 8, "three lines, then the end");
  expect(As_close(h, 0) == 1, "close");
}

static void exclusive_between_processes(void) {
  const char *rel = path("excl.rel");
  /* Two pipes fix the order: the child reports once it has tried its open, then holds the file
     until the parent has tested it. Without them the parent could open first or find the file
     already closed. */
  int to_parent[2], to_child[2];
  pid_t pid;
  int status = 0;
  char c = 0;
  expect(Ar_make(rel, "10,10", NULL) == 1, "make");
  if (pipe(to_parent) != 0 || pipe(to_child) != 0) return;
  pid = fork();
  if (pid == 0) {
    void *h = Ar_open(rel, 2 | 0x200, 10, 10, NULL);
    if (write(to_parent[1], "x", 1) != 1) _exit(2);
    if (read(to_child[0], &c, 1) != 1) _exit(2);
    /* The child's failure count is a separate copy, so its result travels in the exit status.
       _exit also skips the stdio flushing and exit handlers inherited from the parent. */
    _exit(h && Ar_close(h) == 1 ? 0 : 1);
  }
  if (read(to_parent[0], &c, 1) == 1) {
    void *h = Ar_open(rel, 0, 10, 10, NULL);
    expect(h == NULL && ferr() == 11, "a second process gets 11");
    if (h) Ar_close(h);
  }
  if (write(to_child[1], "x", 1) != 1) return;
  waitpid(pid, &status, 0);
  expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the holder opened and closed");
  {
    void *h = Ar_open(rel, 0, 10, 10, NULL);
    expect(h != NULL, "free again once closed");
    if (h) Ar_close(h);
  }
}

static void record_lock_between_handles(void) {
  const char *rel = path("locks.rel");
  char rec[10];
  void *a, *b;
  expect(Ar_make(rel, "10", NULL) == 1, "make");
  a = Ar_open(rel, 2, 10, 10, NULL);
  b = Ar_open(rel, 2, 10, 10, NULL);
  expect(a && b, "two handles i-o");
  if (!a || !b) return;
  /* The first word of a handle is the caller's (the runtime's table). */
  *(void **)a = (void *)&failures;
  *(void **)b = NULL;
  memcpy(rec, "0123456789", 10);
  expect(Ar_write(a, rec, 10, 4) == 1, "write 4");
  /* Reading through a handle opened i-o locks the record, which is why the other handle then gets
     5 for both a read and a rewrite, even within one process. */
  expect(Ar_read(a, rec, 4) == 11, "the first handle reads and locks 4");
  expect(Ar_read(b, rec, 4) == 0 && ferr() == 5, "the second gets 5");
  expect(Ar_rewrite(b, rec, 10, 4) == 0 && ferr() == 5, "and cannot rewrite it");
  /* The && guarantees that the unlock happens before the second handle tries again. */
  expect(Ar_unlock(a) == 1 && Ar_read(b, rec, 4) == 11, "free after unlock");
  expect(Ar_close(a) == 1 && Ar_close(b) == 1, "close both");
}

static int asked = 0;
/* Counts its calls and answers 0, on which the open gives up with 11; the count of 1 shows it was
   not asked again. */
static int answer_no(const char *name) {
  (void)name;
  ++asked;
  return 0;
}

static void busy_callback(void) {
  const char *rel = path("busy.rel");
  void *a, *b;
  K5QueryRetryFunc old;
  expect(Ar_make(rel, "10,10", NULL) == 1, "make");
  a = Ar_open(rel, 2 | 0x200, 10, 10, NULL);
  expect(a != NULL, "exclusive open");
  old = k5_register_query_retry(answer_no);
  b = Ar_open(rel, 0, 10, 10, NULL);
  expect(b == NULL && ferr() == 11 && asked == 1, "asked once; its 0 gives 11");
  /* Puts back the earlier callback so that later opens do not reach answer_no. */
  k5_register_query_retry(old);
  if (a) Ar_close(a);
}

static void make_texts(void) {
  /* Two forms of make text, one with a second number and one with a type byte; both must yield a
     file that opens with the same arguments and reports the end, 8, on its first read. */
  const char *texts[] = {"100,10", "100,\xff,0"};
  int i;
  for (i = 0; i < 2; ++i) {
    const char *name = path(i == 0 ? "made1.dat" : "made2.dat");
    void *h;
    expect(As_make(name, texts[i]) == 1, "As_make");
    h = As_open(name, 0, 100, -1, 4096, -1, 0, 0);
    expect(h != NULL, "the file made opens");
    if (h) expect(As_read(h, (char[100]){0}) == 0 && ferr() == 8 && As_close(h, 0) == 1, "empty");
  }
}

int main(void) {
  if (!mkdtemp(dir)) return 2;
  relative_numbers();
  line_sequential();
  print_page();
  rewrite_and_seek();
  cat_pipe();
  exclusive_between_processes();
  record_lock_between_handles();
  busy_callback();
  make_texts();
  {
    /* Runs last, since it deletes the files of all groups along with the directory. */
    char command[160];
    snprintf(command, sizeof command, "rm -rf %s", dir);
    if (system(command) != 0) return 2;
  }
  return failures ? 1 : 0;
}
