// -augment, -note, -zero and -fixvers change one field of a file's header,
// and -tree has the library print the index trees. Each edit runs while
// kutil holds the file exclusively through the library and reaches the
// disk through the library's own header (ki_set_header): a process that
// had the file open would otherwise write its older header back.
#include "kutil/internal/headeredit.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "keldra/format.h"
#include "keldra/k5.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/rawread.h"

namespace kutil {

namespace {

void put_be(unsigned char *p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
}
uint32_t get_be32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Version 2 keeps its fields at fixed places: the user count at 210, the
// part from 240 (164 bytes) with the maximum (little-endian) at 258, the
// flags at 372 and the comment at 373.
constexpr int kV2Users = 210, kV2Part = 240, kV2PartLength = 164, kV2Max = 258, kV2Flags = 372,
              kV2Comment = 373;

}  // namespace

EditSpan apply_header_edit(unsigned char *h, int version, HeaderEdit edit, uint32_t value, const char *text,
                           uint32_t min) {
  EditSpan span;
  if (version == 2) {
    switch (edit) {
      case HeaderEdit::kMaxRecord:
        h[kV2Max] = static_cast<unsigned char>(value & 0xFF);
        h[kV2Max + 1] = static_cast<unsigned char>(value >> 8 & 0xFF);
        h[kV2Flags] = static_cast<unsigned char>(min < value ? h[kV2Flags] | 0x02 : h[kV2Flags] & ~0x02);
        return EditSpan{kV2Part, kV2PartLength};
      case HeaderEdit::kComment:
        memset(h + kV2Comment, 0, 31);
        memcpy(h + kV2Comment, text, strnlen(text, 30));
        return EditSpan{kV2Part, kV2PartLength};
      case HeaderEdit::kUsers:
        h[kV2Users] = h[kV2Users + 1] = 0;
        return EditSpan{0, kV2Part};
    }
    return span;
  }
  if (version < 3 || version > 5) return span;
  const int16_t *o = K_offsets[version - 3];
  const int16_t *l = K_lengths[version - 3];
  switch (edit) {
    case HeaderEdit::kMaxRecord:
      put_be(h + o[KO_MAX_RECORD], value, version == 5 ? 4 : 2);
      return EditSpan{0, l[KO_MAX_RECORD]};
    case HeaderEdit::kComment:
      memset(h + o[KO_COMMENT], 0, 31);
      memcpy(h + o[KO_COMMENT], text, strnlen(text, 30));
      return EditSpan{0, l[KO_COMMENT]};
    case HeaderEdit::kUsers:
      put_be(h + o[KO_USERS], 0, 2);
      return EditSpan{0, l[KO_USERS]};
  }
  return span;
}

uint32_t main_stamp(const unsigned char *h, int version) {
  return version >= 3 && version <= 5 ? get_be32(h + K_offsets[version - 3][KO_STAMP]) : 0;
}

uint32_t segment_stamp(const unsigned char *h, int version, bool index) {
  if (version < 3 || version > 5) return 0;
  return get_be32(h + K_offsets[version - 3][index ? KO_INDEX_STAMP : KO_DATA_STAMP]);
}

bool set_segment_stamp(unsigned char *h, int version, bool index, uint32_t stamp) {
  if (version < 3 || version > 5 || segment_stamp(h, version, index) == stamp) return false;
  put_be(h + K_offsets[version - 3][index ? KO_INDEX_STAMP : KO_DATA_STAMP], stamp, 4);
  return true;
}

namespace {

struct QuietOnly : OptionSink {
  void option(char c, const char *) override {
    if (c == 'q') run().quiet = true;
  }
};

// The first 512 bytes of a file, read and closed again before the library
// holds the file (closing a descriptor of it later would drop its locks).
bool read_first_block(const char *path, unsigned char *h) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = pread(fd, h, K_HEADER_SIZE, 0) == K_HEADER_SIZE;
  close(fd);
  return ok;
}

enum class Command { kAugment, kNote, kZero, kFixvers };

struct Edit {
  Command command;
  uint32_t new_max = 0;
  const char *comment = nullptr;
};

// Opens the file exclusively: null when it cannot be had (reported; held
// by another process raises the status to 1).
void *open_exclusive(const std::string &name, int mode) {
  void *h = k5_open(name.c_str(), mode, kOpenParams);
  if (!h) {
    const short e = *Astdlib_f_errno();
    ki_error(name.c_str());
    if (e == kErrLocked) raise_status(1);
  }
  return h;
}

bool set_field(void *h, const std::string &name, int field, int segment, uint32_t value, const char *text) {
  if (ki_set_header(h, field, segment, value, text)) return true;
  ki_error(name.c_str());
  raise_status(255);
  return false;
}

// The longest data length of the records of the file, read raw while the
// library's handle holds it; -1 when the walk could not be finished.
long longest_record(void *h, const std::string &name, const KHeaderSummary &s,
                    std::unique_ptr<RawReader> &reader) {
  Storage storage;
  if (!info_storage(h, storage)) return -1;
  const long adjusted = ki_check_record_size(s.version, static_cast<K5Handle *>(h)->max_rec);
  reader.reset(new (std::nothrow) RawReader(name, s, adjusted, storage.compress != 0, storage.encrypt != 0));
  if (!reader) out_of_memory();
  if (!reader->start_walk()) return -1;
  long longest = 0;
  for (;;) {
    long r = reader->walk_next();
    if (r > 0) {
      if (r > longest) longest = r;
      continue;
    }
    if (r == kRawDeleted || r == kRawAbandoned) continue;
    return r == kRawEnd ? longest : -1;
  }
}

void augment(const std::string &name, uint32_t new_max) {
  KHeaderSummary s;
  const bool have_summary = read_header_summary(name.c_str(), s);
  void *h = open_exclusive(name, kOpenExclusive);
  if (!h) return;
  const K5Handle *kh = static_cast<K5Handle *>(h);
  char want[24], now[24];
  snprintf(want, sizeof want, "%u", new_max);
  if (new_max < static_cast<uint32_t>(kh->min_rec)) {
    snprintf(now, sizeof now, "%d", static_cast<int>(kh->min_rec));
    fflush(stdout);
    emsg(1427, "Error: new max record size (%1) < current min record size (%2)\n", 2, want, now);
    k5_close(h);
    end_run(255);
  }
  std::unique_ptr<RawReader> reader;
  bool go = true;
  if (new_max < static_cast<uint32_t>(kh->max_rec)) {
    snprintf(now, sizeof now, "%d", static_cast<int>(kh->max_rec));
    fflush(stdout);
    emsg(1428, "Caution: new max record size (%1) < current max record size (%2)\n", 2, want, now);
    // A stored record longer than the new maximum could no longer be read.
    const long longest = have_summary ? longest_record(h, name, s, reader) : -1;
    if (longest < 0) {
      fprintf(stderr, "kutil: %s: the records could not all be read: maximum record size not lowered\n",
              name.c_str());
      raise_status(255);
      go = false;
    } else if (longest > static_cast<long>(new_max)) {
      fprintf(stderr, "kutil: %s: a record of %ld bytes is longer than %u: maximum record size not lowered\n",
              name.c_str(), longest, new_max);
      raise_status(255);
      go = false;
    }
  }
  if (go) set_field(h, name, KO_MAX_RECORD, 0, new_max, nullptr);
  k5_close(h);
  reader.reset();  // its descriptors close only after the library's handle
}

void fix_versions(const std::string &name) {
  unsigned char main[K_HEADER_SIZE];
  const bool have_main = read_first_block(name.c_str(), main);
  void *h = open_exclusive(name, kOpenExclusive);
  if (!h) return;
  const K5Handle *kh = static_cast<K5Handle *>(h);
  const int version = kh->version;
  if (version >= 4 && version <= 5) {
    if (!have_main) {
      perror(name.c_str());
      raise_status(255);
    } else {
      const uint32_t stamp = main_stamp(main, version);
      for (bool index : {false, true}) {
        const int64_t highest = index ? kh->max_index_segment : kh->max_data_segment;
        for (int64_t n = index ? 0 : 1; n <= highest; ++n) {
          const char *seg = ki_segment_name(name.c_str(), index ? K_SEGMENT_INDEX : K_SEGMENT_DATA, static_cast<int>(n));
          // Other segments than the first: their descriptors carry none of
          // the library's locks.
          unsigned char sh[K_HEADER_SIZE];
          if (!seg || !read_first_block(seg, sh)) {
            perror(seg ? seg : name.c_str());
            raise_status(255);
            continue;
          }
          if (!set_segment_stamp(sh, version, index, stamp)) continue;
          set_field(h, name, index ? KO_INDEX_STAMP : KO_DATA_STAMP, static_cast<int>(n), stamp, nullptr);
        }
      }
    }
  }
  k5_close(h);
}

void edit_file(const std::string &name, const Edit &e) {
  switch (e.command) {
    case Command::kAugment: augment(name, e.new_max); return;
    case Command::kFixvers: fix_versions(name); return;
    case Command::kNote:
    case Command::kZero: {
      void *h = open_exclusive(name, kOpenCheck | kOpenExclusive);
      if (!h) return;
      if (e.command == Command::kNote)
        set_field(h, name, KO_COMMENT, 0, 0, e.comment);
      else
        set_field(h, name, KO_USERS, 0, 0, nullptr);
      k5_close(h);
      return;
    }
  }
}

void run_edit(int argc, char **argv, Command command) {
  QuietOnly opt;
  int first = parse_options(argc, argv, "q", "", opt);
  Edit e{command};
  int keep = 100;
  if (command == Command::kAugment) {
    if (first >= argc || !isdigit(static_cast<unsigned char>(argv[first][0]))) usage();
    unsigned long v = 0;
    for (const char *p = argv[first]; isdigit(static_cast<unsigned char>(*p)); ++p)
      if (v <= 100000000000UL) v = v * 10 + static_cast<unsigned long>(*p - '0');
    // The library's range: a larger maximum would leave a file it cannot open.
    if (v < 1 || v > K_MAX_RECORD) {
      fflush(stdout);
      fputs(msg(1429, "Error: new max record size is out of range\n"), stderr);
      end_run(255);
    }
    e.new_max = static_cast<uint32_t>(v);
    ++first;
  } else if (command == Command::kNote) {
    if (first >= argc) usage();
    e.comment = argv[first++];
    keep = 257;
  }
  FileList files(argc, argv, first, keep);
  std::string name;
  while (files.next(name)) edit_file(name, e);
}

}  // namespace

void cmd_augment(int argc, char **argv) { run_edit(argc, argv, Command::kAugment); }
void cmd_note(int argc, char **argv) { run_edit(argc, argv, Command::kNote); }
void cmd_zero(int argc, char **argv) { run_edit(argc, argv, Command::kZero); }
void cmd_fixvers(int argc, char **argv) { run_edit(argc, argv, Command::kFixvers); }

void cmd_tree(int argc, char **argv) {
  QuietOnly opt;
  int first = parse_options(argc, argv, "q", "", opt);
  if (first >= argc) usage();
  const char *name = argv[first];
  void *h = k5_open(name, kOpenRead, kOpenParams);
  if (!h) {
    ki_error(name);
    raise_status(255);
    return;
  }
  if (ki_dump(h)) {
    fputs(msg(969, "File tree printed in 'k_tree'\n"), stdout);
  } else {
    fflush(stdout);
    ki_error(name);
    raise_status(255);
  }
  k5_close(h);
}

}  // namespace kutil
