// -rebuild: makes a fresh file from the records of an existing one, read
// raw from its data segments or along a key (backwards after damage),
// directly or through spool volumes, and puts it in the original's place.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/statusw.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/layout.h"
#include "kutil/internal/rawread.h"
#include "kutil/internal/seqio.h"
#include "kutil/internal/spool.h"
#include "kutil/internal/tempfiles.h"

namespace kutil {

// Called by loop with the running count after each good record is read and before it is spooled or
// written. The count starts again from 1 when read_back begins its pass.
void (*rebuild_record_hook)(long read) = nullptr;

namespace {

// The one k5_write error that does not end the loop: the record goes to the rejects and the next
// one is read.
constexpr short kErrDuplicate = 7;

// A value of 0 in block, granule, prealloc or version keeps what the original file has. For
// compress and key, 0 is a real choice, so -1 stands for "not given"; key -1 selects the raw walk
// over the data segments. encrypt has no such state: its value always goes into the new file's
// storage settings.
struct RebuildOptions : TempPlace {
  long block = 0, compress = -1, granule = 0, prealloc = 0, key = -1, version = 0;
  int encrypt = 0, automatic = 0;
  bool restart = false, exclusive = false, slow = false;
  long volume_size = 2147483647L;
  std::string spool;
};

}  // namespace

// One trailing slash or backslash goes; the directory must take a file.
void set_temp_dir(TempPlace &o, const char *dir) {
  std::string d = dir;
  // The size test keeps "/" itself intact.
  if (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  std::string probe = d + "/AXXXA";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A probe file that already exists makes the O_EXCL open fail, though the directory may be
  // usable, so it is opened for writing instead.
  if (fd < 0 && errno == EEXIST) fd = open(probe.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    fflush(stdout);
    print_message(stderr, 948, "Cannot access directory '%1'\n", d.c_str());
    exit(1);
  }
  close(fd);
  unlink(probe.c_str());
  o.temp_dir = d;
  o.temp_dir_given = true;
}

namespace {

// Reads option clusters from argv[2] on and returns the index of the first file name. Letters that
// need a value take the following arguments in turn: "-bk 4 0" sets block to 4 and key to 0.
int parse(int argc, char **argv, RebuildOptions &o) {
  int i = 2;
  const char *dir = nullptr;
  while (i < argc && (argv[i][0] == '-' || argv[i][0] == '+')) {
    const char *cluster = argv[i++];
    if (strcasecmp(cluster, "--slow") == 0) {
      o.slow = true;
      continue;
    }
    bool plus = cluster[0] == '+';
    for (const char *p = cluster + 1; *p; ++p) {
      char c = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
      if (plus) {
        // +c and -c only when no compression factor was chosen before.
        if (c == 'c') {
          if (o.compress == -1) o.compress = 1;
        } else if (c == 'e') {
          o.encrypt = 1;
        } else {
          usage();
        }
        continue;
      }
      const char *value = nullptr;
      // value stays null when the arguments have run out; the cases for -d, -t and -s test for
      // that themselves.
      if (strchr("bfgkpdtsm", c) && i < argc) value = argv[i++];
      switch (c) {
        // Counted, not just set, because replace_decision and the spool path treat one -a and two
        // differently.
        case 'a': ++o.automatic; break;
        case 'c': if (o.compress == -1) o.compress = 0; break;
        case 'e': o.encrypt = 0; break;
        case 'l': o.exclusive = true; break;
        case 'r': o.restart = true; break;
        case 'x': break;
        case 'q': run().quiet = true; break;
        case '2': case '3': case '4': case '5': o.version = c - '0'; break;
        case 'b': o.block = option_number("-b", value, 1, 16); break;
        case 'f':
          // Unlike -c and +c, this replaces an earlier choice: "-c -f 50" gives 50, and so does
          // "-f 50 -c".
          o.compress = option_number("-f", value, 0, 100);
          ACSetValueShort("COMPRESS_FACTOR", 0, static_cast<short>(o.compress));
          break;
        case 'g': o.granule = option_number("-g", value, 1, 2097152); break;
        case 'p': o.prealloc = option_number("-p", value, 1, 2097152); break;
        case 'k': o.key = option_number("-k", value, 0, 119); break;
        // Given in units of 1024 bytes and kept in bytes: -m 8 gives 8192.
        case 'm': o.volume_size = option_number("-m", value, 8, 999999999) * 1024; break;
        case 'd':
          if (!value) usage();
          dir = value;
          break;
        case 't':
          // The name is later joined to a directory by temp_name, so it may not hold a slash.
          if (!value || strchr(value, '/') || strlen(value) > 256) usage();
          o.temp_name = value;
          break;
        case 's':
          if (!value) usage();
          o.spool = value;
          break;
        default: usage();
      }
    }
  }
  if (dir) {
    if (!o.spool.empty()) {
      fflush(stdout);
      fputs(msg(1053, "Options -d and -s may not be used together\n"), stderr);
      end_run(255);
    }
    set_temp_dir(o, dir);
    // With -d the original is not removed, so the question about replacing it is left out unless
    // records were lost or something failed.
    if (o.automatic < 1) o.automatic = 1;
  }
  if (o.restart && o.spool.empty()) {
    fflush(stdout);
    fputs(msg(1054, "Rebuild option -r requires option -s\n"), stderr);
    end_run(255);
  }
  if (!o.spool.empty()) {
    // A name that opens as a Keldra file is refused, as writing the spool there would destroy it.
    // This catches a data file given by mistake after -s. The failed open is the good case.
    if (void *h = k5_open(o.spool.c_str(), kOpenRead, kOpenParams)) {
      k5_close(h);
      fflush(stdout);
      fputs(msg(1055, "Option -s must be followed by the name of a spool file\n"), stderr);
      end_run(255);
    }
  }
  return i;
}

// "d/a" gives "d", "/a" gives "/", and a bare "a" gives ".".
std::string dir_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Without -d the name lies in the original's own directory, which keeps the later rename within
// one file system; rename cannot cross from one to another. With -t the given name is used as it
// is, otherwise Atemp_filename makes one.
bool temp_name(const TempPlace &o, const std::string &original, std::string &out) {
  std::string dir = o.temp_dir_given ? o.temp_dir : dir_of(original);
  char buf[4096];
  if (!o.temp_name.empty()) {
    snprintf(buf, sizeof buf, "%s", dir.c_str());
    if (!AconcatPath(buf, o.temp_name.c_str(), sizeof buf)) return false;
    out = buf;
    return true;
  }
  if (!Atemp_filename(dir.c_str(), "KTMP", nullptr, buf, sizeof buf)) return false;
  out = buf;
  return true;
}

// Gives all segments of the new file the original's names. The target directory is that of the new
// file, not of the original: after -d the result stays in the temporary directory under the
// original's base name. The new file must be closed before the call, and it is opened here only to
// learn its version and its highest segment numbers.
bool move_files(const std::string &fresh, const std::string &original) {
  void *h = k5_open(fresh.c_str(), kOpenRead, kOpenParams);
  if (!h) {
    ki_error(fresh.c_str());
    return false;
  }
  K5Handle *kh = static_cast<K5Handle *>(h);
  int version = kh->version;
  long data = static_cast<long>(kh->max_data_segment), index = static_cast<long>(kh->max_index_segment);
  k5_close(h);
  std::string dir = dir_of(fresh);
  auto move = [&](int kind, long n) {
    const char *from_c = ki_segment_name(fresh.c_str(), kind, static_cast<int>(n));
    if (!from_c) return false;
    // Copied before ki_segment_name is called again, so the two names stay apart even if both
    // calls return the same buffer.
    std::string from = from_c;
    const char *to_c = ki_segment_name(original.c_str(), kind, static_cast<int>(n));
    if (!to_c) return false;
    std::string to = dir + "/" + base_of(to_c);
    if (rename(from.c_str(), to.c_str()) != 0) {
      perror(from.c_str());
      return false;
    }
    return true;
  };
  // Below version 4 there is just the one file to move.
  if (version < 4) return move(K_SEGMENT_DATA, 0);
  bool ok = true;
  // move stands before "&& ok" so that the remaining segments are still tried after one has
  // failed.
  for (long n = 0; n <= data; ++n) ok = move(K_SEGMENT_DATA, n) && ok;
  for (long n = 0; n <= index; ++n) ok = move(K_SEGMENT_INDEX, n) && ok;
  // The new file's journal and synced state's images go with it.
  for (const char *side : {".jnl", ".sjn"}) {
    std::string journal = fresh + side;
    if (access(journal.c_str(), F_OK) == 0) {
      std::string to = dir + "/" + base_of(original) + side;
      if (rename(journal.c_str(), to.c_str()) != 0) {
        perror(journal.c_str());
        ok = false;
      }
    }
  }
  return ok;
}

namespace {

// The route of the records through loop: original to new file, original to spool, or spool to new
// file. next_record picks its source by this and loop its target.
enum State { kDirect = 0, kSpooling = 1, kFromSpool = 2 };

// The work on one file, with run_file as the entry. A direct rebuild writes to a temporary name
// and ends in finish_direct and replace_decision. A spooled one runs loop twice, first into the
// spool, then in read_back from the spool into a file created under the original's name.
struct Rebuild {
  const RebuildOptions &o;
  std::string name;
  KHeaderSummary s{};
  Layout layout;
  std::string storage_text;
  void *in = nullptr;   // the original's library handle
  void *out = nullptr;  // the new file's
  std::unique_ptr<RawReader> reader;
  std::unique_ptr<Spool> spool;
  std::string fresh;  // the temporary name
  // Set only for a direct rebuild. It keeps abandon from removing anything while spooling, when no
  // new file exists yet.
  bool fresh_made = false;
  State state = kDirect;
  // The layout's maximum record length as adjusted by ki_check_record_size. Longer records from a
  // key or the spool count as broken.
  long adjusted = 0;
  long long read = 0, written = 0, deleted = 0, broken = 0;
  // The record count from the original's header: the base for the percentage and for the number of
  // records lost.
  long long total = 0;
  // stuck means that the last library read met a bad record and no record has been read since.
  // failed marks a rebuild that ended early or met damage but whose output is still kept and
  // offered.
  bool terminated = false, failed = false, backwards = false, stuck = false;
  std::vector<unsigned char> rec;
  int out_mode = kOpenBulk;

  explicit Rebuild(const RebuildOptions &opt, std::string n) : o(opt), name(std::move(n)) {}
  ~Rebuild() {
    close_output();
    close_input();
  }

  // May be called again with nothing open, as happens when the destructor runs after finish_direct
  // or read_back.
  void close_input() {
    if (in) k5_close(in);
    in = nullptr;
    // Only now, with the library's handle gone, may the raw descriptors close.
    reader.reset();
  }
  bool close_output() {
    if (!out) return true;
    int ok = k5_close(out);
    // Cleared even when the close failed, so that the destructor does not close the same handle
    // twice.
    out = nullptr;
    return ok != 0;
  }

  // A file given up: status 255, and the new file under the temporary
  // name, which holds no finished rebuild, goes.
  void abandon() {
    raise_status(255);
    if (!fresh_made) return;
    close_output();
    // A new file that is too incomplete for the library to remove is unlinked directly.
    if (!k5_remove(fresh.c_str())) unlink(fresh.c_str());
    fresh_made = false;
  }

  void output_error() {
    char what[64];
    // written counts the finished records, so the one that failed is written + 1.
    snprintf(what, sizeof what, "%s", message_text(1038, "Output record %1", static_cast<long>(written + 1)).c_str());
    ki_error(what);
  }

  bool make_output(const std::string &target) {
    int version = o.version ? static_cast<int>(o.version) : layout.version;
    // A copy, so that layout keeps describing the original for the length checks and the start on
    // a key.
    Layout l = layout;
    l.storage_text = storage_text;
    if (!l.make(target.c_str(), version)) {
      ki_error(target.c_str());
      return false;
    }
    out = k5_open(target.c_str(), out_mode, kOpenParams);
    if (!out) {
      ki_error(target.c_str());
      return false;
    }
    return true;
  }

  // The next record into rec: its length, 0 at the end of the input, or a
  // RawCode (kRawLength broken record, kRawBroken broken chain, kRawDeleted,
  // kRawAbandoned), -100 when the input failed for good.
  long next_record() {
    if (state == kFromSpool) {
      long n = spool->get_record(rec.data(), static_cast<long>(rec.size()));
      if (n == -1) return -100;
      if (n == -2) return kRawLength;
      if (n == 0) return 0;
      // A length outside the limits of the file is skipped as a broken record and never reaches
      // k5_write.
      if (n > adjusted || n < static_cast<long>(layout.sizes.min)) return kRawLength;
      return n;
    }
    if (o.key < 0) {
      long n = reader->walk_next();
      if (n == RawReader::kWalkOpenFailed) {
        perror(reader->failed_name().c_str());
        return -100;
      }
      // Only a positive result is a length with data behind it; the other results pass to loop
      // unchanged.
      if (n > 0) memcpy(rec.data(), reader->record(), static_cast<size_t>(n));
      return n;
    }
    // Set just around the read and cleared at once, so that no other library call runs with it.
    k_kutil = 1;
    int n = backwards ? k5_previous(in, reinterpret_cast<char *>(rec.data()))
                      : k5_next(in, reinterpret_cast<char *>(rec.data()));
    k_kutil = 0;
    if (n > 0) {
      stuck = false;
      if (n > adjusted || n < static_cast<long>(layout.sizes.min)) return kRawLength;
      return n;
    }
    // Both codes are fetched before any further library call, since they belong to the read that
    // just failed.
    short e = *Astdlib_f_errno();
    long internal = *Astdlib_f_int_errno();
    if (e == kErrNotFound) return 0;
    // The first such error gives kRawLength and loop counts one broken record. If the next read
    // fails the same way, the result is kRawBroken and loop turns to reading from the end.
    if (e == kErrBroken && internal >= 80 && internal <= 85) {
      // The library stays before a bad record: met again without a good
      // record between, it blocks the way like a broken chain.
      if (stuck) return kRawBroken;
      stuck = true;
      return kRawLength;
    }
    return kRawBroken;
  }

  void show_progress() {
    long pct;
    // An empty header count would otherwise lead to a division by zero below.
    if (total <= 0) pct = 100;
    else if (out_mode == kOpenBulk && state != kSpooling) pct = bulk_percent(read, total, layout.sizes.keys);
    else pct = static_cast<long>(read * 100 / total);
    progress().to(pct);
  }

  // Returns false when the input or output failed so that the file is
  // abandoned (spool failures, segments that cannot be opened).
  bool loop() {
    // 0 while the loop can act on an interrupt, 1 once one has arrived, and -1 again after the
    // loop. It is looked at only between records, so no record is left half written.
    run().interrupt = 0;
    bool ok = true;
    // A broken record that the library reports again and again at the same
    // place is met at most this often.
    const long long broken_bound = static_cast<long long>(s.records) + s.deleted + s.abandoned + 1000;
    for (;;) {
      if (run().interrupt == 1) {
        if (run().quiet) end_run(99);
        progress().newline();
        char r[24], w[24];
        snprintf(r, sizeof r, "%lld", read);
        snprintf(w, sizeof w, "%lld", written);
        emsg(1039, "Input records = %1, output records = %2\n", 2, r, w);
        bool stop = ask_yes_no(msg(1040, "Do you want to terminate? "), -1) == 1;
        // Drops an interrupt that came while the question was open, so that it is not asked again
        // at once.
        run().interrupt = 0;
        if (stop) {
          fputs(msg(1041, "Rebuild terminated\n"), stderr);
          // ok stays true here: the records read so far are kept and the caller finishes with them
          // as usual.
          terminated = true;
          break;
        }
      }
      long n = next_record();
      if (n == 0) break;
      if (n == -100) {
        ok = false;
        break;
      }
      if (n > 0) {
        ++read;
        if (rebuild_record_hook) rebuild_record_hook(static_cast<long>(read));
        if (state == kSpooling) {
          if (!spool->put_record(rec.data(), static_cast<uint16_t>(n))) {
            ok = false;
            break;
          }
          ++written;
        } else if (k5_write(out, reinterpret_cast<char *>(rec.data()), static_cast<int>(n))) {
          ++written;
        } else if (*Astdlib_f_errno() == kErrDuplicate) {
          // A rejected record does not add to written, so it shows up in the count of lost records
          // at the end.
          rejects().reject(rec.data(), static_cast<uint32_t>(n));
        } else {
          progress().newline();
          output_error();
          // Only this file is marked. loop still returns true, and what was written before is
          // closed, reported and offered as a replacement.
          failed = true;
          break;
        }
      } else if (n == kRawDeleted) {
        ++deleted;
      } else if (n == kRawAbandoned) {
      } else if (n == kRawLength) {
        if (++broken > broken_bound) {
          failed = true;
          break;
        }
      } else {
        progress().newline();
        failed = true;
        // The raw walk and the spool have no other direction to read in, so a break ends them.
        if (o.key < 0 || state == kFromSpool) {
          fputs(msg(1036, "Chain of records is broken!\n"), stderr);
          break;
        }
        // A second break, met from the other end, finishes the reading. If key order breaks at the
        // fifth of ten records, the forward pass has written 1 to 4 and the backward pass 10 down
        // to 6.
        if (backwards) break;
        ki_error(name.c_str());
        fputs(msg(1037, "Trying to read from end...\n"), stderr);
        memset(rec.data(), start_fill(layout.has_table ? layout.table : nullptr, kStartLast), rec.size());
        if (!k5_start(in, reinterpret_cast<char *>(rec.data()), static_cast<int>(o.key), 0, kStartLast)) {
          ki_error(name.c_str());
          break;
        }
        backwards = true;
        // Leaves the first bad record met backwards to be skipped as a single broken one, not
        // taken for a break.
        stuck = false;
      }
      show_progress();
    }
    run().interrupt = -1;
    return ok;
  }

  // Opens volume 1 for reading: at once when `at_once`, else (and when that
  // fails) after asking.
  bool open_spool_for_reading(bool at_once, bool restart) {
    spool->begin_reading(restart);
    if (at_once && spool->open_read()) return true;
    if (!at_once) fputs(msg(1044, "Ready to start reading records from the spool file\n"), stderr);
    return spool->mount_first();
  }

  void run_file() {
    // Names the file for the rejects before its record size is known; the second call below, once
    // the layout is read, gives the real maximum.
    rejects().reset(name, 0, true);
    if (!read_header_summary(name.c_str(), s)) {
      ki_error(name.c_str());
      raise_status(255);
      return;
    }
    // The raw walk does not use the keys, so the original is opened without its index and damage
    // there does not stop the rebuild. The flag is global and is reset right after the open,
    // before any other file is opened.
    if (o.key < 0) k_open_no_index = 1;
    in = k5_open(name.c_str(), o.exclusive ? kOpenExclusive : kOpenCheck, kOpenParams);
    k_open_no_index = 0;
    if (!in) {
      // Saved before ki_error runs, because the exit status below depends on it: 1 for a locked
      // file, 255 for the rest.
      short e = *Astdlib_f_errno();
      ki_error(name.c_str());
      raise_status(e == kErrLocked ? 1 : 255);
      return;
    }
    if (!layout.take(in)) {
      ki_error(name.c_str());
      raise_status(255);
      return;
    }
    rejects().reset(name, layout.sizes.max, true);
    adjusted = ki_check_record_size(layout.version, static_cast<int>(layout.sizes.max));
    if (o.key >= static_cast<long>(layout.sizes.keys)) {
      print_message(stderr, 1029, "%1: key number %2 does not exist\n", name.c_str(), static_cast<int>(o.key));
      raise_status(255);
      return;
    }
    if (!o.spool.empty() && layout.sizes.max > 65535) {
      // The spool's 2-byte lengths cannot carry such records.
      fprintf(stderr, "kutil: %s: records of up to %u bytes cannot go through a spool file (at most 65535)\n",
              name.c_str(), layout.sizes.max);
      raise_status(255);
      return;
    }
    // Starts from the original's settings and replaces those given as options. With "-b 8 +e", an
    // original of 4,0,0,0,0 gives the text "8,0,0,0,1".
    Storage st = layout.storage;
    if (o.block) st.block_factor = static_cast<unsigned>(o.block);
    if (o.prealloc) st.preallocate = static_cast<unsigned>(o.prealloc);
    if (o.granule) st.per_extension = static_cast<unsigned>(o.granule);
    if (o.compress >= 0) st.compress = static_cast<unsigned>(o.compress);
    st.encrypt = static_cast<unsigned>(o.encrypt);
    char text[128];
    snprintf(text, sizeof text, "%u,%u,%u,%u,%u", st.block_factor, st.preallocate, st.per_extension, st.compress,
             st.encrypt);
    storage_text = text;
    out_mode = o.slow ? kOpenMass : kOpenBulk;
    register_progress_callback(!o.slow);
    register_duplicate_callback(!o.slow);
    try {
      // At least 65552 bytes whatever the layout says, so that any record with the spool's 2-byte
      // length fits, even one longer than this file allows.
      rec.assign(static_cast<size_t>(adjusted > 65536 ? adjusted : 65536) + 16, 0);
    } catch (const std::bad_alloc &) {
      out_of_memory();
    }
    total = s.records;
    progress().reset();
    progress().enable(true);

    if (!o.spool.empty()) {
      spool.reset(new (std::nothrow) Spool(o.spool, o.volume_size));
      if (!spool) out_of_memory();
    }
    if (!o.spool.empty() && o.restart) {
      print_message(stderr, 1030, "Restarting rebuild of %1\n", name.c_str());
      fputs(msg(1031, "Warning: proceeding will overwrite file\n"), stderr);
      // A restart reads only the layout and the record count from the original; the records come
      // from the spool of an earlier run.
      if (!open_spool_for_reading(o.automatic >= 1, true)) {
        raise_status(255);
        return;
      }
      read_back();
      return;
    }
    if (o.spool.empty()) {
      if (!temp_name(o, name, fresh)) {
        ki_error(name.c_str());
        raise_status(255);
        return;
      }
      // Set before the file is made, so that abandon also clears away one that make_output created
      // but could not open.
      fresh_made = true;
      if (!make_output(fresh)) {
        abandon();
        return;
      }
    } else {
      if (!spool->begin_writing(static_cast<uint32_t>(time(nullptr)))) {
        raise_status(255);
        return;
      }
      state = kSpooling;
    }
    // The input.
    if (o.key < 0) {
      // Takes compression and encryption from the original's layout, not from the options: those
      // in st describe the new file and would decode the old records wrongly.
      reader.reset(new (std::nothrow) RawReader(name, s, adjusted, layout.storage.compress != 0,
                                                layout.storage.encrypt != 0));
      if (!reader) out_of_memory();
      // Shorter records then come back as kRawLength and are counted as broken.
      reader->set_min_length(layout.sizes.min);
      if (!reader->start_walk()) {
        perror(reader->failed_name().c_str());
        abandon();
        return;
      }
    } else {
      memset(rec.data(), start_fill(layout.has_table ? layout.table : nullptr, kStartFirst), rec.size());
      if (!k5_start(in, reinterpret_cast<char *>(rec.data()), static_cast<int>(o.key), 0, kStartFirst)) {
        // Only a direct rebuild can end with an empty file here. While spooling, the same error
        // falls through to the abort below.
        if (*Astdlib_f_errno() == kErrNotFound && state == kDirect) {
          print_message(stderr, 1032, "No records to read from key %1.  The new file is a clean empty file.\n",
                        static_cast<int>(o.key));
          // Both handles are closed first, because replace_decision removes the original and opens
          // the new file again.
          close_output();
          close_input();
          replace_decision();
          return;
        }
        print_message(stderr, 1033, "Unable to start on key %1 - rebuild aborted\n", static_cast<int>(o.key));
        abandon();
        return;
      }
    }
    {
      char count[24];
      snprintf(count, sizeof count, "%lld", total);
      emsg(1034, "Input = %1, Output = %2, %3 records\n", 3, name.c_str(),
           state == kSpooling ? o.spool.c_str() : fresh.c_str(), count);
    }
    fputs(state == kSpooling ? msg(1035, "Spooling records...\n") : msg(1101, "Rebuilding...\n"), stderr);
    bool ok = loop();
    if (state == kSpooling) {
      if (!ok || !spool->finish_writing()) {
        spool->close_volume();
        raise_status(255);
        return;
      }
      progress().newline();
      print_message(stderr, 1042, "%1 records spooled\n", static_cast<long>(written));
      bool lost = written < total;
      if (lost) {
        print_message(stderr, 1043, "Warning: %1 records lost!\n", static_cast<long>(total - written));
        raise_status(2);
      }
      // With one volume and 990 of 1000 records spooled, a single -a still asks before the
      // original is overwritten, while -aa goes on. More than one volume always asks, as the first
      // has to be made available again.
      bool at_once = o.automatic >= 1 && spool->volumes() == 1 && (!lost || o.automatic >= 2);
      if (!open_spool_for_reading(at_once, false)) {
        raise_status(255);
        return;
      }
      read_back();
      return;
    }
    if (!ok) {
      abandon();
      return;
    }
    finish_direct();
  }

  // Closes the new file (the keys are built now in bulk mode) and ends the
  // progress line.
  bool close_new() {
    bool ok = close_output();
    if (!ok) {
      progress().newline();
      output_error();
      failed = true;
    } else {
      progress().finish();
    }
    return ok;
  }

  void finish_direct() {
    // Comes before the rejects are reported: in bulk mode the keys are built at this point, so
    // duplicates may turn up only now.
    close_new();
    close_input();
    if (o.key < 0) {
      char w[24], d[24];
      snprintf(w, sizeof w, "%lld", written);
      snprintf(d, sizeof d, "%lld", deleted);
      emsg(1049, "%1 records recovered, %2 deleted records removed", 2, w, d);
      if (broken)
        print_message(stderr, 1050, ", %1 broken records skipped\n", static_cast<long>(broken));
      else
        fputc('\n', stderr);
    } else {
      char w[24], b[24];
      snprintf(w, sizeof w, "%lld", written);
      snprintf(b, sizeof b, "%lld", broken);
      emsg(1048, "%1 records recovered, %2 broken records skipped\n", 2, w, b);
    }
    rejects().report_and_close(stderr);
    // With 1000 records in the header and 990 written, 10 are reported lost and the status is
    // raised by 2.
    if (written < total) {
      print_message(stderr, 1043, "Warning: %1 records lost!\n", static_cast<long>(total - written));
      raise_status(2);
    }
    replace_decision();
  }

  void replace_decision() {
    bool lost = written < total;
    // Without -a the question is always asked, with one -a only after a loss, failure or early
    // stop, with two never.
    bool ask = o.automatic == 0 || (o.automatic == 1 && (lost || failed || terminated));
    if (ask) {
      // On any answer but yes the original stays, and the new file remains under its temporary
      // name.
      if (!ask_yes_no(msg(1052, "Replace original file with new one? "), -1)) return;
    } else {
      fputs(msg(1051, "Renaming temporary file...\n"), stderr);
    }
    // With -d the original is left alone: for "data/a.dat" and "-d /tmp" the result becomes
    // /tmp/a.dat. Without it the original goes first, again opened without its index after a raw
    // walk.
    if (!o.temp_dir_given) {
      if (o.key < 0) k_open_no_index = 1;
      int removed = k5_remove(name.c_str());
      k_open_no_index = 0;
      if (!removed) {
        ki_error(name.c_str());
        raise_status(255);
        return;
      }
    }
    if (!move_files(fresh, name)) raise_status(255);
  }

  // The second half of a spooled rebuild. The new file is created under the original's own name,
  // so the input must be closed before make_output. From then on the spool holds the only full
  // copy of the records, and for that reason a failure here leaves the spool for a later run with
  // -r.
  void read_back() {
    close_input();
    if (!make_output(name)) {
      raise_status(255);
      return;
    }
    state = kFromSpool;
    // The counts of the spooling pass would otherwise be added to those of this pass; total stays,
    // as the percentage still needs it.
    read = written = deleted = broken = 0;
    progress().reset();
    fputs(msg(1101, "Rebuilding...\n"), stderr);
    bool ok = loop();
    spool->close_volume();
    close_new();
    if (!ok) raise_status(255);
    print_message(stderr, 1047, "%1 records recovered\n", static_cast<long>(written));
    rejects().report_and_close(stderr);
  }
};

}  // namespace

// The options are parsed once and shared by all files, while each file gets its own Rebuild. Its
// block ends before the callbacks are withdrawn, because the destructor may still close an output
// file, and closing can build keys that report through them.
void cmd_rebuild(int argc, char **argv) {
  RebuildOptions o;
  int first = parse(argc, argv, o);
  FileList files(argc, argv, first, 100);
  std::string name;
  while (files.next(name)) {
    {
      Rebuild r(o, name);
      r.run_file();
    }
    run().interrupt = -1;
    register_progress_callback(false);
    register_duplicate_callback(false);
    progress().enable(false);
    rejects().close();
  }
}

}  // namespace kutil
