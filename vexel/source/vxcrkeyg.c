/* The master key derivation, the master file and the password store. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/vxlocal.h"
#include "vexel/vxmaster.h"
#include "vexel/vxrandom.h"

#define MAXKEY 64
#define STORE_LEN 104
#define STORE_WHAT "password store"

static void msg(char *buf, int len, const char *fmt, ...) {
  if (!buf || len <= 0) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, (size_t)len, fmt, ap);
  va_end(ap);
}

VX_API int vxstrerror_r(int errnum, char *buf, size_t buflen) {
  if (buflen == 0) {
    errno = ERANGE;
    return ERANGE;
  }
  char tmp[256];
  const char *t = strerror_r(errnum, tmp, sizeof tmp);
  if (!t) return errno ? errno : EINVAL;
  snprintf(buf, buflen, "%s", t);
  return 0;
}

static void put_le32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
static uint32_t get_le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

VX_API void GenMasterKey(const unsigned char *pw, int n, unsigned char *key, int keybytes) {
  unsigned char d[16], cnt[4];
  MD5CTX md;
  MD5Init(&md);
  if (n > 0) MD5Update(&md, pw, (unsigned)n);
  MD5Final(d, &md);
  for (int off = 0, i = 1; off < keybytes; i++) {
    int take = keybytes - off < 16 ? keybytes - off : 16;
    memcpy(key + off, d, (size_t)take);
    off += take;
    if (off >= keybytes) break;
    MD5Init(&md);
    if (n > 0) MD5Update(&md, pw, (unsigned)n);
    MD5Update(&md, d, 16);
    put_le32(cnt, (uint32_t)i);
    MD5Update(&md, cnt, 4);
    MD5Final(d, &md);
  }
  vx_wipe(d, sizeof d);
}

/* ECB over 16-byte blocks under AES keyed by key reversed end to end (the
 * Rijndael core takes its key in packed order), each block taken as it
 * stands. */
static int rij_ecb(const unsigned char *key, int keylen, unsigned char *data, int size, int enc) {
  RIJCTX *r = malloc(sizeof *r);
  if (!r) return 0;
  int ok = RIJInit(r, key, keylen);
  for (int off = 0; ok && off < size; off += 16) {
    uint32_t in[4], out[4];
    memcpy(in, data + off, 16);
    (enc ? RIJEncrypt : RIJDecrypt)(r, in, out);
    memcpy(data + off, out, 16);
  }
  vx_wipe(r, sizeof *r);
  free(r);
  return ok;
}

static void md5_of(const unsigned char *p, unsigned n, unsigned char d[16]) {
  MD5CTX md;
  MD5Init(&md);
  MD5Update(&md, p, n);
  MD5Final(d, &md);
}

static int valid_aes_len(int n) { return n == 16 || n == 24 || n == 32; }

VX_API int PXDCreateMasterFile(const unsigned char *pw, int passlen, const char *filnam,
                               char *errbuf, int keylen, int errbuflen) {
  if (keylen > MAXKEY) {
    msg(errbuf, errbuflen, "Key length (%d) exceeds maximum supported key length (%d)", keylen, MAXKEY);
    return 6;
  }
  /* The verification cipher is AES: only its key lengths make a file. */
  if (!valid_aes_len(keylen)) {
    msg(errbuf, errbuflen, "Key length (%d) is not supported", keylen);
    return 6;
  }
  FILE *f = fopen(filnam, "wb");
  if (!f) {
    msg(errbuf, errbuflen, "Failed to open password verification file %s for writing: %s", filnam, strerror(errno));
    return 1;
  }
  unsigned char mk[MAXKEY], block[128] = {0}, tail[4];
  GenMasterKey(pw, passlen, mk, keylen);
  RNGCTX *rng = malloc(sizeof *rng);
  int rc = 0;
  if (!rng) {
    msg(errbuf, errbuflen, "Unable to allocate memory");
    rc = 6;
  } else if (!RNGInit(rng)) {
    msg(errbuf, errbuflen, "Failed to initialize random number generator");
    rc = 2;
  } else if (!RNGRead(rng, block, 16)) {
    msg(errbuf, errbuflen, "Failed to generate random number");
    rc = 3;
  }
  if (rng) RNGFinal(rng);
  free(rng);
  if (!rc) {
    md5_of(block, 112, block + 112);
    if (!rij_ecb(mk, keylen, block, 128, 1)) {
      msg(errbuf, errbuflen, "Unable to allocate memory");
      rc = 6;
    }
  }
  if (!rc && fwrite(block, 1, 128, f) != 128) {
    msg(errbuf, errbuflen, "Failed to write data to master file %s: %s", filnam, strerror(errno));
    rc = 4;
  }
  put_le32(tail, (uint32_t)keylen);
  if (!rc && fwrite(tail, 1, 4, f) != 4) {
    msg(errbuf, errbuflen, "Failed to write key length to master file %s: %s", filnam, strerror(errno));
    rc = 5;
  }
  if (fclose(f) != 0 && !rc) {
    msg(errbuf, errbuflen, "Failed to write key length to master file %s: %s", filnam, strerror(errno));
    rc = 5;
  }
  vx_wipe(mk, sizeof mk);
  vx_wipe(block, sizeof block);
  return rc;
}

