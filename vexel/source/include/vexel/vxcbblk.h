/* Request blocks of the COBOL file-system interface: the file description
 * VX_OPEN2 with its key descriptions VX_KEY2 and segments VX_SEG2, as they
 * travel inside the create, open and add-index requests, and the request
 * and reply blocks of the file-level operations. The layouts are a wire
 * format; the offsets below never change. A request travels in the byte
 * order of its sender, a reply in that of the side that ran it; vxs_swap
 * turns one into the other's order. Reserved and pad fields are zero. */
#ifndef VEXEL_VXCBBLK_H
#define VEXEL_VXCBBLK_H

#include <stdint.h>

#include "vexel/vxcbfsi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* This bound is part of every layout that embeds a key array: 128 entries of 104 bytes take 13312
   bytes of VX_OPEN2. Raising it moves every field behind the array, and the size checks at the end
   of the header stop compiling. */
#define VX_MAXKEYS 128
/* Each key description reserves room for all 16 segments, used or not, so a key has a fixed size
   and key k can be found by multiplication alone. */
#define VX_MAXSEGS 16

/* The widest member has two bytes, so the struct has no padding and can start at any even offset.
   VX_KEY2 depends on this, because its segment array starts at offset 6. */
typedef struct {
  uint16_t off;
  uint16_t len;
  uint8_t typ;
  uint8_t mod;
} VX_SEG2;

/* The size is 4 + 2 + 16 * 6 + 1 + 1 = 104 bytes. The explicit pad byte makes it a multiple of
   four, so that `type` stays aligned in every element of a key array. */
typedef struct {
  int32_t type; /* key type bits: 1 duplicates allowed */
  /* Only the first nsegs entries of seg have a meaning. The value can come from another process,
     so it has to be held to VX_MAXSEGS before it serves as a loop limit. */
  uint16_t nsegs;
  VX_SEG2 seg[VX_MAXSEGS];
  uint8_t nulval;
  uint8_t pad_;
} VX_KEY2;

/* The block has three parts: 36 bytes of numbers, the key array, and a tail of 552 bytes that
   starts at nkeys. VX_OPEN1 has the same first and last parts, so the two versions differ in the
   middle only. */
typedef struct {
  int32_t mode;
  int32_t operation;
  uint32_t minlen;
  uint32_t maxlen;
  uint32_t segsiz;
  int32_t segmax;
  int32_t blockfact;
  int32_t prealloc;
  int32_t extension;
  /* Key k starts at offset 36 + 104 * k, so key 2 is at 244. The array has its full length here
     however few keys are used, unlike in the open reply. */
  VX_KEY2 key[VX_MAXKEYS];
  /* The count stands behind the array it describes, so its offset depends on VX_MAXKEYS and on the
     key size: 36 + 128 * 104 = 13348. */
  uint16_t nkeys;
  uint16_t retrycount;
  char signconv;
  uint8_t fileformat;
  uint8_t compress;
  uint8_t encrypt;
  char name[256];
  char comment[31];
  /* With 256 entries the table can be indexed by any unsigned byte value. A plain char index has
     to be converted to unsigned char first, or values from 128 up can turn negative. */
  unsigned char trans[256];
  uint8_t pad_;
} VX_OPEN2;

/* Version-1 key descriptions: segments without type and mode. */
typedef struct {
  /* These two fields match the first four bytes of VX_SEG2, but the element step is 4 and not 6.
     An array of one kind therefore can't be copied over the other; each segment has to be moved by
     itself. */
  uint16_t off;
  uint16_t len;
} VX_SEG1;

/* The size is 4 + 2 + 16 * 4 + 2 = 72 bytes. There is no nulval, and its place behind the segments
   is reserved. */
typedef struct {
  int32_t type;
  uint16_t nsegs;
  VX_SEG1 seg[VX_MAXSEGS];
  uint8_t pad_[2];
} VX_KEY1;

/* Each key is 32 bytes shorter than in VX_OPEN2, which makes the block 128 * 32 = 4096 bytes
   shorter. Fields up to key have the same offsets in both versions, and those from nkeys on are
   4096 lower here. */
typedef struct {
  int32_t mode;
  int32_t operation;
  uint32_t minlen;
  uint32_t maxlen;
  uint32_t segsiz;
  int32_t segmax;
  int32_t blockfact;
  int32_t prealloc;
  int32_t extension;
  VX_KEY1 key[VX_MAXKEYS];
  uint16_t nkeys;
  uint16_t retrycount;
  char signconv;
  uint8_t fileformat;
  uint8_t compress;
  uint8_t encrypt;
  char name[256];
  char comment[31];
  unsigned char trans[256];
  uint8_t pad_;
} VX_OPEN1;

/* Function codes of the request head's `function` byte. 0 and codes above
 * VXFN_LAST are refused as unsupported. */
enum {
  VXFN_MAKE = 1,
  VXFN_OPEN = 2,
  VXFN_CLOSE = 3,
  VXFN_WRITE = 4,
  VXFN_READ = 5,
  VXFN_START = 6,
  VXFN_NEXTPREV = 7,
  /* One code and one block form serve both rewrite and delete of a record, so the code alone does
     not tell which of the two is asked for. */
  VXFN_REWDEL = 8,
  VXFN_DELETE = 9,
  VXFN_UNLOCK = 10,
  VXFN_VERSION = 11,
  VXFN_SQLINFO = 12,
  VXFN_SQLLINK = 13,
  VXFN_COPY = 14,
  VXFN_INFO = 15,
  VXFN_ADDIDX = 16,
  VXFN_REMOVE = 17,
  /* This has to follow the highest code. A new function that leaves it at 18 would be refused as
     unsupported. */
  VXFN_RENAME = 18,
  VXFN_LAST = 18
};

/* Structure-version features that select block forms. */
#define VXSV_SRLSEGSIZ 0x100u  /* srlsegsiz is sent (else 4) */
/* Each feature is a single bit, to be tested with a mask and not by comparing sizes. For example,
   0x6000 has VXSV_BLOCKS2 and VXSV_FILNO32 set but not this one. */
#define VXSV_STARTREAD 0x1000u /* next/previous may carry a deferred start */
/* The two forms of a block put the same field at different offsets, so this bit must be known
   before anything behind the head is read. The close file number is at 92 or 112 in one form and
   at 80 in the other. */
