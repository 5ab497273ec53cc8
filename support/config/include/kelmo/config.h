/* Configuration variables: typed settings kept in numbered sets, read from
 * configuration files and the environment, converted by kind. */
#ifndef KELMO_CONFIG_H
#define KELMO_CONFIG_H

#include <stdint.h>

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* The kind of a variable and the storage its converted value takes. */
typedef enum ACValueType {
  AC_RAW = 1,        /* the text itself, no storage */
  AC_BOOL = 2,       /* 1 or 0, 1 byte */
  AC_TINYINT = 3,    /* signed 8 bits, 1 byte */
  AC_BYTE = 4,       /* first character of the text, 1 byte */
  AC_SHORT = 5,      /* signed 16 bits, 2 bytes most significant first */
  AC_LONG = 6,       /* signed 32 bits, 4 bytes most significant first */
  AC_STRING16 = 7,   /* text cut to 16 characters, 17 bytes */
  AC_STRING65 = 8,   /* text cut to 65 characters, 66 bytes */
  AC_STRING256 = 9,  /* text cut to 256 characters, 257 bytes */
  AC_FUNC = 10       /* storage: the address the change routine returns */
} ACValueType;

/* One pair of a keyword list. A null keyword is the fallback entry: it gives
 * its number to any word that names no keyword (numbers too), and a list
 * with one never warns. An empty keyword ("") is the entry an empty value
 * matches when it stands first. */
typedef struct ACKeyword {
  const char *keyword;
  int32_t value;
} ACKeyword;

/* The change routine: called with the name, the value's string handle (0 when
 * the variable loses its value), the converted number and the show flag. Its
 * result matters only for a Func variable, whose storage is the address the
 * routine returns (null for none); other routines return null. */
typedef void *(*ACChangeFunc)(const char *name, AHandle value, long number, int show);

/* A definition: seven machine words. Tables of definitions are the defining
 * library's static data; the store keeps pointers to the names. */
typedef struct ACVarDef {
  const char *name;
  long kind;               /* an ACValueType */
  intptr_t defaultValue;   /* kinds 1, 7, 8, 9: a text (AC_TEXT); others: a number */
  const ACKeyword *keywords;
  long keywordCount;
  ACChangeFunc onChange;
  long fixed;              /* 1: ACPutEnvironment leaves the variable alone */
} ACVarDef;

/* A text as the default word of a definition. */
#define AC_TEXT(text) ((intptr_t)(text))

/* Flags of ACVariable. */
#define AC_VAR_NAME_COPIED  1
#define AC_VAR_USER_DEFINED 2
#define AC_VAR_SECRET       4 /* its value is never shown in traces */

/* One variable, as ACGetDefVar returns it (owned by the store). */
typedef struct ACVariable {
  const char *name;
  long kind;
  intptr_t defaultValue;
  const ACKeyword *keywords;
  long keywordCount;
  ACChangeFunc onChange;
  long fixed;
  AHandle value;          /* counted string of the current text, or 0 */
  AHandle lines;          /* texts the configuration file gave, NUL-separated, or 0 */
  AHandle comment;        /* comment lines that preceded it in the file, or 0 */
  unsigned char *storage; /* the converted value, or null */
  void *indicator;        /* caller-owned word, or null */
  unsigned int flags;     /* AC_VAR_NAME_COPIED, AC_VAR_USER_DEFINED */
  int setCount;
  int queryCount;
  int defCount;
} ACVariable;

/* Start and sets. */
KELMO_API void ACInit(void);
/* Ends the store for the rest of the process; returns the thread-key
 * deletion's result. */
KELMO_API int ACShutdown(void);
KELMO_API int ACNewTreeType(void);
KELMO_API void ACFreeTreeType(int set);
KELMO_API void ACFreeVariables(int set);
KELMO_API void ACDefaultVariables(int set, int all);
KELMO_API int ACShowChanges(int on, int set);
KELMO_API int ACCollectStats(int on, int set);
/* The calling thread's one-word cell, or null. */
KELMO_API void **ACGetThreadData(void);

