// -extract: prints the records of one file from a key value on, along a
// chosen key, for a given number of records.
#include "kutil/internal/extract.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/statusw.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/rawread.h"

namespace kutil {

namespace {

// What the count means when none is given (or a negative one).
constexpr long kAllRecords = 1073741823L;

// A -1 means the option was not given, which choose_key and extract_file test to decide whether to
// prompt. The value pointer refers to the argv text itself, and -q goes to the shared run state
// instead of a field here.
struct ExtractOptions : OptionSink {
  long key = -1, count = -1;
  const char *value = nullptr;
  bool go_on = false;
  void option(char c, const char *v) override {
    switch (c) {
      case 'k': key = option_number("-k", v, 0, 119); break;
      case 'n': count = option_number("-n", v, 1, 2147483647L); break;
      case 'v':
        if (!v) usage();
        value = v;
        break;
      case 'x': go_on = true; break;
      case 'q': run().quiet = true; break;
    }
  }
};

// The key to read along, or -1 when its description cannot be had.
int choose_key(void *h, const ExtractOptions &opt, unsigned keys, KeyDesc &key) {
  if (keys == 1) return info_key(h, 0, key) ? 0 : -1;
  if (run().quiet || opt.key >= 0) {
    long k = opt.key < 0 ? 0 : opt.key;
    if (k > static_cast<long>(keys)) k = 0;
    return info_key(h, static_cast<int>(k), key) ? static_cast<int>(k) : -1;
  }
  for (;;) {
    fputs(msg(1009, "read on which key: "), stderr);
    char line[100];
    read_line(line, sizeof line);
    long k = -1;
    // The bound of 1000 keeps the number within int before the cast; whether the key exists is
    // left to info_key, and a failure asks again.
    if (line_number(line, k) && k >= 0 && k < 1000 && info_key(h, static_cast<int>(k), key))
      return static_cast<int>(k);
    fputs(msg(1010, "That key does not exist\n"), stderr);
  }
}

void extract_file(const std::string &name, ExtractOptions &opt) {
  void *h = k5_open(name.c_str(), kOpenRead, kOpenParams);
  if (!h) {
    ki_error(name.c_str());
    raise_status(255);
    return;
  }
  RecordSizes sizes;
  Storage storage;
  if (!info_record_sizes(h, sizes) || !info_storage(h, storage)) {
    ki_error(name.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  if (storage.encrypt) {
    // Refused like -unload's: a script must not take it for a finished run.
    print_message(stderr, 1004, "%1 encrypted, extract not allowed\n", name.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  std::string comment;
  long records = 0;
  // Comment and record count are only printed, so failing to get them is not fatal, unlike the
  // sizes and storage data that the steps below depend on.
  if (!info_comment(h, comment)) comment.clear();
  if (!info_record_count(h, records)) records = 0;
  fflush(stdout);
  fprintf(stderr, "\n%s  %s\n", name.c_str(), comment.c_str());
  print_message(stderr, 1005, "\n# of records      = %1\n", padded(records, 10).c_str());
  print_message(stderr, 1006, "record size       = %1\n", padded(sizes.max, 10).c_str());
  print_message(stderr, 1007, "# of keys         = %1\n", padded(sizes.keys, 10).c_str());

  KeyDesc key;
  int k = choose_key(h, opt, sizes.keys, key);
  if (k < 0) {
    fputs(msg(1008, "Error reading primary key info\n"), stderr);
    k5_close(h);
    raise_status(255);
    return;
  }
  unsigned char value[kKeyValueRoom];
  if (opt.value) {
    fill_key_value(opt.value, value);
  } else {
    // Zeroed first, so a quiet run without -v starts from zero bytes. A typed value is used as it
    // stands: quotes and backslashes are treated specially only for -v.
    memset(value, 0, sizeof value);
    if (!run().quiet) {
      fputs(msg(1011, "key value: "), stderr);
      read_line(reinterpret_cast<char *>(value), kKeyValueRoom);
    }
  }
  long count = opt.count;
  // Asked only when -n, -v and -q are all absent. A typed 0 prints no records, while a negative
  // number or no number means all of them.
  if (count < 0 && !run().quiet && !opt.value) {
    fputs(msg(1012, "# of records: "), stderr);
    char line[100];
    read_line(line, sizeof line);
    if (!line_number(line, count)) count = -1;
  }
  if (count < 0) count = kAllRecords;

  std::vector<unsigned char> record(static_cast<size_t>(sizes.max) + 16);
  build_start_record(key, value, record.data(), sizes.max);
  if (!k5_start(h, reinterpret_cast<char *>(record.data()), k, 0, kStartFirst)) {
    ki_error(name.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  for (long i = 0; i < count; ++i) {
    k_kutil = 1;
    int length = k5_next(h, reinterpret_cast<char *>(record.data()));
    k_kutil = 0;
    if (length <= 0) {
      // Saved before the flush and the report, since either may change the error number.
      const short e = *Astdlib_f_errno();
      fflush(stdout);
      ki_error(name.c_str());
      if (!opt.go_on) {
        raise_status(255);
        break;
      }
      // Past the end every further read fails the same way.
      if (e == kErrNotFound) break;
      continue;
    }
    if (static_cast<unsigned>(length) > sizes.max) length = static_cast<int>(sizes.max);
    fwrite(record.data(), 1, static_cast<size_t>(length), stdout);
    putchar('\n');
  }
  fflush(stdout);
  k5_close(h);
}

}  // namespace

// Drops one leading quote and lets a backslash take the next character literally, so "K0048" keeps
// its closing quote and \'x gives 'x. Returns the number of bytes kept; the last byte of the
// buffer stays zero, so a longer text is cut to kKeyValueRoom - 1.
int fill_key_value(const char *text, unsigned char *buf) {
  memset(buf, 0, kKeyValueRoom);
  const char *p = text;
  if (*p == '"' || *p == '\'') ++p;
  int n = 0;
  for (; *p && n < kKeyValueRoom - 1; ++p) {
    if (*p == '\\' && p[1]) ++p;
    buf[n++] = static_cast<unsigned char>(*p);
  }
  return n;
}

// Spreads the value over the segments in key order: with sizes 2, 3, 4 at offsets 10, 0, 20,
// ABCDEFGHI puts AB at 10, CDE at 0 and FGHI at 20. With a record_size of 22 the last segment is
// cut to FG. Bytes outside the segments are zero.
void build_start_record(const KeyDesc &key, const unsigned char *value, unsigned char *record,
                        size_t record_size) {
  memset(record, 0, record_size);
  size_t from = 0;
  for (int j = 0; j < key.segments; ++j) {
    size_t at = key.offset[j], size = key.size[j];
    if (at >= record_size) break;
    if (at + size > record_size) size = record_size - at;
    // When the segments ask for more than the value buffer holds, the excess is not copied and
    // stays zero in the record.
    if (from + size > static_cast<size_t>(kKeyValueRoom)) size = from < kKeyValueRoom ? kKeyValueRoom - from : 0;
    memcpy(record + at, value + from, size);
    // Advances by the full size, not the cut one, so the next segment still reads its own part of
    // the value.
    from += key.size[j];
  }
}

void cmd_extract(int argc, char **argv) {
  ExtractOptions opt;
  int first = parse_options(argc, argv, "knvxq", "knv", opt);
  if (argc - first != 1) usage();
  extract_file(argv[first], opt);
}

}  // namespace kutil
