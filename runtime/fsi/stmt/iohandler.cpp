// I/O handler programs: the COBOL programs that C$REDIRECT names to run
// before (PRE), instead of (REPLACE) or after (POST) the file statements of
// a program instance. Each call describes the operation, the file and the
// record in four group arguments and takes back the status and, for reads,
// the record.
//
// The four arguments lie one after another in one block of group memory:
//   1  72 bytes: kind 9(1), operation 9(2), calling program X(64)
//   2  the file: 586 (form 1) or 603 (form 2) bytes and 164 or 244 per key,
//      rounded up to 8
//   3  the request and the record: 12 or 20 bytes and the maximum record
//      size, rounded up to 8
//   4  the status, 2 bytes, "00" on entry
// Numbers are display digits (the high digits of a larger value are cut, as
// a MOVE would), the native fields machine-order binary. Form 1 carries
// 16-bit record lengths, form 2 32-bit ones.
#include <stdio.h>
#include <string.h>

#include <string>

#include "cobexec/libcall.h"
#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/alphamap.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

// The record length that the last read handler returned.
long Ahandler_read_record_size = 0;

// Defined by program management (mainload.cpp).
const char *Acall_error_text(int code);

namespace cobexec::files {
namespace {

constexpr int kOperation = 72, kStatus = 2, kProgramName = 64, kAssignName = 256, kAlphabet = 256;
constexpr int kSegmentSlots = 16;
constexpr uint16_t kGroupType = 12;
const char *const kKindNames[] = {"PRE", "REPLACE", "POST"};
const char *const kOperationNames[] = {
    "OPEN", "CLOSE", "READ", "READ LOCK", "NEXT", "NEXT LOCK", "PREVIOUS", "PREVIOUS LOCK", "START", "WRITE",
    "REWRITE", "DELETE", "UNLOCK", "UNLOCK ALL", "REMOVE", "START TRANSACTION", "COMMIT TRANSACTION",
    "ROLLBACK TRANSACTION"};

bool without_file_allowed(int op) {
  return op == kFileUnlockAll || op == kFileStartTransaction || op == kFileCommit || op == kFileRollback;
}
bool is_read(int op) { return op >= kFileRead && op <= kFileReadPreviousLock; }
uint32_t round8(uint32_t n) { return (n + 7u) & ~7u; }

// Writes value as width display digits, cutting the high digits.
unsigned char *digits(unsigned char *p, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<unsigned char>('0' + value % 10);
  return p + width;
}
unsigned char *text(unsigned char *p, const std::string &s, int width) {
  const size_t n = s.size() < static_cast<size_t>(width) ? s.size() : static_cast<size_t>(width);
  memcpy(p, s.data(), n);
  memset(p + n, ' ', static_cast<size_t>(width) - n);
  return p + width;
}
unsigned char *put(unsigned char *p, char c) {
  *p = static_cast<unsigned char>(c);
  return p + 1;
}

// The request's shape: what the file and the format make of the sizes.
struct Shape {
  bool file;
  int form;
  int keys;
  uint32_t max;
  uint32_t file_group, request_group;  // the rounded sizes of arguments 2 and 3
};

// The START relation code of io_params bits 4-7 (0 equal, 1 not less,
// 2 greater, 3 less, 4 not greater).
int start_relation(uint16_t params) {
  switch (params & 0xD0) {
    case 0x40: return 1;
    case 0x80: return 2;
    case 0x50: return 3;
    case 0x90: return 4;
    default: return 0;
  }
}

int program_keys() { return org() == kIndexed ? be16(org_part(), 20) : 0; }

// One key of the layout text at *p ("ss,d" and per segment ",sss,"
// followed by ten offset digits), written as the handler receives it;
// false when the text ends or is damaged (the key's slots stay zero).
bool put_key(const char **p, unsigned char *out, bool wide) {
  const char *t = *p;
  auto number = [](const char *s, int n, uint64_t *v) {
    *v = 0;
    for (int i = 0; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      *v = *v * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    return true;
  };
  uint64_t segments, duplicates;
  if (strnlen(t, 4) < 4 || t[2] != ',' || !number(t, 2, &segments) || !number(t + 3, 1, &duplicates)) return false;
  out = digits(out, segments, 2);
  out = put(out, ',');
  out = digits(out, duplicates, 1);
  t += 4;
  for (uint64_t s = 0; s < segments; ++s) {
    uint64_t size, offset;
    if (strnlen(t, 15) < 15 || t[0] != ',' || t[4] != ',' || !number(t + 1, 3, &size) || !number(t + 5, 10, &offset))
      return false;
    t += 15;
    if (s >= kSegmentSlots) continue;
    out = put(out, ',');
    out = digits(out, size, 3);
    out = put(out, ',');
    out = digits(out, offset, wide ? 10 : 5);
  }
  if (*t == ',') ++t;
  *p = t;
  return true;
}

// Argument 2: the file.
void fill_file(unsigned char *p, const Shape &s, int op) {
  const bool wide = s.form == 2;
  uint64_t address = s.file ? reinterpret_cast<uintptr_t>(file_ptr) : 0;
  memcpy(p, &address, 8);
  p += 8;
  p = text(p, s.file ? assign_name() : std::string(), kAssignName);
  const int organisation = !s.file ? 0 : org() == kIndexed ? 1 : org() == kSequential ? 2 : 3;
  p = digits(p, static_cast<uint64_t>(organisation), 2);
  const bool open = s.file && op == kFileOpen;
  const uint32_t block = open ? be16(file_ptr, 8) : 0;
  p = digits(p, (block + 511) / 512, 2);
  p = put(p, ',');
  p = digits(p, 0, wide ? 7 : 5);
  p = put(p, ',');
  p = digits(p, 0, wide ? 7 : 2);
  p = put(p, ',');
  int factor = 0;
  if (open) factor = compression() ? compression() : (ACGetValueBool("COMPRESS_FILES", 0) ? 1 : 0);
  p = digits(p, static_cast<uint64_t>(factor), 3);
  p = put(p, ',');
  p = digits(p, open && (file_ptr[13] & 0x80) ? 1 : 0, 1);
  p = put(p, '\0');
  p = digits(p, s.max, wide ? 10 : 5);
  p = put(p, ',');
  p = digits(p, s.file ? min_size() : 0, wide ? 10 : 5);
  p = put(p, ',');
  p = digits(p, static_cast<uint64_t>(s.keys), 3);
  p = put(p, '\0');
  const unsigned char *alphabet = nullptr;
  if (s.file && (op == kFileRead || op == kFileReadLock)) alphabet = Aalpha_map(codeset_in());
  else if (s.file && (op == kFileWrite || op == kFileRewrite)) alphabet = Aalpha_map(codeset_out());
  if (alphabet) memcpy(p, alphabet, kAlphabet);
  else memset(p, 0, kAlphabet);
  p += kAlphabet;
  memset(p, ' ', 30);
  p += 30;
  if (s.keys > 0) {
    const char *layout = reinterpret_cast<const char *>(org_part() + 22);
    const int per_key = wide ? 244 : 164;
    for (int k = 0; k < s.keys; ++k, p += per_key)
      if (!put_key(&layout, p, wide)) break;
  }
}

// Argument 3: the request and the record.
void fill_request(unsigned char *p, const Shape &s, int op) {
  const uint16_t params = Ahandler_io_params;
  int32_t word = 0;
  if (s.file && op == kFileOpen) {
    const uint16_t kept = io_params;
    io_params = params;
    word = handler_open_word();
    io_params = kept;
  }
  memcpy(p, &word, 4);
  int at = 4;
  if (s.form == 2) {
    const int32_t advance = s.file && op == kFileWrite ? advance_amt : 0;
    memcpy(p + at, &advance, 4);
    at += 4;
  }
  uint16_t key = 0, relation = 0, key_length = 0;
  if (s.file && (op == kFileRead || op == kFileReadLock)) key = static_cast<uint16_t>(params & 0xFF);
  if (s.file && op == kFileStart) {
    key = static_cast<uint16_t>((params >> 8) ? (params >> 8) : (params & 0x0F));
    relation = static_cast<uint16_t>(start_relation(params));
    if (params & 0x20) key_length = Arca.regA;
  }
  memcpy(p + at, &key, 2);
  memcpy(p + at + 2, &relation, 2);
  memcpy(p + at + 4, &key_length, 2);
  at += s.form == 2 ? 8 : 6;
  uint32_t length = s.max;
  if (s.file && (op == kFileWrite || op == kFileRewrite) && variable_records()) {
    const int64_t given = length_operand();
    if (given > 0 && given < static_cast<int64_t>(s.max)) length = static_cast<uint32_t>(given);
  }
  if (s.form == 2) {
    memcpy(p + at, &length, 4);
    at += 4;
  } else {
    const uint16_t short_length = static_cast<uint16_t>(length);
    memcpy(p + at, &short_length, 2);
    at += 2;
  }
  if (s.file && s.max) {
    const unsigned char *record = record_area();
    if (record) memcpy(p + at, record, length);
    memset(p + at + length, ' ', s.max - length);
  }
}

// The record length that the handler left in argument 3.
uint32_t returned_length(const unsigned char *request, const Shape &s) {
  if (s.form == 2) {
    uint32_t v;
    memcpy(&v, request + 16, 4);
    return v;
  }
  uint16_t v;
  memcpy(&v, request + 10, 2);
  return v;
}

// The parameters of the call, allocated on first use and enlarged when a
// call needs more; false when memory runs out.
bool make_room(ProgramThreadInfo *r, uint32_t size) {
  if (!r->io_handler_args) {
    r->io_handler_args = static_cast<ArgumentDescriptor *>(
        Amalloc(4 * sizeof(ArgumentDescriptor), 0, __FILE__, __LINE__, "io_handler_params structure", nullptr));
    if (!r->io_handler_args) return false;
  }
  if (r->io_handler_memory_size < size) {
    auto *grown = static_cast<unsigned char *>(
        Amalloc(size, 0, __FILE__, __LINE__, "io_handler_params group item memory", nullptr));
    if (!grown) return false;
    Afree(r->io_handler_memory, __FILE__, __LINE__, nullptr);
    r->io_handler_memory = grown;
    r->io_handler_memory_size = size;
  }
  return true;
}

std::string call_name(const char *stored) {
  std::string name = stored;
  // The name is kept as C$REDIRECT was given it, trailing spaces too; the
  // program called is the name before them, as CALL takes its name.
  const size_t end = name.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

}  // namespace
}  // namespace cobexec::files

using namespace cobexec::files;

int Ahas_io_handler(int which) {
  const ProgramThreadInfo *r = ApPTInfo;
  return r && which >= 0 && which <= 2 && r->io_handler[which] ? 1 : 0;
}

int Ahandle_io(int kind, int op, int file) {
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || kind < 0 || kind > 2 || op < 0 || op > kFileRollback || !r->io_handler[kind]) return 0;
  const std::string name = call_name(r->io_handler[kind]);
  if (f_trace) eprintf("Passing %s to %s handler `%s'...\n", kOperationNames[op], kKindNames[kind], name.c_str());

