// The last primary key of an indexed file with sequential access, which
// WRITE, REWRITE and DELETE check: the key's segments, the file's
// collating table, and the key bytes of the last record read or written.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "cobexec/fsi.h"
#include "kelmo/filelimits.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/fsi/filestart.h"

namespace cobexec::files {
namespace {

constexpr int kMaxSegments = 16;

struct SavedKeyRecord {
  unsigned char collate[256];
  uint32_t offset[kMaxSegments];
  uint16_t size[kMaxSegments];
  uint16_t segments;
  uint32_t total;
  bool valid;
  std::vector<unsigned char> key;
};

std::vector<SavedKeyRecord> records;
std::vector<bool> used;

unsigned slot() { return cobexec::files::slot(desc::Slot::kMisc); }
bool set_slot(unsigned s) { return cobexec::files::set_slot(desc::Slot::kMisc, s); }
SavedKeyRecord *record() {
  const unsigned s = slot();
  return s && s <= records.size() && used[s - 1] ? &records[s - 1] : nullptr;
}

// The slot's byte of the transaction table, or null for a slot beyond it.
unsigned char *txn_bits(unsigned s) {
  return Atransaction_info && s && s <= static_cast<unsigned>(f_maxfiles) ? &Atransaction_info[s - 1] : nullptr;
}

// True once when a rollback asked the next WRITE or REWRITE to skip the key
// sequence check: the saved key names a record that may no longer exist.
bool take_skip() {
  unsigned char *t = txn_bits(slot());
  if (!t || !(*t & 2)) return false;
  *t = static_cast<unsigned char>(*t & ~2);
  return true;
}

// The record's primary key, segments one after another.
void key_of(const SavedKeyRecord &r, const unsigned char *rec, unsigned char *out) {
  for (int i = 0; i < r.segments; ++i) {
    memcpy(out, rec + r.offset[i], r.size[i]);
    out += r.size[i];
  }
}

// Compares a record's key with the saved one through the collating table,
// segment by segment: < 0, 0, > 0.
int compare(const SavedKeyRecord &r, const unsigned char *rec) {
  const unsigned char *saved = r.key.data();
  for (int i = 0; i < r.segments; ++i) {
    const unsigned char *p = rec + r.offset[i];
    for (int k = 0; k < r.size[i]; ++k, ++saved) {
      const int a = r.collate[p[k]], b = r.collate[*saved];
      if (a != b) return a - b;
    }
  }
  return 0;
}

}  // namespace

bool saved_key_open(void *h, const char *layout) {
  SavedKeyRecord r{};
  // The primary key is the first key of the layout text.
  if (strlen(layout) < 4) return false;
  r.segments = static_cast<uint16_t>((layout[0] - '0') * 10 + (layout[1] - '0'));
  if (r.segments < 1 || r.segments > kMaxSegments || strlen(layout) < 4u + 15u * r.segments) return false;
  const char *p = layout + 4;
  for (int i = 0; i < r.segments; ++i, p += 15) {
    r.size[i] = static_cast<uint16_t>(strtoul(p + 1, nullptr, 10));
    r.offset[i] = static_cast<uint32_t>(strtoul(p + 5, nullptr, 10));
    if (r.offset[i] + r.size[i] > max_size()) return false;
    r.total += r.size[i];
  }
  char table[256];
  if (i_info(h, -5, table)) memcpy(r.collate, table, 256);
  else
    for (int c = 0; c < 256; ++c) r.collate[c] = static_cast<unsigned char>(c);
  try {
    r.key.assign(r.total, 0);
    unsigned s = 0;
    for (size_t i = 0; i < used.size() && !s; ++i)
      if (!used[i]) s = static_cast<unsigned>(i) + 1;
    if (!s) {
      records.emplace_back();
      used.push_back(false);
      s = static_cast<unsigned>(records.size());
    }
    if (!set_slot(s)) return false;
    records[s - 1] = std::move(r);
    used[s - 1] = true;
    if (unsigned char *t = txn_bits(s)) *t = 1;
  } catch (...) {
    *Astdlib_f_errno() = 14;
    return false;
  }
  return true;
}

void saved_key_close() {
  const unsigned s = slot();
  if (s && s <= used.size()) {
    used[s - 1] = false;
    records[s - 1].key.clear();
  }
  if (unsigned char *t = txn_bits(s)) *t = 0;
  (void)set_slot(0);
}

bool has_saved_key() { return record() != nullptr; }

void saved_key_store(const unsigned char *rec) {
  if (SavedKeyRecord *r = record()) {
    key_of(*r, rec, r->key.data());
    r->valid = true;
  }
}

void saved_key_invalidate() {
  if (SavedKeyRecord *r = record()) r->valid = false;
}

int saved_key_check(const unsigned char *rec, bool rewrite) {
  SavedKeyRecord *r = record();
  if (!r) return 0;
  if (!rewrite) return r->valid && !take_skip() && compare(*r, rec) <= 0 ? 39 : 0;
  if (!r->valid) return -1;
  r->valid = false;
  return !take_skip() && compare(*r, rec) != 0 ? 39 : 0;
}

void saved_key_swap(unsigned char *rec, std::vector<unsigned char> *keep) {
  SavedKeyRecord *r = record();
  if (!r) return;
  const unsigned char *saved = r->key.data();
  for (int i = 0; i < r->segments; ++i) {
    unsigned char *p = rec + r->offset[i];
    if (keep) keep->insert(keep->end(), p, p + r->size[i]);
    memcpy(p, saved, r->size[i]);
    saved += r->size[i];
  }
}

void saved_key_restore(unsigned char *rec, const std::vector<unsigned char> &kept) {
  SavedKeyRecord *r = record();
  if (!r) return;
  const unsigned char *k = kept.data();
  for (int i = 0; i < r->segments; ++i) {
    memcpy(rec + r->offset[i], k, r->size[i]);
    k += r->size[i];
  }
}

}  // namespace cobexec::files
