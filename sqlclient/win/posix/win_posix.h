// POSIX names of the shared sources that the Windows C runtime lacks or
// spells otherwise. Signals other than the C standard's do not exist on
// Windows: the masks are empty and blocking them does nothing.
#pragma once
#include <signal.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#ifdef __cplusplus
extern "C" {
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGALRM
#define SIGALRM 14
#endif
#ifndef SIGCHLD
#define SIGCHLD 17
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SA_SIGINFO
#define SA_SIGINFO 4
#endif
typedef unsigned long sigset_t;
struct sigaction {
  void (*sa_handler)(int);
  sigset_t sa_mask;
  int sa_flags;
};
static inline int sigemptyset(sigset_t *s) { *s = 0; return 0; }
static inline int sigaddset(sigset_t *s, int n) { *s |= 1ul << (n & 31); return 0; }
#ifndef SIG_BLOCK
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2
#endif
// Without queries of the current handler: the old one reads as the
// default.
static inline int sigaction(int sig, const struct sigaction *act, struct sigaction *old) {
  if (old) {
    old->sa_handler = SIG_DFL;
    old->sa_mask = 0;
    old->sa_flags = 0;
  }
  if (act && sig > 0 && sig < NSIG && signal(sig, act->sa_handler) == SIG_ERR) return -1;
  return 0;
}
// A Windows process ends with an exit code only.
#define WIFEXITED(s) 1
#define WEXITSTATUS(s) (s)
#define WIFSTOPPED(s) 0
#define WSTOPSIG(s) 0
#define WTERMSIG(s) 0
static inline int fcvt_r(double v, int nd, int *decpt, int *sign, char *buf, size_t len) {
  return _fcvt_s(buf, len, v, nd, decpt, sign) == 0 ? 0 : -1;
}
static inline int ecvt_r(double v, int nd, int *decpt, int *sign, char *buf, size_t len) {
  return _ecvt_s(buf, len, v, nd, decpt, sign) == 0 ? 0 : -1;
}
// Standard input has no non-blocking mode here: the flag calls do
// nothing.
#define F_GETFL 3
#define F_SETFL 4
#ifndef O_NONBLOCK
#define O_NONBLOCK 0x800
#endif
static inline int fcntl(int fd, int cmd, ...) { (void)fd; return cmd == F_GETFL ? 0 : 0; }
// Whole-file locks from the current position, as lockf gives them.
#define F_ULOCK 0
#define F_LOCK 1
static inline int lockf(int fd, int cmd, long len) {
  HANDLE h = (HANDLE)_get_osfhandle(fd);
  OVERLAPPED o;
  memset(&o, 0, sizeof o);
  DWORD lo = len ? (DWORD)len : MAXDWORD, hi = len ? 0 : MAXDWORD;
  if (h == INVALID_HANDLE_VALUE) return -1;
  if (cmd == F_LOCK) return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, lo, hi, &o) ? 0 : -1;
  return UnlockFileEx(h, 0, lo, hi, &o) ? 0 : -1;
}
#ifdef __cplusplus
}
#endif
