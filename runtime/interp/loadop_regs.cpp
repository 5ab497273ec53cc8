// The loads that read the running program's StdDescriptor items and Arca's
// work registers: AloadStd32, AloadB32, AloadB64.
#include "cobexec/interp.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/program.h"
#include "runtime/interp/intreg.h"

extern "C" {

COBEXEC_API int64_t AloadStd32(int index, int64_t offset) {
  // AloadStd adds and clears the one-shot offset of Arca; give it ours and
  // leave Arca's as it was.
  const int64_t saved = Arca.index;
  Arca.index = offset;
  OperandRecord item{};
  AloadStd(&item, index);
  Arca.index = saved;
  if (!item.address) return 0;
  return cobexec::load_value32(item.type, item.address, static_cast<int>(item.size), item.digits);
}

COBEXEC_API void AloadB32(int reg, int scale, unsigned char is_unsigned) {
  if (reg < 0 || reg > 15) return;
  cobexec::load_register32(&opB, Arca.xr32[reg], scale, is_unsigned != 0, cobexec::running_cvt());
}

COBEXEC_API void AloadB64(int reg, int scale, unsigned char is_unsigned) {
  if (reg < 0 || reg > 15) return;
  int64_t value = Axr64_get(reg);
  cobexec::load_register64(&opB, &value, scale, is_unsigned != 0, cobexec::running_cvt());
  Axr64_set(reg, value);
}

}  // extern "C"
