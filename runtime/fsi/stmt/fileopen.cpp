// OPEN and CLOSE: the open word, the creation rules, the indexed open with
// its key verification and key map, and the closing of what is left open.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "kelmo/osfile.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/fsi/stmt/bulkadd.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/alphamap.h"
#include "runtime/fsi/stmt/stmtprologue.h"
#include "runtime/fsi/txn/stmttxn.h"
#include "runtime/fsi/stmt/filename.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

namespace cobexec::files {
namespace {

constexpr int kMaxPrimarySegments = 16;

int open_mode_bits(int mode) { return mode == 1 ? 0 : mode == 2 ? 1 : mode == 3 ? 2 : 3; }

// The open word from io_params (the options in their order of precedence).
int32_t open_word(int mode) {
  int32_t w = open_mode_bits(mode);
  const bool lock_output = mode == 2 && ACGetValueBool("LOCK_OUTPUT", 0);
  const bool mass = ACGetValueBool("MASS_UPDATE", 0) != 0;
  if (io_params & 0x1000) w |= 0x8600;
  else if ((io_params & 0x100) || (mass && ((io_params & 0x80) || lock_output))) w |= 0x600;
  else if ((io_params & 0x80) || lock_output) w |= 0x200;
  else if (io_params & 0x40) w |= 0x100;
  else if (mode == 3 && (io_params & 0x200)) w |= 0x10;
  if ((io_params & 0x800) && org() != kSequential) w |= 0x4000 | ((io_params & 0x200) ? 0x10 : 0);
  if ((io_params & 0x4000) && object_version() >= 70) w |= 0x40000;
  w |= access_mode() * 0x10000;
  return w;
}

// 1 the file must exist, 2 absent OPTIONAL INPUT, 3 create, 4 create and report "05".
int creation_rule(int mode) {
  const bool opt = optional_file();
  switch (mode) {
    case 2: return 3;
    case 1: return opt ? 2 : 1;
    case 3: return opt ? 4 : (ACGetValueBool("IO_CREATES", 0) || (Apgm && Apgm->compat == 2)) ? 3 : 1;
    default: return opt ? 4 : ACGetValueBool("EXTEND_CREATES", 0) ? 3 : 1;
  }
}

const char *layout() { return reinterpret_cast<const char *>(org_part() + 22); }
int program_keys() { return be16(org_part(), 20); }

// The keys of a layout text: each the segment part, without the duplicates digit.
struct KeyText {
  int segments;
  std::string parts;  // ",sss,oooooooooo" per segment
};
bool split_keys(const char *text, std::vector<KeyText> *out) {
  const char *p = text;
  while (*p) {
    if (strlen(p) < 4 || p[2] != ',') return false;
    KeyText k{(p[0] - '0') * 10 + (p[1] - '0'), {}};
    if (k.segments < 1) return false;
    p += 4;
    const size_t n = static_cast<size_t>(k.segments) * 15;
    if (strlen(p) < n) return false;
    k.parts.assign(p, n);
    p += n;
    out->push_back(std::move(k));
    if (*p == ',') ++p;
  }
  return true;
}

// Compares the file with the program and builds the key map; false with
// E_MISMATCH and the secondary status.
bool verify(void *h) {
  char info[256] = {};
  const int nprog = program_keys();
  if (!i_info(h, -1, info)) {
    // Without the file's parameters nothing is compared; each program key
    // addresses the file key of its own number.
    for (int k = 0; k < nprog; ++k) set_file_key(k, k);
    return true;
  }
  unsigned long fmax = 0, fmin = 0;
  int fkeys = 0;
  sscanf(info, "%lu,%lu,%d", &fmax, &fmin, &fkeys);
  auto mismatch = [](long secondary) {
    A_cerrno = secondary;
    *Astdlib_f_errno() = 13;
    return false;
  };
  if (fmax && fmax != max_size()) return mismatch(2);
  if (fmin && fmin != min_size()) return mismatch(3);
  const bool extra = fkeys > nprog && ACGetValueBool("EXTRA_KEYS_OK", 0);
  if (fkeys == 0) fkeys = nprog;
  if (fkeys != nprog && !extra) return mismatch(4);
  std::vector<KeyText> prog;
  if (!split_keys(layout(), &prog) || static_cast<int>(prog.size()) != nprog) return mismatch(4);
  std::vector<bool> mapped(prog.size(), false);
  for (int w = 0; w < fkeys; ++w) {
    char text[256] = {};
    std::vector<KeyText> fk;
    if (!i_info(h, w, text) || !split_keys(text, &fk) || fk.size() != 1) {
      if (w < nprog) set_file_key(w, w);
      continue;
    }
    int found = -1;
    for (size_t k = 0; k < prog.size(); ++k)
      if (!mapped[k] && prog[k].segments == fk[0].segments && prog[k].parts == fk[0].parts) {
        found = static_cast<int>(k);
        break;
      }
    if (found >= 0) {
      mapped[static_cast<size_t>(found)] = true;
      set_file_key(found, w);
    } else if (w == 0 || !extra) {
      return mismatch(5 + w);
    }
  }
  if (extra)
    for (size_t k = 1; k < prog.size(); ++k)
      if (!mapped[k]) return mismatch(5 + static_cast<long>(k));
  return true;
}

// Opens (or makes) the current indexed file: 0 failed, 1 opened, 2 absent
// or created OPTIONAL file; *where is the name opened.
int open_indexed(const std::string &name, int kind, int mode, int32_t word, std::string *where) {
  const int nkeys = program_keys();
  std::vector<KeyText> keys;
  if (!split_keys(layout(), &keys) || keys.empty() || static_cast<int>(keys.size()) != nkeys) {
    *Astdlib_f_errno() = 13;
    A_cerrno = 4;
    return 0;
  }
  if (keys[0].segments > kMaxPrimarySegments) {
    // A saved primary key holds at most 16 segments.
    *Astdlib_f_errno() = 13;
    A_cerrno = 5;
    return 0;
  }
  if (!new_keymap(nkeys)) return 0;
  ACnumkeys = nkeys;
  ACrecsize = static_cast<int>(max_size());
  ACrecord = reinterpret_cast<char *>(record_area());
  char params[64];
  snprintf(params, sizeof params, "%010u,%010u,%03d,%01d", max_size(), min_size(), nkeys, (word & 0x4000) ? 1 : 0);
  char physical[64];
  const unsigned block = (be16(file_ptr, 8) + 511u) / 512u;
  int compress = compression() ? compression() : (ACGetValueBool("COMPRESS_FILES", 0) ? 1 : 0);
  snprintf(physical, sizeof physical, "%u,0,0,%03d,%1d", block, compress, (file_ptr[13] & 0x80) ? 1 : 0);
  const int rule = creation_rule(mode);
  std::string comment;
  FileOps ops{
      [&](const char *n) { return i_open(n, word, params); },
      [&](const char *n) { return i_make(n, comment.c_str(), physical, params, layout(), nullptr); },
      [](void *h) { i_close(h); },
      [](const char *n) { return i_remove(n); },
      [](const char *from, const char *to) { return i_rename(from, to); },
  };
  // A new file that does not open as it was made is made again, once.
  auto make_and_open = [&](const char *n) -> void * {
    if (!ops.make(n)) return nullptr;
    void *h = ops.open(n);
    if (!h && (*Astdlib_f_errno() == 13 || *Astdlib_f_errno() == 6)) {
      if (!ops.make(n)) return nullptr;
      h = ops.open(n);
    }
    return h;
  };
  void *h = nullptr;
  int result = 1;
  bool made = false;
  if (mode == 2) {
    // OUTPUT makes the file anew and keeps the comment of the one it replaces.
    FileOps probe = ops;
    probe.open = [&](const char *n) { return i_open(n, 0x202 | (word & 0x4000) | (access_mode() * 0x10000), params); };
    std::string found;
    if (void *old = search_and_open(name, kind, false, probe, &made, &found)) {
      char text[256] = {};
      if (i_info(old, -3, text)) comment = text;
      i_close(old);
      if (ACGetValueBool("ISOLATE_FILE_CREATES", 0)) {
        if (!i_remove(found.c_str())) {
          *Astdlib_f_errno() = 16;
          free_keymap();
          return 0;
        }
        h = search_and_open(name, kind, true, ops, &made, where);
      } else if ((h = make_and_open(found.c_str())) != nullptr) {
        *where = found;
      }
    } else {
      h = search_and_open(name, kind, true, ops, &made, where);
    }
  } else {
    h = search_and_open(name, kind, rule >= 3, ops, &made, where);
    if (!h && *Astdlib_f_errno() == 15 && rule == 2) {
      free_keymap();
      return 2;
    }
    if (h && made && rule == 4) result = 2;
  }
  if (!h) {
    if (*Astdlib_f_errno() == 13 && !A_cerrno) A_cerrno = 1;
    free_keymap();
    return 0;
  }
  if (!verify(h)) {
    const short err = *Astdlib_f_errno();
    i_close(h);
    *Astdlib_f_errno() = err;
    free_keymap();
    return 0;
  }
  *Astdlib_AFR() = 0;
  if (!set_handle(h)) {
    i_close(h);
    *Astdlib_f_errno() = 14;
    free_keymap();
    return 0;
  }
  if (access_mode() == 1 && semantics_level() >= 5 && !saved_key_open(h, layout())) {
    if (!*Astdlib_f_errno()) *Astdlib_f_errno() = 14;
    i_close(h);
    drop_handle();
    free_keymap();
    return 0;
  }
  return result;
}

// LOCK_DIR: a device is opened by one file at a time. Its lock file is made
// exclusively, so that of two openers exactly one passes. 1 with the lock
// file kept, 0 without one (no LOCK_DIR, or it cannot be made there: the
// OPEN goes on), -1 with file error 11 (the device is in use) or 14.
int take_device_lock(const std::string &device) {
  const char *setting = ACGetValueString("LOCK_DIR", 0);
  std::string dir = setting ? setting : "";
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  if (dir.empty()) return 0;
  char base[256];
  Alog_make_lockname(base, device.c_str());
  const std::string path = dir + (dir.back() == '/' ? "" : "/") + base;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EEXIST) return 0;
    *Astdlib_f_errno() = 11;
    return -1;
  }
  close(fd);
  if (!set_lock_name(path)) {
    unlink(path.c_str());
    return -1;
  }
  return 1;
}

