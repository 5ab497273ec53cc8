/* The utility settings reader: a scrambled settings file of keyword and
 * value lines, read into the process-wide table; and the command-line
 * option "-1 file" that names one. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "internal/vxsettings.h"
#include "vexel/vxncmo.h"

/* Loads keyword values from a scrambled file into this table and hands them out as login data.
   vxutilset decodes the file in memory and passes it line by line to take_line, which fills the
   entries; vxGetLoginInfo and util_pre_scan both load through it. Entries are read by position, 0
   for the user and 1 for the password, so their order matters. A value stays until a later line
   replaces it, even across files. */
VX_API UTILKWENT UTILKW[2] = {{"USERID", ""}, {"PASSWD", ""}};

/* Works on n bytes without a terminator. "  USERID  bob smith " gives the keyword USERID and the
   value "bob smith": outer blanks go, inner ones stay. Keywords must match in case and length. */
static void take_line(char *line, size_t n) {
  size_t i = 0;
  while (i < n && isspace((unsigned char)line[i])) i++;
  if (i == n || line[i] == '/' || line[i] == ';') return;
  size_t k = i;
  while (k < n && !isspace((unsigned char)line[k])) k++;
  size_t klen = k - i;
  while (k < n && isspace((unsigned char)line[k])) k++;
  size_t end = n;
  while (end > k && isspace((unsigned char)line[end - 1])) end--;
  if (klen > 63) return;
  for (int e = 0; e < 2; e++) {
    if (strlen(UTILKW[e].argname) != klen || memcmp(UTILKW[e].argname, line + i, klen) != 0) continue;
    /* At most 254 bytes are kept, plus the terminator. A keyword without a value gives length 0
       and so clears the entry. */
    size_t vlen = end - k > 254 ? 254 : end - k;
    memcpy(UTILKW[e].argval, line + k, vlen);
    UTILKW[e].argval[vlen] = 0;
  }
}

VX_API int32_t vxutilset(const char *fn) {
  FILE *f = fopen(fn, "rb");
  if (!f) return 11;
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return 15;
  }
  /* The extra byte keeps the request above zero for an empty file, where malloc(0) might return
     NULL and pass for a lack of memory. */
  char *text = malloc((size_t)size + 1);
  if (!text) {
    fclose(f);
    return 12;
  }
  if (fread(text, 1, (size_t)size, f) != (size_t)size) {
    fclose(f);
    free(text);
    return 13;
  }
  fclose(f);
  vxCommDec(text, (int32_t)size, NULL, 0);
  /* The writer's marker ends the text: not part of the last line. */
  if (size >= 4) {
    unsigned char *m = (unsigned char *)text + size - 4;
    uint32_t be = (uint32_t)m[0] << 24 | (uint32_t)m[1] << 16 | (uint32_t)m[2] << 8 | m[3];
    if (be == vx_settings_marker) size -= 4;
  }
  for (long start = 0; start < size;) {
    long end = start;
    while (end < size && text[end] != '\n') end++;
    take_line(text + start, (size_t)(end - start));
    start = end + 1;
  }
  vx_wipe(text, (size_t)size + 1);
  free(text);
  return 0;
}

/* A dst that is not null needs room for 32 bytes. */
static void copy31(char *dst, const char *src) {
  if (!dst) return;
  size_t n = strlen(src);
  if (n > 31) n = 31;
  memcpy(dst, src, n);
  dst[n] = 0;
}

VX_API int32_t vxGetLoginInfo(const char *fn, char *uid, char *pwd) {
  int32_t rc = vxutilset(fn);
  if (rc) return rc;
  copy31(uid, UTILKW[0].argval);
  copy31(pwd, UTILKW[1].argval);
  return 0;
}

VX_API int32_t util_pre_scan(int *pargc, char ***pargv) {
  if (!pargc || !pargv || !*pargv) return 0;
  char **argv = *pargv;
  for (int i = 1; i < *pargc;) {
    if (strncmp(argv[i], "-1", 2) != 0) {
      i++;
      continue;
    }
    int used = 1;
    const char *name = argv[i] + 2;
    if (!*name) {
      if (i + 1 >= *pargc) return 11;
      name = argv[i + 1];
      used = 2;
    }
    while (*name == ' ') name++;
    int32_t rc = vxutilset(name);
    if (rc) return rc;
    /* Closes the gap, moving the null pointer behind the last argument too. With four arguments
       {prog, -1, file, x}, x moves to place 1, the null to place 2, and the count becomes 2. i
       stays, as place i now holds an argument not yet seen. */
    for (int k = i; k + used <= *pargc; k++) argv[k] = argv[k + used];
    *pargc -= used;
  }
  return 0;
}
