/* The Keldra indexed-file library: the remote-operations record, and the
 * umbrella over the library's other headers (indexed files, the file
 * format, relative and sequential files, transactions). */
#ifndef KELDRA_KELDRA_H
#define KELDRA_KELDRA_H

#include <stdint.h>

#define KELDRA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define KELDRA_REMOTE_SLOT_COUNT 45
#define KELDRA_REMOTE_INSTALLED 0x1 /* flags bit 0 */

/* The record of remote indexed, relative and sequential operations. The
 * library owns it; the remote-access client fills and empties it in place
 * (use count, flags bit 0, the slots). An empty slot means local. */
typedef struct KeldraFileOps {
  int32_t use_count;
  uint32_t flags;
  intptr_t reserved; /* cleared by the client */
  void *slots[KELDRA_REMOTE_SLOT_COUNT];
} KeldraFileOps;

/* The slot types, in slot order. Handles are the client's own (what its
 * open slot returned); the library keeps them behind handles of its own.
 * Every buffer the client fills comes with its size in bytes, and the
 * client never writes past it. Name-based calls answer 1 or 0, opens a
 * handle or null, reads the record length (indexed) or the length plus 1
 * (relative, sequential), 0 on failure; the error words are the support
 * library's. */
typedef void (*KeldraDisconnectSlot)(void);                                       /* 0, 20 */
typedef int (*KeldraMakeSlot)(const char *name, const char *comment, const char *storage,
                              const char *params, const char *keys,
                              const unsigned char *table);                       /* 1 */
typedef void *(*KeldraOpenSlot)(const char *name, int mode, const char *params); /* 2 */
typedef int (*KeldraHandleSlot)(void *handle);                 /* 3, 11, 17, 23, 24 */
/* record: the caller's record of size bytes (the file's maximum). */
typedef int (*KeldraReadSlot)(void *handle, char *record, int size, int key, int lock); /* 4 */
typedef int (*KeldraNextSlot)(void *handle, char *record, int size, int lock); /* 5, 6, 18, 26, 27 */
typedef int (*KeldraStartSlot)(void *handle, char *record, int size, int key, int key_size,
                               int mode);                                        /* 7 */
typedef int (*KeldraWriteSlot)(void *handle, const char *record, int length, int arg1,
                               int arg2);                                        /* 8 */
/* 19: block (block_size bytes) and text (text_size bytes) may be null: the
 * answer's block and text are then dropped; *block_length gets the bytes
 * kept. */
typedef int (*KeldraOp19Slot)(void *handle, const char *record, int arg1, int arg2, char *block,
                              int block_size, int *block_length, char *text, int text_size); /* 9 */
typedef int (*KeldraOp18Slot)(void *handle, const char *record, int length, int arg1, int arg2,
                              char *block, int block_size, int *block_length); /* 10 */
typedef int (*KeldraQuerySlot)(void *handle, int code, char *buffer, int size); /* 12, 35 */
typedef int (*KeldraSendAllSlot)(int value);                                    /* 13 */
typedef int (*KeldraNameSlot)(const char *name);                                /* 14, 32, 42 */
typedef int (*KeldraTwoNameSlot)(const char *name, const char *second); /* 15, 16, 33, 34, 43, 44 */
typedef int (*KeldraAnswerSlot)(void);                                          /* 19 */
typedef int (*KeldraTextMakeSlot)(const char *name, const char *text);          /* 21, 36 */
typedef void *(*KeldraRelOpenSlot)(const char *name, int mode, int max, int min); /* 22 */
typedef int (*KeldraRelReadSlot)(void *handle, char *record, int size, long number, int lock); /* 25 */
typedef int (*KeldraRelStartSlot)(void *handle, long number, int mode);         /* 28 */
/* 29: *number_out gets the record number the server wrote. */
typedef int (*KeldraRelWriteSlot)(void *handle, const char *record, int length, long number,
                                  int arg1, int arg2, long *number_out);        /* 29 */
typedef int (*KeldraRelOp50Slot)(void *handle, long arg, int arg1, int arg2, char *block,
                                 int block_size, int *block_length);            /* 30 */