// Removes the current file's lock file, when it has one.
void release_device_lock() {
  const std::string path = lock_name();
  if (path.empty()) return;
  unlink(path.c_str());
  free_lock_name();
}

// The sequential file being opened is the SPOOL_FILE (its open flag 1).
bool g_opening_spool = false;

// Whether the translated name is that of SPOOL_FILE, translated the same way.
bool is_spool_file(const std::string &name) {
  const char *spool = ACGetValueString("SPOOL_FILE", 0);
  if (!spool || !*spool) return false;
  std::string text(spool);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  int kind = kNameOrdinary;
  return !text.empty() && translate_name(text, &kind) == name;
}

// Opens, or when the rule allows makes, a relative or sequential file.
int open_relseq(const std::string &name, int kind, int mode, int32_t word, std::string *where) {
  const int rule = creation_rule(mode);
  const bool relative = org() == kRelative;
  char params[64];
  bool strip = false;
  const int rkind = relative ? 0 : record_kind(&strip);
  if (relative) snprintf(params, sizeof params, "%u,%u", max_size(), min_size());
  else snprintf(params, sizeof params, "%u,%c,%u", max_size(), static_cast<char>(rkind & 0xFF), be16(file_ptr, 8));
  // The PADDING CHARACTER goes to the file as it is written: through the
  // output alphabet (CODE-SET) when there is one.
  int64_t pad = -1;
  if (!relative && padding_operand()) {
    int64_t n;
    if (const unsigned char *p = item(padding_operand(), &n); p && n > 0) {
      unsigned char c = p[0];
      Aalpha_translate(&c, 1, codeset_out());
      pad = c;
    }
  }
  // A pipe name is the command itself.
  const int64_t pipe = kind == 3 ? reinterpret_cast<int64_t>(name.c_str()) : 0;
  FileOps ops{
      [&](const char *n) -> void * {
        return relative ? FSI_r_open(n, word, static_cast<int32_t>(max_size()), static_cast<int32_t>(min_size()),
                                     nullptr)
                        : FSI_s_open(n, word, static_cast<int32_t>(max_size()), rkind, be16(file_ptr, 8),
                                     static_cast<int32_t>(pad), pipe,
                                     ((file_ptr[12] & 4) ? 2 : 0) | (g_opening_spool ? 1 : 0));
      },
      [&](const char *n) { return relative ? FSI_r_make(n, params, nullptr) : FSI_s_make(n, params); },
      [&](void *h) {
        if (relative) FSI_r_close(h);
        else FSI_s_close(h, 0);
      },
      [&](const char *n) { return relative ? FSI_r_remove(n) : FSI_s_remove(n); },
      // One file of the operating system: linked into place, never over another.
      [](const char *from, const char *to) { return f_rename(from, to); },
  };
  bool made = false;
  void *h = search_and_open(name, kind, rule >= 3, ops, &made, where);
  if (!h) return *Astdlib_f_errno() == 15 && rule == 2 ? 2 : 0;
  if (!set_handle(h)) {
    ops.close(h);
    *Astdlib_f_errno() = 14;
    return 0;
  }
  return made && rule == 4 ? 2 : 1;
}

