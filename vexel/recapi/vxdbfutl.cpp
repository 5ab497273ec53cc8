// File utilities of the record API: copy, delete and rename of plain
// files, the directory search, directory creation and path comparison.
// None of them keeps a last error.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxfname.h"

namespace {

constexpr size_t kBlock = 4096;
constexpr int32_t kReduced = 255;

// The next entry of the search that is not a directory, or null.
const char *next_file(pVXDBFF st) {
  if (!st->dir) return nullptr;
  size_t plen = std::strlen(st->path);
  for (;;) {
    dirent *e = readdir(static_cast<DIR *>(st->dir));
    st->entry = e;
    if (!e) return nullptr;
    size_t n = std::strlen(e->d_name);
    // The joined text keeps to its area; a longer name ends the search
    // rather than being cut or written past it.
    if (plen + n >= sizeof st->entrybuf) return nullptr;
    std::memcpy(st->entrybuf, st->path, plen);
    std::memcpy(st->entrybuf + plen, e->d_name, n + 1);
    struct stat sb;
    if (stat(st->entrybuf, &sb) != 0) return nullptr;
    if (S_ISDIR(sb.st_mode)) continue;
    return st->entrybuf + plen;
  }
}

int32_t compare(const char *a, const char *b, int32_t insensitive) {
  char ra[kReduced + 1] = {0}, rb[kReduced + 1] = {0};
  vxReducePath(a ? a : "", ra, kReduced, insensitive);
  vxReducePath(b ? b : "", rb, kReduced, insensitive);
  return std::strncmp(ra, rb, kReduced);
}

}  // namespace

VX_API VXDBRET vxdbCopyFile(const char *source, const char *destination) {
  if (!source || !destination) return VXDBRET_CANTCOPY;
  FILE *in = std::fopen(source, "rb");
  if (!in) return VXDBRET_CANTCOPY;
  FILE *out = std::fopen(destination, "wb");
  if (!out) {
    std::fclose(in);
    return VXDBRET_CANTCOPY;
  }
  char buf[kBlock];
  VXDBRET r = VXDBRET_OK;
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
    if (std::fwrite(buf, 1, n, out) != n) {
      r = VXDBRET_CANTCOPY;
      break;
    }
  }
  if (std::ferror(in)) r = VXDBRET_CANTCOPY;
  std::fclose(in);
  if (std::fclose(out) != 0) r = VXDBRET_CANTCOPY;
  return r;
}

VX_API VXDBRET vxdbDeleteFile(const char *file) {
  return file && std::remove(file) == 0 ? VXDBRET_OK : VXDBRET_CANTDELETE;
}

VX_API VXDBRET vxdbRenameFile(const char *source, const char *destination) {
  VXDBRET r = vxdbCopyFile(source, destination);
  return r ? r : vxdbDeleteFile(source);
}

VX_API const char *vxdbFindFirstFile(pVXDBFF st, const char *path) {
  if (!st || !path) return nullptr;
  std::memset(st, 0, sizeof *st);
  size_t n = std::strlen(path);
  if (n >= sizeof st->path) return nullptr;
  std::memcpy(st->path, path, n + 1);
  st->dir = opendir(path);
  return next_file(st);
}

VX_API const char *vxdbFindNextFile(pVXDBFF st) { return st ? next_file(st) : nullptr; }

VX_API VXDBRET vxdbFindClose(pVXDBFF st) {
  if (st && st->dir) closedir(static_cast<DIR *>(st->dir));
  if (st) st->dir = st->entry = nullptr;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCreateDir(const char *path) {
  return path && mkdir(path, 0777) == 0 ? VXDBRET_OK : VXDBRET_CANTCREATE;
}

VX_API void _vxdbReducePath(const char *in, char *out, int32_t length, int32_t insensitive) {
  if (!in || !out || length <= 0) return;
  vxReducePath(in, out, length, insensitive);
}

VX_API int32_t _vxdbPathCmp(const char *a, const char *b) { return compare(a, b, 0); }
VX_API int32_t _vxdbPathiCmp(const char *a, const char *b) { return compare(a, b, 1); }
