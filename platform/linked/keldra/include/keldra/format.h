/* The on-disk format of Keldra files as the library writes it and the file
 * utilities read it raw: header field positions, record header layout,
 * compression codes, the scrambling step, segment names. One definition,
 * shared by the library and the utilities. */
#ifndef KELDRA_FORMAT_H
#define KELDRA_FORMAT_H

#include <stdint.h>

#ifndef KELDRA_API
#define KELDRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define K_HEADER_SIZE 512        /* file header and every segment header */
#define K_MAGIC 0x10121416u      /* versions 2 to 5 */
#define K_MAGIC_45 0x10121419u   /* versions 4 and 5 (what version 5 writes) */
#define K_SEGMENT_MAGIC 0x1012141Au /* first word of a segment file past 0 */
#define K_SEGMENT_DATA 255       /* ki_segment_name kinds */
#define K_SEGMENT_INDEX 254
#define K_REC_HEADER_V5 15       /* record header length of version 5 */
#define K_SCRAMBLE_STEP 37       /* byte i is raised by key + i * step */
#define K_MAX_KEYS 64
#define K_MAX_SEGMENTS 16
#define K_MAX_KEY_SIZE 250
#define K_MAX_RECORD 65535       /* largest record of an indexed file */
#define K_MAX_BLOCK_FACTOR 16    /* version 5; 2 for the others */

/* Header fields whose positions K_offsets gives, per version 3, 4, 5.
 * 32-bit and 16-bit fields are big-endian; a byte field is the second byte
 * of a 16-bit field. The version field sits at the same place in every
 * version (the version-3 position is used to learn the version). */
enum KHeaderField {
  KO_MAGIC,          /* 32 */
  KO_VERSION,        /* 16: 0, then the version byte */
  KO_FILE_SIZE,      /* 32: bytes of data segment 0 */
  KO_DATA_SEGMENTS,  /* 16: highest data segment number */
  KO_BLOCK_FACTOR,   /* 16: index block size in units of 512 bytes */
  KO_FIRST_POS,      /* 32: first record */
  KO_FIRST_SEG,      /* 16 */
  KO_DELETED_POS,    /* 32: first deleted record */
  KO_DELETED_SEG,    /* 16 */
  KO_ABANDONED_POS,  /* 32: first abandoned record (version 5) */
  KO_ABANDONED_SEG,  /* 16 */
  KO_RECORDS,        /* 32: live records */
  KO_DELETED,        /* 32: deleted records */
  KO_ABANDONED,      /* 32: abandoned records (version 5) */
  KO_USERS,          /* 16: processes that have the file open */
  KO_NODES,          /* 32 in version 5, 16 before: index blocks in use */
  KO_FREE_NODES,     /* 32 in version 5, 16 before: index blocks free */
  KO_NODE_SPACE,     /* 32: bytes of index entries in use */
  KO_SEGMENT_SIZE,   /* 32: largest size of one data segment */
  KO_REC_HEADER,     /* byte: record header length */
  KO_KEY_FIELD,      /* byte: live records carry their scrambling key */
  /* The fields the header edits of the utility change. */
  KO_MAX_RECORD,     /* 32 in version 5, 16 before: maximum record size */
  KO_COMMENT,        /* 30 characters and a zero byte */
  KO_STAMP,          /* 32: the version stamp of the main header */
  KO_DATA_STAMP,     /* 32: the stamp in a data segment's header (n >= 1) */
  KO_INDEX_STAMP,    /* 32: the stamp in an index segment's header */
  KO_FIELD_COUNT
};

/* Positions of the header fields: row 0 version 3, row 1 version 4, row 2
 * version 5. KO_DATA_STAMP and KO_INDEX_STAMP count in the segment's own
 * 512-byte header. */
KELDRA_API extern const int16_t K_offsets[3][KO_FIELD_COUNT];
/* The bytes from the start of the header that an edit of a field writes
 * back: the field's end for the main header's fields, the whole 512-byte
 * header for the segment stamps. */
KELDRA_API extern const int16_t K_lengths[3][KO_FIELD_COUNT];

/* The version stamp the library writes into the main header and into the
 * header of every segment: the revision of the on-disk format that wrote
 * them (5 in the high half, the revision in the low half). Headers written
 * before the stamp hold 0 there. */
#define K_FORMAT_STAMP 0x00050001u

/* Version-5 record header (K_REC_HEADER_V5 bytes, big-endian):
 *   0-3 stored length (bytes after the header), 4-7 data length,
 *   8 flags, 9-12 and 13-14: chain position and segment of a deleted or
 *   abandoned record, or the scrambling key of a live one. */
#define K_RH_DELETED 0x01
#define K_RH_ABANDONED 0x02
#define K_RH_STORED 0x04 /* stored uncompressed */

/* Compression codes of a record body. */
#define K_C_RUN 254    /* c n: n copies of byte c */
#define K_C_BLANKS 253 /* n: n blanks */
#define K_C_ZEROS 252  /* n: n "0" digits */
#define K_C_NULS 251   /* n: n zero bytes */
#define K_C_ESCAPE 250 /* x: x itself */

/* Header summary that the raw readers fill. */
typedef struct KHeaderSummary {
  uint32_t magic;
  int16_t version;
  uint32_t file_size;
  uint16_t data_segments;
  uint16_t block_factor;
  uint32_t block_size;
  uint32_t first_pos;
  uint16_t first_seg;
  uint32_t deleted_pos;
  uint16_t deleted_seg;
  uint32_t abandoned_pos;
  uint16_t abandoned_seg;
  uint32_t records;
  uint32_t deleted;
  uint32_t abandoned;
  uint16_t users;
  uint32_t nodes;
  uint32_t free_nodes;
  uint32_t node_space;
  uint32_t segment_size;
  uint16_t rec_header;
  uint8_t key_field;
  uint16_t v2_height; /* version 2 only */
  uint32_t v2_empty;  /* version 2 only */
} KHeaderSummary;

/* Name of segment n of the file at path: kind K_SEGMENT_DATA (segment 0 is
 * the path itself) or K_SEGMENT_INDEX. The text lives in a buffer of the
 * calling thread, valid until the next call; null for a bad kind or n. */
KELDRA_API const char *ki_segment_name(const char *path, int kind, int n);
/* Largest stored body of a record of the given maximum size in a file of
 * the version (room for compression codes); size 0 gives the bytes a
 * deleted record of versions 3 and 4 keeps for its chain. */
KELDRA_API int ki_check_record_size(int version, int size);
/* Fills the summary from a version-2 header: 1, or 0 with file error 17
 * (version-2 files are not supported yet). */
KELDRA_API int ki_header_from_v2(const unsigned char *header, KHeaderSummary *summary);

#ifdef __cplusplus
}
#endif

#endif