// A close that no program can be told of (a cancel's, the run's end) and
// that failed to write the file back: reported as a file error would stop
// the run, and remembered for the exit code of the run's end.
bool g_lost_close = false;
void report_lost_close(const std::string &name) {
  g_lost_close = true;
  const std::string status = condition_status(map_error(*Astdlib_f_errno(), Stmt::kClose));
  char secondary[24] = "";
  if (A_cerrno) snprintf(secondary, sizeof secondary, ",%02ld", A_cerrno);
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(807, 0, "File error %1%2 on %3\n"), 3, status.c_str(), secondary,
           name.c_str());
  eputs(text);
}

}  // namespace

int32_t handler_open_word() {
  // An I/O handler sees the options and the open mode, not how the file is
  // reached (access mode) or the bits that only the file systems read.
  return open_word((io_params >> 1) & 7) & ~static_cast<int32_t>(0x40000 | 0x30000);
}

}  // namespace cobexec::files

using namespace cobexec::files;

// The run's end: what the programs' own closes left (the programs and
// their descriptors are gone by now) is closed by handle, in the order it
// was opened.
int Aclose_files_left_open(void) {
  (void)close_left_open([](const std::string &name, bool closed) {
    if (f_trace) eprintf("Warning: file %s was not closed prior to exit\n", name.c_str());
    if (!closed) report_lost_close(name);
  });
  const bool lost = g_lost_close;
  g_lost_close = false;
  return lost ? 0 : 1;
}

