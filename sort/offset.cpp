// The temporary record file's records and the record-offset file.
#include "sort/offset.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "kelmo/filename.h"
#include "kelmo/list.h"
#include "sort/buffer.h"
#include "sort/merge.h"
#include "sort/messages.h"

namespace zaksort {

namespace {

// Lays out the temporary record file and finds records in it again. summarize_record_format first
// reduces a command's file lists to one layout in g_summary, which write_record and read_record
// follow. The size write_record returns goes to add_record_offset, which advances a running total
// and, for variable records, appends the start to the offset file; stored_record_offset turns a
// record number back into a position. close_offsets ends that bookkeeping, and a table of names
// lets a fault handler unlink leftover files.
RecordFormatSummary g_summary = {RECORD_FORMAT_UNDEFINED, 0xFFFFFFFFLL, 0};

struct Offsets {
  bool started = false;
  RecordFormatSummary summary = {RECORD_FORMAT_UNDEFINED, 0, 0};
  uint64_t stored = 0;
  uint64_t next_number = 0;
  int64_t running = 0;
  char name[257] = "";
  int fd = -1;
};
Offsets g_offsets;

// Names for the fault handler: written before the file exists, cleared
// after it is gone, so that the handler sees either a whole name or "".
char g_engine_files[kEngineSlots][1025];
volatile std::sig_atomic_t g_engine_used[kEngineSlots];

}  // namespace

void register_engine_file(int slot, const char *name) {
  if (slot < 0 || slot >= kEngineSlots) return;
  // The flag drops before the name changes and rises after the terminator is in place, so a
  // handler that interrupts the copy skips the slot instead of using half a name.
  g_engine_used[slot] = 0;
  if (!name || !name[0]) return;
  std::strncpy(g_engine_files[slot], name, sizeof g_engine_files[slot] - 1);
  g_engine_files[slot][sizeof g_engine_files[slot] - 1] = '\0';
  g_engine_used[slot] = 1;
}

void remove_engine_files_now() {
  for (int i = 0; i < kEngineSlots; ++i)
    if (g_engine_used[i]) unlink(g_engine_files[i]);
}

void summarize_record_format(SortCommand *command) {
  if (g_summary.format != RECORD_FORMAT_UNDEFINED) return;
  g_summary.format = RECORD_FORMAT_FIXED;
  // No fixed length seen yet. With fixed files of 80 and 100 bytes, the second differs from the 80
  // kept here, so the format turns variable and max ends at 100; nothing in the loop turns it back
  // to fixed.
  int64_t fixed_length = -1;
  for (AList *list : {command->use_files_list, command->give_files_list}) {
    if (!list) continue;
    for (AListNode *n = list->first; n; n = n->next) {
      const FileSpec *f = static_cast<const FileSpec *>(n->data);
      if (f->rec_spec.format == RECORD_FORMAT_VARIABLE) {
        g_summary.format = RECORD_FORMAT_VARIABLE;
        if (f->rec_spec.min < g_summary.min) g_summary.min = f->rec_spec.min;
      } else {
        // Fixed records of several lengths do not fit one slot size: they
        // are stored with their lengths.
        if (fixed_length >= 0 && f->rec_spec.max != fixed_length) g_summary.format = RECORD_FORMAT_VARIABLE;
        fixed_length = f->rec_spec.max;
      }
      if (f->rec_spec.max > g_summary.max) g_summary.max = f->rec_spec.max;
    }
  }
}

RecordFormatSummary get_record_format() { return g_summary; }

void reset_record_format() { g_summary = {RECORD_FORMAT_UNDEFINED, 0xFFFFFFFFLL, 0}; }

int64_t write_record(int fd, const char *name, const uint8_t *record, int64_t length) {
  if (g_summary.format == RECORD_FORMAT_VARIABLE) {
    uint32_t header = static_cast<uint32_t>(length);
    if (pool_write_next(fd, &header, 4) != 4) {
      print_message(msg::kWriteHeader, {name});
      return -1;
    }
    if (pool_write_next(fd, record, length) != length) {
      print_message(msg::kWriteRecord, {name});
      return -1;
    }
    return length + 4;
  }
  // No header here: stored_record_offset multiplies by the summary's max, so length must equal max
  // for the slots to line up.
  if (pool_write_next(fd, record, length) != length) {
    print_message(msg::kWriteRecord, {name});
    return -1;
  }
  return length;
}

int64_t read_record(int fd, const char *name, uint8_t *buffer, int64_t offset) {
  int64_t length = g_summary.max;
  if (g_summary.format == RECORD_FORMAT_VARIABLE) {
    uint32_t header = 0;
    if (pool_read(fd, &header, 4, offset) != 4) {
      print_message(msg::kReadHeader, {name});
      return -1;
    }
    // A header beyond the largest record is damage, not a length to trust.
    if (header > g_summary.max) {
      print_message(msg::kReadRecord, {name});
      return -1;
    }
    length = header;
    offset += 4;
  }
  if (pool_read(fd, buffer, length, offset) < 0) {
    print_message(msg::kReadRecord, {name});
    return -1;
  }
  return length;
}

void start_offsets() {
  if (g_offsets.started) return;
  // A copy of the layout, so summarize_record_format must run before the first offset is added;
  // with the format still undefined no offset file is made.
  g_offsets.summary = g_summary;
  g_offsets.stored = 0;
  g_offsets.next_number = 0;
  g_offsets.running = 0;
  g_offsets.fd = -1;
  // Set before the file is opened, so a failed open is not tried again; the descriptor stays
  // negative and add_record_offset fails for variable records.
  g_offsets.started = true;
  if (g_summary.format != RECORD_FORMAT_VARIABLE) return;
  if (Atemp_filename(nullptr, "zaksort-", ".tmp", g_offsets.name, sizeof g_offsets.name) == 1)
    register_engine_file(kSlotOffsetFile, g_offsets.name);
  g_offsets.fd = g_offsets.name[0] ? pool_open(g_offsets.name, 1) : -1;
  if (g_offsets.fd < 0) {
    print_message(msg::kOpenWrite, {g_offsets.name});
    return;
  }
  set_read_ahead(g_offsets.fd, false);
}

bool add_record_offset(int64_t size) {
  start_offsets();
  if (g_offsets.summary.format == RECORD_FORMAT_VARIABLE) {
    // The start is stored before size is added. Variable records of 10 and 20 bytes arrive as
    // sizes 14 and 24, giving offsets 0 and 14 and a running total of 38.
    uint64_t at = static_cast<uint64_t>(g_offsets.running);
    if (g_offsets.fd < 0 || pool_write_next(g_offsets.fd, &at, 8) != 8) {
      print_message(msg::kWriteOffset, {g_offsets.name});
      return false;
    }
  }
  g_offsets.running += size;
  ++g_offsets.stored;
  return true;
}

uint64_t stored_record_count() { return g_offsets.stored; }
int64_t running_offset() { return g_offsets.running; }
uint64_t next_record_number() { return g_offsets.next_number; }
void advance_record_number(uint64_t count) { g_offsets.next_number += count; }

int64_t stored_record_offset(uint64_t k) {
  // With a max of 80, fixed record 3 is at 240; in the variable layout its offset is the 8 bytes
  // at position 24 of the offset file.
  if (g_offsets.summary.format != RECORD_FORMAT_VARIABLE) return static_cast<int64_t>(k) * g_offsets.summary.max;
  uint64_t at = 0;
  if (g_offsets.fd < 0 || pool_read(g_offsets.fd, &at, 8, static_cast<int64_t>(k * 8)) != 8) {
    print_message(msg::kReadOffset, {g_offsets.name});
    return -1;
  }
  return static_cast<int64_t>(at);
}

void close_offsets() {
  reset_merge_regions();
  if (!g_offsets.started) return;
  if (g_offsets.fd >= 0) {
    // A failed close is reported, yet the file is still removed and the state reset, so the next
    // command starts anew.
    if (!pool_close(g_offsets.fd)) print_message(msg::kClose, {g_offsets.name});
    g_offsets.fd = -1;
  }
  if (g_offsets.name[0]) unlink(g_offsets.name);
  register_engine_file(kSlotOffsetFile, "");
  g_offsets = Offsets();
}

const char *offset_file_name() { return g_offsets.name; }

}  // namespace zaksort
