// The runtime's signal handlers: which signals it catches, taking them down
// and putting them back around foreign code, and the process exit. The
// handlers only record requests and call the interrupt routines, which act
// at once only when that is safe.
#include "runtime/progmgmt/signals.h"

#include <errno.h>
#include <initializer_list>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cobexec/osrt.h"
#include "cobexec/xconfig.h"
#include "runtime/progmgmt/linkguard.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/rtvars.h"
#include "runtime/progmgmt/runstats.h"

int AsignalHandlers = 1;
int AsignalsRegistered = 0;
int Ausr1_count = 0;

namespace {

constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGBUS,  SIGFPE, SIGUSR1,
                            SIGSEGV, SIGUSR2, SIGPIPE, SIGTERM, SIGTSTP, SIGSYS};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The faults that MAV takes down and puts back.
constexpr int kFaultSignals[] = {SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGSYS};

enum Preserve { kPreserveNone = 0, kPreserveMav = 1, kPreserveAll = 2 };

struct sigaction g_saved[kSignalCount];
bool g_saved_valid[kSignalCount];
bool g_suspend_installed = false;
bool g_faults_left_to_vm = false;

// SIGSEGV, SIGBUS and SIGFPE belong to a running Java virtual machine.
bool left_to_vm(int sig) {
  return g_faults_left_to_vm && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE);
}
int g_no_console = 0;

int slot_of(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

// Each action has an empty mask and resets itself to the default on
// delivery; the handlers that must stay put set themselves again.
void set_action(int sig, void (*handler)(int), bool save) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESETHAND;
  const int slot = slot_of(sig);
  if (save && slot >= 0) {
    if (sigaction(sig, &act, &g_saved[slot]) == 0) g_saved_valid[slot] = true;
  } else {
    sigaction(sig, &act, nullptr);
  }
}

void on_segment_fault(int sig, siginfo_t *info, void *context);

// SIGSEGV as set_action sets the others, with the fault address passed.
void set_fault_action(bool save) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_sigaction = on_segment_fault;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESETHAND | SA_SIGINFO;
  const int slot = slot_of(SIGSEGV);
  if (save && slot >= 0) {
    if (sigaction(SIGSEGV, &act, &g_saved[slot]) == 0) g_saved_valid[slot] = true;
  } else {
    sigaction(SIGSEGV, &act, nullptr);
  }
}

void restore(int sig) {
  if (left_to_vm(sig)) return;
  const int slot = slot_of(sig);
  if (slot >= 0 && g_saved_valid[slot]) sigaction(sig, &g_saved[slot], nullptr);
}

void record(int sig) {
  AcobolSignalNumber = sig;
  AcobolExitCode = 5;
}

void on_interrupt(int sig);
void on_termination(int sig);
void on_hangup(int sig);
void on_suspend(int sig);
void on_user1(int sig);
void on_statistics(int sig);
void on_alignment(int sig);
void on_memory_fault(int sig);

bool safe_mode_ignores_interrupt() { return Xconfig.safe_mode > 0 && !Adbg_ready; }

void install_interrupt(bool save) {
  set_action(SIGINT, safe_mode_ignores_interrupt() ? SIG_IGN : on_interrupt, save);
  set_action(SIGQUIT, on_interrupt, save);
}

void install_termination(bool save) {
  set_action(SIGTERM, Xconfig.safe_mode >= 2 ? SIG_IGN : on_termination, save);
}

void install_hangup(bool save) {
  const bool ignore = Xconfig.ignore_hangup || (g_no_console && Xconfig.safe_mode > 0);
  set_action(SIGHUP, ignore ? SIG_IGN : on_hangup, save);
}

void install_faults(bool save) {
  if (Aoptions.dump_core) return; // fatal signals are left to the system
  for (int sig : {SIGILL, SIGSYS}) set_action(sig, on_memory_fault, save);
  if (g_faults_left_to_vm) return;
  set_action(SIGFPE, on_memory_fault, save);
  set_fault_action(save);
  set_action(SIGBUS, on_alignment, save);
}

void install_all() {
  install_interrupt(true);
  set_action(SIGUSR1, on_user1, true);
  set_action(SIGUSR2, on_statistics, true);
  if (!g_no_console) {
    // Only a character terminal can be suspended, and only when nobody
    // before the runtime took SIGTSTP over.
    const int slot = slot_of(SIGTSTP);
    set_action(SIGTSTP, SIG_IGN, true);
    const struct sigaction &found = g_saved[slot];
    if (g_saved_valid[slot] && !(found.sa_flags & SA_SIGINFO) && found.sa_handler == SIG_DFL) {
      set_action(SIGTSTP, on_suspend, false);
      g_suspend_installed = true;
    }
  }
  install_hangup(true);
  install_termination(true);
  install_faults(true);
  if (!Aoptions.dump_core) set_action(SIGPIPE, SIG_IGN, true);
}