void close_files(int skip_print, int unlock, int external) {
  ProgramRecord *p = Apgm;
  if (!p) return;
  io_params = 0;
  for (int n = 0; n < p->file_count; ++n) {
    if (!Aload_file(n) || !state_open(state())) continue;
    if ((file_ptr[12] & 0x80) && !external) continue;
    if (skip_print && org() == kSequential && (file_ptr[13] & 3) == 2) continue;
    if (unlock) unlock_file(1);
    else Afile_close(n, 1);
  }
}

void Aclose_program_files(ProgramRecord *program, int close_mode) {
  if (!program || !program->files) return;
  ProgramRecord *const running = Apgm;
  Apgm = program;
  close_files(0, 0, close_mode != 0);
  Apgm = running;
}

void Aclose_all_runit_files(void) {
  ThreadRecord *const t = ApCurThread;
  for (AListNode *n = t && t->program_list ? t->program_list->first : nullptr; n; n = n->next) {
    auto *r = static_cast<ProgramThreadInfo *>(n->data);
    if (r && r->program) Aclose_program_files(r->program, 1);
  }
}

// Closes the current file's handle (when it has one) and frees what its
// OPEN took; false when the file system's close failed.
static int close_handle(int sequential_mode = 0) {
  int ok = 1;
  if (void *h = handle()) {
    if (org() == kIndexed) ok = i_close(h);
    else if (org() == kRelative) ok = FSI_r_close(h);
    else ok = FSI_s_close(h, sequential_mode);
    drop_handle();
  }
  if (org() == kIndexed) {
    free_keymap();
    saved_key_close();
  }
  return ok;
}

