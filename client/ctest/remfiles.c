/* A client of remote OS files through the support library's calls, as a
 * program of the runtime would use them: each pair of arguments is one
 * call on the current descriptor or stream, and one line of output says
 * what it returned. Written in C against the public headers.
 *
 *   open NAME FLAGS | write TEXT | seek OFFSET | read COUNT | size |
 *   lock OFFSET LENGTH MODE | close | fopen NAME MODE | fwrite COUNT |
 *   fputs TEXT | fread SIZE COUNT | fgets SIZE | ftruncate LENGTH |
 *   fclose | list DIR | unlink NAME | mkdir NAME | rmdir NAME |
 *   info NAME | sleep MS
 * usage: remfiles COMMAND ARGS... (ZAKSERVER_PORT names the server's port) */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/fileops.h"
#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "remclnt/remclnt.h"

int AClientRegisterRemoteFileFunctions(FileOps *ops);
int AClientDeregisterRemoteFileFunctions(FileOps *ops);

static void unescape(char *text) {
  char *out = text;
  for (const char *p = text; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      *out++ = '\n';
      ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
}

int main(int argc, char **argv) {
  if (!AClientRegisterRemoteFileFunctions(GetFileOpsPtr())) {
    puts("register failed");
    return 2;
  }
  const char *port = getenv("ZAKSERVER_PORT");
  if (port) ACSetValueShort("ZAKSERVER_PORT", 0, (short)atoi(port));
  ACSetValueBool("USE_LOCAL_SERVER", 0, 1);
  int d = -1;
  void *s = NULL;
  static char buffer[70000];
  for (int i = 1; i < argc; ++i) {
    const char *op = argv[i];
    const char *a = i + 1 < argc ? argv[i + 1] : "";
    const char *b = i + 2 < argc ? argv[i + 2] : "";
    const char *c = i + 3 < argc ? argv[i + 3] : "";
    errno = 0;
    if (!strcmp(op, "open")) {
      d = os_open(a, atoi(b));
      if (d < 0) printf("open -1 %d\n", errno);
      else puts("open ok");
      i += 2;
    } else if (!strcmp(op, "write")) {
      printf("write %ld\n", os_write(d, a, (long)strlen(a)));
      i += 1;
    } else if (!strcmp(op, "seek")) {
      printf("seek %ld\n", os_seek(d, atol(a), 0));
      i += 1;
    } else if (!strcmp(op, "read")) {
      long n = os_read(d, buffer, atol(a));
      printf("read %ld %.*s\n", n, n > 0 ? (int)n : 0, buffer);
      i += 1;
    } else if (!strcmp(op, "size")) {
      printf("size %ld\n", os_size(d));
    } else if (!strcmp(op, "lock")) {
      printf("lock %d\n", os_lock(d, atol(a), atol(b), atoi(c)));
      i += 3;
    } else if (!strcmp(op, "close")) {
      printf("close %d\n", os_close(d));
      d = -1;
    } else if (!strcmp(op, "fopen")) {
      s = os_fopen(a, b, 1);
      if (s) puts("fopen ok");
      else printf("fopen null %d\n", errno);
      i += 2;
    } else if (!strcmp(op, "fwrite")) {
      long n = atol(a);
      if (n > (long)sizeof buffer) n = (long)sizeof buffer;
      memset(buffer, 'x', (size_t)n);
      printf("fwrite %ld\n", os_fwrite(buffer, 1, n, s));
      i += 1;
    } else if (!strcmp(op, "fputs")) {
      char text[512];
      snprintf(text, sizeof text, "%s", a);
      unescape(text);
      printf("fputs %d\n", os_fputs(text, s));
      i += 1;
    } else if (!strcmp(op, "fread")) {
      long size = atol(a), count = atol(b);
      static char big[200000];
      if (size * count > (long)sizeof big) count = (long)sizeof big / size;
      printf("fread %ld\n", os_fread(big, size, count, s));
      i += 2;
    } else if (!strcmp(op, "fgets")) {
      char *line = os_fgets(buffer, atoi(a), s);
      if (line) {
        size_t n = strlen(line);
        if (n && line[n - 1] == '\n') line[n - 1] = '\0';
        printf("fgets %s\n", line);
      } else {
        printf("fgets null %d\n", errno);
      }
      i += 1;
    } else if (!strcmp(op, "ftruncate")) {
      printf("ftruncate %d\n", os_ftruncate(s, atol(a)));
      i += 1;
    } else if (!strcmp(op, "fclose")) {
      printf("fclose %d\n", os_fclose(s));
      s = NULL;
    } else if (!strcmp(op, "list")) {
      AHandle h = Aopendir("*", a);
      if (!h) {
        printf("list failed %d\n", errno);
      } else {
        for (;;) {
          char name[256];
          DirEntryInfo info;
          Areaddir(h, name, (int)sizeof name, &info);
          if (!name[0]) break;
          printf("entry %s %c %u\n", name, info.type ? info.type : '-', info.size_low);
        }
        puts("end");
        Aclosedir(h);
      }
      i += 1;
    } else if (!strcmp(op, "unlink")) {
      printf("unlink %d\n", os_unlink(a));
      i += 1;
    } else if (!strcmp(op, "mkdir") || !strcmp(op, "rmdir")) {
      printf("%s %d\n", op, Aremove_or_makedir(op[0] == 'r', a));
      i += 1;
    } else if (!strcmp(op, "info")) {
      unsigned char record[OS_FILEINFO_SIZE];
      memset(record, 0, sizeof record);
      int rc = os_fileinfo(a, record);
      unsigned long size = 0;
      for (int k = 0; k < 8; ++k) size = (size << 8) | record[k];
      printf("info %d %lu\n", rc, size);
      i += 1;
    } else if (!strcmp(op, "sleep")) {
      struct timespec t = {atol(a) / 1000, (atol(a) % 1000) * 1000000L};
      nanosleep(&t, NULL);
      i += 1;
    } else {
      printf("unknown %s\n", op);
      return 2;
    }
    fflush(stdout);
  }
  AClientDeregisterRemoteFileFunctions(GetFileOpsPtr());
  return 0;
}
