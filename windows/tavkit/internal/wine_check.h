// The checker of the harness programs that run under wine: each failed
// check prints where and what; the exit status says whether any failed.
// Waits for windows are bounded, and dialogs are found by caption and
// driven by control id from a thread of the harness.
#ifndef TAVKIT_INTERNAL_WINE_CHECK_H
#define TAVKIT_INTERNAL_WINE_CHECK_H

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace wine_check {

inline int &failures() {
  static int n = 0;
  return n;
}

inline void fail(const char *file, int line, const std::string &what) {
  std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
  std::fflush(stdout);
  ++failures();
}

inline int finish(const char *name) {
  std::printf("%s: %s\n", name, failures() == 0 ? "passed" : "FAILED");
  return failures() == 0 ? 0 : 1;
}

// Starts a group of checks; the time since the harness started is shown.
inline void section(const char *name) {
  static DWORD start = GetTickCount();
  std::printf("-- %s (%lu ms)\n", name, static_cast<unsigned long>(GetTickCount() - start));
  std::fflush(stdout);
}

inline std::string read_file(const char *path) {
  std::string s;
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline void write_file(const char *path, const std::string &data) {
  FILE *f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

inline bool exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

struct Find {
  const char *caption;
  int must_have;      // a control id the window must hold, or 0
  int must_not_have;  // a control id it must not hold, or 0
  HWND found;
};

inline BOOL CALLBACK find_proc(HWND h, LPARAM lp) {
  Find *f = reinterpret_cast<Find *>(lp);
  DWORD pid;
  GetWindowThreadProcessId(h, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(h)) return TRUE;
  char text[256];
  GetWindowTextA(h, text, sizeof text);
  if (std::strcmp(text, f->caption) != 0) return TRUE;
  if (f->must_have != 0 && GetDlgItem(h, f->must_have) == nullptr) return TRUE;
  if (f->must_not_have != 0 && GetDlgItem(h, f->must_not_have) != nullptr) return TRUE;
  f->found = h;
  return FALSE;
}

// A visible top-level window of this process with the caption, waited for
// at most `ms` milliseconds; null when none came.
inline HWND wait_window(const char *caption, int ms, int must_have = 0, int must_not_have = 0) {
  for (int waited = 0;; waited += 50) {
    Find f{caption, must_have, must_not_have, nullptr};
    EnumWindows(find_proc, reinterpret_cast<LPARAM>(&f));
    if (f.found != nullptr || waited >= ms) return f.found;
    Sleep(50);
  }
}

// A window of a class of its own with the procedure; `param` reaches
// WM_CREATE.
inline HWND make_window(const char *class_name, WNDPROC proc, HWND parent, void *param) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = class_name;
  RegisterClassA(&wc);
  return CreateWindowA(class_name, class_name, WS_OVERLAPPED, 0, 0, 50, 50, parent, nullptr, nullptr, param);
}

// The static text of a message box (id 0xFFFF).
constexpr int kBoxText = 0xFFFF;

inline std::string item_text(HWND w, int id) {
  char text[1024] = "";
  GetDlgItemTextA(w, id, text, sizeof text);
  return text;
}

inline void press(HWND w, int id) { PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id))); }

// A message box of the caption, waited for, its text taken and the button
// pressed; "<none>" when no box came.
inline std::string answer_box(const char *caption, int button, int ms = 10000) {
  HWND box = wait_window(caption, ms, kBoxText);
  if (box == nullptr) return "<none>";
  std::string text = item_text(box, kBoxText);
  press(box, button);
  return text;
}

// A thread that runs a driver function while the harness's main thread
// sits in a modal call.
template <class F>
struct Driver {
  F fn;
  HANDLE thread;
  static DWORD WINAPI run(LPVOID p) {
    static_cast<Driver *>(p)->fn();
    return 0;
  }
  explicit Driver(F f) : fn(f), thread(CreateThread(nullptr, 0, run, this, 0, nullptr)) {}
  // Waits for the driver while serving this thread's windows: the driver
  // asks them for their captions.
  ~Driver() {
    DWORD start = GetTickCount();
    for (;;) {
      DWORD waited = GetTickCount() - start;
      if (waited >= 60000) break;
      DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 60000 - waited, QS_ALLINPUT);
      if (r != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    CloseHandle(thread);
  }
  Driver(const Driver &) = delete;
  Driver &operator=(const Driver &) = delete;
};

template <class F>
Driver<F> *drive(F f) {
  return new Driver<F>(f);
}

}  // namespace wine_check

#define CHECK(cond) \
  do { \
    if (!(cond)) wine_check::fail(__FILE__, __LINE__, #cond); \
  } while (0)
#define CHECK_EQ(a, b) \
  do { \
    long long va_ = static_cast<long long>(a), vb_ = static_cast<long long>(b); \
    if (va_ != vb_) \
      wine_check::fail(__FILE__, __LINE__, std::string(#a " == " #b ": ") + std::to_string(va_) + " vs " + std::to_string(vb_)); \
  } while (0)
#define CHECK_STR(a, b) \
  do { \
    std::string sa_ = (a), sb_ = (b); \
    if (sa_ != sb_) wine_check::fail(__FILE__, __LINE__, std::string(#a " == " #b ": \"") + sa_ + "\" vs \"" + sb_ + "\""); \
  } while (0)

#endif
