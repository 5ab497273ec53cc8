// The few operating-system services the OS-neutral routines need, defined
// once for Windows (os_win.cpp) and once for the native build's tests
// (os_posix.cpp).
#ifndef TAVKIT_INTERNAL_TKOS_H
#define TAVKIT_INTERNAL_TKOS_H

namespace tkos {

// The out-of-memory box of tk_CharMalloc (nothing natively).
void no_memory_box();
// 1 when the two paths name one file (same volume and file index), 0 when
// not or when either cannot be examined.
int same_file(const char *a, const char *b);
// Puts `from` in place of `to` in one step (same directory): true on
// success; on failure `to` is as it was.
bool replace_file(const char *from, const char *to);
// Deletes a file; failures are ignored.
void remove_file(const char *path);

// Native tests only: the next replace_file fails.
extern bool fail_next_replace;

}  // namespace tkos

#endif
