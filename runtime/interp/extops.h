// The Ext and Ext2 sub-operations whose work is the interpreter's or
// program management's (beyond the arithmetic, MOVE, compare and string
// ones): one routine per sub-operation, named after it. The dispatchers in
// callops.cpp decode nothing for them: each routine reads its own operand
// bytes at APgmPC and leaves APgmPC behind the last one.
//
// s is the sub-operation byte (bit 7: the width of Ext's d and v operands);
// x the main operand of Ext2 as read (an unsigned byte, or a signed 16-bit
// value), n the same as a 16-bit descriptor index.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"

namespace cobexec::extops {

// ---- Ext (extmisc.cpp) ----
void IncBinDirect(int delta);               // 3, 5
void StCTmp(int s);                         // 16
void LdCTmp(int s);                         // 17
void TstCTmp(int s);                        // 19
void LdBDate6();                            // 18
void LdBDay5();                             // 20
void LdBTime();                             // 22
void SetNC2();                              // 24
void LdCC2();                               // 25
void SetSwitch(int value);                  // 39, 40
void TstSwitch();                           // 41
void LdBWeekday();                          // 52
void StAStack(int s);                       // 61
void PushB();                               // 66
void PopB(bool keep);                       // 67, 68 (RestoreB keeps the top)
void AddBinDirect(int s);                   // 71
void LdBAddr(int s);                        // 77
void LdBSize(int s);                        // 78
void PushStack(int s);                      // 79
void LdBDate62();                           // 112
void LdBDay52();                            // 113
void ClrRefMod();                           // 114
void SetElemSize(int s);                    // 123
void LdBaHndlCntxt();                       // 126
// The depth of the B save stack: slots 0 to 4.
constexpr int kBSaveSlots = 5;
// Empties the B save stack (a new run unit; tests).
void reset_b_stack();

// ---- Ext: items reached through the USING parameters (usingops.cpp) ----
void SetAddrPtrI();                         // 0
void SetIdx3(int s);                        // 97
void IncBinary(int delta);                  // 99, 101
void SetIdx4(int s);                        // 100
void NewFrame();                            // 118
void AddressOf();                           // 122

// ---- Ext and Ext2: environment values (envops.cpp) ----
void SetEnv(int s);                         // Ext 33
void SetFilePrefix();                       // Ext 65
void GetEnv(int s);                         // Ext 70
void LdEnvName(uint32_t n);                 // Ext2 58
void LdEnvValue();                          // Ext2 59

// ---- SEARCH ALL (searchall.cpp) ----
void SetSrch1();                            // Ext 72
void SetSrchCmp();                          // Ext 73
void SrchKeyCmp();                          // Ext 74
void SetCndSrchCmp();                       // Ext 75
void SetSrchCmp2();                         // Ext 76
void SetSrchCmp3();                         // Ext 125
void InitSearch32(uint32_t n);              // Ext2 68
void SearchAll32(uint32_t n);               // Ext2 69

// ---- Ext2 (ext2misc.cpp) ----
void CallReturning(uint32_t n);             // 2
void IncTestBin(int x);                     // 5
void TestIdxVarSize(int x);                 // 19
void TestIdxVarSizeL(uint32_t n);           // 67
void ParamB(int x);                         // 44
void LdFixedAddr(int x);                    // 57
void SetVSC2dmax(uint32_t n);               // 62
void AddNpsNpsI(int x);                     // 63
void SetMemorySize(uint32_t n);             // 80
void IncNatI(int x, int delta);             // 84, 85
void MathCopy(int x);                       // 86
void JmpDependI(int x);                     // 93

// ---- Ext2 35: table-wide ADD and SUBTRACT (tableops.cpp) ----
void Table(uint32_t n);

// ---- Ext2 54: the DOS/VS statements (dosvs.cpp) ----
void IbmDosVs(int x);

// ---- Ext2 95, 96: SET LOCALE (localeops.cpp) ----
void OpSetLocale(uint32_t n);
void OpLdLocale(int x);

// The Ext sub-operation with the statement address of the entry form that
// reached it (0: none given), for the file statements that record it.
unsigned long statement_address();

}  // namespace cobexec::extops

// Amemory_size is the size that the next pushed pointer argument consumes
// (the memory size map is program management's, in services.h).
extern "C" {
COBEXEC_API extern uint32_t Amemory_size;
}

// The entry forms (native service entries 0, 31, 83, 84 of Ext and 32, 85
// of Ext2): the operand bytes at APgmPC, or at the code-segment base plus
// codeOffset; statementAddress 0 in intermediate code stands for the
// address of the Ext or Ext2 opcode. The result is the dispatcher's.
extern "C" {
COBEXEC_API int extend_opX(int s, unsigned long statementAddress);
COBEXEC_API int extendPCode(int s, long codeOffset);
COBEXEC_API int extendPCodeX(int s, long codeOffset, unsigned long statementAddress);
COBEXEC_API int extend_op(int s);
COBEXEC_API int extend2_op(int s, unsigned long statementAddress);
COBEXEC_API int extend2PCode(int s, long codeOffset);
COBEXEC_API int extend2PCodeX(int s, long codeOffset, unsigned long statementAddress);
}

namespace cobexec::interp {
// CvtDecBinI: the DISPLAY number at source (description: bits 0 to 5 its
// digit bytes; 0x80 a separate sign byte follows them, 0x40 the sign is
// included in the last digit) into the big-endian binary item of width
// bytes (1 to 8) at target.
void cvt_dec_bin(unsigned char *target, int width, const unsigned char *source, uint8_t description);
}  // namespace cobexec::interp
