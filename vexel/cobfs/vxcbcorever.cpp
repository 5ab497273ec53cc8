// The core's version exchange: the interface version and the structure
// version both sides use for all later blocks.
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxcbblk.h"
#include "vexel/vxcbstdr.h"

namespace {
constexpr char kVersion[] = "3.0.2.954-230625";
constexpr int32_t kCompatId = 34;
}  // namespace

int32_t vxs_version(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!output || !l_output) return 0;
  if (!input || l_input < static_cast<int32_t>(sizeof(VX_VERSION_INPUT)) ||
      *l_output < static_cast<int32_t>(sizeof(VX_VERSION_OUTPUT))) {
    // Too little room for the answer: a failure the reply shows as well.
    if (*l_output >= static_cast<int32_t>(sizeof(VX_OUTPUT))) {
      static_cast<VX_OUTPUT *>(output)->err.logical = 2;
      *l_output = sizeof(VX_OUTPUT);
    }
    return 0;
  }
  const auto *in = static_cast<const VX_VERSION_INPUT *>(input);
  auto *out = static_cast<VX_VERSION_OUTPUT *>(output);
  memset(out->version, 0, sizeof out->version);
  memcpy(out->version, kVersion, sizeof kVersion - 1);
  out->compatid = kCompatId;
  // A plain level is taken as it is; feature bits are cut to our own.
  out->hdr.structver = in->structver < 16 ? in->structver : (in->structver & vxcbStructverID());
  *l_output = sizeof(VX_VERSION_OUTPUT);
  return 1;
}
