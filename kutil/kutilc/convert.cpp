// -convert: recognises each named file's foreign format, has its reader
// fill the conversion record, and builds the new Keldra file from it.
#include "kutil/kutilc/convert.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"

namespace kutil {

// Converts the named files one after another through a single record, emptied before each so that
// no key or size carries over. cmd_convert parses the options, lets foreign_kind recognise the
// format and calls its reader. A reader such as convert_cisam fills the record, then uses a
// Converted in a fixed order: make, write for each record, finish. The new data stays under a
// temporary name until finish moves it, so a failed write removes that file alone. A file that
// fails raises the status and the loop goes on to the next.
void ConvertRecord::clear() {
  comment.clear();
  max_length = min_length = 0;
  compressed = false;
  fill1 = fill2 = ' ';
  keys = 0;
  block_size = spacing = 0;
  blocks = records = 0;
  duplicate_keys = 0;
  length_width = 2;
  for (ConvKey &k : key) k = ConvKey();
  block.clear();
  record.clear();
}

// Repeats pread until n bytes are in or the file ends, so a count below n means end of file. An
// interrupted call is retried, and the descriptor's own position is not used.
long read_at(int fd, uint64_t offset, void *buffer, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, static_cast<char *>(buffer) + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<long>(got);
}

namespace {

// The first 256 bytes of a file; false when it cannot be opened.
bool first_bytes(const std::string &path, unsigned char *b, long &got) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Zeroed so that a file shorter than 256 bytes still gives defined values to the tests on b.
  memset(b, 0, 256);
  got = read_at(fd, 0, b, 256);
  close(fd);
  return got >= 0;
}

}  // namespace

ForeignKind foreign_kind(const std::string &name) {
  unsigned char b[256];
  long got = 0;
  // This format is tried first, on the bare name, so such a file never reaches the .idx test or
  // the "Header word" line.
  if (first_bytes(name, b, got) && got >= 10 && be16(b) == 1 && memcmp(b + 6, "KXKF", 4) == 0)
    return ForeignKind::kKx85;
  if (name.size() > 252) return ForeignKind::kUnknown;
  if (!first_bytes(name + ".idx", b, got) || got < 1) return ForeignKind::kUnknown;
  printf("Header word : %lx\n", static_cast<unsigned long>(be32(b)));
  if (b[0] == 0xFE && b[1] == 0x53) return ForeignKind::kCisam;
  if (b[0] >= 0x30 && b[0] <= 0x3F) return ForeignKind::kQuenVik;
  return ForeignKind::kUnknown;
}

// For each key: segment count, duplicates flag, then size and offset of each segment. One unique
// key of 8 bytes at 0 gives "1,0,8,0".
std::string converted_key_list(const ConvertRecord &r) {
  std::string out;
  char part[64];
  for (int k = 0; k < r.keys && k < kConvMaxKeys; ++k) {
    const ConvKey &key = r.key[k];
    snprintf(part, sizeof part, k ? ",%d,%d" : "%d,%d", key.segments, key.duplicates ? 1 : 0);
    out += part;
    for (int s = 0; s < key.segments && s < kConvMaxSegments; ++s) {
      snprintf(part, sizeof part, ",%d,%u", static_cast<int>(key.size[s]), key.offset[s]);
      out += part;
    }
  }
  return out;
}

std::string converted_storage(const ConvertRecord &r, const ConvertOptions &o) {
  // An option of either sign overrides the foreign file's setting: -1 with a compressed file still
  // writes 0, while 0 with one writes the factor.
  int choice = o.compress ? o.compress : (r.compressed ? 1 : 0);
  char text[64];
  snprintf(text, sizeof text, "0,0,0,%d,0", choice >= 1 ? o.factor : 0);
  return text;
}

std::string converted_sizes(const ConvertRecord &r) {
  char text[64];
  snprintf(text, sizeof text, "%u,%u,%d", r.max_length, r.min_length ? r.min_length : r.max_length, r.keys);
  return text;
}

Converted::~Converted() {
  // Closes only. Removing the temporary file is left to drop and finish, so a handle still open
  // here leaves its file in place.
  if (h_) k5_close(h_);
}