static void verify_msg(char *buf, int len, const char *text) {
  if (!buf || len <= 0) return;
  strncpy(buf, text, (size_t)len - 1);
  buf[len - 1] = 0;
}

VX_API int PXDVerifyMasterPassword(const unsigned char *pw, int passlen, const char *filnam,
                                   char *errbuf, int errbuflen) {
  FILE *f = fopen(filnam, "rb");
  if (!f) {
    msg(errbuf, errbuflen, "Failed to open password verification file %s for reading: %s", filnam, strerror(errno));
    return 1;
  }
  unsigned char block[128], tail[4], mk[MAXKEY], d[16];
  if (fread(block, 1, 128, f) != 128) {
    msg(errbuf, errbuflen, "Failed to read master file %s: %s", filnam, ferror(f) ? strerror(errno) : "end of file");
    fclose(f);
    return 2;
  }
  int keylen = fread(tail, 1, 4, f) == 4 ? (int)get_le32(tail) : 16;
  fclose(f);
  if (keylen > MAXKEY || keylen < 0) {
    msg(errbuf, errbuflen, "Key length (%d) exceeds maximum supported key length (%d)", keylen, MAXKEY);
    return 4;
  }
  GenMasterKey(pw, passlen, mk, keylen);
  int rc = 0;
  if (!valid_aes_len(keylen) || !rij_ecb(mk, keylen, block, 128, 0)) {
    verify_msg(errbuf, errbuflen, "Master password verification failed: Unable to allocate memory.");
    rc = 5;
  } else {
    md5_of(block, 112, d);
    if (memcmp(d, block + 112, 16) != 0) {
      verify_msg(errbuf, errbuflen, "Master password verification failed: Incorrect master password specified.");
      rc = 3;
    }
  }
  vx_wipe(mk, sizeof mk);
  vx_wipe(block, sizeof block);
  return rc;
}

/* The system's text for err, or its number when there is none. */
#define SYSMSG(buf, len, fmt, ...)                                                        \
  do {                                                                                    \
    int e_ = errno;                                                                       \
    char t_[256];                                                                         \
    if (vxstrerror_r(e_, t_, sizeof t_) == 0)                                             \
      msg(buf, len, fmt ": %s", __VA_ARGS__, t_);                                         \
    else                                                                                  \
      msg(buf, len, fmt ": error code %d", __VA_ARGS__, e_);                              \
  } while (0)

