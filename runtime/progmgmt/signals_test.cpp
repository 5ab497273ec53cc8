// Tests of the runtime's signal table, taking the handlers down and putting
// them back, the handlers' records and the process exit.
#include "runtime/progmgmt/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "cobexec/osrt.h"
#include "kelmo/config.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CommandLine;
using cobexec::testing::in_child;

// Checks which action each signal has after os_init, and how the actions found before it are
// saved, called and put back. Tests plant their earlier handlers first and then call os_init. They
// read the outcome back with sigaction, often reduced by disposition to one of these values, which
// start at 1 so that 0 can mean a failed query. Several scenarios run inside in_child and hand
// back a number for the parent to compare, so their signal changes stay out of the test process.
enum Disposition { kDefault = 1, kIgnored = 2, kHandled = 3 };

int disposition(int sig) {
  struct sigaction act;
  if (sigaction(sig, nullptr, &act) != 0) return 0;
  // This flag is tested first because with it set the routine is in sa_sigaction, which may share
  // storage with sa_handler; sa_handler means nothing then.
  if (act.sa_flags & SA_SIGINFO) return kHandled;
  if (act.sa_handler == SIG_DFL) return kDefault;
  if (act.sa_handler == SIG_IGN) return kIgnored;
  return kHandled;
}

TEST(Signals, TableAfterOsInit) {
  RUN_ALONE();
  // One row is one start: the options in line are parsed, no_console goes to os_init, and sig must
  // end with the expected action. For example, one "-s" leaves SIGTERM handled, while "-ss" and
  // "-s -s" both make it ignored, so the option counts its repeats.
  struct Case {
    const char *line;
    int no_console;
    int sig;
    int expected;
  };
  // The action each option leaves on each signal.
  const Case kCases[] = {
      {"", 0, SIGINT, kHandled},       {"-s", 0, SIGINT, kIgnored},
      {"", 0, SIGQUIT, kHandled},      {"-s", 0, SIGQUIT, kHandled},
      {"", 0, SIGTERM, kHandled},      {"-s", 0, SIGTERM, kHandled},
      {"-ss", 0, SIGTERM, kIgnored},   {"-s -s", 0, SIGTERM, kIgnored},
      {"", 0, SIGHUP, kHandled},       {"-h", 0, SIGHUP, kIgnored},
      {"-s", 1, SIGHUP, kIgnored},     {"-s", 0, SIGHUP, kHandled},
      {"", 1, SIGHUP, kHandled},       {"", 0, SIGUSR1, kHandled},
      {"", 0, SIGUSR2, kHandled},      {"", 0, SIGTSTP, kHandled},
      {"", 1, SIGTSTP, kDefault},      {"", 0, SIGSEGV, kHandled},
      {"", 0, SIGFPE, kHandled},       {"", 0, SIGILL, kHandled},
      {"", 0, SIGSYS, kHandled},       {"", 0, SIGBUS, kHandled},
      {"", 0, SIGPIPE, kIgnored},      {"-z", 0, SIGPIPE, kDefault},
      {"-z", 0, SIGFPE, kDefault},     {"-z", 0, SIGBUS, kDefault},
      {"--no-signal-handlers", 0, SIGTERM, kDefault},
      {"--no-signal-handlers", 0, SIGINT, kDefault},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.line) + " no console " + std::to_string(c.no_console) +
                 " signal " + std::to_string(c.sig));
    EXPECT_EQ(in_child([&] {
                // Start from the defaults whatever the test runner installed.
                for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGTSTP, SIGSEGV,
                              SIGFPE, SIGILL, SIGSYS, SIGBUS, SIGPIPE})
                  signal(s, SIG_DFL);
                // Parsing comes before os_init, which chooses the actions from the options already
                // read.
                CommandLine line(c.line);
                line.parse();
                os_init(c.no_console);
                return disposition(c.sig);
              }),
              c.expected);
  }
}

// Without SA_RESTART a blocking system call that the alarm interrupts can fail with EINTR instead
// of being resumed by the kernel. The flag is planted here so that its absence afterwards is the
// work of os_init.
TEST(Signals, AlarmNoLongerRestartsCalls) {
  struct sigaction act = {};
  act.sa_handler = [](int) {};
  act.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &act, nullptr);
  os_init(0);
  struct sigaction now;
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_FALSE(now.sa_flags & SA_RESTART);
}

// A handler receives nothing but the signal number, so it reports to the test through these
// globals.
int g_old_calls = 0;
int g_old_signal = 0;
void old_handler(int sig) {
  ++g_old_calls;
  g_old_signal = sig;
}

