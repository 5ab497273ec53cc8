// LINAGE of sequential files: the page record kept per open file, its
// evaluation from the LINAGE items, and the line counting of each WRITE.
#include <stdint.h>

#include <vector>

#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace cobexec::files {
namespace {

// One LinageRecord: LINAGE (1 to 9999), TOP and BOTTOM margins (0 to
// 9999), FOOTING (1 to LINAGE, 0 none), the current line counter.
struct LinageRecord {
  uint16_t page, top, bottom, footing, counter;
};

std::vector<LinageRecord> records;
std::vector<bool> used;

uint16_t operand_at(size_t off) { return be16(org_part(), off); }
// The slot is state: in an EXTERNAL file's shared record.
unsigned slot() { return cobexec::files::slot(desc::Slot::kLinage); }
bool set_slot(unsigned s) { return cobexec::files::set_slot(desc::Slot::kLinage, s); }
LinageRecord *record() {
  const unsigned s = slot();
  return s && s <= records.size() ? &records[s - 1] : nullptr;
}

// TOP, BOTTOM and FOOTING count as 0 without an item (operand 0 or with
// its top bit set).
bool margin(size_t off, int64_t *v) {
  const uint16_t d = operand_at(off);
  *v = 0;
  return (d == 0 || (d & 0x8000)) ? true : item_number(d, v);
}

// Reads the LINAGE items into r; false when a value is out of range.
bool evaluate(LinageRecord *r) {
  int64_t page = 0, top, bottom, footing;
  if (!item_number(operand_at(26), &page) || page < 1 || page > 9999) return false;
  if (!margin(32, &top) || !margin(34, &bottom) || !margin(36, &footing)) return false;
  if (top < 0 || top > 9999 || bottom < 0 || bottom > 9999) return false;
  if (footing != 0 && (footing < 1 || footing > page)) return false;
  r->page = static_cast<uint16_t>(page);
  r->top = static_cast<uint16_t>(top);
  r->bottom = static_cast<uint16_t>(bottom);
  r->footing = static_cast<uint16_t>(footing);
  return true;
}

}  // namespace


int linage_open() {
  unsigned s = 0;
  try {
    for (size_t i = 0; i < used.size() && !s; ++i)
      if (!used[i]) s = static_cast<unsigned>(i) + 1;
    if (!s) {
      records.emplace_back();
      used.push_back(false);
      s = static_cast<unsigned>(records.size());
    }
  } catch (...) {
    return 28;
  }
  LinageRecord r{};
  if (!evaluate(&r)) {
    A_cerrno = 62;
    return 33;
  }
  r.counter = 1;
  if (!set_slot(s)) return 28;  // beyond the one-byte slot of older objects
  records[s - 1] = r;
  used[s - 1] = true;
  store_number(operand_at(24), 1);
  return 0;
}

void linage_close() {
  const unsigned s = slot();
  if (s && s <= used.size()) used[s - 1] = false;
  if (file_ptr) (void)set_slot(0);
}

bool linage_write() {
  LinageRecord *r = record();
  if (!r) return false;
  const int advance = advance_amt < 0 ? -advance_amt : advance_amt;
  const int counter = r->counter + advance;
  bool end_of_page = false;
  if (counter > r->page) {
    const LinageRecord old = *r;
    evaluate(r);  // values that became invalid keep the old page
    r->counter = 1;
    const int lines = (old.page - old.counter + 1) + old.bottom + r->top;
    advance_amt = advance_amt < 0 ? -lines : lines;
    end_of_page = true;
  } else {
    r->counter = static_cast<uint16_t>(counter);
    end_of_page = r->footing != 0 && counter >= r->footing;
  }
  store_number(operand_at(24), r->counter);
  return end_of_page;
}

}  // namespace cobexec::files
