// The INCLUDE/OMIT filter run on one record: the postfix array reduced on a
// working copy, with short-circuiting, and the comparisons it consists of.
#pragma once

#include <cstdint>

#include "sort/model.h"

namespace zaksort {

// True when the evaluation succeeded, with keep telling whether the record
// stays; false (keep false, the message printed where there is one) when it
// failed. record_number is 1-based and serves the messages only.
bool filter_record(const SortFilterSpec *spec, const uint8_t *record, int64_t record_length,
                   int64_t record_number, bool *keep);
// One OPERAND entry; true on success with its truth value.
bool filter_compare(const FilterExpr *comparison, const uint8_t *record, int64_t record_length,
                    int64_t record_number, bool *truth);

}  // namespace zaksort
