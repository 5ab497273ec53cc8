// The fast path's private header: every part of runtime/interp/fastpath/
// includes it, and nothing outside the folder does (the interface is
// runtime/internal/fastpath.h). Each header holds what the parts share of
// one concept (types, the inline steps the hot loops need in line, and the
// declarations of what one part defines for the others), in the order each
// builds on the ones before it; README.md says how a region is planned and
// run.
#pragma once

#include "runtime/interp/fastpath/numeric.h"
#include "runtime/interp/fastpath/carry.h"
#include "runtime/interp/fastpath/reloads.h"
#include "runtime/interp/fastpath/edit.h"
#include "runtime/interp/fastpath/planner.h"
#include "runtime/interp/fastpath/store.h"
#include "runtime/interp/fastpath/divide.h"
#include "runtime/interp/fastpath/arith.h"
#include "runtime/interp/fastpath/compare.h"
#include "runtime/interp/fastpath/joins.h"
#include "runtime/interp/fastpath/text.h"
#include "runtime/interp/fastpath/textrun.h"
