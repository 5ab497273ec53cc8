// Where the LINKAGE items of a parameter that was not passed point: a
// reserved range that no access may touch, so that the loop's fast paths
// need no test for them and the first use reports message 836.
#pragma once

#include <cstdint>

// The address of byte offset of an unpassed parameter (offsets beyond the
// range share its start); null when the range could not be reserved.
unsigned char *Aunpassed_linkage(uint64_t offset);
// Whether address lies in the range (a fault there is a use of an item that
// was not passed).
bool Ais_unpassed_linkage(const void *address);
// Reports the use of such an item (message 836) and ends the run; for the
// memory-fault handler.
void Aunpassed_linkage_used();