#define VXSV_BLOCKS2 0x2000u   /* version-2 close, unlock, SQL and add-index forms */
/* A number such as 40000 fits only the 32-bit field, since an int16_t ends at 32767. Blocks with
   both fields name the short one filno16. */
#define VXSV_FILNO32 0x4000u   /* file numbers in the 32-bit fields */
#define VXSV_WHOLOG 0x2000000u /* log lines labelled with the "who" text */

/* The head of every request. The first 32 bytes carry the remote-procedure
 * header when the block is sent to a server; they are zero in the process. */
typedef struct {
  /* In the names of the reserved fields called res, the number is the field's byte offset in its
     block: res44_ is at 44 and res13992_ at 13992. A field placed inside such a gap must leave the
     offsets after it as they are. */
  uint8_t reservedOPC2[32];
  int32_t checksum;
  /* This is a four-byte number, so in a block of foreign byte order it has to be converted before
     any feature bit is tested. */
  int32_t structver;
  char do_checksum; /* 'y' checksums both ways, 'n' none */
  /* This flag and the function code are single bytes and read the same in either byte order. A
     receiver can thus look at both before conversion and pass the function code to vxs_swap. */
  uint8_t byteswap; /* 1: the server's byte order differs */
  uint8_t function; /* VXFN_... */
  uint8_t driver;
  uint8_t res44_[2];
  uint8_t res46_;
  uint8_t logevents;
  int32_t logerrorevents;
  int32_t logdebugevents;
  /* A fixed 64-bit field keeps the head at 64 bytes whatever the pointer size. Some platforms
     align it to 4 bytes and others to 8; the request blocks are padded by hand to multiples of 8,
     so their sizes come out the same on both. */
  uint64_t logfile; /* address of the log name in the client; 0: not logged */
} VX_INPUT;

/* The version request has no arguments, so the head is the whole block and the function code says
   everything. */
typedef VX_INPUT VX_VERSION_INPUT;

/* The head of every reply. */
typedef struct {
  int32_t checksum;
  int32_t structver;
  /* Replies can be shorter than their struct, as with an open reply that carries few keys. The
     length therefore has to come from this field and not from sizeof. */
  int32_t backlen; /* length of the reply as sent */
  uint8_t res12_[4];
  /* The error record fills offsets 16 to 27, with its vexel and system members at 20 and 24. Its
     type comes from vxcbfsi.h, so a change of its size there breaks the layout checks here. */
  VX_ERROR err;
  uint8_t res28_[4];
} VX_OUTPUT;

typedef struct {
  VX_OUTPUT hdr;
  int32_t compatid;
  char version[32];
} VX_VERSION_OUTPUT;

/* The request has a 92-byte front part, the complete file description, and then the settings that
   VX_OPEN2 has no room for. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[8];
  int32_t permmask;
  int32_t drvfilemod2;
  int32_t drvfilemode;
  int32_t env;
  int32_t x8mode;
  /* The description starts at 92 here but at 64 in the add-index requests, so its address must be
     taken from the matching struct. */
  VX_OPEN2 make;
  uint8_t res13992_[12];
  /* This is a different byte from make.encrypt, which lies at 92 + 13355 = 13447. Setting one
     leaves the other as it was. */
  uint8_t encrypt;
  uint8_t srlsegsiz;
  uint8_t rechdr;
  uint8_t encrtype;
  uint8_t comptype;
  uint8_t complevl;
  uint8_t compstgy;
  char datext[16];
  char idxext[16];
  uint8_t pad_[5];
} VX_MAKE2_INPUT;

/* The front part equals that of VX_MAKE2_INPUT. Only the embedded description is shorter, so every
   field behind it lies 4096 bytes lower, for example encrypt at 9908 instead of 14004. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[8];
  int32_t permmask;
  int32_t drvfilemod2;
  int32_t drvfilemode;
  int32_t env;
  int32_t x8mode;
  VX_OPEN1 make;
  uint8_t res9896_[12];
  uint8_t encrypt;
  uint8_t srlsegsiz;
  uint8_t rechdr;
  uint8_t encrtype;
  uint8_t comptype;
  uint8_t complevl;
  uint8_t compstgy;
  char datext[16];
  char idxext[16];
  uint8_t pad_[5];
} VX_MAKE1_INPUT;

/* Below structure version 10 only the head travels. */
typedef struct {
  VX_OUTPUT hdr;
  /* This field lies behind the 32-byte head, so it may be read only if the received length reaches
     36. */
  int32_t locker_taskid;
} VX_MAKE2_OUTPUT;

/* Unlike the create request, this one holds no key descriptions. It gives limits, a key count and
   names, and the descriptions come back in the open reply. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[24];
  int32_t cccstatus;
  int32_t drvfilemode;
  int32_t maintmode;
  int32_t env;
  /* The two lengths are signed here but unsigned in VX_OPEN2 and in the open reply. The width is
     the same, so only comparisons and values above 2147483647 need care. */
  int32_t minlen;
  int32_t maxlen;
  uint32_t segsiz;
  int32_t segmax;
  int32_t mxfilz;
  int32_t mxfilzh;
  uint16_t nkeys;
  uint16_t retrycount;
  uint8_t res132_[8];
  char signconv;
  uint8_t comptype;
  uint8_t complevl;
  uint8_t compstgy;
  char name[256];
  char datext[16];
  char idxext[16];
} VX_OPEN_INPUT;

/* Only the first nkeys entries of key travel: the reply is 476 bytes plus
 * 104 per key. */
