// The process and run-unit routines: running commands, replacing the
// runtime with a shell command, facts about the process, the running
// program and its caller, the called-object lists and the subsystems.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/list.h"
#include "kelmo/message.h"
#include "kelmo/process.h"
#include "kelmo/statusw.h"
#include "cobexec/xconfig.h"
#include "runtime/internal/call.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/services.h"
#include "runtime/internal/command.h"
#include "runtime/internal/program.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "runtime/lib/displayhost.h"
#include "runtime/lib/routines.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/progmgmt/clientparam.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "runtime/internal/msgtext.h"

namespace {

constexpr char kDisplayPrefix[] = "@[DISPLAY]:";
constexpr size_t kDisplayPrefixLength = sizeof kDisplayPrefix - 1;


// Up to limit bytes of the item, as they are (no cut at white space).
std::string item_text(const ArgumentDescriptor &a, size_t limit) {
  if (!a.a_address || a.a_size <= 0) return std::string();
  size_t n = static_cast<size_t>(a.a_size);
  if (n > limit) n = limit;
  return std::string(reinterpret_cast<const char *>(a.a_address), n);
}

void put_be(unsigned char *p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

// The item filled with text, cut to its size and padded with spaces.
void fill_text(const ArgumentDescriptor &a, const char *text) {
  if (!a.a_address || a.a_size <= 0) return;
  const size_t room = static_cast<size_t>(a.a_size);
  const size_t n = strnlen(text, room);
  memcpy(a.a_address, text, n);
  memset(a.a_address + n, ' ', room - n);
}

}  // namespace

bool Anumeric_type(int type) {
  return (type >= NumUnsigned && type <= NativeUnsigned) || type == Float ||
         (type >= NativeVSigned && type <= BigFloat) || (type >= NatNumUnsigned && type <= NatNumSepLead);
}

// A character terminal gives a command a normal screen, in the colours of
// the colour map's bytes 8 and 9, and gets its screen mode back afterwards.
void Aleave_screen_for_command() {
  const unsigned char *map = &colormap[0][0];
  w_set_fgbg(map[8], map[9]);
  w_reset_term();
}

void Areturn_to_screen() {
  w_set_fgbg(0, 0);
  w_set_term();
}

// ---- Commands ----

int c_system(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  if (Anumeric_type(args[0].a_type)) Abad_param(name);
  long flags = argc == 2 ? Ac_int_param(name, &args[1]) : 0;
  std::string command = item_text(args[0], 1024);
  while (!command.empty()) {
    const unsigned char c = static_cast<unsigned char>(command.back());
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') break;
    command.pop_back();
  }
  bool for_host = (flags & 128) != 0;
  if (command.compare(0, kDisplayPrefixLength, kDisplayPrefix) == 0) {
    for_host = true;
    if (Adisplay_host()) command.erase(0, kDisplayPrefixLength);
  }
  int64_t *rc = Astdlib_return_code();
  if (for_host && Adisplay_host()) {
    *rc = Adisplay_host_execute(command.c_str(), static_cast<int>(flags & ~128L));
    return 0;
  }
  // The command is the program's own: it runs as given, through the shell.
  if (flags & 2) {
    *rc = Astart_program(command.c_str(), static_cast<int>(flags));
    return 0;
  }
  Aleave_screen_for_command();
  *rc = Astart_program(command.c_str(), static_cast<int>(flags));
  Areturn_to_screen();
  return 0;
}

int c_run(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  if (Anumeric_type(args[0].a_type)) Abad_param(name);
  const std::string command = item_text(args[0], 256);
  int64_t *rc = Astdlib_return_code();
  if (Adisplay_host() && command.compare(0, kDisplayPrefixLength, kDisplayPrefix) == 0) {
    *rc = Adisplay_host_execute(command.c_str() + kDisplayPrefixLength, 0x11);
    return 0;
  }
  *rc = -1;
  return 0;
}

int c_chain(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1 || Anumeric_type(args[0].a_type)) Abad_param(name);
  std::string command = item_text(args[0], static_cast<size_t>(args[0].a_size > 0 ? args[0].a_size : 0));
  while (!command.empty() && command.back() == ' ') command.pop_back();
  if (command.empty()) Abad_param(name);
  if (command.size() > 255) command.resize(255);
  const char *env = getenv("SHELL");
  const std::string shell = env && *env ? env : "/bin/sh";
  Ashutdown_for_chain();
  execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char *>(nullptr));
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(text, message_get(862, 0, "\nUnable to load '%1'\n"), shell.c_str());
  fputs(text, stderr);
  fflush(stderr);
  _exit(255);
}

