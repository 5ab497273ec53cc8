// -check: opens each file strictly, reads it along one key or every key,
// walks its data segments raw and its chains of deleted and abandoned
// records, and raises the exit status for what it finds.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/rawread.h"

namespace kutil {

// Tests keyed files for soundness in widening passes, each run only if the one before it allows.
// cmd_check hands the parsed options and each file name to check_file, which reads the header
// summary, opens the file through the library and then reads along one key, or along each key in
// turn followed by check_raw. The helpers print what they find and return a verdict, which
// check_file turns into the exit status. The raw reader that check_raw creates must outlive the
// library handle. The hook is null by default and runs after the raw pass, while the file is still
// held.
void (*check_after_raw_hook)(const char *path) = nullptr;

namespace {

struct CheckOptions : OptionSink {
  bool only_in_use = false, full = false, every_key = false;
  // -1 means that no key was asked for, since a real key number starts at 0.
  long key = -1;
  void option(char c, const char *value) override {
    switch (c) {
      case 'a': only_in_use = true; break;
      case 'f': full = true; break;
      case 'k': key = option_number("-k", value, 0, 120); break;
      case 'x': every_key = true; break;
      case 'q': run().quiet = true; break;
    }
  }
};

void say(const char *text) { fputs(text, stderr); }
void say_msg(int number, const char *builtin) { say(msg(number, builtin)); }

void name_prefix(const std::string &name) { fprintf(stderr, "%s: ", name.c_str()); }

void expected_found(unsigned long expected, unsigned long found) {
  char e[24], f[24];
  snprintf(e, sizeof e, "%lu", expected);
  snprintf(f, sizeof f, "%lu", found);
  emsg(1778, "%1 expected, %2 found\n", 2, e, f);
}

// Reads every record along key `key`; true when the key shows what the
// header counts.
bool check_key(void *handle, const std::string &name, int key) {
  RecordSizes sizes;
  long count = 0;
  if (!info_record_sizes(handle, sizes) || !info_record_count(handle, count)) {
    ki_error(name.c_str());
    return false;
  }
  // Keys count from 0, so a file with 3 keys has 0 to 2, and -k 3 draws only a message: returning
  // true leaves the exit status alone.
  if (key >= static_cast<int>(sizes.keys)) {
    print_message(stderr, 1056, "%1: key %2 does not exist in this file, '-k' ignored\n", name.c_str(), key);
    return true;
  }
  std::vector<char> record(static_cast<size_t>(sizes.max) + 16);
  unsigned char table[256];
  bool has_table = info_table(handle, table);
  // The whole record gets the lowest code, so wherever the key's segments lie, the start key sorts
  // no later than the stored ones.
  memset(record.data(), start_fill(has_table ? table : nullptr, kStartFirst), record.size());
  // An empty file has no record to start on, so only the final read below is made for it.
  if (count > 0 && !k5_start(handle, record.data(), key, 0, kStartFirst)) {
    ki_error(name.c_str());
    return false;
  }
  for (long read = 0; read < count; ++read) {
    int length = k5_next(handle, record.data());
    if (length <= 0) {
      short e = *Astdlib_f_errno();
      long internal = *Astdlib_f_int_errno();
      if (e == kErrBroken && internal >= 80 && internal <= 85) {
        name_prefix(name);
        say_msg(1631, "found a bad record header\n");
      } else if (e == kErrNotFound) {
        // read holds the number of calls that succeeded: with 6 in the header and the fourth call
        // finding nothing, the text says 6 expected, 3 found.
        char expected[24], found[24];
        snprintf(expected, sizeof expected, "%ld", count);
        snprintf(found, sizeof found, "%ld", read);
        emsg(1057, "%1: expected %2 records, found %3\n", 3, name.c_str(), expected, found);
      } else {
        ki_error(name.c_str());
      }
      return false;
    }
    if (static_cast<unsigned>(length) > sizes.max || static_cast<unsigned>(length) < sizes.min) {
      name_prefix(name);
      say_msg(1631, "found a bad record header\n");
      return false;
    }
  }
  // The header's count is used up here, so one more record means that the key shows more than the
  // header says.
  if (k5_next(handle, record.data()) > 0) {
    print_message(stderr, 1058, "%1: found more records than expected\n", name.c_str());
    return false;
  }
  return true;
}

// The raw part of -x: the segment walk and the chains. Returns the status
// the file earns (0 when sound).
int check_raw(void *handle, const std::string &name, const KHeaderSummary &s,
              std::unique_ptr<RawReader> &reader_out) {
  RecordSizes sizes;
  Storage storage;
  if (!info_record_sizes(handle, sizes) || !info_storage(handle, storage)) {
    ki_error(name.c_str());
    return 3;
  }
  say_msg(1637, "reading all records raw...");
  long adjusted = ki_check_record_size(s.version, static_cast<int>(sizes.max));
  // The reader goes to the caller's pointer at once, so that the early returns below also leave
  // its descriptors open until check_file has closed the library handle.
  reader_out.reset(new (std::nothrow) RawReader(name, s, adjusted, storage.compress != 0, storage.encrypt != 0));
  RawReader *reader = reader_out.get();
  if (!reader) out_of_memory();
  if (!reader->start_walk()) {
    perror(reader->failed_name().c_str());
    return 255;
  }
  unsigned long found = 0;
  bool failed = false;
  // Only live records are counted, and deleted or abandoned places are passed over: 4 live, 2
  // deleted and 1 abandoned give found = 4. Any other result ends the walk, with failed set if the
  // chain or a length was bad.
  for (;;) {
    long r = reader->walk_next();
    if (r > 0) {
      ++found;
      continue;
    }
    if (r == kRawDeleted || r == kRawAbandoned) continue;
    if (r == kRawBroken) {
      say_msg(1036, "Chain of records is broken!\n");
      failed = true;
    } else if (r == kRawLength) {
      say_msg(1631, "found a bad record header\n");
      failed = true;
    } else if (r == RawReader::kWalkOpenFailed) {
      perror(reader->failed_name().c_str());
      return 255;
    }
    break;
  }
  int status = 0;
  if (found != s.records) {
    say_msg(1632, "wrong number of records found\n");
    status = 3;
  } else if (failed) {
    status = 3;
  } else {
    say_msg(1630, "OK\n");
  }
  // A wrong count alone does not stop the check here; its status 3 is kept for the last return,
  // even if the chains prove sound.
  if (failed || s.version < 3) return status;

  say_msg(1638, "checking deleted records list...");
  uint64_t deleted = 0, abandoned = 0;
  struct {
    bool abandoned;
    uint64_t *members;
    int wrong_number;
    const char *wrong_text;
  } const chains[] = {{false, &deleted, 1634, "found non-deleted record\n"},
                      {true, &abandoned, 1780, "found non-abandoned record\n"}};
  for (const auto &c : chains) {
    // The deleted chain stands first in the table, so this break leaves out only the abandoned
    // one.
    if (c.abandoned && s.version != 5) break;
    switch (reader->walk_chain(c.abandoned, c.members)) {
      case RawReader::Chain::kOk: break;
      case RawReader::Chain::kWrongMark: say_msg(c.wrong_number, c.wrong_text); return 3;
      case RawReader::Chain::kUnreadable: say_msg(1633, "could not read record header\n"); return 3;
      case RawReader::Chain::kLoop: say_msg(1036, "Chain of records is broken!\n"); return 3;
      case RawReader::Chain::kOpenFailed: perror(reader->failed_name().c_str()); return 255;
    }
  }
  bool counts_ok = true;
  // Below version 5 the header's count is only an upper limit: with 2 in the header, 1 deleted
  // record on the chain passes and 3 fail. From version 5 on the numbers must be equal.
  if (s.version < 5) {
    if (deleted > s.deleted) {
      say_msg(1779, "too many deleted records found\n");
      expected_found(s.deleted, deleted);
      counts_ok = false;
    }
  } else {
    if (deleted != s.deleted) {
      say_msg(1635, "wrong number of deleted records found\n");
      expected_found(s.deleted, deleted);
      counts_ok = false;
    }
    if (abandoned != s.abandoned) {
      say_msg(1777, "wrong number of abandoned records found\n");
      expected_found(s.abandoned, abandoned);
      counts_ok = false;
    }
  }
  if (!counts_ok) return 3;
  say_msg(1630, "OK\n");
  return status;
}

// Checks one file from open to close. A file whose header summary cannot be read is left without a
// status from here.
void check_file(const std::string &name, const CheckOptions &opt, bool &first_named) {
  KHeaderSummary s;
  // Read before the library holds the file: the summary's descriptor is
  // closed again at once, which would drop the library's locks.
  if (!read_header_summary(name.c_str(), s)) return;
  ACSetValueBool("K_OPEN_STRICT", 0, 1);
  // Cleared for this one open and set again before the handle is tested, so that the failure
  // return leaves it at 1 too.
  bKForceOpen = 0;
  void *handle = k5_open(name.c_str(), opt.every_key ? kOpenExclusive : kOpenCheck, kOpenParams);
  bKForceOpen = 1;
  if (!handle) {
    // Copied before ki_error runs, so that the status follows from the open's own error.
    short e = *Astdlib_f_errno();
    ki_error(name.c_str());
    if (e == kErrLocked) raise_status(1);
    if (e == kErrBroken) raise_status(3);
    return;
  }
  if (s.users != 0) {
    print_message(stderr, 1059, "%1: non-zero user count\n", name.c_str());
    raise_status(2);
  }
  // A key (k) or the whole check (x) asked for reads every file unless a
  // limits the reading to files in use; f reads every file.
  bool asked = opt.key >= 0 || opt.every_key;
  // -f wins over -a, and -a over -k and -x: with -a -x, a file with a zero user count is closed
  // unread. With none of the four, only the open and the user count are checked.
  bool go_on = opt.full || (opt.only_in_use ? s.users != 0 : asked);
  if (!go_on) {
    k5_close(handle);
    return;
  }
  std::unique_ptr<RawReader> reader;
  // -x takes the other branch, where a key given with -k plays no part; -f or -a without a key
  // reads along key 0.
  if (!opt.every_key) {
    if (!check_key(handle, name, opt.key < 0 ? 0 : static_cast<int>(opt.key))) raise_status(3);
  } else {
    fprintf(stderr, "%s%s:\n", first_named ? "" : "\n", name.c_str());
    first_named = false;
    RecordSizes sizes;
    bool keys_ok = info_record_sizes(handle, sizes);
    if (!keys_ok) ki_error(name.c_str());
    // The first key that fails ends the loop, and the raw pass is then left out.
    for (int i = 0; keys_ok && i < static_cast<int>(sizes.keys); ++i) {
      say(message_text(1636, "reading all records by key #%1...", i).c_str());
      keys_ok = check_key(handle, name, i);
      if (keys_ok) say_msg(1630, "OK\n");
    }
    if (!keys_ok) {
      raise_status(3);
    } else {
      int st = check_raw(handle, name, s, reader);
      if (st) raise_status(st);
      if (check_after_raw_hook) check_after_raw_hook(name.c_str());
    }
  }
  k5_close(handle);
  // Only now, with the library's handle gone, may the raw descriptors close.
  reader.reset();
}

}  // namespace

void cmd_check(int argc, char **argv) {
  CheckOptions opt;
  int first = parse_options(argc, argv, "afkxq", "k", opt);
  FileList files(argc, argv, first, 100);
  std::string name;
  bool first_named = true;
  while (files.next(name)) check_file(name, opt, first_named);
}

}  // namespace kutil
