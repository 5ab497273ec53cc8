/* The library context of the middleware's runtime library: the memory
   chains, the error state and handler, the message file, the node-type
   tables and the special-file callbacks that every routine taking a
   context shares. Single-threaded: nothing here is locked. */
#ifndef QM_QCTX_H
#define QM_QCTX_H

#include <setjmp.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The error environment ("F") passed down to every routine that can raise
   an error: the caller's setjmp buffer, to which the default handler
   QMBTRAP jumps back with the value 1. It may be null only where the
   caller's handler does not jump. */
typedef jmp_buf *QMBENV;

typedef struct QMBCTX QMBCTX;
typedef struct QFIHANDLE QFIHANDLE;

/* Called after an error was raised (number and text in the context). */
typedef void (*QMBHANDLER)(QMBCTX *ctx, QMBENV env);

/* Special-file callback: operation 0 close, 1 seek to the byte offset in
   count, 2 read count bytes, 3 write count bytes, 4 read one line of at
   most count bytes. Returns the count done, negative on failure. */
typedef int (*QFISPECIAL)(QMBCTX *ctx, void *user, int op, int count, void *buf, QMBENV env);
/* Open callback of a special-file prefix: fills the handle (descriptor
   2147483647, the callback and its user data). A null handle asks for a
   delete of the name. Returns 0 on success, negative on failure. */
typedef int (*QFIOPENCB)(QMBCTX *ctx, const char *name, QFIHANDLE *h, QMBENV env);

/* A file handle: a buffered stream, a plain descriptor or a special file. */
struct QFIHANDLE {
  int fd;         /* -1 closed, QFI_SPECIAL_FD for a special file */
  int recsize;    /* unit of positions and counts of QFIREAD/QFIWRT/QFISEEK */
  int flags;      /* QFI_* open flags */
  FILE *stream;   /* the buffered stream, or null */
  QFISPECIAL special;
  void *user;     /* the callback's user data */
};

#define QFI_SPECIAL_FD 2147483647
#define QFI_READ 0x0
#define QFI_WRITE 0x1
#define QFI_APPEND 0x2
#define QFI_MODE 0xF
#define QFI_UPDATE 0x10
#define QFI_STREAM 0x100
#define QFI_UNICODE 0x200
#define QFI_SPECIALOK 0x400

/* The special-file prefixes, in the order of the context's callbacks. */
enum { QFI_GUI, QFI_ZELTRA, QFI_NET, QFI_DIR, QFI_CLIPBOARD, QFI_NPREFIX };

/* The longest message text the context keeps (the buffer holds one more). */
#define QMB_MSGMAX 500

typedef struct QMEHEAP QMEHEAP;
typedef struct QMECHREC QMECHREC;

struct QMBCTX {
  char tag[4];           /* "MBMB" */
  QMECHREC *chains;      /* the chains in use (their chain records) */
  QMEHEAP *freeheap;     /* given-back blocks, singly linked */
  int minblock;          /* minimum heap-block size: 8176 by default */
  int errnum;            /* number of the last error raised */
  int maxmsg;            /* highest message number the message file holds */
  int msgreentry;        /* set while a message is read from the file */
  QFIHANDLE msgfile;     /* the message file (fd -1: none) */
  QMBHANDLER handler;    /* QMBTRAP by default */
  /* Node-type tables of the trees: per type t from 0 to ntcount - 1 its
     name, size in bytes, descriptor (3 bytes at ntdesc + 3t: integer
     attributes, child lists, single children) and attribute names (three
     characters each, one after the other). */
  const char *const *ntnames;
  const unsigned short *ntsizes;
  const unsigned char *ntdesc;
  const char *const *ntattrs;
  int ntcount;
  QFIOPENCB opencb[QFI_NPREFIX]; /* "GUI", "ZELTRA", "NET", "DIR", "CLIPBOARD" */
  int msgsize;           /* message buffer size given to QMBINIT */
  short msglen;          /* length of the current message */
  char msg[QMB_MSGMAX + 1];
};

/* A zero-filled context of max(size, sizeof(QMBCTX)) bytes with the
   defaults; null when the system allocator fails. Free with free(). */
QMBCTX *QMBINIT(int size, int msgsize, QMBHANDLER handler);
/* The default handler: longjmp(*env, 1). */
void QMBTRAP(QMBCTX *ctx, QMBENV env);

#ifdef __cplusplus
}
#endif

#endif
