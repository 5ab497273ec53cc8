// CALL parameters: the outgoing parameter list of a program-thread and the
// LINKAGE checks of the called program.
#pragma once

#include <stdint.h>

struct ProgramThreadInfo;

constexpr int kParamListHeader = 16;
struct CallParameter;
// Entries the outgoing list of record holds (CallParameter entries from
// byte 16, the count in the first word; the layout CALL reads).
int Aoutgoing_capacity(const ProgramThreadInfo *record);
// Appends one entry; a list that is full is reported and nothing is written.
// 1 when the entry was added.
int Aoutgoing_append(ProgramThreadInfo *record, const CallParameter &entry);

// The native entries fastParam, CheckParam and setAddrPtr (their C names
// clash with the opcode names the loop uses, so the loop calls these).
namespace cobexec::interp {
void fast_param(int descriptor, int mode);
void check_param(int param, unsigned offset, unsigned length, unsigned flags);
void set_addr_ptr(int param, unsigned descriptor);
// The address of the running program's USING parameter k; when the caller
// passed none, reports 836 through the error procedures and gives null.
unsigned char *using_address(int k);
// The incoming list's entry of USING parameter k (through the USING map
// from object version 52 on); null when the caller passed no such entry.
CallParameter *using_parameter(int k);
// Message 837 for USING parameter number (1-based) through the error
// procedures: the text may come from the message file, so the number goes
// through the counted formatter, never a printf format.
void using_item_too_small(int number);
}  // namespace cobexec::interp
