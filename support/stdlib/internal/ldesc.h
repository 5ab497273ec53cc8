// Inside view of the descriptor layer: its entries, for the stream layer's
// fdopen/fclose and for the lock table.
#pragma once

namespace kelmo {

struct LayerFileEntry {
  int descriptor;  // OS or remote descriptor; -1 marks a free entry
  int unique;      // index into the unique file table, -1 when none
  void *stream;    // stream made by os_fdopen, or null
  unsigned marks;  // bit 0 remote
};

constexpr unsigned kEntryRemote = 1;

// The entry of a layer descriptor in use, or null.
LayerFileEntry *descriptor_entry(int descriptor);
// After os_fdopen: the file loses one opener and the entry records the stream.
void descriptor_stream_made(int descriptor, void *stream);
// Before a stream closes: the entry that records it (if any) is freed; the
// operating system drops the process's locks on the file with it.
void descriptor_stream_closing(void *stream);
// Frees the descriptor tables (after the streams are closed).
void descriptors_shutdown();

// Lock table: forgets every range recorded for the file (the OS drops all of
// the process's locks on a file when any descriptor on it is closed).
void forget_file_locks(int unique);

}  // namespace kelmo

namespace kelmo {

// For tests: openers of a unique entry (-1 outside the table), whether the
// unique table exists, and how many ranges the lock table records.
int unique_openers(int unique);
bool unique_table_present();
unsigned int lock_table_size();

}  // namespace kelmo
