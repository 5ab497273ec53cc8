/* The system catalog: the layouts of its ten Keldra files (owner PUBLIC),
   their keys, the row checksum and the built-in rows by which the catalog
   describes itself. The catalog builder writes these rows, the data-source
   driver reads them back. No context; nothing here allocates. */
#ifndef QM_OSTCAT_H
#define QM_OSTCAT_H

#ifdef __cplusplus
extern "C" {
#endif

/* The ten files, in the order of their built-in table rows. */
enum {
  OSTCAT_TABLES,
  OSTCAT_COLUMNS,
  OSTCAT_INDEXES,
  OSTCAT_XCOLUMNS,
  OSTCAT_DEPENDS,
  OSTCAT_VIEWS,
  OSTCAT_USERS,
  OSTCAT_FORKEYS,
  OSTCAT_CONDITIONS,
  OSTCAT_AUTHS,
  OSTCAT_NFILES
};

/* Offsets and lengths of every column: OSTCAT_<file>_<column> and
   OSTCAT_<file>_<column>_LEN, e.g. OSTCAT_COLUMNS_C_POSITION. */
#define OSTCOL(tab, col, off, len, type, digits, nulls, attr) \
  OSTCAT_##tab##_##col = (off), OSTCAT_##tab##_##col##_LEN = (len),
enum {
#include "qm/ostcat.def"
  OSTCAT_COLUMN_ENUM_END
};
#undef OSTCOL

/* Row lengths of the files. */
enum {
  OSTCAT_TABLES_ROW = 420,
  OSTCAT_COLUMNS_ROW = 174,
  OSTCAT_INDEXES_ROW = 128,
  OSTCAT_XCOLUMNS_ROW = 154,
  OSTCAT_DEPENDS_ROW = 180,
  OSTCAT_VIEWS_ROW = 332,
  OSTCAT_USERS_ROW = 46,
  OSTCAT_FORKEYS_ROW = 306,
  OSTCAT_CONDITIONS_ROW = 182,
  OSTCAT_AUTHS_ROW = 124
};

enum { OSTCAT_NAMELEN = 30, OSTCAT_VIEWPIECE = 240 };

/* One column of a catalog file. type: 1 character, 0 binary integer;
   attributes 10: the integer is stored big-endian. */
typedef struct OSTCATCOL {
  const char *name;
  int offset;
  int length;
  int type;
  int digits;
  char nulls; /* 'Y' or 'N' */
  int attributes;
} OSTCATCOL;

/* One catalog file: its name (also the table name and the file name), row
   length, columns, key description and the number of keys (the text and
   count that k5_make takes), and whether its rows end with a checksum. */
typedef struct OSTCATFILE {
  const char *name;
  int reclen;
  int ncols;
  const OSTCATCOL *cols;
  const char *keys;
  int nkeys;
  int checksummed;
} OSTCATFILE;

/* One built-in index row with its columns (all ascending except the one
   named in desc, which may be null). */
typedef struct OSTCATINDEX {
  const char *name;
  int file; /* OSTCAT_TABLES ... */
  char type; /* 'U' or 'D' */
  int keynum;
  int options;
  int ncols;
  const char *const *cols;
  const char *desc;
} OSTCATINDEX;

enum { OSTCAT_NINDEXES = 27 };

/* The file descriptions (index OSTCAT_TABLES ...); null outside the range. */
const OSTCATFILE *OSTCATFIL(int file);
/* The file of a name (exact, upper case), or -1. */
int OSTCATFNO(const char *name);
/* The built-in index rows, 0 ... OSTCAT_NINDEXES - 1; null outside. */
const OSTCATINDEX *OSTCATIDX(int index);

/* The checksum of a row of len bytes whose last two bytes hold it: the byte
   sum of QUTCSUM over the bytes before them, plus 3, kept to 16 bits. */
int OSTCATSUM(const void *row, int len);
/* Stores the checksum little-endian in the row's last two bytes. */
void OSTCATSETSUM(void *row, int len);
/* 1 when the stored checksum is the computed one, else 0. */
int OSTCATOKSUM(const void *row, int len);

/* Field writers of rows: text blank-padded (or cut) to len bytes; integers
   of 1, 2 or 4 bytes, little-endian unless bigendian is set. */
void OSTCATPUTC(void *row, int offset, int len, const char *text);
void OSTCATPUTI(void *row, int offset, int len, long value, int bigendian);
/* Reads an integer field of 1, 2 or 4 bytes (unsigned below 4 bytes). */
long OSTCATGETI(const void *row, int offset, int len, int bigendian);

/* Builds the catalog's description of itself in the order the builder
   writes it: per file its column rows and then its table row; then per
   index its row followed by its index-column rows. put receives the file
   the row belongs to (OSTCAT_TABLES, OSTCAT_COLUMNS, OSTCAT_INDEXES or
   OSTCAT_XCOLUMNS) and the row, checksum set; a non-zero result of put
   stops the walk and is returned. The row is valid during the call. */
typedef int (*OSTCATPUT)(void *ctx, int file, const unsigned char *row, int len);
int OSTCATSELF(OSTCATPUT put, void *ctx);

#ifdef __cplusplus
}
#endif

#endif
