// CALL parameters: the outgoing parameter list of a program-thread (a
// 16-bit entry count, a second 16-bit count, then 32-byte entries from byte
// 16) and the LINKAGE checks of the called program.
#pragma once

#include <stdint.h>

struct ProgramThreadInfo;

constexpr int kParamListHeader = 16;
constexpr int kParamEntrySize = 32;
// Entry fields: address (64), size (signed 64), type (signed 16, external
// numbering), digits (8), scale (8), four unused bytes, mode (signed 16).
struct OutgoingParam {
  unsigned char *address;
  int64_t size;
  int16_t type;
  uint8_t digits;
  int8_t scale;
  int16_t mode;
};
// Entries the outgoing list of record holds.
int Aoutgoing_capacity(const ProgramThreadInfo *record);
// Appends one entry; a list that is full is reported and nothing is written.
// 1 when the entry was added.
int Aoutgoing_append(ProgramThreadInfo *record, const OutgoingParam &entry);
// Reads entry i back (0 when there is none).
int Aoutgoing_entry(const ProgramThreadInfo *record, int i, OutgoingParam *entry);

// The native entries fastParam, CheckParam and setAddrPtr (their C names
// clash with the opcode names the loop uses, so the loop calls these).
namespace cobexec::interp {
void fast_param(int descriptor, int mode);
void check_param(int param, unsigned offset, unsigned length, unsigned flags);
void set_addr_ptr(int param, unsigned descriptor);
}  // namespace cobexec::interp
