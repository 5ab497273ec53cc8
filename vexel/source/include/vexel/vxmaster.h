/* The master password's files: the key derivation, the master file that
 * verifies a password without storing it, and the password store from
 * which the password or its master key is read back. Message buffers get
 * zero-terminated text cut to their length. */
#ifndef VEXEL_VXMASTER_H
#define VEXEL_VXMASTER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void GenMasterKey(const unsigned char *password, int pwdbytes, unsigned char *key, int keybytes);
int PXDCreateMasterFile(const unsigned char *password, int passlen, const char *filnam,
                        char *errbuf, int keylen, int errbuflen);
int PXDVerifyMasterPassword(const unsigned char *password, int passlen, const char *filnam,
                            char *errbuf, int errbuflen);
int vxCreateEncryptedStore(const unsigned char *key, int keylen, const char *encnam,
                           char *errbuf, int errbuflen, int options);
int vxReadEncryptedStore(const char *fkfname, const char *pvfname, unsigned char *key,
                         int keylen, char *errbuf, int errbuflen);
char *PXDGetPassword(const char *prompt);
int vxstrerror_r(int errnum, char *buf, size_t buflen);

#ifdef __cplusplus
}
#endif
#endif
