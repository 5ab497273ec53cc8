// The interface's support routines: its heap, the structure version, file
// and text tests, libraries, ids, name patterns, the engine helpers and the
// enciphered configuration file.
#include "vexel/vxcbstdr.h"

#include "vxcbcore.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "internal/vxlocal.h"
}
#include "vexel/vxcbfsi.h"
#include "vexel/vxcipher.h"
#include "vexel/vxcrt.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxtran.h"

extern "C" VX_API void *kobCALLOC(uint32_t count, uint32_t size) {
  if (count == 0 || size == 0) return nullptr;
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  bytes = (bytes + 7) & ~static_cast<uint64_t>(7);
  if (bytes > UINT32_MAX) return nullptr;  // sizes are taken as 32-bit
  return mballc(1, static_cast<size_t>(bytes));
}

extern "C" VX_API void kobFREE(void *block) {
  if (block) mbfreel(block);
}

extern "C" VX_API char *kobSTRDUP(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  if (n > UINT32_MAX) return nullptr;
  char *p = static_cast<char *>(kobCALLOC(1, static_cast<uint32_t>(n)));
  if (p) memcpy(p, text, n);
  return p;
}

extern "C" VX_API int32_t cbISSPACESTR(const char *s) {
  if (!s || !*s) return 0;
  for (; *s; ++s)
    if (!strchr(" \t\n\v\f\r", *s)) return 0;
  return 1;
}

// Sizes are taken as 32-bit: anything larger is refused rather than cut.
extern "C" VX_API void *kobMALLOC(uint64_t size) {
  if (size == 0) size = 1;
  if (size > UINT32_MAX - 7) return nullptr;
  return kobCALLOC(1, static_cast<uint32_t>(size));
}

extern "C" VX_API void *kobREALLOC(void **ptr, uint64_t size) {
  void *fresh = kobMALLOC(size);
  if (ptr) {
    kobFREE(*ptr);
    *ptr = fresh;
  }
  return fresh;
}

extern "C" VX_API int32_t vxcbStructverID(void) { return VXCB_STRUCTVER; }

extern "C" VX_API int32_t vxcbStructverHas(int32_t structver, int32_t feature) {
  if (feature < 16) return structver >= feature;
  return (structver & feature) != 0;
}

extern "C" VX_API int32_t vxcbFileExist(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 ? 1 : 0;
}

namespace {

// The opening-tag test over one line from position i: "<" then printable
// characters other than "<" up to ">". Returns 1 found, 0 refused, -1 the
// line ended inside the tag.
int tag_test(const char *s, size_t &i, bool &in_tag) {
  for (; s[i] && s[i] != '\n' && s[i] != '\r'; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!in_tag) {
      if (c == ' ' || c == '\t') continue;
      if (c != '<') return 0;
      in_tag = true;
      continue;
    }
    if (c == '>') return 1;
    if (c == '<' || !isprint(c)) return 0;
  }
  return -1;
}

}  // namespace

extern "C" VX_API int32_t vxcbIsXml(const char *str) {
  if (!str) return 0;
  size_t i = 0;
  bool in_tag = false;
  while (true) {
    int r = tag_test(str, i, in_tag);
    if (r >= 0) return r;
    if (in_tag || !str[i]) return 0;  // the tag must lie on one line
    ++i;
  }
}

extern "C" VX_API int32_t vxcbIsXmlFile(const char *path) {
  if (!path) return 0;
  FILE *f = fopen(path, "r");
  if (!f) return 0;
  char line[256];
  bool in_tag = false;
  int r = 0;
  while (fgets(line, sizeof line, f)) {
    size_t i = 0;
    r = tag_test(line, i, in_tag);
    if (r >= 0) break;
    r = 0;
  }
  fclose(f);
  return r;
}

namespace {

char *find(const char *s1, const char *s2, int32_t casesensitive, bool last) {
  if (!s1 || !s2) return nullptr;
  size_t n1 = strlen(s1), n2 = strlen(s2);
  if (n2 > n1) return nullptr;
  bool cs = (casesensitive & 0xFF) != 0;
  char *hit = nullptr;
  for (size_t i = 0; i + n2 <= n1; ++i) {
    if ((cs ? strncmp(s1 + i, s2, n2) : strncasecmp(s1 + i, s2, n2)) == 0) {
      hit = const_cast<char *>(s1 + i);
      if (!last) break;
    }
  }
  return hit;
}

}  // namespace

