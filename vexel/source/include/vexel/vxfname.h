/* File names before they reach the server: the engine's wildcard matcher,
 * file-name matching with superfile members, redirection rules that
 * replace a leading part of a path, path clean-up, the names of file-set
 * members, directory prefixes and drive-letter substitution.
 *
 * Names live in the caller's buffers of 255 bytes with the terminator.
 * Rule paths hold at most 253 characters; longer ones are refused. */
#ifndef VEXEL_VXFNAME_H
#define VEXEL_VXFNAME_H

#include <stdint.h>
#include <stdio.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXFN_NAME_SIZE 255
#define VXFN_RULE_PATH 253

/* One redirection rule: the old path followed by "*" as a pattern (or
 * "<entirepath>*"), the new path, and both lengths (the old one without
 * the "*"). */
typedef struct redlst {
  int32_t orglen;
  int32_t newlen;
  char orgpth[VXFN_NAME_SIZE];
  char newpth[VXFN_NAME_SIZE];
} redlst;

/* A list of rules: uredlst_tot slots allocated (grown by 4), uredlst_cur
 * in use. The list owns its array (free it with free). */
typedef struct uredlst {
  redlst *uredlst_ptr;
  int32_t uredlst_tot;
  int32_t uredlst_cur;
} uredlst;

/* The process-wide list and its backslash switch (0 at start). */
extern redlst *vxredlst_ptr;
extern int32_t vxredlst_tot;
extern int32_t vxredlst_cur;
extern int32_t vxredlst_sep;

/* 0 when the text tp..et (both inclusive) matches the pattern pp..ep,
 * else 1. casen: 0 ignore case, 1 exact, 2 ignore case with slash equal to
 * backslash, 3 exact with slash equal to backslash. */
int32_t vxmatch(const char *pp, const char *ep, const char *tp, const char *et, int32_t casen);
/* 1 when the name holds a wildcard ("^" first, "*", "?" or byte 0x01). */
int32_t vxchkWC(const char *pp);
/* Position of the first "!", or 0 (none, first, or an empty name). */
int32_t vxsname1(const char *fn);
/* 0 for a match, 1 for none; a leading "^" inverts. options 0x2: slash
 * equal to backslash. */
int32_t ivxrt_filmtc(const char *pp, const char *tp, int32_t options);
int32_t vxrt_filmtc(const char *pp, const char *tp);
int32_t vxrt_usrmtc(const char *pp, const char *tp);

/* Adds the rule of the text "OLD NEW": 0, or 2 (the text cannot be read,
 * a path is too long, no memory). */
int32_t uredirectadd(const char *kv, uredlst *puredlst);
int32_t vxredirectadd(const char *kv);
/* 0 no change (newbuf untouched), 1 newbuf holds the new name, 77 the
 * new name would pass 254 characters. newbuf holds 255 bytes. */
int32_t uredirect(const char *oldbuf, char *newbuf, const char *msgsuc, const char *msgerr, uredlst *puredlst);
int32_t vxredirect(const char *oldbuf, char *newbuf, const char *msgsuc, const char *msgerr);

/* Two names of a text (double quotes allowed), each of at most 254
 * characters into buffers of 255: 0, or 1. */
int32_t ireadfilenames(const char *inbuf, char *filnam1, char *filnam2);
/* One line of at most 509 characters: as ireadfilenames; 1 at the end. */
int32_t readfilenames(FILE *ifp, char *filnam1, char *filnam2);
/* In place; the new length. */
int32_t stripwhitespace(char *tp);
/* dirnam in front of a relative name in place (fn holds 255 bytes): 0 for
 * an absolute name, 139 when both pass 255 characters, -1 when changed. */
int32_t ivxcnvfn(char *fn, const char *dirnam);
/* Path clean-up into out (len bytes); at most len characters of in are
 * read and out always ends inside its len bytes. */
void vxReducePath(const char *in, char *out, int32_t len, int32_t insensitive);
/* Parent references removed from an absolute path; out holds len bytes. */
void vxRemoveRelativePathReferences(const char *in, char *out, int32_t len);
/* The name of a member of a file set: mode 0 data file, 1 index file;
 * nambuf holds 256 bytes, ext (when given) 9. */
void vxiflnam(const IFILBLK *piblk, char *nambuf, int32_t mode, char *ext);

/* Drive substitution: 26 entries of 255 bytes, entry 0 for drive A. */
int32_t getSubstDriveListLength(const char (*substDrives)[VXFN_NAME_SIZE]);
int32_t copySubstDriveList(const char (*substDrives)[VXFN_NAME_SIZE], char *outputBuffer,
                           int32_t *pOutputBufferLength);
int32_t vx_substnameXtd(const char *filnam, char *afilnam, int32_t bufsiz, const char (*substDrives)[VXFN_NAME_SIZE]);
int32_t vx_substname(const char *filnam, char *afilnam, int32_t bufsiz);
/* 1 for any non-null name. */
int32_t fileNameIsValid(const char *fileName);

#ifdef __cplusplus
}
#endif
#endif
