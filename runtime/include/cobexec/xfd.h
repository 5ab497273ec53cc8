/* XFD data dictionaries as the runtime reads them: the parsed dictionary
 * XfdRecord with its keys, conditions and fields, the reader and its release,
 * and the relational interface's routines that the reader uses and that the
 * file systems receive by name. The remote-access client shares the record's
 * layout.
 *
 * Conventions: routines that fail return 0 or null and set the support
 * library's status words (file error, internal error, system error and the
 * error message). Everything a record points to is owned by it and freed by
 * A4XFDFree. One thread: the reader keeps its working state in static
 * storage. */
#ifndef COBEXEC_XFD_H
#define COBEXEC_XFD_H

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h" /* ArgumentDescriptor */
#include "kelmo/handle.h"    /* AHandle */

COBEXEC_BEGIN_DECLS

struct CvtInfo;

#define XFD_MAX_SEGMENTS 16
#define XFD_MAX_LEVELS 16     /* OCCURS counts kept per field */
#define XFD_MAX_OCCURS_DEPTH 15 /* OCCURS groups that may be open at once */
#define XFD_GROUP_CONDITION 999 /* condition number of a group item */

/* Flags of A4ParseXFD. */
#define XFD_KEEP_COMMENTS 1
#define XFD_GROUP_ITEMS 2
#define XFD_COPY_OCCURS 8

/* Organisations. */
#define XFD_INDEXED 12
#define XFD_RELATIVE 8
#define XFD_SEQUENTIAL 4

/* Condition types. */
#define XFD_COND_EQ 1
#define XFD_COND_AND 2
#define XFD_COND_OTHER 3
#define XFD_COND_GT 4
#define XFD_COND_GE 5
#define XFD_COND_LT 6
#define XFD_COND_LE 7
#define XFD_COND_NE 8
#define XFD_COND_OR 9

/* Field flags (f_flags): the low four bits are the OCCURS depth. */
#define XFD_FIELD_DEPTH 0x0F
#define XFD_FIELD_KEY 0x10
#define XFD_FIELD_USER_10 0x20 /* user flag 0x10, not a key column nor a condition's variable */
#define XFD_FIELD_USER_20 0x40
#define XFD_FIELD_USER_40 0x80

/* Bit 0 of x_flags: the dictionary holds more than one record layout. */
#define XFD_MULTIPLE_RECORDS 0x01

/* One column of a key. */
typedef struct XfdKeyColumn {
  int16_t kc_field;    /* index of the field entry, -1 while unbound */
  char kc_name[31];    /* lower case */
} XfdKeyColumn;

typedef struct XfdKeyDesc {
  int16_t k_n_segments;
  uint8_t k_duplicates; /* 1: duplicates allowed */
  uint16_t k_seg_size[XFD_MAX_SEGMENTS];
  uint16_t k_seg_offset[XFD_MAX_SEGMENTS];
  int16_t k_reserved;   /* -1 from the text form */
  int16_t k_n_columns;
  XfdKeyColumn *k_field;
} XfdKeyDesc;

/* Slot n - 1 holds condition n. */
typedef struct XfdCondition {
  int16_t c_type;          /* XFD_COND_ */
  char c_variable[31];     /* lower case */
  char c_value[51];        /* a numeric variable's value as a signed digit string */
  char c_table_name[129];
  int16_t c_operand1;      /* AND and OR; -1 otherwise */
  int16_t c_operand2;
  int16_t c_field;         /* field entry of the variable, -1 when unbound */
  uint8_t c_result;        /* bit 0: the outcome of the last test */
} XfdCondition;

typedef struct XfdField {
  int32_t f_offset;
  ArgumentDescriptor f_item; /* size, type, digits and scale; the address is the user's */
  int16_t f_user_type;       /* low four bits of the user flags; 1 a date */
  int16_t f_condition;       /* XFD_GROUP_CONDITION for a group item */
  int16_t f_level;
  int16_t f_occurs[XFD_MAX_LEVELS];     /* OCCURS count per nesting level */
  int16_t f_occurrence[XFD_MAX_LEVELS]; /* occurrence number per nesting level, from 1 */
  uint8_t f_flags;           /* XFD_FIELD_ */
  char f_name[31];
  char f_date_format[32];
  AHandle f_comment;         /* a string of the support library, or 0 */
  int32_t f_column;          /* -1 until matched with a database column */
  char f_subtable[31];       /* upper case; empty outside a named OCCURS group */
} XfdField;

typedef struct XfdRecord {
  int16_t x_version;
  char x_select_name[31];
  char x_table_name[129];
  char *x_xfd_name;          /* path of the file read */
  char *x_cobol_trigger;     /* the trigger program's name, or null */
  int32_t x_max_rec_size;
  int32_t x_min_rec_size;
  int16_t x_n_keys;
  struct CvtInfo *x_cvt_info;
  XfdKeyDesc *x_key_desc;
  int16_t x_n_conditions;
  XfdCondition *x_condition;
  int32_t x_n_elementary;
  int32_t x_n_elementary_occurs;
  int32_t x_n_fields;
  XfdField *x_fdesc;
  int16_t x_organization;    /* XFD_INDEXED, XFD_RELATIVE, XFD_SEQUENTIAL */
  int32_t x_n_total;
  int32_t x_n_total_occurs;
  uint8_t x_flags;
} XfdRecord;

