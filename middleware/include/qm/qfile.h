/* File handles over streams, descriptors and special files, and the reader
   of the middleware's settings files. Every failure of a QFI routine raises
   an error through the context; none returns an error code. */
#ifndef QM_QFILE_H
#define QM_QFILE_H

#include <stdio.h>

#include "qm/qctx.h"
#include "qm/qutil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room of a path built by QFIMKFN. */
#define QFI_PATHMAX 4096

/* With unique set the file is created anew (never an existing file, never
   through a symbolic link, mode 0600), another name being tried on a
   collision; its path is then in path (QFI_PATHMAX bytes) when path is
   given. Returns the descriptor. */
int QFIOPEN(QMBCTX *ctx, const char *name, int flags, int unique, int recsize, QFIHANDLE *h, QMBENV env);
int QFIOPENP(QMBCTX *ctx, const char *name, int flags, int unique, int recsize, QFIHANDLE *h,
             char *path, QMBENV env);
/* Every handle QFIOPEN opened is closed here; the standard streams are
   flushed, not closed. */
int QFICLOS(QMBCTX *ctx, QFIHANDLE *h, QMBENV env);
int QFIREAD(QMBCTX *ctx, QFIHANDLE *h, void *buf, int records, QMBENV env);
int QFIWRT(QMBCTX *ctx, QFIHANDLE *h, const void *data, int records, QMBENV env);
int QFIREA2(QMBCTX *ctx, QFIHANDLE *h, void *buf, int len, QMBENV env);
/* With fill above 0 buf is filled to len bytes; otherwise up to len
   characters and a zero byte (buf holds len + 1). -1 at end of file. */
int QFIRDLN(QMBCTX *ctx, QFIHANDLE *h, char *buf, int len, int fill, QMBENV env);
long QFISEEK(QMBCTX *ctx, QFIHANDLE *h, long record, QMBENV env);
/* The file's size in bytes (64 bits in every build), -1 on failure. */
long long QFISIZE(int fd);
int QFIDEL(QMBCTX *ctx, const char *name, int flags, QMBENV env);
/* The path to open into out (QFI_PATHMAX bytes): with unique, the
   temporary directory's prefix ending in "_QFI_", the name, "." and the
   process number. Returns its length, -1 when it does not fit. */
int QFIMKFN(const char *name, int unique, char *out);
/* Raises error 2 "File error: $1 $2" with op and the path followed by the
   system error text in quotes. */
void QFICHEK(QMBCTX *ctx, const char *op, const char *path, QMBENV env);
/* Byte-order mark of a Unicode file: 1, 3 or 5; -1 when the stream was
   closed after a failed write; 0 without QFI_UNICODE. */
int Qfcheck(FILE *stream, int flags);

/* Settings files. A keyword's table value: low 12 bits an index; QCFG_TEXT
   stores a malloc'd copy in texts[index] (the caller frees it), QCFG_INT
   an integer in ints[index]; with neither, "yes" 1 or "no" 0 in ints.
   msg receives "Line %d: %s" (room for 1100 bytes). 1 on success or an
   absent file, 0 after an error. */
#define QCFG_INDEX 0x0FFF
#define QCFG_TEXT 0x1000
#define QCFG_INT 0x2000
int QUTLDCFG(const char *path, int *ints, char **texts, const QUTRESWE *table, int nentries,
             int nocase, char *msg);
int QUTRDCFG(FILE *stream, int *ints, char **texts, const QUTRESWE *table, int nentries, int nocase,
             char *msg);

#ifdef __cplusplus
}
#endif

#endif