typedef struct {
  VX_OUTPUT hdr;
  uint8_t res32_[8];
  int32_t env;
  /* The file number stands twice in the reply, here with 32 bits and at offset 160 with 16. Older
     readers know only the short one, because this position is reserved in VX_OPEN1_OUTPUT. */
  int32_t filno;
  int32_t locker_taskid;
  int32_t cmptype;
  int32_t cccstatus;
  int32_t drvfilemode;
  int32_t maintmode;
  uint32_t minlen;
  uint32_t maxlen;
  int32_t got_filtyp;
  /* Here and in the other blocks, a field and its partner with an added h are two separate 32-bit
     numbers. Each is reversed by itself in a byte-order conversion; reversing the pair as one
     64-bit value would also exchange the two. */
  int32_t got_physiz;
  int32_t got_physizh;
  int32_t got_iphysiz;
  int32_t got_iphysizh;
  int32_t got_filmod;
  int32_t got_flmode2;
  int32_t got_flmode3;
  int32_t got_ifilmod;
  int32_t got_numrecords;
  int32_t got_delrecords;
  int32_t got_segsiz;
  int32_t got_segmax;
  int32_t xmllen;
  int32_t blockfact;
  int32_t prealloc;
  int32_t extension;
  int32_t record;
  int32_t recordh;
  uint8_t res152_[2];
  /* The three values are at 154, 156 and 158, which is aligned for 16-bit numbers only. They can't
     be read through a 32-bit pointer on platforms that demand alignment. */
  int16_t autoinc[3]; /* key number, offset, length */
  int16_t filno16;
  int16_t context;
  int16_t io_context;
  /* This count also gives the reply its length: with 3 keys 476 + 3 * 104 = 788 bytes travel.
     Entries from nkeys on were not sent, so a reader must not use them. */
  uint16_t nkeys;
  uint16_t maxkeysize;
  uint16_t keyno;
  uint8_t res172_[5];
  uint8_t vxbrvk;
  uint8_t srlsegsiz;
  uint8_t rechdr;
  uint8_t got_segmented;
  uint8_t got_encrypted;
  uint8_t is_huge;
  char signconv;
  char comment[31];
  uint8_t compress;
  uint8_t encrypt;
  unsigned char trans[256];
  uint8_t pad473_[3];
  /* The full array gives room for the largest reply, 476 + 128 * 104 = 13788 bytes. The four pad
     bytes after it bring the struct to 13792. */
  VX_KEY2 key[VX_MAXKEYS];
  uint8_t pad_[4];
} VX_OPEN2_OUTPUT;

/* The version-1 open reply: the same first 476 bytes read with a 16-bit
 * file number, then 72-byte keys (476 bytes plus 72 per key travel). */
typedef struct {
  VX_OUTPUT hdr;
  /* These 20 bytes cover what the newer reply uses for env, the 32-bit file number and
     locker_taskid, so cmptype stays at offset 52 in both. */
  uint8_t res32_[20];
  int32_t cmptype;
  int32_t cccstatus;
  int32_t drvfilemode;
  int32_t maintmode;
  uint32_t minlen;
  uint32_t maxlen;
  int32_t got_filtyp;
  int32_t got_physiz;
  int32_t got_physizh;
  int32_t got_iphysiz;
  int32_t got_iphysizh;
  int32_t got_filmod;
  int32_t got_flmode2;
  int32_t got_flmode3;
  int32_t got_ifilmod;
  int32_t got_numrecords;
  int32_t got_delrecords;
  int32_t got_segsiz;
  int32_t got_segmax;
  int32_t xmllen;
  int32_t blockfact;
  int32_t prealloc;
  int32_t extension;
  int32_t record;
  int32_t recordh;
  /* The last six of these bytes are autoinc in VX_OPEN2_OUTPUT. */
  uint8_t res152_[8];
  int16_t filno;
  int16_t context;
  int16_t io_context;
  uint16_t nkeys;
  uint16_t maxkeysize;
  uint16_t keyno;
  /* The last three of these bytes are vxbrvk, srlsegsiz and rechdr in VX_OPEN2_OUTPUT. A reader of
     this form sees them as reserved. */
  uint8_t res172_[8];
  uint8_t got_segmented;
  uint8_t got_encrypted;
  uint8_t is_huge;
  char signconv;
  char comment[31];
  uint8_t compress;
  uint8_t encrypt;
  unsigned char trans[256];
  uint8_t pad473_[3];
  /* The start is the same 476, but the step is 72: key 2 is at 620 here and at 684 in the newer
     reply. Reading with the wrong struct gives a correct first key type and wrong data soon after. */
  VX_KEY1 key[VX_MAXKEYS];
  uint8_t pad_[4];
} VX_OPEN1_OUTPUT;

/* The name starts at 128, behind both forms of the file number and two environment fields. The
   older form has neither the 32-bit number nor the environment fields. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[20];
  int32_t env;
  int32_t env2;
  int32_t filno;
  uint8_t res96_[4];
  int32_t drvfilemode;
  uint8_t res104_[8];
  int16_t filno16;
  int16_t context;
  int16_t io_context;
  uint8_t res118_[10];
  char name[256];
} VX_CLOSE2_INPUT;

/* In this form `filno` is the 16-bit number, while in VX_CLOSE2_INPUT the same name means the
   32-bit one. Code shared between the forms has to choose the field by struct. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[12];
  int32_t drvfilemode;
  int16_t filno;
  int16_t context;
  int16_t io_context;
  /* The name starts at 86 and ends at 342. It is a byte array and needs no alignment; the two pad
     bytes complete the size of 344. */
  char name[256];
  uint8_t pad_[2];
} VX_CLOSE1_INPUT;

typedef struct {
  VX_OUTPUT hdr;
  uint8_t res32_[12];
  uint8_t pad_[4];
} VX_CLOSE_OUTPUT;

/* Unlock of all records of a file, or of one at rec_offset. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[16];
  int32_t filno;
  /* The position is given in two 32-bit parts, which both have to be filled in when a single
     record is meant. */
  int32_t rec_offset;
  int32_t rec_offseth;
  uint8_t res92_[8];
  int16_t filno16;
  uint8_t res102_[10];
} VX_UNLOCK2_INPUT;

/* There are no reserved bytes before the fields here, so the offset starts directly behind the
   head at 64 instead of 84. */
typedef struct {
  VX_INPUT hdr;
  int32_t rec_offset;
  int32_t rec_offseth;
  int16_t filno;
  uint8_t pad_[6];
} VX_UNLOCK1_INPUT;

typedef VX_OUTPUT VX_UNLOCK_OUTPUT;

/* SQL information: the data area at var holds the sign-convention byte,
 * then the XDD text with its terminator. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[16];
  int32_t filno;
  int32_t drvfilemode;
  int32_t env;
  int32_t xmllen;
  uint8_t res96_[8];
  int16_t filno16;
  uint8_t res106_[6];
  /* The array marks only where the data starts. A text of 20 characters needs 1 + 20 + 1 = 22
     bytes and ends at 112 + 22 = 134, past the struct's 120 bytes. Buffers are therefore sized
     from the offset of var plus the data length, not from sizeof. */
  uint8_t var[8];
} VX_SQLINFO2_INPUT;