bool Converted::make(const ConvertRecord &r, const std::string &final_name) {
  final_ = final_name;
  if (!temp_name(o_, final_name, temp_)) {
    ki_error(final_name.c_str());
    return false;
  }
  // k5_make takes the layout as text, so the record must be complete before this point; later
  // changes to it have no effect on the file.
  std::string keys = converted_key_list(r), storage = converted_storage(r, o_), sizes = converted_sizes(r);
  if (!k5_make(temp_.c_str(), r.comment.c_str(), storage.c_str(), sizes.c_str(), keys.c_str(), nullptr)) {
    fflush(stdout);
    ki_error(temp_.c_str());
    return false;
  }
  made_ = true;
  h_ = k5_open(temp_.c_str(), 1538, kOpenParams);
  if (!h_) {
    fflush(stdout);
    ki_error(temp_.c_str());
    k5_remove(temp_.c_str());
    made_ = false;
    return false;
  }
  // One byte more than the longest record; write relies on size() - 1 being the maximum length.
  buffer_.assign(r.max_length + 1, ' ');
  return true;
}

void Converted::abandon() {
  fputs("error!\n", stdout);
  fflush(stdout);
  ki_error(foreign_.c_str());
  drop();
}

// Closes before removing, and clears both members so that a second call or the destructor does
// nothing more.
void Converted::drop() {
  if (h_) k5_close(h_);
  h_ = nullptr;
  if (made_) k5_remove(temp_.c_str());
  made_ = false;
}

bool Converted::write(const unsigned char *record, int length) {
  // The copy is capped at the maximum length to stay inside the buffer, but k5_write gets the
  // caller's length unchanged, 0 included.
  size_t n = length ? static_cast<size_t>(length) : buffer_.size() - 1;
  if (n > buffer_.size() - 1) n = buffer_.size() - 1;
  memcpy(buffer_.data(), record, n);
  if (!k5_write(h_, buffer_.data(), length)) {
    abandon();
    return false;
  }
  ++count_;
  return true;
}

bool Converted::finish() {
  print_message(stdout, 1068, "%1 records\n", static_cast<long>(count_));
  fflush(stdout);
  // The handle is given up whatever the close returns; a failed close removes the new file and the
  // final name is not touched.
  bool closed = k5_close(h_);
  h_ = nullptr;
  if (!closed) {
    ki_error(temp_.c_str());
    if (made_) k5_remove(temp_.c_str());
    made_ = false;
    return false;
  }
  made_ = false;
  return move_files(temp_, final_);
}

void Converted::keep_temporary() {
  if (h_ && !k5_close(h_)) ki_error(temp_.c_str());
  h_ = nullptr;
  // With made_ false, a later drop no longer removes the file.
  made_ = false;
}

namespace {

int parse(int argc, char **argv, ConvertOptions &o) {
  int i = 2;
  const char *dir = nullptr;
  while (i < argc && (argv[i][0] == '-' || argv[i][0] == '+')) {
    const char *cluster = argv[i++];
    bool plus = cluster[0] == '+';
    for (const char *p = cluster + 1; *p; ++p) {
      char c = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
      const char *value = nullptr;
      // An option that takes a value uses the next argument, even inside a cluster: in "-af 70"
      // the f takes 70 and i moves past it.
      if (strchr("df", c) && i < argc) value = argv[i++];
      switch (c) {
        case '2': case '3': case '4': case '5': ACSetValueShort("K_VERSION", 0, static_cast<short>(c - '0')); break;
        case 'a': o.automatic = true; break;
        case 'c': o.compress = plus ? 1 : -1; break;
        case 'd':
          if (!value) usage();
          dir = value;
          break;
        case 'f': o.factor = static_cast<int>(option_number("-f", value, 0, 100)); break;
        case 'q':
          run().quiet = true;
          o.automatic = true;
          break;
        default: usage();
      }
    }
  }
  if (dir) {
    set_temp_dir(o, dir);
    // A separate directory implies no overwrite question, as do -a and -q.
    o.automatic = true;
  }
  return i;
}

}  // namespace

void cmd_convert(int argc, char **argv) {
  ConvertOptions o;
  int first = parse(argc, argv, o);
  ConvertRecord *r = new (std::nothrow) ConvertRecord;
  if (!r) out_of_memory();
  if (!o.automatic && !confirm_overwrite()) {
    delete r;
    return;
  }
  FileList files(argc, argv, first, 200);
  std::string name;
  while (files.next(name)) {
    r->clear();
    switch (foreign_kind(name)) {
      case ForeignKind::kCisam: convert_cisam(name, *r, o); break;
      case ForeignKind::kKx85: convert_kx85(name, *r, o); break;
      case ForeignKind::kQuenVik: convert_qv(name, *r, o); break;
      default:
        fflush(stdout);
        print_message(stderr, 1078, "%1: Unknown file type or file not found\n", name.c_str());
        raise_status(1);
        break;
    }
    fflush(stdout);
  }
  delete r;
}

}  // namespace kutil