extern "C" VX_API char *kobSTRSTR(const char *s1, const char *s2, int32_t casesensitive) {
  return find(s1, s2, casesensitive, false);
}

extern "C" VX_API char *kobSTRRSTR(const char *s1, const char *s2, int32_t casesensitive) {
  return find(s1, s2, casesensitive, true);
}

extern "C" VX_API int32_t vxcbOPNRFIL(int32_t filno, const char *filnam, int32_t filmod,
                                      int32_t xfilmod) {
  SetXtdFileOpenMode(xfilmod + 0x20);
  int32_t r = OPNRFIL(static_cast<FILNO>(filno), filnam, static_cast<COUNT>(filmod));
  SetXtdFileOpenMode(0);
  return r;
}

extern "C" VX_API void *vxcbGETIFIL(const char *filnam) {
  FILNO no = AVLFILNUM(1);
  if (no < 0) return nullptr;
  if (OPNFIL(no, filnam, 1) != 0) return nullptr;
  // The engine client tells no length for an empty room: the room grows
  // as the core's reading of a definition makes it.
  IFIL *blk = nullptr;
  VX_ERROR err{};
  if (!vxs_GETIFIL(nullptr, no, &blk, &err)) blk = nullptr;
  CLSFIL(no, 0);
  return blk;
}

extern "C" VX_API uint32_t vxcb_filelocktaskid(const char *filname) {
  // Room for three 40-byte entries of the engine's user list; the first's task id
  // leads it.
  unsigned char users[3 * 40] = {0};
  int32_t n = 3;
  if (vxGetFileUsers(filname, users, &n) != 0 || n <= 0) return 0;
  uint32_t id;
  memcpy(&id, users, sizeof id);
  return id;
}

extern "C" VX_API int32_t vxcbGetRecordNumber(uint32_t *recnum, const void *recbuf,
                                              int32_t hdrsiz, int32_t srlsiz) {
  if (!recnum || !recbuf || hdrsiz < srlsiz) return 0;
  const unsigned char *p = static_cast<const unsigned char *>(recbuf);
  if (srlsiz == 8) {
    uint64_t v;
    memcpy(&v, p + hdrsiz - 8, 8);
    *recnum = static_cast<uint32_t>(v);
    return 1;
  }
  if (srlsiz == 4) {
    memcpy(recnum, p + hdrsiz - 4, 4);
    return 1;
  }
  return 0;
}

extern "C" VX_API void *vxcbLoadLibrary(const char *name) {
  if (!name) return nullptr;
  return dlopen(*name ? name : nullptr, RTLD_NOW);
}
extern "C" VX_API int32_t vxcbLoadLibraryError(void) { return 0; }
extern "C" VX_API const char *vxcbLoadLibraryErrorMessage(void) { return dlerror(); }
extern "C" VX_API int32_t vxcbFreeLibrary(void *hlib) { return hlib ? dlclose(hlib) : 1; }
extern "C" VX_API void *vxcbGetProcAddress(void *hlib, const char *name) {
  return hlib && name ? dlsym(hlib, name) : nullptr;
}