typedef struct {
  VX_INPUT hdr;
  int32_t drvfilemode;
  int32_t env;
  int32_t xmllen;
  int16_t filno;
  /* The data starts at 78 here, directly behind the 16-bit file number, and not at a multiple of 4
     or 8. It has to be handled as bytes. */
  uint8_t var[8];
  uint8_t pad_[2];
} VX_SQLINFO1_INPUT;

typedef struct {
  VX_OUTPUT hdr;
  int32_t env;
  int32_t xmllen;
  /* The reply's data area starts at 40, not where the request has it, so a data pointer computed
     for the request can't be reused for the reply. */
  uint8_t var[8];
} VX_SQLINFO_OUTPUT;

/* All fields behind the reserved bytes are single bytes or texts, so a byte-order conversion has
   nothing to reverse after the head. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[16];
  uint8_t logerror;
  uint8_t opcode;
  uint8_t grant_public;
  char name[256];
  char dbname[64];
  char symname[64];
  char prefix[64];
  /* The length is 255, not 256, so admin_word starts at the even offset 531 + 255 = 786. Rounding
     it up would move every later field by one. */
  char server_name[255];
  char admin_word[64];
  char datext[16];
  char idxext[16];
  char table_owner[64];
  uint8_t pad_[6];
} VX_SQLLINK2_INPUT;

/* The fields and their order are those of VX_SQLLINK2_INPUT without the 16 reserved bytes, so each
   lies exactly 16 lower: name is at 67 instead of 83. */
typedef struct {
  VX_INPUT hdr;
  uint8_t logerror;
  uint8_t opcode;
  uint8_t grant_public;
  char name[256];
  char dbname[64];
  char symname[64];
  char prefix[64];
  char server_name[255];
  char admin_word[64];
  char datext[16];
  char idxext[16];
  char table_owner[64];
  uint8_t pad_[6];
} VX_SQLLINK1_INPUT;

typedef VX_OUTPUT VX_SQLLINK_OUTPUT;

/* One request names two open files, each with a 16-bit and a 32-bit number, its own file mode and
   its own environment. The fields of the pair are not adjacent, so a change on one side needs a
   matching one on the other. */
typedef struct {
  VX_INPUT hdr;
  int32_t drvfilemode;
  int32_t todrvfilemode;
  int32_t env;
  int32_t keytype;
  int32_t current_offset;
  int32_t current_offseth;
  int32_t maxlen;
  int16_t fromfilno16;
  int16_t tofilno16;
  int16_t keyno;
  int16_t context;
  uint8_t res100_[3];
  uint8_t rechdr;
  uint8_t res104_[8];
  int32_t fromfilno;
  int32_t tofilno;
  int32_t toenv;
  uint8_t pad_[4];
} VX_COPY_INPUT;

typedef VX_OUTPUT VX_COPY_OUTPUT;

/* This request asks about an open file by number; the sizes and record counts come back in
   VX_INFO_OUTPUT. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[12];
  int32_t filno;
  uint8_t res80_[8];
  int16_t filno16;
  uint16_t nkeys;
  uint8_t res92_[8];
  uint8_t pad_[4];
} VX_INFO_INPUT;

/* The counters have the names they have in the open reply but other offsets, for example
   got_numrecords at 72 instead of 112. They have to be copied field by field. */
typedef struct {
  VX_OUTPUT hdr;
  uint8_t res32_[24];
  int32_t got_physiz;
  int32_t got_physizh;
  int32_t got_iphysiz;
  int32_t got_iphysizh;
  int32_t got_numrecords;
  int32_t got_delrecords;
  uint8_t res80_[8];
} VX_INFO_OUTPUT;

/* The description starts directly behind the head, and the file it applies to is named after it by
   number, at 13980 or 14004. */
typedef struct {
  VX_INPUT hdr;
  VX_OPEN2 make;
  uint8_t res13964_[16];
  int32_t filno;
  int32_t drvfilemode;
  int32_t env;
  int32_t x8mode;
  uint8_t res13996_[8];
  int16_t filno16;
  uint8_t res14006_[6];
  uint8_t rechdr;
  uint8_t is_huge;
  uint8_t is_vlen;
  /* VX_ADDIDX1_INPUT has no such field, so for that form the value 4 applies. */
  uint8_t srlsegsiz;
} VX_ADDIDX2_INPUT;

typedef struct {
  VX_INPUT hdr;
  /* This older form also embeds VX_OPEN2, not VX_OPEN1. The version number in the name concerns
     only the fields behind the description, and the keys keep their 104-byte size. */
  VX_OPEN2 make;
  int32_t drvfilemode;
  int32_t env;
  int32_t x8mode;
  int16_t filno;
  uint8_t rechdr;
  uint8_t is_huge;
  uint8_t is_vlen;
  uint8_t pad_[3];
} VX_ADDIDX1_INPUT;

typedef VX_OUTPUT VX_ADDIDX_OUTPUT;

/* The file is given by name and extensions and not by number, so the request needs no open file. */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[16];
  int32_t env;
  int32_t drvfilemode;
  uint8_t res88_[32];
  uint8_t forcedelete;
  char datext[16];
  char idxext[16];
  char name[256];
  uint8_t pad_[7];
} VX_REMOVE_INPUT;

typedef struct {
  VX_OUTPUT hdr;
  int32_t locker_taskid;
} VX_REMOVE_OUTPUT;

typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[16];
  int32_t env;
  int32_t drvfilemode;
  uint8_t res88_[32];
  uint8_t overwrite;
  /* The f and t fields alternate: both data extensions come first, then both index extensions,
     then both names. Copying a run of fields from VX_REMOVE_INPUT would therefore mix the two
     sides. */
  char fdatext[16];
  char tdatext[16];
  char fidxext[16];
  char tidxext[16];
  char fname[256];
  char tname[256];
  uint8_t pad_[7];
} VX_RENAME_INPUT;

typedef struct {
  VX_OUTPUT hdr;
  int32_t locker_taskid;
} VX_RENAME_OUTPUT;

/* The common record request (write, read, start, next or previous,
 * rewrite or delete): the file's state and position, then the data area
 * at var (offset 160). */
