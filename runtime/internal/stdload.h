// Loading an operand record from a StdDescriptor entry of the running
// program: its address (plus `index`, or `index2` for the "2" forms, which
// is then cleared), size, type, digits and scale. Program management owns
// the descriptor table and these routines.
#pragma once

#include "runtime/internal/operand.h"

void AloadStd(OperandRecord *operand, int index);
void AloadAStd(int index);
void AloadBStd(int index);
void AloadAStd2(int index);
void AloadBStd2(int index);
