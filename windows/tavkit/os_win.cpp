// The OS services of the OS-neutral routines on Windows, and the library's
// entry point (attaching to a process or a thread only succeeds).
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/tkos.h"
#include "windows/tavkit/internal/tkwin.h"

#include <cstring>

namespace tkos {

bool fail_next_replace = false;

const char *host_name() {
  static char name[MAX_PATH];
  const char *cmd = GetCommandLineA();
  const char *end;
  if (*cmd == '"') {
    ++cmd;
    end = std::strchr(cmd, '"');
  } else {
    end = cmd + std::strcspn(cmd, " \t");
  }
  size_t n = end != nullptr ? static_cast<size_t>(end - cmd) : std::strlen(cmd);
  if (n >= sizeof name) n = sizeof name - 1;
  std::memcpy(name, cmd, n);
  name[n] = '\0';
  return name;
}

void no_memory_box() { MessageBoxA(nullptr, "Errore allocazione memoria !!", host_name(), MB_ICONERROR | MB_TOPMOST); }

namespace {

bool identity(const char *path, BY_HANDLE_FILE_INFORMATION *info) {
  // No access asked: the file is examined, not opened for reading.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace

int same_file(const char *a, const char *b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!identity(a, &ia) || !identity(b, &ib)) return 0;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool replace_file(const char *from, const char *to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

void remove_file(const char *path) { DeleteFileA(path); }

}  // namespace tkos

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