typedef struct {
  VX_INPUT hdr;
  uint8_t res64_[16];
  int32_t filno; /* the 32-bit form (feature 0x4000) */
  int32_t env2;
  uint8_t res88_[4];
  int32_t drvfilemode;
  int32_t env;
  int32_t keytype;
  int32_t minlen;
  int32_t maxlen;
  int32_t current_offset;
  int32_t current_offseth;
  int32_t fetsiz;
  int32_t batrdy;
  int32_t reclen;
  int32_t current_recnum;
  uint8_t srlsegsiz;
  uint8_t res137_[3];
  /* The short number is at 140 and the 32-bit one at 80. A sender that fills only one of them can
     be read only by a side that uses the same form. */
  int16_t filno16;
  int16_t keyno;
  int16_t keylen;
  int16_t context; /* -1: the file's active context */
  int16_t keysiz;
  /* The order of the three values is the same as in the open reply, but they start at 150 here and
     at 154 there. */
  int16_t autoinc[3]; /* key number, offset, length */
  uint8_t startread;
  uint8_t rechdr;
  uint8_t var[8];
  uint8_t pad_[2];
} VX_COMM_INPUT;

/* The common record reply: the data area starts at var (offset 96). */
typedef struct {
  VX_OUTPUT hdr;
  uint8_t res32_[16];
  int32_t locker_taskid;
  int32_t batadd;
  uint8_t res56_[4];
  int32_t env;
  int32_t record;
  int32_t recordh;
  int32_t fetret;
  int32_t recnum;
  uint8_t res80_[4];
  int16_t context; /* -1: unchanged */
  int16_t keyno;
  uint8_t res88_[8];
  /* The data starts at a multiple of 8 and may run past the 104 bytes of the struct, so the room
     needed for a reply is 96 plus the data length. */
  uint8_t var[8];
} VX_COMM_OUTPUT;

/* The five record functions share one struct type, so the compiler will not notice when one
   function's block is passed for another's. Only the function code in the head tells them apart. */
typedef VX_COMM_INPUT VX_WRITE_INPUT, VX_READ_INPUT, VX_START_INPUT, VX_NEXTPREV_INPUT, VX_REWDEL_INPUT;
typedef VX_COMM_OUTPUT VX_WRITE_OUTPUT, VX_READ_OUTPUT, VX_START_OUTPUT, VX_NEXTPREV_OUTPUT, VX_REWDEL_OUTPUT;

/* Byte-order conversion of a block in place (direction 1 a request, 0 a
 * reply): every numeric field of the function's block is reversed; bytes,
 * texts and data areas stay. Key and segment counts are bounded by the
 * block's 128 keys and 16 segments. Functions whose blocks are not declared
 * here have only their head converted. */
void vxs_swap(uint8_t function, void *block, int direction);
/* The block checksum: 0 for 5 bytes or less, else the sum of the bytes from
 * offset 4 to offset length - 2, each a signed byte. */
int32_t vxs_checksum(const void *block, int32_t length);
/* Runs one request block and builds its reply in output (l_output bytes of
 * room); the reply length goes to *l_back. remote 1: the request arrived
 * from another process (its log file address means nothing here, and
 * request and reply may share one buffer). Returns non-zero on success;
 * failures travel in the reply's err. A request marked byteswap must have
 * been converted (vxs_swap, direction 1) first. */
int32_t vxs_remote(void *input, int32_t l_input, void *output, int32_t l_output, int32_t *l_back,
                   int32_t remote);

#if defined(__cplusplus)
/* Both keywords check at compile time and add no code or data. C and C++ spell them differently,
   and the macro lets one list of checks serve both. */
#define VXCBBLK_ASSERT static_assert
#else
#define VXCBBLK_ASSERT _Static_assert
#endif
#include <stddef.h>
/* The checks cover sizes as well as offsets, because a size fixes the step between array elements
   and the end of the block. An edit that moves a wire field then fails to compile instead of
   misreading data from another process. */
VXCBBLK_ASSERT(sizeof(VX_SEG2) == 6, "VX_SEG2 size");
VXCBBLK_ASSERT(offsetof(VX_SEG2, len) == 2 && offsetof(VX_SEG2, typ) == 4 && offsetof(VX_SEG2, mod) == 5,
               "VX_SEG2 layout");
VXCBBLK_ASSERT(sizeof(VX_KEY2) == 104, "VX_KEY2 size");
VXCBBLK_ASSERT(offsetof(VX_KEY2, nsegs) == 4 && offsetof(VX_KEY2, seg) == 6 && offsetof(VX_KEY2, nulval) == 102,
               "VX_KEY2 layout");
VXCBBLK_ASSERT(sizeof(VX_OPEN2) == 13900, "VX_OPEN2 size");
VXCBBLK_ASSERT(offsetof(VX_OPEN2, operation) == 4 && offsetof(VX_OPEN2, minlen) == 8 &&
                   offsetof(VX_OPEN2, maxlen) == 12 && offsetof(VX_OPEN2, segsiz) == 16 &&
                   offsetof(VX_OPEN2, segmax) == 20 && offsetof(VX_OPEN2, blockfact) == 24 &&
                   offsetof(VX_OPEN2, prealloc) == 28 && offsetof(VX_OPEN2, extension) == 32 &&
                   offsetof(VX_OPEN2, key) == 36,
               "VX_OPEN2 head");
/* These offsets all depend on the key array: 13348 is 36 + 128 * 104. If only this check fails,
   look at the tail itself; if the size of VX_KEY2 fails too, start there. */
VXCBBLK_ASSERT(offsetof(VX_OPEN2, nkeys) == 13348 && offsetof(VX_OPEN2, retrycount) == 13350 &&
                   offsetof(VX_OPEN2, signconv) == 13352 && offsetof(VX_OPEN2, fileformat) == 13353 &&
                   offsetof(VX_OPEN2, compress) == 13354 && offsetof(VX_OPEN2, encrypt) == 13355 &&
                   offsetof(VX_OPEN2, name) == 13356 && offsetof(VX_OPEN2, comment) == 13612 &&
                   offsetof(VX_OPEN2, trans) == 13643,
               "VX_OPEN2 tail");

VXCBBLK_ASSERT(sizeof(VX_KEY1) == 72 && offsetof(VX_KEY1, nsegs) == 4 && offsetof(VX_KEY1, seg) == 6,
               "VX_KEY1 layout");
