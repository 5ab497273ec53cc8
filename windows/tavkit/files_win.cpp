// Files and directories on Windows: existence tests, the shell's copy,
// delete and format operations, directories, sizes, locks, substituted
// drives and temporary names.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/nocase.h"

#include <shellapi.h>
#include <shlobj.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <string>

namespace {

DWORD attributes(const char *path) {
  // An empty removable drive would otherwise ask the user.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  DWORD a = GetFileAttributesA(path);
  SetErrorMode(old);
  return a;
}

// A list of one path for the shell's file operations: ended by two zeros.
std::string one_path_list(const std::string &p) { return p + std::string(2, '\0'); }

long saturate(ULONGLONG v) { return v > static_cast<ULONGLONG>(LONG_MAX) ? LONG_MAX : static_cast<long>(v); }

}  // namespace

extern "C" {

int TK_API tk_exist(const char *path) { return path != nullptr && attributes(path) != INVALID_FILE_ATTRIBUTES; }

int TK_API tk_isDir(const char *path) {
  if (path == nullptr) return 0;
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int TK_API tk_isFile(const char *path) {
  if (path == nullptr) return 0;
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int TK_API tk_xcopy(HWND window, const char *source, const char *target, const char *name, int confirm) {
  if (source == nullptr || target == nullptr || tkos::equal_nocase(source, target)) return 0;
  std::string from = name != nullptr ? std::string(source) + "\\" + name : std::string(source);
  std::string src = one_path_list(from), dst = one_path_list(target);
  SHFILEOPSTRUCTA op{};
  op.hwnd = window;
  op.wFunc = FO_COPY;
  op.pFrom = src.c_str();
  op.pTo = dst.c_str();
  op.fFlags = FOF_SILENT | FOF_NOERRORUI;
  if (confirm == 0) op.fFlags |= FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
  return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

int TK_API tk_CpFile2(const char *source, const char *target) { return tk_xcopy(nullptr, source, target, nullptr, 0); }

int TK_API tk_fdformat(HWND window, int drive, int keep_error_mode) {
  UINT number = static_cast<UINT>((drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive) - 'A');
  UINT old = 0;
  if (keep_error_mode == 0) old = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD r = SHFormatDrive(window, number, SHFMT_ID_DEFAULT, 0);
  if (keep_error_mode == 0) SetErrorMode(old);
  return r != SHFMT_ERROR && r != SHFMT_CANCEL && r != SHFMT_NOFORMAT;
}

int TK_API tk_chdir(const char *path) {
  if (path == nullptr) return -1;
  char c = path[0];
  if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':') {
    if (_chdrive(tkos::fold(c) - 'a' + 1) != 0) return 0;
  }
  return SetCurrentDirectoryA(path) != 0;
}

int TK_API tk_mkdir(const char *path, int make_parents) {
  if (path == nullptr) return 0;
  if (tk_isDir(path)) return 1;
  if (make_parents) {
    std::string copy = path;
    // Beyond the fourth character: a drive root ("C:\") and the two leading
    // separators of a network name are not directories to make.
    for (size_t i = 4; i < copy.size(); ++i) {
      if (copy[i] != '\\' && copy[i] != '/') continue;
      copy[i] = '\0';
      CreateDirectoryA(copy.c_str(), nullptr);
      copy[i] = '\\';
    }
  }
  if (tk_isDir(path)) return 1;
  return CreateDirectoryA(path, nullptr) != 0;
}

int TK_API tk_rmdir(const char *path) {
  if (path == nullptr) return 0;
  std::string copy = path;
  if (!copy.empty() && (copy.back() == '\\' || copy.back() == '/')) copy.pop_back();
  if (copy.empty() || !tk_isDir(copy.c_str())) return 1;
  std::string list = one_path_list(copy);
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

long TK_API tk_GetDiskFreeSpace(const char *path) {
  if (path == nullptr || path[0] == '\0') return 0;
  char root[] = {path[0], ':', '\\', '\0'};
  DWORD spc, bps, free_clusters, total;
  if (!GetDiskFreeSpaceA(root, &spc, &bps, &free_clusters, &total)) return 0;
  return saturate(static_cast<ULONGLONG>(spc) * bps * free_clusters);
}

long TK_API tk_GetFileSize(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (path == nullptr || !GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return -1;
  return saturate((static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

int TK_API tk_IsLock(const char *path) {
  if (path == nullptr) return 1;
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(h);
  return 0;
}

int TK_API tk_GetRealPath(const char *path, char *out) {
  if (path == nullptr || out == nullptr || path[0] == '\0' || path[1] == '\0') return 0;
  char drive[] = {path[0], path[1], '\0'};
  char target[1024];
  if (QueryDosDeviceA(drive, target, sizeof target) == 0) return 0;
  if (std::strncmp(target, "\\??\\", 4) != 0) return 0;
  size_t n = std::strlen(target + 4);
  if (n >= 256) return 0;  // the caller's buffer holds 256 bytes
  std::memcpy(out, target + 4, n + 1);
  return 1;
}

char *TK_API tk_TmpDir(void) {
  char dir[MAX_PATH];
  const char *tmp = std::getenv("TMP");
  if (tmp != nullptr && tk_isDir(tmp) && std::strlen(tmp) < sizeof dir) {
    std::strcpy(dir, tmp);
  } else if (GetCurrentDirectoryA(sizeof dir, dir) > 0 && dir[1] == ':' && tk_isDir((dir[3] = '\0', dir))) {
    dir[2] = '\\';
  } else {
    std::strcpy(dir, ".");
  }
  size_t n = std::strlen(dir);
  const char *sep = (n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == '/')) ? "" : "\\";
  unsigned start = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (unsigned i = 0; i < 10000; ++i) {
    char name[MAX_PATH + 32];
    int len = std::snprintf(name, sizeof name, "%s%ssts_%u", dir, sep, (start + i) % 100000000u);
    if (len < 0 || len >= MAX_PATH) return nullptr;
    if (tk_exist(name)) continue;
    char *out = nullptr;
    if (!tk_CharMalloc(&out, len)) return nullptr;
    std::memcpy(out, name, static_cast<size_t>(len) + 1);
    return out;
  }
  return nullptr;
}

}  // extern "C"