typedef int (*KeldraRelOp51Slot)(void *handle, const char *record, int length, long arg,
                                 int arg1, int arg2, char *block, int block_size,
                                 int *block_length);                             /* 31 */
typedef void *(*KeldraSeqOpenSlot)(const char *name, const char *params, int mode, int max,
                                   int kind, int block, int padding, int flags); /* 37 */
typedef int (*KeldraSeqCloseSlot)(void *handle, int mode);                      /* 38 */
typedef int (*KeldraSeqReadSlot)(void *handle, char *record, int size);         /* 39 */
typedef int (*KeldraSeqWriteSlot)(void *handle, const char *record, int length, int advance); /* 40 */
typedef int (*KeldraSeqRewriteSlot)(void *handle, const char *record, int length); /* 41 */

/* Slot numbers. */
enum {
  KELDRA_SLOT_DISCONNECT = 0, KELDRA_SLOT_K_MAKE, KELDRA_SLOT_K_OPEN, KELDRA_SLOT_K_CLOSE,
  KELDRA_SLOT_K_READ, KELDRA_SLOT_K_NEXT, KELDRA_SLOT_K_PREVIOUS, KELDRA_SLOT_K_START,
  KELDRA_SLOT_K_WRITE, KELDRA_SLOT_K_OP19, KELDRA_SLOT_K_OP18, KELDRA_SLOT_K_OP26,
  KELDRA_SLOT_K_QUERY, KELDRA_SLOT_K_SEND_ALL, KELDRA_SLOT_K_REMOVE, KELDRA_SLOT_K_OP24,
  KELDRA_SLOT_K_OP25, KELDRA_SLOT_K_OP27, KELDRA_SLOT_K_NEXT2, KELDRA_SLOT_ANSWER,
  KELDRA_SLOT_SHUTDOWN, KELDRA_SLOT_R_MAKE, KELDRA_SLOT_R_OPEN, KELDRA_SLOT_R_OP43,
  KELDRA_SLOT_R_CLOSE, KELDRA_SLOT_R_READ, KELDRA_SLOT_R_NEXT, KELDRA_SLOT_R_PREVIOUS,
  KELDRA_SLOT_R_START, KELDRA_SLOT_R_WRITE, KELDRA_SLOT_R_OP50, KELDRA_SLOT_R_OP51,
  KELDRA_SLOT_R_REMOVE, KELDRA_SLOT_R_OP53, KELDRA_SLOT_R_OP54, KELDRA_SLOT_R_QUERY,
  KELDRA_SLOT_S_MAKE, KELDRA_SLOT_S_OPEN, KELDRA_SLOT_S_CLOSE, KELDRA_SLOT_S_READ,
  KELDRA_SLOT_S_WRITE, KELDRA_SLOT_S_REWRITE, KELDRA_SLOT_S_REMOVE, KELDRA_SLOT_S_OP79,
  KELDRA_SLOT_S_OP80
};

/* The library's open-file table, as the remote client uses it: an entry
 * is free while its state is negative. */
#define KELDRA_FILE_TABLE_SIZE 256
#define KELDRA_FILE_ENTRY_REMOTE 0x7FFF
typedef struct KeldraFileEntry {
  int32_t state;
  char *name; /* malloc'd copy of the full name while claimed */
} KeldraFileEntry;
/* Claims the first free entry for a remote file (state 0x7FFF, a copy of
 * name): its index, or -1 with f_errno 3 (no free entry) or 14 (no memory). */
KELDRA_API int Akeldra_claim_file_entry(const char *name);
/* Frees the name and sets the state to -1; out-of-range indexes are ignored. */
KELDRA_API void Akeldra_release_file_entry(int index);
/* The table and its entry count (for reading). */
KELDRA_API const KeldraFileEntry *Akeldra_file_table(int *count);

/* The address of the library's record (never freed). */
KELDRA_API KeldraFileOps *GetKeldraFileOpsPtr(void);
/* 1 when the record's remote operations are installed (flags bit 0), else 0. */
KELDRA_API int IsKeldraZaknetEnabled(void);

#ifdef __cplusplus
}
#endif

#include "keldra/format.h"
#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "keldra/txn.h"

#endif