extern "C" VX_API int32_t vxcbGetPID(void) { return static_cast<int32_t>(getpid()); }
extern "C" VX_API uint32_t vxcbGetTID(void) {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

namespace {

struct Out {
  char *dest;
  int32_t room;  // characters that may still be written
  int32_t n = 0;
  void put(char c) {
    if (n < room) dest[n++] = c;
  }
  void puts(const char *s) {
    for (; s && *s; ++s) put(*s);
  }
  bool full() const { return n >= room; }
};

}  // namespace

extern "C" VX_API int32_t vxcbExpandName(const char *format, char *dest, int32_t destlen,
                                         const char *filedir, const char *filename,
                                         const int16_t *instance, const uint32_t *taskid) {
  if (!dest || destlen <= 0) return 0;
  Out o{dest, destlen - 1};
  const char *p = format ? format : "";
  bool carried = false, zero = false;
  int width = 0;
  char conv = 'u';
  while (*p && !o.full()) {
    if (*p != '%') {
      o.put(*p++);
      continue;
    }
    const char *start = p++;
    if (!carried) zero = false, width = 0, conv = 'u';
    bool flags = carried;
    carried = false;
    if (*p == '0') zero = true, flags = true, ++p;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0'), flags = true;
    if (width > 64) width = 64;
    if (*p == 'u' || *p == 'x' || *p == 'X') conv = *p++, flags = true;
    char item = *p;
    // Flags followed by another "%" hold for the item that one starts
    // ("%x%t": the thread id in hexadecimal).
    if (item == '%' && flags) {
      carried = true;
      continue;
    }
    auto number = [&](uint64_t v) {
      char fmt[16], buf[80];
      snprintf(fmt, sizeof fmt, "%%%s*ll%c", zero ? "0" : "", conv);
      snprintf(buf, sizeof buf, fmt, width, static_cast<unsigned long long>(v));
      o.puts(buf);
    };
    switch (item) {
    case 'd': o.puts(filedir); ++p; break;
    case 'n': o.puts(filename); ++p; break;
    case 'i':
      if (instance) number(static_cast<uint16_t>(*instance));
      ++p;
      break;
    case 'o': number(taskid ? *taskid : 0); ++p; break;
    case 'p': number(static_cast<uint32_t>(getpid())); ++p; break;
    case 't': number(vxcbGetTID()); ++p; break;
    case '(': {
      const char *end = strchr(p + 1, ')');
      size_t len = end ? static_cast<size_t>(end - p - 1) : strlen(p + 1);
      char name[256];
      if (len > 255) len = 255;
      memcpy(name, p + 1, len);
      name[len] = '\0';
      const char *v = getenv(name);
      if (v && *v) o.puts(v);
      p = end ? end + 1 : p + 1 + strlen(p + 1);
      break;
    }
    default:
      // Copy the character before the item and resume at the item.
      o.put(flags ? p[-1] : *start);
      break;
    }
  }
  dest[o.n] = '\0';
  return o.n;
}

namespace {

int32_t aes(unsigned char *buf, int32_t len, const unsigned char *key, bool encrypt) {
  if (len % 16) return CIPHER_INVCONTEXT;
  static const unsigned char zero_iv[16] = {0};
  PXDCTX ctx;
  int32_t rc = PXDInit(&ctx, CIPHER_AES, CIPHER_CBC, key, 16, zero_iv, 16);
  if (rc) return rc;
  rc = encrypt ? PXDEncrypt(&ctx, buf, len) : PXDDecrypt(&ctx, buf, len);
  int32_t fin = PXDFinal(&ctx);
  vx_wipe(&ctx, sizeof ctx);
  return rc ? rc : fin;
}

void file_error(VX_ERROR *err, char *errmsg, int32_t logical, int32_t system, const char *fmt,
                const char *name) {
  char msg[512];
  snprintf(msg, sizeof msg, fmt, name);
  vxcbSetError(err, logical, -1, system, errmsg, msg);
}

}  // namespace

extern "C" VX_API int32_t vxcbEncrypt(unsigned char *buf, int32_t len, const unsigned char *key) {
  return aes(buf, len, key, true);
}

extern "C" VX_API int32_t vxcbDecrypt(unsigned char *buf, int32_t len, const unsigned char *key) {
  return aes(buf, len, key, false);
}

extern "C" VX_API int32_t vxcbEncryptFile(const char *inpfile, const char *outfile,
                                          VX_ERROR *err, char *errmsg) {
  FILE *in = inpfile ? fopen(inpfile, "rb") : nullptr;
  long len = -1;
  if (in && fseek(in, 0, SEEK_END) == 0) len = ftell(in);
  if (!in || len < 0 || len > INT32_MAX - 32 || fseek(in, 0, SEEK_SET) != 0) {
    int e = errno;
    if (in) fclose(in);
    file_error(err, errmsg, 1, e, "Error opening file %s", inpfile ? inpfile : "");
    return 0;
  }
  // At least one zero byte behind the text, up to the next 16.
  uint32_t size = (static_cast<uint32_t>(len) + 1 + 15) & ~15u;
  unsigned char *buf = static_cast<unsigned char *>(kobMALLOC(size));
  if (!buf) {
    fclose(in);
    file_error(err, errmsg, 14, 0, "Not enough memory for reading file %s", inpfile);
    return 0;
  }
  size_t got = fread(buf, 1, static_cast<size_t>(len), in);
  int e = errno;
  fclose(in);
  if (got != static_cast<size_t>(len)) {
    kobFREE(buf);
    file_error(err, errmsg, 1, e, "Error reading file %s", inpfile);
    return 0;
  }
  unsigned char key[16];
  if (getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
    kobFREE(buf);
    file_error(err, errmsg, 1, errno, "Error encrypting configuration file %s", inpfile);
    return 0;
  }
  int32_t rc = vxcbEncrypt(buf, static_cast<int32_t>(size), key);
  if (rc) {
    kobFREE(buf);
    vx_wipe(key, sizeof key);
    file_error(err, errmsg, 19, rc, "Error encrypting configuration file %s", inpfile);
    return 0;
  }
  // A new file is the owner's alone; an existing one is cut to the new text.
  int fd = outfile ? open(outfile, O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
  if (fd < 0) {
    e = errno;
    kobFREE(buf);
    vx_wipe(key, sizeof key);
    file_error(err, errmsg, 1, e, "Error opening file %s", outfile ? outfile : "");
    return 0;
  }
  bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) &&
            write(fd, buf, size) == static_cast<ssize_t>(size);
  e = errno;
  if (close(fd) != 0) ok = false;
  vx_wipe(key, sizeof key);
  vx_wipe(buf, size);
  kobFREE(buf);
  if (!ok) {
    file_error(err, errmsg, 1, e, "Error writing file %s", outfile);
    return 0;
  }
  return 1;
}

extern "C" VX_API int32_t vxcbDecryptFile(const char *inpfile, unsigned char *outbuf,
                                          int32_t outlen, VX_ERROR *err) {
  if (err) memset(err, 0, sizeof *err);
  FILE *f = inpfile ? fopen(inpfile, "rb") : nullptr;
  long len = -1;
  if (f && fseek(f, 0, SEEK_END) == 0) len = ftell(f);
  if (!f || len < 0 || len > INT32_MAX - 32 || fseek(f, 0, SEEK_SET) != 0) {
    int e = errno;
    if (f) fclose(f);
    vxcbSetError(err, 1, -1, e ? e : -1, nullptr, nullptr);
    return 0;
  }
  // A file shorter than its key plus one block holds no text.
  if (len < 32) {
    fclose(f);
    vxcbSetError(err, 1, -1, -1, nullptr, nullptr);
    return 0;
  }
  // The enciphered blocks, and one spare block that stays zero, so that the
  // text is terminated even when its last block holds no zero byte.
  int32_t cipher = static_cast<int32_t>(len - 16) & ~15;
  int32_t size = cipher + 16;
  if (!outbuf || outlen == 0) {
    fclose(f);
    return size;
  }
  unsigned char key[16];
  bool ok = outlen >= size && fread(key, 1, 16, f) == 16 &&
            fread(outbuf, 1, static_cast<size_t>(cipher), f) == static_cast<size_t>(cipher);
  int e = errno;
  fclose(f);
  if (!ok) {
    vx_wipe(key, sizeof key);
    vxcbSetError(err, 1, -1, e ? e : -1, nullptr, nullptr);
    return 0;
  }
  memset(outbuf + cipher, 0, static_cast<size_t>(outlen - cipher));
  int32_t rc = vxcbDecrypt(outbuf, cipher, key);
  vx_wipe(key, sizeof key);
  if (rc) {
    vxcbSetError(err, rc < 0 ? 17 : 19, -1, rc, nullptr, nullptr);
    return 0;
  }
  return size;
}
