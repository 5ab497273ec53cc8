// Test hooks of the runtime library: a failing system allocation.
#pragma once

#include <cstddef>

namespace qm {

// When above 0, the system allocations of the chains fail once this many
// more have succeeded... 1 makes the next one fail. Tests only.
extern int g_fail_alloc_in;

// malloc with the hook applied.
void *sys_alloc(std::size_t n);

}  // namespace qm

#include <ctime>

namespace qm {

// When set, the "current date" of the library (QOSTIME mode 1, the century
// window of dates) is this local time instead of the clock's. Tests only.
extern const std::tm *g_fake_now;

// The local time t as a 7-byte QDATE.
void tm_to_qdate(const std::tm &t, unsigned char *out);

}  // namespace qm