VX_API int vxCreateEncryptedStore(const unsigned char *key, int keylen, const char *encnam,
                                  char *errbuf, int errbuflen, int options) {
  if (keylen > MAXKEY || keylen < 0) {
    msg(errbuf, errbuflen, "Key length (%d) exceeds maximum key length (%d)", keylen, MAXKEY);
    return 2;
  }
  if (options & 0x2) {
    msg(errbuf, errbuflen, "Entropy option is not supported in this version of the product");
    return 1;
  }
  unsigned char rec[STORE_LEN] = {0};
  put_le32(rec, STORE_LEN);
  if (keylen) memcpy(rec + 20, key, (size_t)keylen);
  put_le32(rec + 100, (uint32_t)keylen);
  RNGCTX *rng = malloc(sizeof *rng);
  int rc = 0;
  if (!rng) {
    msg(errbuf, errbuflen, "Unable to allocate memory");
    return 3;
  }
  if (!RNGInit(rng)) {
    msg(errbuf, errbuflen, "Failed to initialize random number generator");
    rc = 4;
  } else if (!RNGRead(rng, rec + 4, 16)) {
    msg(errbuf, errbuflen, "Failed to generate random number");
    rc = 4;
  }
  RNGFinal(rng);
  free(rng);
  if (!rc) {
    md5_of(rec, 80, rec + 84);
    if (options & 0x1) {
      msg(errbuf, errbuflen, "The system-level encryption option is not supported on this operating system.");
      rc = 1;
    }
  }
  if (!rc && !rij_ecb(rec + 84, 16, rec + 4, 80, 1)) {
    msg(errbuf, errbuflen, "Unable to allocate memory");
    rc = 3;
  }
  if (!rc) {
    /* Owner-read-only from its creation on; never through a link. */
    int fd = open(encnam, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0400);
    if (fd < 0) {
      SYSMSG(errbuf, errbuflen, "Failed to open %s '%s' for writing", STORE_WHAT, encnam);
      rc = 5;
    } else {
      if (fchmod(fd, 0400) != 0) {
        SYSMSG(errbuf, errbuflen, "Failed to set user read-only permission on %s '%s'", STORE_WHAT, encnam);
        rc = 9;
      } else if (write(fd, rec, STORE_LEN) != STORE_LEN) {
        SYSMSG(errbuf, errbuflen, "Failed to write %s '%s'", STORE_WHAT, encnam);
        rc = 6;
      }
      if (close(fd) != 0 && !rc) {
        SYSMSG(errbuf, errbuflen, "Failed to write %s '%s'", STORE_WHAT, encnam);
        rc = 6;
      }
    }
  }
  vx_wipe(rec, sizeof rec);
  return rc;
}

VX_API int vxReadEncryptedStore(const char *fkfname, const char *pvfname, unsigned char *key,
                                int keylen, char *errbuf, int errbuflen) {
  FILE *f = fopen(fkfname, "rb");
  if (!f) {
    msg(errbuf, errbuflen, "Failed to open %s '%s' for reading: %s", STORE_WHAT, fkfname, strerror(errno));
    return 10;
  }
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    msg(errbuf, errbuflen, "Could not get size of %s '%s': %s", STORE_WHAT, fkfname, strerror(errno));
    fclose(f);
    return 12;
  }
  unsigned char *buf = malloc(size > 0 ? (size_t)size : 1);
  if (!buf) {
    SYSMSG(errbuf, errbuflen, "Could not allocate %d bytes for %s buffer", (int)size, STORE_WHAT);
    fclose(f);
    return 3;
  }
  int rc = 0;
  if (fread(buf, 1, (size_t)size, f) != (size_t)size) {
    SYSMSG(errbuf, errbuflen, "Could not read %s '%s'", STORE_WHAT, fkfname);
    rc = 11;
  }
  fclose(f);
  uint32_t plen = size >= STORE_LEN ? get_le32(buf + 100) : 0;
  /* A short or damaged store drives no copy. */
  if (!rc && (size < STORE_LEN || plen > MAXKEY)) {
    msg(errbuf, errbuflen, "Encrypted store file size is %d but expected %d",
        size >= 4 ? (int)get_le32(buf) : (int)size, STORE_LEN);
    rc = 15;
  }
  if (!rc && !rij_ecb(buf + 84, 16, buf + 4, 80, 0)) {
    SYSMSG(errbuf, errbuflen, "Could not allocate %d bytes for %s buffer", (int)sizeof(RIJCTX), STORE_WHAT);
    rc = 3;
  }
  if (!rc && pvfname) {
    if (PXDVerifyMasterPassword(buf + 20, (int)plen, pvfname, errbuf, errbuflen) != 0) {
      rc = 15;
    } else if (get_le32(buf) != STORE_LEN) {
      msg(errbuf, errbuflen, "Encrypted store file size is %d but expected %d", (int)get_le32(buf), STORE_LEN);
      rc = 15;
    } else {
      GenMasterKey(buf + 20, (int)plen, key, keylen);
    }
  } else if (!rc) {
    if ((int)plen > keylen) {
      msg(errbuf, errbuflen, "Encrypted store password exceeds buffer size");
      rc = 2;
    } else {
      memcpy(key, buf + 20, plen);
      if ((int)plen < keylen) key[plen] = 0;
    }
  }
  vx_wipe(buf, (size_t)size);
  free(buf);
  return rc;
}

VX_API char *PXDGetPassword(const char *prompt) { return getpass(prompt ? prompt : ""); }