// ---- Process and program facts ----

int c_getpid(const char *name, int argc, ArgumentDescriptor *, int) {
  if (argc != 0) Abad_param(name);
  *Astdlib_return_code() = getpid();
  return 0;
}

int c_lockpid(const char *name, int argc, ArgumentDescriptor *, int) {
  if (argc != 0) Abad_param(name);
  *Astdlib_return_code() = Alock_pid;
  return 0;
}

int c_narg(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1 || (args[0].a_type != BinarySigned && args[0].a_type != BinaryUnsigned) ||
      args[0].a_size != 2 || !args[0].a_address)
    Abad_param(name);
  const int count = ApPTInfo ? ApPTInfo->arg_count : 0;
  put_be(args[0].a_address, static_cast<uint64_t>(count), 2);
  return 0;
}

int c_paramsize(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1) Abad_param(name);
  const long n = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  *rc = -1;
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->params || n < 1 || n > r->arg_count) return 0;
  if (r->caller_kind == kCallerRunUnit && r->param_owner != 2) return 0;
  *rc = static_cast<long>(r->params[n - 1].length);
  return 0;
}

int c_calledby(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1) Abad_param(name);
  char caller[1024];
  const int result = Aget_caller(caller, sizeof caller, strcmp(name, "C$CALLERFILENAME") == 0);
  *Astdlib_return_code() = result;
  fill_text(args[0], result == 1 ? caller : "");
  return 0;
}

int c_myfile(const char *, int argc, ArgumentDescriptor *args, int) {
  char file[267];
  int64_t *rc = Astdlib_return_code();
  if (Aget_programname(file, sizeof file) != 0) {
    *rc = -1;
    return 0;
  }
  *rc = 1;
  if (argc >= 1) fill_text(args[0], file);
  return 0;
}

// ---- Called-object lists ----

namespace {

struct CalledObjList {
  int32_t id;
  int32_t position;
};
constexpr int kListSlots = 256;
CalledObjList *g_lists[kListSlots];
int32_t g_list_counter;

CalledObjList *find_info(int32_t id) {
  for (CalledObjList *l : g_lists)
    if (l && l->id == id) return l;
  return nullptr;
}
void remove_info(int32_t id) {
  for (CalledObjList *&l : g_lists)
    if (l && l->id == id) {
      delete l;
      l = nullptr;
    }
}
CalledObjList **free_slot() {
  for (CalledObjList *&l : g_lists)
    if (!l) return &l;
  return nullptr;
}

}  // namespace

int c_list_calledobj(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  switch (op) {
    case 1: {
      // A full table keeps nothing: an id that could never be found would
      // leave a record no close can reach.
      CalledObjList **slot = free_slot();
      if (!slot) {
        *rc = 0;
        return 0;
      }
      *slot = new CalledObjList{++g_list_counter, 0};
      *rc = (*slot)->id;
      return 0;
    }
    case 2: {
      if (argc != 6) Abad_param(name);
      CalledObjList *l = find_info(static_cast<int32_t>(Ac_int_param(name, &args[1])));
      if (!l) {
        *rc = 1;
        return 0;
      }
      *rc = 0;
      ThreadRecord *t = ApCurThread;
      int index = 0;
      if (t && t->program_list) {
        for (AListNode *n = t->program_list->first; n; n = n->next) {
          auto *r = static_cast<ProgramThreadInfo *>(n->data);
          if (!r || !r->program) continue;
          if (index++ != l->position) continue;
          ProgramRecord *p = r->program;
          fill_text(args[2], p->name);
          fill_text(args[3], p->filename ? p->filename : "");
          fill_text(args[4], p->dir ? p->dir : "");
          Ac_int_to_arg(&args[5], p->cancelled ? 1 : 0);
          ++l->position;
          return 0;
        }
      }
      fill_text(args[2], "");
      fill_text(args[3], "");
      fill_text(args[4], "");
      Ac_int_to_arg(&args[5], 0);
      return 0;
    }
    case 3:
      if (argc != 2) Abad_param(name);
      remove_info(static_cast<int32_t>(Ac_int_param(name, &args[1])));
      *rc = 0;
      return 0;
    default:
      Abad_param(name);
  }
}

// ---- Subsystems ----

