// VXException: a failure's code, message, source base name and line, each
// text kept to 511 characters.
#include <string.h>

#include "vexel/classes/vxppint.h"

namespace {

constexpr size_t kTextMax = 511;

void copy_text(TEXT *dst, cpTEXT src) {
  dst[0] = '\0';
  if (!src) return;
  size_t n = strnlen(src, kTextMax);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

void VXException::Init(NINT code, cpTEXT msg, cpTEXT file, NINT line) {
  m_errcode = code;
  copy_text(m_errmsg, msg);
  // Only the name behind the last '/': a path without one names nothing.
  const char *slash = file ? strrchr(file, '/') : nullptr;
  copy_text(m_srcfile, slash ? slash + 1 : nullptr);
  m_linenbr = line;
}

VXException::VXException(NINT ErrorCode) { Init(ErrorCode, nullptr, nullptr, 0); }
VXException::VXException(NINT ErrorCode, cpTEXT ErrorMsg) { Init(ErrorCode, ErrorMsg, nullptr, 0); }
VXException::VXException(NINT ErrorCode, cpTEXT SourceFile, NINT LineNbr) {
  Init(ErrorCode, nullptr, SourceFile, LineNbr);
}
VXException::VXException(NINT ErrorCode, cpTEXT ErrorMsg, cpTEXT SourceFile, NINT LineNbr) {
  Init(ErrorCode, ErrorMsg, SourceFile, LineNbr);
}
VXException::VXException(const VXException &other) {
  m_errcode = other.m_errcode;
  copy_text(m_errmsg, other.m_errmsg);
  copy_text(m_srcfile, other.m_srcfile);
  m_linenbr = other.m_linenbr;
}
VXException::~VXException() = default;
NINT VXException::GetErrorCode() const { return m_errcode; }
cpTEXT VXException::GetErrorMsg() const { return m_errmsg; }
cpTEXT VXException::GetSourceFile() const { return m_srcfile; }
NINT VXException::GetLineNbr() const { return m_linenbr; }