void restore_signal_handlers() {
  for (int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGUSR2}) restore(sig);
  if (g_suspend_installed) restore(SIGTSTP);
  restore(SIGHUP);
  restore(SIGTERM);
  if (!Aoptions.dump_core)
    for (int sig : {SIGFPE, SIGBUS, SIGSEGV, SIGILL, SIGSYS, SIGPIPE}) restore(sig);
}

void on_interrupt(int sig) {
  const int saved_errno = errno;
  record(sig);
  set_action(SIGINT, SIG_IGN, false);
  set_action(SIGQUIT, SIG_IGN, false);
  A_interrupt();
  install_interrupt(false);
  errno = saved_errno;
}

void on_termination(int sig) {
  const int saved_errno = errno;
  record(sig);
  set_action(SIGTERM, SIG_IGN, false);
  Xconfig.safe_mode = 0; // so that the request is honoured
  A_interrupt();
  install_termination(false);
  errno = saved_errno;
}

void on_hangup(int sig) {
  const int saved_errno = errno;
  record(sig);
  set_action(SIGHUP, SIG_IGN, false);
  if (g_no_console) A_interrupt();
  else A_hangup();
  install_hangup(false);
  errno = saved_errno;
}

void on_suspend(int) {
  const int saved_errno = errno;
  w_set_fgbg(8, 1); // the exit colours
  w_reset_term();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  signal(SIGTSTP, SIG_DFL);
  kill(getpid(), SIGTSTP);
  // Continued.
  set_action(SIGTSTP, on_suspend, false);
  w_set_fgbg(0, 0);
  wb_set_term();
  w_refresh(0, 0, 999, 999);
  errno = saved_errno;
}

void on_user1(int) {
  const int saved_errno = errno;
  set_action(SIGUSR1, on_user1, false);
  ++Ausr1_count;
  A_hangup();
  if (Ausr1_count >= 2) {
    // A read blocked on one of these sockets returns.
    Asocket_close(Aoptions.thin_socket);
    Asocket_close(Aoptions.rcl_socket);
    Asocket_close(Aoptions.external_socket);
  }
  errno = saved_errno;
}

void on_statistics(int) {
  const int saved_errno = errno;
  set_action(SIGUSR2, on_statistics, false);
  Arun_stats_request();
  errno = saved_errno;
}

void on_alignment(int sig) {
  record(sig);
  Abus_error();
}

void on_memory_fault(int sig) {
  record(sig);
  Amemory_error();
}

// A fault inside the unpassed-LINKAGE range is the use of an item the
// caller did not pass: reported as such, as the checked paths report it.
void on_segment_fault(int sig, siginfo_t *info, void *) {
  if (info && Ais_unpassed_linkage(info->si_addr)) {
    record(sig);
    Aunpassed_linkage_used();
    return;
  }
  on_memory_fault(sig);
}

// System calls interrupted by SIGALRM fail with EINTR instead of restarting.
void alarm_interrupts_calls() {
  struct sigaction act;
  if (sigaction(SIGALRM, nullptr, &act) != 0) return;
  act.sa_flags &= ~SA_RESTART;
  sigaction(SIGALRM, &act, nullptr);
}

}  // namespace

int machine_error(void) { return errno; }

void Asignals_leave_faults_to_vm(void) { g_faults_left_to_vm = true; }

extern "C" {

COBEXEC_API void os_init(int no_console) {
  g_no_console = no_console;
  // A second call must not save the runtime's own handlers as the old ones.
  if (AsignalHandlers && !AsignalsRegistered) {
    install_all();
    AsignalsRegistered = 1;
  }
  alarm_interrupts_calls();
}

COBEXEC_API void os_finish(void) {
  if (!Afiles_started()) return;
  i_exit();
  FSI_r_exit();
}

COBEXEC_API void os_exit(int status) {
  if (AsignalsRegistered) {
    restore_signal_handlers();
    AsignalsRegistered = 0;
  }
  exit(status);
}

COBEXEC_API int zak_unreg_sig_handlers(void) {
  if (!AsignalHandlers || !AsignalsRegistered) return -1;
  switch (A_preserve_signal_handlers) {
    case kPreserveMav:
      if (!Aoptions.dump_core)
        for (int sig : kFaultSignals) restore(sig);
      break;
    case kPreserveAll:
      restore_signal_handlers();
      break;
    default:
      break;
  }
  AsignalsRegistered = 0;
  return 0;
}

COBEXEC_API int zak_reg_sig_handlers(void) {
  if (!AsignalHandlers || AsignalsRegistered) return -1;
  switch (A_preserve_signal_handlers) {
    case kPreserveMav:
      install_faults(true);
      break;
    case kPreserveAll:
      install_all();
      break;
    default:
      break;
  }
  AsignalsRegistered = 1;
  return 0;
}

COBEXEC_API void Acall_old_signal_handler(int signal_number) {
  if (!AsignalHandlers) return;
  const int slot = slot_of(signal_number);
  if (slot < 0 || !g_saved_valid[slot]) return;
  const struct sigaction &old = g_saved[slot];
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction) old.sa_sigaction(signal_number, nullptr, nullptr);
    return;
  }
  if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler)
    old.sa_handler(signal_number);
}

}  // extern "C"
