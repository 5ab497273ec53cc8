// The temporary record file's layout and the record-offset file. Format 2
// (variable) stores each record as a 4-byte length in the machine's byte
// order and its bytes, back to back; format 1 (fixed) stores the bytes
// alone in slots of the summary's maximum. With format 2 a second temporary
// file holds one 8-byte offset per stored record, in storage order.
#pragma once

#include <cstdint>

#include "sort/model.h"

namespace zaksort {

// The layout every file of a command fits (made by summarize_record_format).
struct RecordFormatSummary {
  RecordFormat format;
  int64_t min;
  int64_t max;
};
void summarize_record_format(SortCommand *command);
RecordFormatSummary get_record_format();
void reset_record_format();

// Appends one record at the descriptor's position: the bytes written, or -1
// (message 1921 or 1922).
int64_t write_record(int fd, const char *name, const uint8_t *record, int64_t length);
// The record stored at the offset into buffer (room for max bytes): its
// length, or -1 (message 1919 or 1920).
int64_t read_record(int fd, const char *name, uint8_t *buffer, int64_t offset);
// Registers the record just written (size as write_record returned it).
bool add_record_offset(int64_t size);
uint64_t stored_record_count();
// Starts the bookkeeping of a command when it has not started.
void start_offsets();
// Where the next stored record starts in the record file, and the number
// it will have.
int64_t running_offset();
uint64_t next_record_number();
void advance_record_number(uint64_t count);
// The offset of stored record k from the record-offset file (format 2) or
// its slot (format 1); -1 after message 1931.
int64_t stored_record_offset(uint64_t k);
// Ends the command's bookkeeping: the offset file closed and removed.
void close_offsets();
// The offset file's name while it exists (tests), else "".
const char *offset_file_name();

// Unlinks the temporary files the engine holds, with nothing but unlink(2)
// (the fault handler).
void remove_engine_files_now();
// The engine's temporary names that the fault handler removes; a name is
// copied into a static slot, "" frees the slot.
void register_engine_file(int slot, const char *name);
enum EngineFileSlot { kSlotRecordFile, kSlotOffsetFile, kSlotGiveFirst, kEngineSlots = kSlotGiveFirst + 48 };

}  // namespace zaksort