static int open_body(int n) {
  if (!select_file(n)) return 0;
  A_cerrno = 0;
  *Astdlib_f_errno() = 0;
  const int mode = (io_params >> 1) & 7;  // 1 INPUT, 2 OUTPUT, 3 I-O, 6 EXTEND
  count_statement();
  trace_statement("open %s%s", mode == 1 ? "input" : mode == 2 ? "output" : mode == 3 ? "i-o" : "extend",
                  (io_params & 0x800) ? " (with rollback)" : (io_params & 0x200) ? " (multiple locks)"
                  : (io_params & 0x80) ? " with lock" : "");
  const uint16_t st = state();
  if (st == kStateClosedWithLock) {
    if (ACGetValueString("FILE_STATUS_CODES", 0) && *ACGetValueString("FILE_STATUS_CODES", 0) == '7') A_cerrno = 3;
    set_condition(5);
    return 0;
  }
  if (state_open(st)) {
    set_condition(6);
    return 0;
  }
  if (mode != 1 && mode != 2 && mode != 3 && mode != 6) {
    A_cerrno = 1;
    set_condition(7);
    return 0;
  }
  *runtime_flags() = 0;
  int kind = kNameOrdinary;
  const std::string assigned = assign_name();
  const std::string name = translate_name(assigned, &kind);
  trace_translation(assigned.c_str(), name.c_str());
  if (kind == 3 && mode == 3) {
    A_cerrno = 2;
    set_condition(7);
    return 0;
  }
  if ((kind == 0 || kind == 3) && org() != kSequential) {
    A_cerrno = 1;
    set_condition(7);
    return 0;
  }
  if (name.empty()) {
    set_condition(30);
    return 0;
  }
  int32_t word = open_word(mode);
  if ((io_params & 0x1000) && org() == kIndexed) bulk_add_register(mode);
  if (kind == 0 || kind == 3) word |= 0x800;
  std::string where = name;
  // An updating OPEN may start the run's implied transaction; WITH ROLLBACK
  // opens inside a transaction of its own, so that the file counts as
  // opened during one.
  const bool keyed = org() != kSequential;
  bool own = false;
  if (keyed && mode != 1) {
    if (!stmt_txn_begin()) {
      fail(Stmt::kOpen);
      return 0;
    }
    if (word & 0x4000) {
      if (!i_begin(1)) {
        *Astdlib_f_errno() = 22;
        fail(Stmt::kOpen);
        return 0;
      }
      own = true;
      if (txn_active()) *Akeldra_i_implied_transaction() = 1;
    }
  }
  if (keyed) mark_opened_in_txn();
  g_opening_spool = org() == kSequential && (mode == 2 || mode == 6) && is_spool_file(name);
  bool locked = false;
  if (org() == kSequential && kind == 0) {
    const int lock = take_device_lock(name);
    if (lock < 0) {
      fail(Stmt::kOpen);
      return 0;
    }
    locked = lock > 0;
  }
  int result = 0;
  if (org() == kIndexed) {
    result = open_indexed(name, kind, mode, word, &where);
  } else if (org() == kSequential && mode == 3) {
    bool strip = false;
    record_kind(&strip);
    if (strip || (file_ptr[13] & 3) == 2) {
      // Records that are stripped and padded cannot be rewritten in place.
      A_cerrno = (file_ptr[13] & 3) == 2 ? 8 : 9;
      set_condition(7);
      return 0;
    }
    result = open_relseq(name, kind, mode, word, &where);
  } else if (org() == kSequential && mode == 1 && (file_ptr[13] & 3) == 2 && !(file_ptr[12] & 2)) {
    A_cerrno = 8;
    set_condition(7);
    return 0;
  } else {
    result = open_relseq(name, kind, mode, word, &where);
  }
  if (own) {
    const int saved_errno = *Astdlib_f_errno();
    const bool committed = i_commit(1) != 0;
    if (!txn_active()) *Akeldra_i_implied_transaction() = 0;
    if (!committed) {
      // The file cannot stay open outside the transaction it was opened in.
      if (result != 0) close_handle();
      *Astdlib_f_errno() = 22;
      result = 0;
    } else if (result == 0) {
      *Astdlib_f_errno() = saved_errno;
    }
  }
  if (result == 0) {
    if (locked) release_device_lock();
    fail(Stmt::kOpen);
    return 0;
  }
  if ((mode == 2 || mode == 6) && has_linage()) {
    if (const int c = linage_open()) {
      if (void *h = handle()) FSI_s_close(h, 0);
      drop_handle();
      if (locked) release_device_lock();
      set_condition(c);
      return 0;
    }
  }
  const bool reversed = (io_params & 0x2000) != 0;
  if (reversed && org() == kSequential) {
    // REVERSED reads from the last record; a file that cannot be positioned
    // (a device or a pipe) cannot be read backwards and stays closed.
    void *h = handle();
    if (h && !FSI_s_seek(h, -static_cast<long>(max_size()), 2)) {
      const int err = *Astdlib_f_errno();
      close_handle();
      linage_close();
      if (locked) release_device_lock();
      *Astdlib_f_errno() = err;
      fail(Stmt::kOpen);
      return 0;
    }
  }
  set_open_name(where);
  set_state(static_cast<uint16_t>((mode << 1) | (reversed ? kStateReversed : 0) |
                                  (g_opening_spool ? kStateSpoolFile : 0) | (locked ? kStateLockFile : 0)));
  set_condition(result == 2 ? 25 : 0);
  return 1;
}