/* Reads the dictionary of a COBOL file name (a path is allowed; its last
 * component names the dictionary) along XFD_PREFIX or XFD_DIRECTORY, in the
 * text or the XML form. flags: XFD_ flags; max_name: the longest field name
 * with its occurrence suffix (30 when not positive). A new record, freed
 * with A4XFDFree, or null with the status words set. */
COBEXEC_API XfdRecord *A4ParseXFD(const char *file_name, int flags, int max_name);
/* Frees the record and all it owns; null is allowed. */
COBEXEC_API void A4XFDFree(XfdRecord *record);
/* 1 when condition number holds for the record's bytes, else 0: 0 always
 * holds, a number beyond the dictionary's never. */
COBEXEC_API int A4TestCOBOLCond(XfdRecord *xfd, int condition, const char *record);

/* The relational interface's configuration variables: A4Init defines them
 * (0), A4Exit removes them. */
COBEXEC_API int A4Init(void);
COBEXEC_API void A4Exit(void);
/* Field names in upper case until the next A4ParseXFD reads 4GL_COLUMN_CASE;
 * returns 1. */
COBEXEC_API int A4SetCaseUpper(void);
/* name followed by suffix in output (room for maximum + 1 bytes), the name
 * cut so that the whole fits maximum: 1, or 0 with message 1243 and file
 * error 19, internal error 6 when not one character of the name fits. */
COBEXEC_API int A4make_sql_name(char *output, const char *name, const char *suffix, int maximum);
/* True for a date format of at most 18 of the letters D E F H J M N R S T Y,
 * each letter in one run; the empty format is valid. */
COBEXEC_API int A4ValidDateFormat(const char *format);

/* The database that 4GL_DB_MAP maps the path's directory to (tried as
 * written, then followed by "/", then by "\"), or null. Owned by the map. */
COBEXEC_API void *A4DBFromPath(const char *path);
/* Joins 4GL_USEDIR_LEVEL directory names to the file name and drops the
 * rest of the directory part, in place; 1 when the name changed. */
COBEXEC_API int A4FlattenName(char *name);
/* Keeps the first 10 blank-separated suffixes of list (leading dots
 * dropped); null or blank keeps none. */
COBEXEC_API void A4DefineSuffixes(const char *list);
/* Cuts name at its last "." when the rest is a kept suffix (any case). */
COBEXEC_API void A4RemoveSuffix(char *name);

/* Compares two signed digit strings of length characters ("+" or "-", then
 * digits) as numbers: -1, 0 or 1. */
COBEXEC_API int A4Compare(const char *a, const char *b, int length);
/* Data test codes of A4TestData and A4TestDatap. */
#define A4_DATA_VALID 0
#define A4_DATA_LOW_VALUES 1
#define A4_DATA_SPACES 2
#define A4_DATA_HIGH_VALUES 4
/* Tests the field's data at record + f_offset (A4TestDatap: at data) for
 * values its type cannot hold: the first byte only, unless
 * 4GL_FULL_DATA_TEST is on. An A4_DATA_ code. */
COBEXEC_API int A4TestData(const XfdField *field, const char *record);
COBEXEC_API int A4TestDatap(const XfdField *field, const char *data);

/* The extra WHERE constraint area, the EXTERNAL item
 * "A4GL-WHERE-CONSTRAINT": 300 bytes of text, blank-filled, then the
 * marker A4_WHERE_MARKER (10 bytes) that a reset writes. */
#define A4_WHERE_TEXT_SIZE 300
#define A4_WHERE_MARKER "A4WHERE-ID"
#define A4_WHERE_MARKER_SIZE 10
COBEXEC_API extern unsigned char a4gl_where_constraint[A4_WHERE_TEXT_SIZE + A4_WHERE_MARKER_SIZE];
/* Blanks the text, writes the marker and empties 4GL_WHERE_CONSTRAINT. */
COBEXEC_API void A4FillWhereMagic(void);
/* Takes the new constraint (4GL_WHERE_CONSTRAINT, else the area's text)
 * into *constraint (Amalloc memory owned by the caller; freed and replaced
 * or cleared to null) and resets the area, so that a constraint is used
 * once. A damaged marker only resets the area. */
COBEXEC_API void A4CheckExtraWhere(char **constraint);

/* An error map of A4ParseErrorFile: native error numbers of a database and
 * the file error codes they become. */
typedef struct A4ErrorPair {
  int32_t native;  /* the database's error number */
  int32_t cobol;   /* file error code 1 to 18; 0 for an unknown name */
} A4ErrorPair;