namespace {

// One registered subsystem: its id and the program name it was started
// with. The active ids are bits of a byte array that grows one zero byte
// at a time; bit id-1 is set while the subsystem is active.
struct Subsystem {
  uint16_t id;
  std::string program;
  ThreadRecord *owner;
};
std::vector<Subsystem> g_subsystems;
std::vector<unsigned char> g_active;

bool active(int id) {
  const size_t bit = static_cast<size_t>(id - 1);
  return id >= 1 && bit / 8 < g_active.size() && (g_active[bit / 8] >> (bit % 8) & 1);
}
void set_active(int id, bool on) {
  const size_t bit = static_cast<size_t>(id - 1);
  if (on) g_active[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
  else g_active[bit / 8] &= static_cast<unsigned char>(~(1u << (bit % 8)));
}

bool loaded_in_thread(const char *prefix, size_t n) {
  ThreadRecord *t = ApCurThread;
  if (!t || !t->program_list) return false;
  for (AListNode *node = t->program_list->first; node; node = node->next) {
    auto *r = static_cast<ProgramThreadInfo *>(node->data);
    if (!r || !r->program) continue;
    const char *call_name = r->program->callname ? r->program->callname : r->program->name;
    if (strncmp(call_name, prefix, n) == 0 && strlen(call_name) >= n) return true;
  }
  return false;
}

}  // namespace

int Asubsystem_of_name(const char *call_name) {
  if (!call_name) return 0;
  for (const Subsystem &s : g_subsystems)
    if (s.program == call_name) return s.id;
  return 0;
}

int cbl_subsystem(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  switch (op) {
    case 0: {
      if (argc != 2 || !args[1].a_address || args[1].a_size < 4) Abad_param(name);
      unsigned char *rec = args[1].a_address;
      size_t n = static_cast<size_t>(rec[2] << 8 | rec[3]);
      if (n > static_cast<size_t>(args[1].a_size) - 4) Abad_param(name);
      const std::string program(reinterpret_cast<const char *>(rec + 4), n);
      if (loaded_in_thread(program.c_str(), n)) {
        *rc = 4;
        return 0;
      }
      if (g_active.empty()) g_active.push_back(0);
      int id = 1;
      while (active(id)) ++id;
      if (static_cast<size_t>(id - 1) / 8 >= g_active.size()) g_active.push_back(0);
      g_subsystems.push_back({static_cast<uint16_t>(id), program, ApCurThread});
      set_active(id, true);
      put_be(rec, static_cast<uint64_t>(id), 2);
      *rc = 0;
      return 0;
    }
    case 1: {
      if (argc != 2) Abad_param(name);
      const long id = Ac_int_param(name, &args[1]);
      if (g_active.empty() || id < 1 || !active(static_cast<int>(id))) {
        *rc = 1;
        return 0;
      }
      for (auto it = g_subsystems.begin(); it != g_subsystems.end(); ++it)
        if (it->id == id) {
          g_subsystems.erase(it);
          break;
        }
      set_active(static_cast<int>(id), false);
      cancel_all_subsystem(static_cast<int>(id));
      bool any = false;
      for (unsigned char b : g_active) any = any || b;
      if (!any) std::vector<unsigned char>().swap(g_active);
      *rc = 0;
      return 0;
    }
    case 2:
      if (Apgm) Apgm->subsystem = 0;
      *rc = 0;
      return 0;
    default:
      Abad_param(name);
  }
}

// ---- Configuration and bridges ----

int c_config(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2 || Ac_int_param(name, &args[0]) != 1) Abad_param(name);
  char file[1025] = "";
  if (argc == 2) c_filename_param(name, &args[1], file, sizeof file);
  ACDefaultVariables(0, 1);
  if (argc == 1) {
    if (Xconfig.config_file[0]) ACLoadFile(Xconfig.config_file, 0, 0, 1);
  } else if (file[0]) {
    ACLoadFile(file, 0, 0, 1);
  }
  return 0;
}

int c_java(const char *name, int argc, ArgumentDescriptor *args, int) {
  *Astdlib_return_code() = ACallJavaMethod(name, argc, args);
  return 0;
}

int c_morva(const char *name, int argc, ArgumentDescriptor *args, int) { return c_python(name, argc, args); }

// C$ASYNCRUN and C$ASYNCPOLL belong to the remote-call client; without its
// asynchronous entry nothing runs.
int c_asyncrun(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (!ZakConnectCallASyncFunc) return 0;
  // The client takes its own parameter type: the descriptors copied (their
  // data stays where it is, and comes back through the addresses).
  constexpr int kMaxArgs = 255;
  ZakConnectParam params[kMaxArgs + 1] = {};
  if (argc < 0 || !args) argc = 0;
  if (argc > kMaxArgs) argc = kMaxArgs;
  for (int i = 0; i < argc; ++i) params[i] = client_param(args[i]);
  return ZakConnectCallASyncFunc(name, argc, params);
}