TEST(Signals, OldHandlerIsKeptAndCalled) {
  RUN_ALONE();
  signal(SIGTERM, old_handler);
  // Makes sure that no alarm routine from earlier in the process is found by os_init; the call for
  // SIGALRM below must leave the count at 2.
  signal(SIGALRM, SIG_DFL);
  os_init(0);
  EXPECT_EQ(disposition(SIGTERM), kHandled);
  Acall_old_signal_handler(SIGTERM);
  EXPECT_EQ(g_old_calls, 1);
  EXPECT_EQ(g_old_signal, SIGTERM);
  os_init(0); // a second start keeps the old routine as the saved one
  Acall_old_signal_handler(SIGTERM);
  EXPECT_EQ(g_old_calls, 2);
  Acall_old_signal_handler(SIGALRM); // no saved action
  Acall_old_signal_handler(SIGINT);  // saved action was not a routine
  EXPECT_EQ(g_old_calls, 2);
}

// A SIGTSTP found at its default becomes handled when there is a console, as the table above
// shows; one already ignored must stay ignored.
TEST(Signals, SuspendIsLeftToWhoeverTookItOver) {
  signal(SIGTSTP, SIG_IGN);
  os_init(0);
  EXPECT_EQ(disposition(SIGTSTP), kIgnored);
}

int g_info_signal = 0;
void old_info_handler(int sig, siginfo_t *, void *) { g_info_signal = sig; }

// A routine installed with SA_SIGINFO takes three arguments, so the saved action has to be called
// through that form and not as a plain handler.
TEST(Signals, OldHandlerTakingSignalInformationIsCalled) {
  RUN_ALONE();
  struct sigaction act = {};
  act.sa_sigaction = old_info_handler;
  act.sa_flags = SA_SIGINFO;
  sigaction(SIGHUP, &act, nullptr);
  os_init(0);
  Acall_old_signal_handler(SIGHUP);
  EXPECT_EQ(g_info_signal, SIGHUP);
}

TEST(Signals, TakingDownAndPuttingBackFollowsThePreserveSetting) {
  RUN_ALONE();
  struct Case {
    int preserve;
    int term_after_unreg; // SIGTERM: the runtime's or the old routine
    int segv_after_unreg;
  };
  // NONE changes only the flag; MAV gives the faults back; ALL every signal.
  const Case kCases[] = {
      {0, kHandled, kHandled},
      {1, kHandled, kDefault},
      {2, kHandled, kDefault},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.preserve);
    // The child returns 0 for success; any other number tells which step failed.
    EXPECT_EQ(in_child([&] {
                signal(SIGTERM, old_handler);
                signal(SIGSEGV, SIG_DFL);
                Adefine_runtime_variables();
                ACSetValueTinyint("A_PRESERVE_SIGNAL_HANDLERS", 0, static_cast<short>(c.preserve));
                os_init(0);
                struct sigaction runtime_term;
                sigaction(SIGTERM, nullptr, &runtime_term);
                // The two calls alternate: each returns 0 when it changes the state and -1 when
                // that state already holds, even under setting 0.
                if (zak_reg_sig_handlers() != -1) return 1; // installed already
                if (zak_unreg_sig_handlers() != 0) return 2;
                if (zak_unreg_sig_handlers() != -1) return 3;
                struct sigaction term;
                sigaction(SIGTERM, nullptr, &term);
                // disposition cannot tell the two routines apart, since both count as kHandled, so
                // the addresses are compared. Under setting 1 SIGTERM must still have the
                // runtime's routine although SIGSEGV is back at its default; only setting 2 brings
                // old_handler back.
                const bool old_back = term.sa_handler == old_handler;
                if ((c.preserve == 2) != old_back) return 4;
                if (disposition(SIGSEGV) != c.segv_after_unreg) return 5;
                if (zak_reg_sig_handlers() != 0) return 6;
                sigaction(SIGTERM, nullptr, &term);
                if (term.sa_handler != runtime_term.sa_handler) return 7;
                if (disposition(SIGSEGV) != kHandled) return 8;
                return 0;
              }),
              0);
  }
}

// Never run here: only its address matters, as the mark of the virtual machine's action.
void vm_fault_handler(int, siginfo_t *, void *) {}