  Shape s{};
  s.file = !(file == -1 && without_file_allowed(op));
  s.form = r->io_handler_form == 2 ? 2 : 1;
  int number = -1;
  if (s.file) {
    if (!select_file(file)) return 0;
    number = file_number();
    s.keys = program_keys();
    s.max = max_size();
  }
  const bool wide = s.form == 2;
  s.file_group = round8((wide ? 603u : 586u) + static_cast<uint32_t>(s.keys) * (wide ? 244u : 164u));
  s.request_group = round8((wide ? 20u : 12u) + s.max);
  const uint32_t size = kOperation + s.file_group + s.request_group + kStatus;
  if (!make_room(r, size)) {
    *Astdlib_f_errno() = 14;
    // The statement did not take place: a status of "00" would say it did.
    if (s.file) set_condition(28);
    else memcpy(last_err, builtin_status(28, 0), 2);
    return 0;
  }
  unsigned char *const memory = r->io_handler_memory;
  memset(memory, 0, size);
  unsigned char *const operation = memory, *const about_file = memory + kOperation;
  unsigned char *const request = about_file + s.file_group, *const status = request + s.request_group;

  unsigned char *p = digits(operation, static_cast<uint64_t>(kind), 1);
  p = digits(p, static_cast<uint64_t>(op), 2);
  text(p, Apgm ? Apgm->name : "", kProgramName);
  fill_file(about_file, s, op);
  fill_request(request, s, op);
  memcpy(status, "00", 2);