typedef struct A4ErrorMap {
  char name[80];         /* the section line, brackets included */
  int32_t num_err_maps;  /* pair slots allocated */
  A4ErrorPair *pairs;
} A4ErrorMap;

/* Reads an error-map file. *capacity: the map slots to allocate first (0 or
 * less: 5); on return the slots allocated. Slots beyond those used are zero:
 * an empty name ends the maps, a pair {0, 0} a map's pairs (unless every
 * slot is used). one_line_per_map: every line is a map of its own and its
 * first pair. The array and each map's pairs are Amalloc blocks that the
 * caller frees with Afree. Null when the path is missing or the file cannot
 * be opened (file error 0), or memory runs out (file error 14, nothing
 * kept). */
COBEXEC_API A4ErrorMap *A4ParseErrorFile(const char *path, int *capacity, int one_line_per_map);

struct DateTimeRecord;
/* Converts between a date field and a date-time record by a date format
 * (null or empty: the field's 6 or 8 digits as YYMMDD or YYYYMMDD).
 * direction 2 writes the record into the field; any other reads the field
 * into the record. illegal_value: a date YYYYMMDD, or -1 for none. 1 when
 * the date was valid and converted, else 0. */
COBEXEC_API int A4ConvertDateTime(ArgumentDescriptor *field, struct DateTimeRecord *record, const char *format,
                                  int direction, long illegal_value, int illegal_allowed);

/* A database table as a relational file system describes it for matching
 * with a dictionary. The file system builds it with Amalloc; A4FreeTable
 * frees the column array and the description. */
#define DB_COLUMN_UNMATCHED 0x02 /* not a dictionary column, or bound to a key */
#define DB_MAX_PRIMARY_KEY 16

typedef struct DbColumnDesc {
  char c_name[129];        /* the database's column name (A4FindColumn) */
  char c_match_name[129];  /* compared with field and key-column names */
  int32_t c_field;         /* dictionary field index, -1 for none */
  int16_t c_table;         /* number of the table that holds the column */
  uint8_t c_flags;         /* DB_COLUMN_ */
} DbColumnDesc;

typedef struct DbTableDesc {
  int16_t t_n_tables;         /* tables the file's data is spread over */
  int32_t t_n_extra_columns;  /* columns that do not come from the dictionary */
  int32_t t_n_columns;
  int32_t t_compare_length;   /* of matching names; 0: whole names */
  DbColumnDesc *t_columns;
  /* The primary key's column indexes, ended by -1 (a list without -1 in its
   * first DB_MAX_PRIMARY_KEY slots does not match). */
  int32_t t_primary_key[DB_MAX_PRIMARY_KEY + 1];
} DbTableDesc;

/* 0 when the size text ("max,min,keys") and the key text (per key: the
 * segment count, the duplicates flag, then each segment's size and offset)
 * agree with the dictionary; else 2 (unreadable, maximum size), 3 (minimum
 * size), 4 (number of keys), 5 (primary key) or 5 + the number of keys (a
 * further key matches no dictionary key). */
COBEXEC_API int A4MatchFDInfotoXFD(XfdRecord *xfd, const char *sizes, const char *keys);
/* Binds each elementary field to the column of its name both ways and flags
 * the columns left over: 1, or 0 when a field has no column or the column
 * count is wrong. */
COBEXEC_API int A4MatchDBColstoXFD(XfdRecord *xfd, DbTableDesc *table);
/* Checks the table's primary key against key number key and flags its
 * columns in every table: 1, or 0. */
COBEXEC_API int A4MatchDBKeystoXFD(XfdRecord *xfd, DbTableDesc *table, int key);
/* The index of the column of that name, or -1. */
COBEXEC_API int A4FindColumn(DbTableDesc *table, const char *name);
/* Frees the column array and the description; null is allowed. */
COBEXEC_API void A4FreeTable(DbTableDesc *table);
/* Zeroes output's first 8 bytes and, unless empty, copies the primary key's
 * segments of the record into it, then a zero byte (output holds the key's
 * size + 1 and at least 8 bytes). */
COBEXEC_API void A4build_key(XfdRecord *xfd, const char *record, char *output, int empty);
/* Compares two records by the key's segments, bytes as signed 8-bit values:
 * -1, 0 or 1. */
COBEXEC_API int A4CompareKeyN(const XfdKeyDesc *key, const char *record1, const char *record2);
/* The field's largest value as text ("999.99"), zero-ended. */
COBEXEC_API void A4fill_nines(char *output, const XfdField *field);
/* Deletes or empties a string of the support library. */
COBEXEC_API void A4free_string(AHandle string);
COBEXEC_API void A4clear_string(AHandle string);
/* Traces text at level under a cursor prefix ("CURSOR n: ", "LOCK CURSOR: "
 * for -2) in lines of at most 1020 characters. */
COBEXEC_API void A4CurTrace(const char *text, int level, int cursor);
/* Traces entering a transaction step and its commit context when the trace
 * level is above level. */
COBEXEC_API void A4TransactionTrace(const char *code, int context, int level);

COBEXEC_END_DECLS

#endif