VXCBBLK_ASSERT(sizeof(VX_OPEN1) == 9804 && offsetof(VX_OPEN1, key) == 36 && offsetof(VX_OPEN1, nkeys) == 9252 &&
                   offsetof(VX_OPEN1, retrycount) == 9254 && offsetof(VX_OPEN1, signconv) == 9256 &&
                   offsetof(VX_OPEN1, encrypt) == 9259 && offsetof(VX_OPEN1, name) == 9260 &&
                   offsetof(VX_OPEN1, comment) == 9516 && offsetof(VX_OPEN1, trans) == 9547,
               "VX_OPEN1 layout");
/* Every request struct begins with this head, so a wrong size here moves the fields of all of
   them. It should be the first failure to look into. */
VXCBBLK_ASSERT(sizeof(VX_INPUT) == 64, "VX_INPUT size");
VXCBBLK_ASSERT(offsetof(VX_INPUT, checksum) == 32 && offsetof(VX_INPUT, structver) == 36 &&
                   offsetof(VX_INPUT, do_checksum) == 40 && offsetof(VX_INPUT, byteswap) == 41 &&
                   offsetof(VX_INPUT, function) == 42 && offsetof(VX_INPUT, driver) == 43 &&
                   offsetof(VX_INPUT, logevents) == 47 && offsetof(VX_INPUT, logerrorevents) == 48 &&
                   offsetof(VX_INPUT, logdebugevents) == 52 && offsetof(VX_INPUT, logfile) == 56,
               "VX_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_OUTPUT) == 32 && offsetof(VX_OUTPUT, structver) == 4 && offsetof(VX_OUTPUT, backlen) == 8 &&
                   offsetof(VX_OUTPUT, err) == 16 && offsetof(VX_OUTPUT, err.vexel) == 20 &&
                   offsetof(VX_OUTPUT, err.system) == 24,
               "VX_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_VERSION_OUTPUT) == 68 && offsetof(VX_VERSION_OUTPUT, compatid) == 32 &&
                   offsetof(VX_VERSION_OUTPUT, version) == 36,
               "VX_VERSION_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_MAKE2_INPUT) == 14048 && offsetof(VX_MAKE2_INPUT, permmask) == 72 &&
                   offsetof(VX_MAKE2_INPUT, drvfilemod2) == 76 && offsetof(VX_MAKE2_INPUT, drvfilemode) == 80 &&
                   offsetof(VX_MAKE2_INPUT, env) == 84 && offsetof(VX_MAKE2_INPUT, x8mode) == 88 &&
                   offsetof(VX_MAKE2_INPUT, make) == 92 && offsetof(VX_MAKE2_INPUT, encrypt) == 14004 &&
                   offsetof(VX_MAKE2_INPUT, srlsegsiz) == 14005 && offsetof(VX_MAKE2_INPUT, rechdr) == 14006 &&
                   offsetof(VX_MAKE2_INPUT, encrtype) == 14007 && offsetof(VX_MAKE2_INPUT, comptype) == 14008 &&
                   offsetof(VX_MAKE2_INPUT, compstgy) == 14010 && offsetof(VX_MAKE2_INPUT, datext) == 14011 &&
                   offsetof(VX_MAKE2_INPUT, idxext) == 14027,
               "VX_MAKE2_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_MAKE1_INPUT) == 9952 && offsetof(VX_MAKE1_INPUT, x8mode) == 88 &&
                   offsetof(VX_MAKE1_INPUT, make) == 92 && offsetof(VX_MAKE1_INPUT, encrypt) == 9908 &&
                   offsetof(VX_MAKE1_INPUT, compstgy) == 9914 && offsetof(VX_MAKE1_INPUT, datext) == 9915 &&
                   offsetof(VX_MAKE1_INPUT, idxext) == 9931,
               "VX_MAKE1_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_MAKE2_OUTPUT) == 36 && offsetof(VX_MAKE2_OUTPUT, locker_taskid) == 32,
               "VX_MAKE2_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_OPEN_INPUT) == 432 && offsetof(VX_OPEN_INPUT, cccstatus) == 88 &&
                   offsetof(VX_OPEN_INPUT, env) == 100 && offsetof(VX_OPEN_INPUT, mxfilzh) == 124 &&
                   offsetof(VX_OPEN_INPUT, nkeys) == 128 && offsetof(VX_OPEN_INPUT, retrycount) == 130 &&
                   offsetof(VX_OPEN_INPUT, signconv) == 140 && offsetof(VX_OPEN_INPUT, compstgy) == 143 &&
                   offsetof(VX_OPEN_INPUT, name) == 144 && offsetof(VX_OPEN_INPUT, datext) == 400 &&
                   offsetof(VX_OPEN_INPUT, idxext) == 416,
               "VX_OPEN_INPUT layout");
/* The offset 476 is also the base of the length computed from the number of keys. It has to agree
   with the one checked for VX_OPEN1_OUTPUT, since both describe the same leading bytes. */
