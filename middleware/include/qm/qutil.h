/* Text and number utilities: blank-padded catalog names, qualified names,
   hexadecimal and Base64, checksums, keyword tables, splitting, paths,
   statement normalisation, dumps and banners. No context. */
#ifndef QM_QUTIL_H
#define QM_QUTIL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A keyword table entry; tables are sorted by text. */
typedef struct QUTRESWE {
  const char *text;
  int value;
} QUTRESWE;

/* Parts record of QUTBASNM. */
typedef struct QUTPARTS {
  char *drive;  /* always null here */
  char *dir;    /* null when the path has no "/" */
  char *name;
} QUTPARTS;

#define QUT_IDLEN 30

int QUTCSUM(const void *bytes, int len);
void QUTB2X(const void *bytes, char *out, int count);
int QUTX2B(const char *hex, void *out, int count);
int QUTB64(const void *bytes, char *text, int len, int encode);
int getIDlen(const char *id);
/* Joins into out of room bytes; -1 (out emptied) when it would not fit. */
int QUTBFQN(const char *p1, const char *p2, const char *p3, const char *p4, char *out, int room);
int QUTNMCAT(const char *name30, const char *suffix, char *out);
int QUTNCMPI(const char *a, const char *b, int count);
int QUTRLEN(const char *text, int len);
int QUTSTRIP(const char **text, int len);
int QUTSTOU(const char **text, unsigned int *out);
int QUTSTOI(const char **text, int *out);
int QUTI2S(char *buf, int pos, int width, int value, int right);
/* Builds dir/sub/name.ext into out of room bytes: its length, or -1 (out
   emptied) when it would not fit. */
int QUTPATH(const char *dir, const char *sub, const char *name, const char *ext, char *out, int room);
char *QUTBASNM(char *path, QUTPARTS *parts);
int QUTRESW(const char *text, const QUTRESWE *table, int last, int notfound, int nocase);
int QUTSPLIT(char *buf, int len, int sep, int maxfields, char **fields);
int QUTFSEP(const char *text, int len, char *out, int sep, int forward, int upper);
int QUTLEXS(const char *text, int len, char *word, int wordlen, int *wlen);
int QUTSQLNRM(char *text, int len, int upper, int comments);
/* out holds 512 bytes; the format's first %s is arg, the second the error text. */
int QUTERRNO(char *out, const char *format, const char *arg);
void QUTDUMP(FILE *stream, const void *data, int len);
char *QUTBANNR(const char *program, const char *version, char *buf);

/* The environment (also in qsys.h's family): the first set variable of a
   comma-separated list; null, or "" with empty, when none is set. */
const char *QUTGETENV(const char *list, int empty);
int QUTPUTENV(const char *list, int len, char *buf);

#ifdef __cplusplus
}
#endif

#endif