  ArgumentDescriptor *args = r->io_handler_args;
  unsigned char *const data[4] = {operation, about_file, request, status};
  const uint32_t lengths[4] = {kOperation, s.file_group, s.request_group, kStatus};
  for (int i = 0; i < 4; ++i) {
    memset(&args[i], 0, sizeof args[i]);
    args[i].a_address = data[i];
    args[i].a_size = lengths[i];
    args[i].a_type = kGroupType;
  }

  // The handler's RETURN-CODE is its own: the statement leaves the
  // program's as it was.
  int64_t *rc = Astdlib_return_code();
  const long saved_rc = *rc;
  const int called = cobol(name.c_str(), 4, args, nullptr);
  // The decoder follows the running program again (the call bound it to
  // the handler).
  Ainterp_bind();
  if (called != 0) {
    call_error_procedures(255, A_STOP_NORMAL, "%s: %s\n", name.c_str(), Acall_error_text(*Astdlib_A_call_err()));
    // The error procedures may return into an embedded caller.
    stop_runtime(255, A_STOP_NORMAL, "%s", "");
    return 0;
  }

  *rc = saved_rc;
  // The handler ran: its record lives in the memory of the instance that
  // asked (r), which its own statements do not touch.
  last_err[0] = static_cast<char>(status[0]);
  last_err[1] = static_cast<char>(status[1]);
  last_err[2] = '\0';
  if (s.file && select_file(number)) LoadFileStatus();
  io_params = Ahandler_io_params;
  Arca.condition = (last_err[0] == '1' || last_err[0] == '2') ? 1 : 0;
  if (last_err[0] != '0' || kind == 1)
    if (ThreadRecord *t = ApCurThread) t->file_state = static_cast<unsigned char>(t->file_state | kFileStateErrorPending);
  if (s.file && is_read(op) && file_ptr) {
    uint32_t length = returned_length(request, s);
    // A length beyond the record would reach past the record area.
    if (length > s.max) length = s.max;
    Ahandler_read_record_size = static_cast<long>(length);
    if (unsigned char *area = record_area()) memcpy(area, request + (wide ? 20 : 12), s.max);
  }
  return 1;
}
