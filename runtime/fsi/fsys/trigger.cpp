// The COBOL trigger around indexed record operations: the dictionary that the
// file system hands out names a program, which is called with the operation
// code, the record area and a two-character status; a status that is not
// zero fails the operation with that file error.
#include "runtime/fsi/fsys/trigger.h"

#include <string.h>

#include "cobexec/runtime.h"
#include "cobexec/xfd.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/byname.h"
#include "runtime/internal/move.h"

namespace fsi {
namespace {

// {operation, code} in the order r, R, w, W, u, U, d, D.
struct Code {
  TriggerOp op;
  char code;
};
constexpr Code kCodes[8] = {{TriggerOp::kRead, 'r'},    {TriggerOp::kRead, 'R'},
                            {TriggerOp::kWrite, 'w'},   {TriggerOp::kWrite, 'W'},
                            {TriggerOp::kRewrite, 'u'}, {TriggerOp::kRewrite, 'U'},
                            {TriggerOp::kDelete, 'd'},  {TriggerOp::kDelete, 'D'}};

char code_of(TriggerOp op, bool after) { return kCodes[static_cast<int>(op) * 2 + (after ? 1 : 0)].code; }

std::string g_last;

bool call_trigger(void *handle, TriggerOp op, bool after, char *record, int length) {
  if (!handle) return true;
  const FileSystemOps *t = table_of(handle);
  if (!t || !t->trigger_dictionary) return true;
  const XfdRecord *xfd = static_cast<const XfdRecord *>(t->trigger_dictionary(handle));
  if (!xfd || !xfd->x_cobol_trigger || !xfd->x_cobol_trigger[0]) return true;
  if (length < 0) length = xfd->x_max_rec_size;
  if (length < 0) length = 0;

  unsigned char code = static_cast<unsigned char>(code_of(op, after));
  // The program is expected to set the status; "00" lets the operation on
  // when it does not.
  unsigned char status[2] = {'0', '0'};
  ArgumentDescriptor params[3] = {};
  params[0].a_address = &code;
  params[0].a_size = 1;
  params[0].a_type = 16;
  params[1].a_address = reinterpret_cast<unsigned char *>(record);
  params[1].a_size = length;
  params[1].a_type = 22;
  params[2].a_address = status;
  params[2].a_size = 2;
  params[2].a_type = 16;
  zak_cobol_info info = {};
  info.a_cobol_info_size = sizeof info;
  info.pgm_name = xfd->x_cobol_trigger;
  info.num_params = 3;
  info.params = params;
  g_last = std::string(1, static_cast<char>(code)) + " " + xfd->x_cobol_trigger + " " + std::to_string(length);
  // The error words belong to the operation: a failed call leaves them.
  const short saved_errno = *Astdlib_f_errno();
  const long saved_int = *Astdlib_f_int_errno();
  const int zr = zak_cobol(&info);
  if (zr != 0) {
    *Astdlib_f_errno() = saved_errno;
    *Astdlib_f_int_errno() = saved_int;
    return true;
  }
  int32_t value = 0;
  ArgumentDescriptor number = {};
  number.a_address = reinterpret_cast<unsigned char *>(&value);
  number.a_size = 4;
  number.a_type = 13;
  number.a_digits = 9;
  Aconvert(&number, &params[2], 0);
  if (value == 0) {
    *Astdlib_f_errno() = saved_errno;
    *Astdlib_f_int_errno() = saved_int;
    return true;
  }
  *Astdlib_f_errno() = static_cast<short>(value);
  *Astdlib_f_int_errno() = 0;
  return false;
}

}  // namespace

bool trigger_before(void *handle, TriggerOp op, char *record, int length) {
  return call_trigger(handle, op, false, record, length);
}

bool trigger_after(void *handle, TriggerOp op, char *record, int length) {
  return call_trigger(handle, op, true, record, length);
}

const std::string &last_trigger_call() { return g_last; }

}  // namespace fsi
