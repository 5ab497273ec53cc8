/* COBOL object files for the tools that work on compiled programs without
 * running them: header queries and loading a program's whole image, both
 * through a library file handle (the program at a byte offset of an object
 * file or library). */
#ifndef KELMO_COBLOAD_H
#define KELMO_COBLOAD_H

#include "kelmo/export.h"
#include "kelmo/libfile.h"

KELMO_BEGIN_DECLS

/* Flags of CobolLoadRequest. */
#define COBLOAD_NO_CODE      0x01 /* do not load the code */
#define COBLOAD_ONLY_ASKED   0x02 /* read only the descriptor tables asked for */
#define COBLOAD_INDIRECTS    0x04 /* keep the indirect address table */
#define COBLOAD_EMBEDDED     0x08 /* keep the embedded descriptor table */
#define COBLOAD_ENTRIES      0x10 /* keep the ENTRY table */
#define COBLOAD_STDS         0x20 /* keep the std descriptor table */
#define COBLOAD_INIT_DATA    0x40 /* load the initialised data (versions 73 and up) */
#define COBLOAD_NATIVE_SIZES 0x80 /* native-integer sizes from the request */

/* Results (set only on failure: callers zero result first). */
#define COBLOAD_NOT_COBOL   2
#define COBLOAD_CORRUPTED   3
#define COBLOAD_NO_MEMORY   4
#define COBLOAD_BAD_VERSION 5

typedef struct CobolLoadRequest {
  long offset;          /* position of the program's header in the file */
  int result;           /* set on failure */
  int min_version;      /* a lower version is refused */
  int max_version;      /* when 1 or more, a higher version is refused */
  int native_sizes[4];  /* byte sizes of native-integer size codes 1 to 4 */
  int flags;
} CobolLoadRequest;

/* Indirect address table entry in memory (slot 0 unused). */
typedef struct CobolIndirectEntry {
  unsigned short kind;
  unsigned short unused;
  unsigned int value;
} CobolIndirectEntry;

/* Std descriptor entry in memory (slot 0 unused). */
typedef struct CobolStdDescriptor {
  unsigned short kind;
  unsigned short zero;
  unsigned int value;  /* as in the file, not resolved */
  unsigned int size;   /* adjusted by type */
  unsigned int aux;    /* auxiliary word by type, else 0 */
  unsigned char type;
  unsigned char digits;
  signed char scale;
  unsigned char thread_data; /* 1 when the address kind is program-thread data */
} CobolStdDescriptor;

/* The object of an image handle. Releasing the handle (H_FREE) frees code,
 * extra_segment, indirects and embedded; init_data, stds and entry_table
 * are the caller's to free with Afree. */
typedef struct CobolObjectImage {
  unsigned char *code;              /* null with COBLOAD_NO_CODE */
  unsigned char *extra_segment;     /* the allocation */
  unsigned char *extra_data;        /* the same address */
  unsigned char *init_data;         /* or null */
  CobolIndirectEntry *indirects;    /* indirect count + 1 entries, or null */
  CobolStdDescriptor *stds;         /* descriptor count + 1 entries, or null */
  unsigned short *embedded;         /* embedded count entries, or null */
  unsigned int code_size;
  long offset;                      /* from the request */
  unsigned int init_offset;         /* 0 when there is none */
  unsigned int init_length;
  short embedded_count;
  signed char version;              /* low byte of the header version */
  unsigned short entry_blocks;      /* ENTRY table length + 1 */
  unsigned char *entry_table;       /* entry_blocks * 256 bytes, or null */
  unsigned short cvt_flags;         /* conversion flags of the information block */
  unsigned short cvt_flag_bit;      /* bit 14 of cvt_flags */
} CobolObjectImage;

/* Header operations:
 * 100  handle: library handle, argument: address of a CobolLoadRequest;
 *      a new header handle (release with 101), or 0 with the result set
 * 101  releases header handle handle; 1
 * 102  16-bit big-endian number at byte argument of the header
 * 103  32-bit big-endian number at byte argument
 * 104  member count of the file whose first header this is
 * 105  the byte at argument, sign-extended
 * 102, 103 and 105 read only inside the 256 header bytes (0 outside); any
 * other operation, and a handle that is not a header handle, give 0. */
KELMO_API long AcobolHeader(int operation, long handle, long argument);

/* Loads the program at request->offset: an image handle whose object is a
 * CobolObjectImage, or 0 with request->result set (left untouched for a
 * header whose version byte is 0). */
KELMO_API AHandle AloadCobolObject(H_LIBFILE file, CobolLoadRequest *request);

/* The text of result in buffer (size bytes, at least 1), cut and terminated. */
KELMO_API void AloadCobolObjectErrorText(int result, char *buffer, int size);

KELMO_END_DECLS

#endif