int Afile_open(int n) {
  stmt_enter();
  fsi::bind_settings();
  const int result = open_body(n);
  const int ended = stmt_txn_end(result, Stmt::kOpen);
  if (result && !ended) {
    // The file cannot stay open outside the transaction it was opened in.
    close_handle();
    set_state(0);
    free_open_name();
  }
  // A failed OPEN leaves the file without an open state: its declarative
  // is the one of the mode the statement asked for.
  if (!ended && file_ptr) set_condition_mode((io_params >> 1) & 7);
  return ended;
}

static int close_body(int n, int quiet) {
  if (!select_file(n)) return 0;
  A_cerrno = 0;
  *Astdlib_f_errno() = 0;
  count_statement();
  trace_statement("close");
  const uint16_t st = state();
  if (!state_open(st)) {
    if (!quiet) set_condition(24);
    return 0;
  }
  if (io_params & 2) {
    if (!quiet) set_condition(36);
    return 1;
  }
  set_state((io_params & 1) ? kStateClosedWithLock : 0);
  const std::string quiet_name = quiet ? open_name() : std::string();
  free_open_name();
  // A file opened during a transaction that has ended since closes inside
  // a transaction of its own; when that cannot begin or commit the file is
  // still closed, and the statement reports the transaction error.
  const bool keyed_update = org() != kSequential && state_mode(st) != 1;
  bool txn_ok = !keyed_update || stmt_own_txn_begin();
  const bool own = keyed_update && !txn_active() && opened_in_txn();
  if (own && !i_begin(1)) txn_ok = false;
  const bool begun = own && txn_ok;
  // A print file ends with a page eject (bit 0 of PAGE_EJECT_ON_CLOSE) and
  // a line feed (bit 1), unless the CLOSE asks for no eject.
  const bool print_file = org() == kSequential && (file_ptr[13] & 3) == 2;
  if (print_file && !(io_params & 0x10)) {
    if (void *h = handle()) {
      const int eject = ACGetValueShort("PAGE_EJECT_ON_CLOSE", 0);
      char *rec = reinterpret_cast<char *>(record_area());
      if (eject & 1) FSI_s_write(h, rec, 0, kAdvancePage);
      if (eject & 2) FSI_s_write(h, rec, 0, 1);
    }
  }
  int ok = close_handle((st & kStateSpoolFile) && (io_params & 0x10) ? 0x400 : 0);
  if (begun && !i_commit(1)) txn_ok = false;
  if (!stmt_own_txn_commit()) txn_ok = false;
  if (!txn_ok) {
    *Astdlib_f_errno() = 22;
    ok = 0;
  }
  // Also for an absent OPTIONAL file, which has no handle.
  if (org() == kSequential) linage_close();
  if (st & kStateLockFile) release_device_lock();
  if (quiet) {
    if (!ok) report_lost_close(quiet_name);
    return ok;
  }
  if (!ok) fail(Stmt::kClose);
  else set_condition(0);
  return ok;
}

int Afile_close(int n, int quiet) {
  stmt_enter();
  const int ok = close_body(n, quiet);
  stmt_leave();  // close_body has committed; this ends the statement
  return ok;
}