// Once a Java VM runs, its SIGSEGV, SIGBUS and SIGFPE handlers stay through
// every take-down, put-back and the exit, under each preserve setting.
TEST(Signals, FaultHandlersOfAVirtualMachineStay) {
  RUN_ALONE();
  // These are the settings under which a take-down gives SIGSEGV back, so they are the ones that
  // could displace the machine's handlers.
  for (int preserve : {1, 2}) {
    SCOPED_TRACE(preserve);
    EXPECT_EQ(in_child([&] {
                Adefine_runtime_variables();
                ACSetValueTinyint("A_PRESERVE_SIGNAL_HANDLERS", 0, static_cast<short>(preserve));
                os_init(0);
                // Installed after os_init, these handlers are newer than the actions it saved;
                // putting the saved ones back would remove them.
                struct sigaction vm = {};
                vm.sa_sigaction = vm_fault_handler;
                vm.sa_flags = SA_SIGINFO;
                sigemptyset(&vm.sa_mask);
                for (int sig : {SIGSEGV, SIGBUS, SIGFPE}) sigaction(sig, &vm, nullptr);
                Asignals_leave_faults_to_vm();
                auto vm_has = [](int sig) {
                  struct sigaction now;
                  sigaction(sig, nullptr, &now);
                  return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == vm_fault_handler;
                };
                if (zak_unreg_sig_handlers() != 0) return 1;
                // The offsets keep the codes apart from the plain step numbers: SIGSEGV, 11 on
                // Linux, gives 21 here and 51 after the put-back.
                for (int sig : {SIGSEGV, SIGBUS, SIGFPE})
                  if (!vm_has(sig)) return 10 + sig;
                if (disposition(SIGILL) != kDefault) return 2;  // the others come back as before
                if (zak_reg_sig_handlers() != 0) return 3;
                for (int sig : {SIGSEGV, SIGBUS, SIGFPE})
                  if (!vm_has(sig)) return 40 + sig;
                if (disposition(SIGILL) != kHandled) return 4;
                return 0;
              }),
              0);
  }
}

// With signal handling on, one of the two calls would succeed whatever the state; -1 from both
// shows that the option blocks each direction.
TEST(Signals, RegistrationRefusedWithoutSignalHandling) {
  RUN_ALONE();
  CommandLine line("--no-signal-handlers");
  line.parse();
  os_init(0);
  EXPECT_EQ(zak_unreg_sig_handlers(), -1);
  EXPECT_EQ(zak_reg_sig_handlers(), -1);
}

TEST(Signals, TerminationIsRecordedAndTheHandlerStays) {
  RUN_ALONE();
  CommandLine line("-s");
  line.parse();
  os_init(0);
  // raise returns only after the handler has run in this thread, so the records can be read at
  // once.
  raise(SIGTERM);
  EXPECT_EQ(AcobolExitCode, 5);
  EXPECT_EQ(AcobolSignalNumber, SIGTERM);
  EXPECT_EQ(Xconfig.safe_mode, 0); // so that the request is honoured
  EXPECT_EQ(disposition(SIGTERM), kHandled);
}

TEST(Signals, InterruptReinstallsItself) {
  RUN_ALONE();
  os_init(0);
  raise(SIGINT);
  EXPECT_EQ(AcobolSignalNumber, SIGINT);
  EXPECT_EQ(disposition(SIGINT), kHandled);
  EXPECT_EQ(disposition(SIGQUIT), kHandled);
  raise(SIGQUIT);
  EXPECT_EQ(AcobolSignalNumber, SIGQUIT);
}

TEST(Signals, SecondUser1ClosesTheSockets) {
  RUN_ALONE();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // The record keeps the number fds[0], while its connection works on a duplicate made with dup.
  Aoptions.thin_socket = Asocket_from_descriptor(fds[0]);
  os_init(0);
  raise(SIGUSR1);
  EXPECT_EQ(Ausr1_count, 1);
  EXPECT_EQ(Asocket_descriptor(Aoptions.thin_socket), fds[0]);
  raise(SIGUSR1);
  EXPECT_EQ(Ausr1_count, 2);
  EXPECT_EQ(Asocket_descriptor(Aoptions.thin_socket), -1);
  char byte;
  // The duplicate is still open, so closing fds[0] alone would not give the peer an end of file.
  // Asocket_close calls shutdown first, which acts on the socket itself and so on every descriptor
  // for it.
  EXPECT_EQ(read(fds[1], &byte, 1), 0); // the peer sees the close
  // Releases the connection and its duplicate. The descriptor is already -1, so fds[0] is not
  // closed twice.
  Asocket_free(Aoptions.thin_socket);
  Aoptions.thin_socket = nullptr;
  close(fds[1]);
}

// The handler must end the process with an exit code; death by the signal itself would not satisfy
// ExitedWithCode.
TEST(Signals, MemoryFaultStopsWithItsMessage) {
  EXPECT_EXIT(
      {
        os_init(0);
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(255), "Memory access violation\n");
}

TEST(Signals, ExitPutsTheSavedActionsBack) {
  RUN_ALONE();
  EXPECT_EQ(in_child([] {
              signal(SIGTERM, old_handler);
              os_init(0);
              // Runs inside os_exit's exit, after the actions went back.
              atexit([] {
                // Exit routines run in reverse order of registration, so this one comes before any
                // that os_init registered: the actions must be back before exit is called. _exit
                // replaces the status 3 with 7 for success or 8 for failure.
                struct sigaction term;
                sigaction(SIGTERM, nullptr, &term);
                _exit(term.sa_handler == old_handler ? 7 : 8);
              });
              os_exit(3);
              return 1;
            }),
            7);
}

}  // namespace