VXCBBLK_ASSERT(sizeof(VX_OPEN2_OUTPUT) == 13792 && offsetof(VX_OPEN2_OUTPUT, env) == 40 &&
                   offsetof(VX_OPEN2_OUTPUT, filno) == 44 && offsetof(VX_OPEN2_OUTPUT, minlen) == 68 &&
                   offsetof(VX_OPEN2_OUTPUT, got_filtyp) == 76 && offsetof(VX_OPEN2_OUTPUT, got_numrecords) == 112 &&
                   offsetof(VX_OPEN2_OUTPUT, xmllen) == 128 && offsetof(VX_OPEN2_OUTPUT, recordh) == 148 &&
                   offsetof(VX_OPEN2_OUTPUT, autoinc) == 154 && offsetof(VX_OPEN2_OUTPUT, filno16) == 160 &&
                   offsetof(VX_OPEN2_OUTPUT, nkeys) == 166 && offsetof(VX_OPEN2_OUTPUT, keyno) == 170 &&
                   offsetof(VX_OPEN2_OUTPUT, vxbrvk) == 177 && offsetof(VX_OPEN2_OUTPUT, got_segmented) == 180 &&
                   offsetof(VX_OPEN2_OUTPUT, signconv) == 183 && offsetof(VX_OPEN2_OUTPUT, comment) == 184 &&
                   offsetof(VX_OPEN2_OUTPUT, compress) == 215 && offsetof(VX_OPEN2_OUTPUT, trans) == 217 &&
                   offsetof(VX_OPEN2_OUTPUT, key) == 476,
               "VX_OPEN2_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_OPEN1_OUTPUT) == 9696 && offsetof(VX_OPEN1_OUTPUT, cmptype) == 52 &&
                   offsetof(VX_OPEN1_OUTPUT, recordh) == 148 && offsetof(VX_OPEN1_OUTPUT, filno) == 160 &&
                   offsetof(VX_OPEN1_OUTPUT, keyno) == 170 && offsetof(VX_OPEN1_OUTPUT, got_segmented) == 180 &&
                   offsetof(VX_OPEN1_OUTPUT, trans) == 217 && offsetof(VX_OPEN1_OUTPUT, key) == 476,
               "VX_OPEN1_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_CLOSE2_INPUT) == 384 && offsetof(VX_CLOSE2_INPUT, env) == 84 &&
                   offsetof(VX_CLOSE2_INPUT, env2) == 88 && offsetof(VX_CLOSE2_INPUT, filno) == 92 &&
                   offsetof(VX_CLOSE2_INPUT, drvfilemode) == 100 && offsetof(VX_CLOSE2_INPUT, filno16) == 112 &&
                   offsetof(VX_CLOSE2_INPUT, io_context) == 116 && offsetof(VX_CLOSE2_INPUT, name) == 128,
               "VX_CLOSE2_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_CLOSE1_INPUT) == 344 && offsetof(VX_CLOSE1_INPUT, drvfilemode) == 76 &&
                   offsetof(VX_CLOSE1_INPUT, filno) == 80 && offsetof(VX_CLOSE1_INPUT, io_context) == 84 &&
                   offsetof(VX_CLOSE1_INPUT, name) == 86,
               "VX_CLOSE1_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_CLOSE_OUTPUT) == 48, "VX_CLOSE_OUTPUT size");
VXCBBLK_ASSERT(sizeof(VX_UNLOCK2_INPUT) == 112 && offsetof(VX_UNLOCK2_INPUT, filno) == 80 &&
                   offsetof(VX_UNLOCK2_INPUT, rec_offset) == 84 && offsetof(VX_UNLOCK2_INPUT, rec_offseth) == 88 &&
                   offsetof(VX_UNLOCK2_INPUT, filno16) == 100,
               "VX_UNLOCK2_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_UNLOCK1_INPUT) == 80 && offsetof(VX_UNLOCK1_INPUT, rec_offset) == 64 &&
                   offsetof(VX_UNLOCK1_INPUT, rec_offseth) == 68 && offsetof(VX_UNLOCK1_INPUT, filno) == 72,
               "VX_UNLOCK1_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_SQLINFO2_INPUT) == 120 && offsetof(VX_SQLINFO2_INPUT, filno) == 80 &&
                   offsetof(VX_SQLINFO2_INPUT, drvfilemode) == 84 && offsetof(VX_SQLINFO2_INPUT, env) == 88 &&
                   offsetof(VX_SQLINFO2_INPUT, xmllen) == 92 && offsetof(VX_SQLINFO2_INPUT, filno16) == 104 &&
                   offsetof(VX_SQLINFO2_INPUT, var) == 112,
               "VX_SQLINFO2_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_SQLINFO1_INPUT) == 88 && offsetof(VX_SQLINFO1_INPUT, drvfilemode) == 64 &&
                   offsetof(VX_SQLINFO1_INPUT, env) == 68 && offsetof(VX_SQLINFO1_INPUT, xmllen) == 72 &&
                   offsetof(VX_SQLINFO1_INPUT, filno) == 76 && offsetof(VX_SQLINFO1_INPUT, var) == 78,
               "VX_SQLINFO1_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_SQLINFO_OUTPUT) == 48 && offsetof(VX_SQLINFO_OUTPUT, env) == 32 &&
                   offsetof(VX_SQLINFO_OUTPUT, xmllen) == 36 && offsetof(VX_SQLINFO_OUTPUT, var) == 40,
               "VX_SQLINFO_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_SQLLINK2_INPUT) == 952 && offsetof(VX_SQLLINK2_INPUT, logerror) == 80 &&
                   offsetof(VX_SQLLINK2_INPUT, opcode) == 81 && offsetof(VX_SQLLINK2_INPUT, grant_public) == 82 &&
                   offsetof(VX_SQLLINK2_INPUT, name) == 83 && offsetof(VX_SQLLINK2_INPUT, dbname) == 339 &&
                   offsetof(VX_SQLLINK2_INPUT, symname) == 403 && offsetof(VX_SQLLINK2_INPUT, prefix) == 467 &&
                   offsetof(VX_SQLLINK2_INPUT, server_name) == 531 &&
                   offsetof(VX_SQLLINK2_INPUT, admin_word) == 786 && offsetof(VX_SQLLINK2_INPUT, datext) == 850 &&
                   offsetof(VX_SQLLINK2_INPUT, idxext) == 866 && offsetof(VX_SQLLINK2_INPUT, table_owner) == 882,
               "VX_SQLLINK2_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_SQLLINK1_INPUT) == 936 && offsetof(VX_SQLLINK1_INPUT, logerror) == 64 &&
                   offsetof(VX_SQLLINK1_INPUT, name) == 67 && offsetof(VX_SQLLINK1_INPUT, dbname) == 323 &&
                   offsetof(VX_SQLLINK1_INPUT, symname) == 387 && offsetof(VX_SQLLINK1_INPUT, prefix) == 451 &&
                   offsetof(VX_SQLLINK1_INPUT, server_name) == 515 &&
                   offsetof(VX_SQLLINK1_INPUT, admin_word) == 770 && offsetof(VX_SQLLINK1_INPUT, datext) == 834 &&
                   offsetof(VX_SQLLINK1_INPUT, idxext) == 850 && offsetof(VX_SQLLINK1_INPUT, table_owner) == 866,
               "VX_SQLLINK1_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_COPY_INPUT) == 128 && offsetof(VX_COPY_INPUT, drvfilemode) == 64 &&
                   offsetof(VX_COPY_INPUT, maxlen) == 88 && offsetof(VX_COPY_INPUT, fromfilno16) == 92 &&
                   offsetof(VX_COPY_INPUT, tofilno16) == 94 && offsetof(VX_COPY_INPUT, keyno) == 96 &&
                   offsetof(VX_COPY_INPUT, context) == 98 && offsetof(VX_COPY_INPUT, rechdr) == 103 &&
                   offsetof(VX_COPY_INPUT, fromfilno) == 112 && offsetof(VX_COPY_INPUT, tofilno) == 116 &&
                   offsetof(VX_COPY_INPUT, toenv) == 120,
               "VX_COPY_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_INFO_INPUT) == 104 && offsetof(VX_INFO_INPUT, filno) == 76 &&
                   offsetof(VX_INFO_INPUT, filno16) == 88 && offsetof(VX_INFO_INPUT, nkeys) == 90,
               "VX_INFO_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_INFO_OUTPUT) == 88 && offsetof(VX_INFO_OUTPUT, got_physiz) == 56 &&
                   offsetof(VX_INFO_OUTPUT, got_iphysiz) == 64 && offsetof(VX_INFO_OUTPUT, got_numrecords) == 72 &&
                   offsetof(VX_INFO_OUTPUT, got_delrecords) == 76,
               "VX_INFO_OUTPUT layout");
VXCBBLK_ASSERT(sizeof(VX_ADDIDX2_INPUT) == 14016 && offsetof(VX_ADDIDX2_INPUT, make) == 64 &&
                   offsetof(VX_ADDIDX2_INPUT, filno) == 13980 && offsetof(VX_ADDIDX2_INPUT, drvfilemode) == 13984 &&
                   offsetof(VX_ADDIDX2_INPUT, env) == 13988 && offsetof(VX_ADDIDX2_INPUT, x8mode) == 13992 &&
                   offsetof(VX_ADDIDX2_INPUT, filno16) == 14004 && offsetof(VX_ADDIDX2_INPUT, rechdr) == 14012 &&
                   offsetof(VX_ADDIDX2_INPUT, is_vlen) == 14014 && offsetof(VX_ADDIDX2_INPUT, srlsegsiz) == 14015,
               "VX_ADDIDX2_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_ADDIDX1_INPUT) == 13984 && offsetof(VX_ADDIDX1_INPUT, drvfilemode) == 13964 &&
                   offsetof(VX_ADDIDX1_INPUT, env) == 13968 && offsetof(VX_ADDIDX1_INPUT, x8mode) == 13972 &&
                   offsetof(VX_ADDIDX1_INPUT, filno) == 13976 && offsetof(VX_ADDIDX1_INPUT, rechdr) == 13978 &&
                   offsetof(VX_ADDIDX1_INPUT, is_vlen) == 13980,
               "VX_ADDIDX1_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_REMOVE_INPUT) == 416 && offsetof(VX_REMOVE_INPUT, env) == 80 &&
                   offsetof(VX_REMOVE_INPUT, drvfilemode) == 84 && offsetof(VX_REMOVE_INPUT, forcedelete) == 120 &&
                   offsetof(VX_REMOVE_INPUT, datext) == 121 && offsetof(VX_REMOVE_INPUT, idxext) == 137 &&
                   offsetof(VX_REMOVE_INPUT, name) == 153,
               "VX_REMOVE_INPUT layout");
/* Both replies are 32 bytes of head and one 32-bit number. With the size fixed at 36, that number
   can only be at 32. */
VXCBBLK_ASSERT(sizeof(VX_REMOVE_OUTPUT) == 36 && sizeof(VX_RENAME_OUTPUT) == 36, "remove and rename replies");
VXCBBLK_ASSERT(sizeof(VX_RENAME_INPUT) == 704 && offsetof(VX_RENAME_INPUT, env) == 80 &&
                   offsetof(VX_RENAME_INPUT, overwrite) == 120 && offsetof(VX_RENAME_INPUT, fdatext) == 121 &&
                   offsetof(VX_RENAME_INPUT, tdatext) == 137 && offsetof(VX_RENAME_INPUT, fidxext) == 153 &&
                   offsetof(VX_RENAME_INPUT, tidxext) == 169 && offsetof(VX_RENAME_INPUT, fname) == 185 &&
                   offsetof(VX_RENAME_INPUT, tname) == 441,
               "VX_RENAME_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_COMM_INPUT) == 168 && offsetof(VX_COMM_INPUT, filno) == 80 &&
                   offsetof(VX_COMM_INPUT, env2) == 84 && offsetof(VX_COMM_INPUT, drvfilemode) == 92 &&
                   offsetof(VX_COMM_INPUT, env) == 96 && offsetof(VX_COMM_INPUT, keytype) == 100 &&
                   offsetof(VX_COMM_INPUT, minlen) == 104 && offsetof(VX_COMM_INPUT, current_offset) == 112 &&
                   offsetof(VX_COMM_INPUT, fetsiz) == 120 && offsetof(VX_COMM_INPUT, batrdy) == 124 &&
                   offsetof(VX_COMM_INPUT, reclen) == 128 && offsetof(VX_COMM_INPUT, current_recnum) == 132 &&
                   offsetof(VX_COMM_INPUT, srlsegsiz) == 136 && offsetof(VX_COMM_INPUT, filno16) == 140 &&
                   offsetof(VX_COMM_INPUT, keyno) == 142 && offsetof(VX_COMM_INPUT, keylen) == 144 &&
                   offsetof(VX_COMM_INPUT, context) == 146 && offsetof(VX_COMM_INPUT, keysiz) == 148 &&
                   offsetof(VX_COMM_INPUT, autoinc) == 150 && offsetof(VX_COMM_INPUT, startread) == 156 &&
                   offsetof(VX_COMM_INPUT, rechdr) == 157 && offsetof(VX_COMM_INPUT, var) == 158,
               "VX_COMM_INPUT layout");
VXCBBLK_ASSERT(sizeof(VX_COMM_OUTPUT) == 104 && offsetof(VX_COMM_OUTPUT, locker_taskid) == 48 &&
                   offsetof(VX_COMM_OUTPUT, batadd) == 52 && offsetof(VX_COMM_OUTPUT, env) == 60 &&
                   offsetof(VX_COMM_OUTPUT, record) == 64 && offsetof(VX_COMM_OUTPUT, recordh) == 68 &&
                   offsetof(VX_COMM_OUTPUT, fetret) == 72 && offsetof(VX_COMM_OUTPUT, recnum) == 76 &&
                   offsetof(VX_COMM_OUTPUT, context) == 84 && offsetof(VX_COMM_OUTPUT, keyno) == 86 &&
                   offsetof(VX_COMM_OUTPUT, var) == 96,
               "VX_COMM_OUTPUT layout");

#ifdef __cplusplus
}
#endif
#endif
