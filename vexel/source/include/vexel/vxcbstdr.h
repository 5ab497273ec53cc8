/* The COBOL file-system interface's heap: zeroed blocks from the engine's
 * allocator (compatible with the C library's free), and the blank-text
 * test. Every routine may be called from any thread. */
#ifndef VEXEL_VXCBSTDR_H
#define VEXEL_VXCBSTDR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A zeroed block of count * size bytes rounded up to a multiple of 8; null
 * when count or size is 0, when the product does not fit 32 bits, or when
 * memory is exhausted. Free with kobFREE. */
void *kobCALLOC(uint32_t count, uint32_t size);
/* A zeroed block of size bytes rounded up to 8 (a zero size gives a small
 * usable block); null when memory is exhausted or the size passes 32 bits.
 * Free with kobFREE. */
void *kobMALLOC(uint64_t size);
/* Replaces *ptr by a fresh zeroed block of size (the old contents are not
 * kept) and frees the old one; null (old block gone too) on exhaustion. */
void *kobREALLOC(void **ptr, uint64_t size);

/* The interface's structure version and its feature test. */
#define VXCB_STRUCTVER 0x27FFFFF
int32_t vxcbStructverID(void);
int32_t vxcbStructverHas(int32_t structver, int32_t feature);

/* Files and texts. */
int32_t vxcbFileExist(const char *path);
int32_t vxcbIsXmlFile(const char *path);
int32_t vxcbIsXml(const char *str);
char *kobSTRSTR(const char *s1, const char *s2, int32_t casesensitive);
char *kobSTRRSTR(const char *s1, const char *s2, int32_t casesensitive);

/* Engine helpers. */
int32_t vxcbOPNRFIL(int32_t filno, const char *filnam, int32_t filmod, int32_t xfilmod);
/* The file's index definition (free with kobFREE), or null. */
void *vxcbGETIFIL(const char *filnam);
uint32_t vxcb_filelocktaskid(const char *filname);
int32_t vxcbGetRecordNumber(uint32_t *recnum, const void *recbuf, int32_t hdrsiz, int32_t srlsiz);

/* Libraries. */
void *vxcbLoadLibrary(const char *name);
int32_t vxcbLoadLibraryError(void);
const char *vxcbLoadLibraryErrorMessage(void);
int32_t vxcbFreeLibrary(void *hlib);
void *vxcbGetProcAddress(void *hlib, const char *name);

/* Ids. */
int32_t vxcbGetPID(void);
uint32_t vxcbGetTID(void);

/* Expands a name pattern ("%d" dir, "%n" name, "%i" instance, "%o" task
 * id, "%p" process, "%t" thread, "%(VAR)" environment; "%0", a width and
 * "u", "x" or "X" before the item) into dest (at most destlen - 1
 * characters, terminated); the number of characters written. */
int32_t vxcbExpandName(const char *format, char *dest, int32_t destlen, const char *filedir,
                       const char *filename, const int16_t *instance, const uint32_t *taskid);

struct tagVX_ERROR;
/* AES-128-CBC with a zero vector over len bytes in place (len a multiple of
 * 16): 0, or the cipher's status. */
int32_t vxcbEncrypt(unsigned char *buf, int32_t len, const unsigned char *key);
int32_t vxcbDecrypt(unsigned char *buf, int32_t len, const unsigned char *key);
/* Writes the enciphered form of a plain configuration file: its random key
 * first, then the text zero-padded to 16 bytes. The key travels in the
 * file. 1, or 0 with err and errmsg (256) filled. */
int32_t vxcbEncryptFile(const char *inpfile, const char *outfile, struct tagVX_ERROR *err,
                        char *errmsg);
/* With no buffer, the size of buffer to give (which holds one spare zero
 * byte behind the text); with one, the file deciphered into it. The size,
 * or 0 with err filled. */
int32_t vxcbDecryptFile(const char *inpfile, unsigned char *outbuf, int32_t outlen,
                        struct tagVX_ERROR *err);

/* Frees a block of kobCALLOC or kobSTRDUP; null is ignored. */
void kobFREE(void *block);
/* A copy of text to free with kobFREE; null for null or when memory is
 * exhausted. */
char *kobSTRDUP(const char *text);
/* 1 when s is not empty and holds only white space (blank, tab, line feed,
 * vertical tab, form feed, carriage return); 0 otherwise, null included. */
int32_t cbISSPACESTR(const char *s);

#ifdef __cplusplus
}
#endif
#endif