/* Definitions. */
KELMO_API void ACDefineVariables(const ACVarDef *table, int count, int set);
KELMO_API void ACUndefineVariables(const ACVarDef *table, int count, int set);
/* Binds a caller-owned word (1, 2 or 4 bytes by the variable's kind). */
KELMO_API void ACDefineIndicator(const char *name, int set, void *address);
KELMO_API void ACRemoveVariable(const char *name, int set);
KELMO_API ACVariable *ACGetDefVar(const char *name, int set);
KELMO_API int ACGetType(const char *name, int set);
KELMO_API int ACIsValueSet(const char *name, int set);
KELMO_API int ACTraverseTree(void (*routine)(const char *name), int set);
/* The first copy-file name (NUL-separated pieces follow); owned by the set. */
KELMO_API const char *ACGetCopyFiles(int set);

/* Getters; texts are owned by the store and valid until the value changes. */
KELMO_API const char *ACGetValueRaw(const char *name, int set);
KELMO_API const char *ACGetValueString(const char *name, int set);
KELMO_API int ACGetValueBool(const char *name, int set);
KELMO_API short ACGetValueTinyint(const char *name, int set);
KELMO_API char ACGetValueByte(const char *name, int set);
KELMO_API short ACGetValueShort(const char *name, int set);
KELMO_API int32_t ACGetValueLong(const char *name, int set);
KELMO_API const char *ACGetValueMultiLine(const char *name, int set);
KELMO_API const char *ACGetValueComment(const char *name, int set);
/* A new block of the decoded bytes (free with Afree), its size in length;
 * null without a value. */
KELMO_API unsigned char *ACGetValueBase64(const char *name, int set, int *length);

/* Word scanning: word has room for 31 bytes. */
KELMO_API const char *ACScanWord(char *word, const char *text, int length, int flags);
#define AC_SCAN_KEEP  1 /* do not normalise the word */
#define AC_SCAN_BLANK 2 /* white space does not end the word (and is left out) */
/* name, value and extra have room for 31 bytes each. */
KELMO_API const char *ACScanOpt(char *name, char *value, char *extra, const char *text);

/* Setters; an unknown name becomes a user-defined variable. */
KELMO_API void ACSetValueRaw(const char *name, int set, const char *text);
KELMO_API void ACSetValueString(const char *name, int set, const char *text);
KELMO_API void ACSetValueBool(const char *name, int set, int flag);
KELMO_API void ACSetValueTinyint(const char *name, int set, short value);
KELMO_API void ACSetValueByte(const char *name, int set, char value);
KELMO_API void ACSetValueShort(const char *name, int set, short value);
KELMO_API void ACSetValueLong(const char *name, int set, int32_t value);
/* lines: NUL-terminated texts closed by an empty one. */
KELMO_API void ACSetValueMultiLine(const char *name, int set, const char *lines);
KELMO_API void ACSetValueComment(const char *name, int set, const char *text);
KELMO_API void ACSetValueBase64(const char *name, int set, const unsigned char *bytes,
                                int length);

/* Environment. */
KELMO_API int ACGetEnv(const char *name, char *buffer, int size);
/* The text in one of ten rotating buffers, or null when none or empty. */
KELMO_API const char *Agetenv(const char *name);
KELMO_API int ACPutEnvironment(const char *name, int nameLength, const char *value,
                               int valueLength, int set);
KELMO_API void ACCheckEnvironment(int set);

/* Configuration files. */
KELMO_API int ACLoadFile(const char *fileName, int fromLibrary, int set, int followCopy);
KELMO_API int ACSaveFile(const char *fileName, int set);
/* kind (may be null): 0 "-D", 1 "-F", 3 "-P", 4 "-Q", 2 a plain name. */
KELMO_API const char *ACGetValueTrans(const char *name, int *kind);

KELMO_END_DECLS

#endif
