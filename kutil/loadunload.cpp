// -unload copies a Keldra file's records in key order to a sequential file;
// -load adds a sequential file's records to a Keldra file, keeping the
// duplicates it refuses in the rejected-record file.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/statusw.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/layout.h"
#include "kutil/internal/rawread.h"
#include "kutil/internal/seqio.h"

namespace kutil {

namespace {

// Copies records between an indexed file and a sequential one, in either direction. Both commands
// parse options into SeqOptions, refuse identical source and destination, and pick the record
// layout with form_for. Unloading loops over k5_next until the library reports the end; loading
// splits the input into records and hands each to Loader::put, which decides between counting,
// rewriting, rejecting and stopping. Failures set the exit status through raise_status. The
// progress display, the rejected-record file and the library callbacks are shared by the whole
// run, so the commands reset them and switch the callbacks off on the way out.
struct SeqOptions : OptionSink {
  bool b = false, t = false, v = false, l = false, d = false, n = false, r = false, s = false, x = false;
  void option(char c, const char *) override {
    switch (c) {
      case 'b': b = true; break;
      case 't': t = true; break;
      case 'v': v = true; break;
      case 'l': l = true; break;
      case 'd': d = true; break;
      case 'n': n = true; break;
      case 'r': r = true; break;
      case 's': s = true; break;
      case 'x': x = true; break;
      case 'q': run().quiet = true; break;
    }
  }
};

// Source and destination operands: exactly two, else usage.
void two_operands(int argc, int first, char **argv, std::string &src, std::string &dst) {
  if (argc - first != 2) usage();
  src = argv[first];
  dst = argv[first + 1];
}

// Different spellings, symbolic links and hard links are caught by comparing device and inode. If
// either file does not exist, stat fails and the names count as different, which is normal for a
// new output file.
bool same_names(const std::string &a, const std::string &b) {
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool progress_wanted() { return !run().quiet && isatty(2); }

}  // namespace

// Text wins over variable length, and the big form has a meaning only for variable records. A
// two-byte length ends at 65535, so a maximum of 65536 or more selects the wide form.
SeqForm form_for(bool b, bool t, bool v, long max_record) {
  SeqForm f;
  f.text = t;
  f.var = v && !t;
  f.big = b && f.var;
  f.wide = f.big && max_record >= 65536;
  return f;
}

void cmd_unload(int argc, char **argv) {
  SeqOptions opt;
  int first = parse_options(argc, argv, "btvlq", "", opt);
  if (opt.t && opt.b) usage();
  std::string src, dst;
  two_operands(argc, first, argv, src, dst);
  if (same_names(src, dst)) {
    print_message(stderr, 1788, "%1: input and output file names are the same\n", src.c_str());
    raise_status(255);
    return;
  }
  void *h = k5_open(src.c_str(), opt.l ? kOpenCheck : kOpenRead, kOpenParams);
  if (!h) {
    ki_error(src.c_str());
    raise_status(255);
    return;
  }
  RecordSizes sizes;
  Storage storage;
  long count = 0;
  if (!info_record_sizes(h, sizes) || !info_storage(h, storage)) {
    ki_error(src.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  if (storage.encrypt) {
    // A script must not take a refused unload for a finished one.
    print_message(stderr, 1001, "%1 encrypted, unload not allowed\n", src.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  // An unknown count is not an error: zero merely turns off the percentage below and avoids a
  // division by zero.
  if (!info_record_count(h, count)) count = 0;
  SeqForm form = form_for(opt.b, opt.t, opt.v, sizes.max);
  SeqFile out;
  if (!out.open_write(dst.c_str(), false)) {
    perror(dst.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  print_message(stdout, 998, "Record size = %1\n", static_cast<int>(sizes.max));
  print_message(stdout, 1002, "Unloading %1...\n", src.c_str());
  fflush(stdout);
  Progress &pr = progress();
  pr.reset();
  pr.enable(progress_wanted());
  std::vector<unsigned char> rec(static_cast<size_t>(sizes.max) + 1);
  long long read = 0;
  bool write_failed = false;
  for (;;) {
    int len = k5_next(h, reinterpret_cast<char *>(rec.data()));
    if (len <= 0) break;
    // The length is held to the maximum before it is used on the buffer.
    if (static_cast<unsigned>(len) > sizes.max) len = static_cast<int>(sizes.max);
    if (!form.write(out, rec.data(), len, sizes.max)) {
      pr.break_line();
      print_message(stderr, 1003, "%1: write error\n", dst.c_str());
      write_failed = true;
      break;
    }
    // Clearing the bytes just used keeps the tail of a long record from lying behind a shorter
    // one, since write is given the whole maximum as well as the length.
    memset(rec.data(), 0, static_cast<size_t>(len));
    ++read;
    if (count > 0) pr.to(static_cast<long>(read * 100 / count));
  }
  if (!write_failed) {
    // k5_next returns no length both at the end and on an error; only the error code tells them
    // apart. It is read before k5_close, which could change it.
    short e = *Astdlib_f_errno();
    if (e != kErrNotFound) {
      pr.break_line();
      ki_error(src.c_str());
      // A short unload is a failure, not a success.
      raise_status(255);
    } else {
      pr.finish();
    }
  }
  k5_close(h);
  // Closing can fail as well, for instance when the last bytes reach a full disk. The message is
  // left out if a write error was already reported.
  if (!out.close() && !write_failed) {
    print_message(stderr, 1003, "%1: write error\n", dst.c_str());
    write_failed = true;
  }
  if (write_failed) raise_status(255);
  pr.enable(false);
}

namespace {

struct Loader {
  const SeqOptions &opt;
  std::string dst;
  void *h = nullptr;
  // Rejected records are counted here too; cmd_load subtracts them for its final figure.
  long long written = 0;

  // Writes one record; false when the run must stop.
  bool put(unsigned char *rec, long len) {
    if (k5_write(h, reinterpret_cast<char *>(rec), static_cast<int>(len))) {
      ++written;
      return true;
    }
    short e = *Astdlib_f_errno();
    // Error 7 is a refused duplicate. With -r the record replaces the existing one; if that fails,
    // the new error code decides below, and another 7 ends in the reject file.
    if (e == 7 && opt.r) {
      if (k5_rewrite(h, reinterpret_cast<char *>(rec), static_cast<int>(len))) {
        ++written;
        return true;
      }
      fputs(msg(1000, "Rewrite failed: "), stderr);
      e = *Astdlib_f_errno();
    }
    if (e != 7) {
      progress().break_line();
      ki_error(dst.c_str());
      // A record that is not found is reported and passed over, uncounted, and the load goes on.
      // Other errors stop the run.
      if (e != kErrNotFound) return false;
      return true;
    }
    ++written;
    rejects().reject(rec, static_cast<uint32_t>(len));
    return true;
  }
};

void dropped_warning(long long record, long bytes) {
  progress().break_line();
  fprintf(stderr, "kutil: record %lld is incomplete: %ld bytes at the end of the input not loaded\n", record,
          bytes);
  raise_status(2);
}

}  // namespace

void cmd_load(int argc, char **argv) {
  SeqOptions opt;
  int first = parse_options(argc, argv, "bdtvlnrsxq", "", opt);
  if (((opt.t || opt.d) && opt.b) || (opt.t && opt.d) || ((opt.v || opt.x) && opt.d) || (opt.r && opt.s))
    usage();
  std::string src, dst;
  two_operands(argc, first, argv, src, dst);
  if (same_names(src, dst)) {
    print_message(stderr, 1788, "%1: input and output file names are the same\n", src.c_str());
    raise_status(255);
    return;
  }
  // A source that opens as an indexed file would be loaded as raw bytes, so a successful open is
  // the error here.
  if (void *probe = k5_open(src.c_str(), kOpenRead, kOpenParams)) {
    k5_close(probe);
    fputs(msg(1274, "Error: input file is Keldra format\n"), stderr);
    raise_status(255);
    return;
  }
  SeqFile in;
  if (!in.open_read(src.c_str(), opt.d)) {
    perror(src.c_str());
    raise_status(255);
    return;
  }
  struct stat st;
  long long source_size = fstat(in.fd(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  // With -n the destination must already exist: its layout is read, the handle closed, and the
  // file created again empty with the same version.
  if (opt.n) {
    void *old = k5_open(dst.c_str(), kOpenRead, kOpenParams);
    Layout layout;
    bool ok = old && layout.take(old);
    if (old) k5_close(old);
    if (!ok || !layout.make(dst.c_str(), layout.version)) {
      ki_error(dst.c_str());
      raise_status(255);
      return;
    }
  }
  Loader ld{opt, dst};
  // -l takes precedence over -r, and bulk mode is what remains when neither is given. Only bulk
  // mode without -s uses the duplicate callback.
  int mode = opt.l ? kOpenLoadLow : opt.r ? kOpenMass : kOpenBulk;
  bool callback = mode == kOpenBulk && !opt.s;
  // The rejected-record file learns the maximum once the file is open.
  rejects().reset(src, 0, !opt.s);
  // The callback has to be in place before the open. From here on each way out must unregister it.
  if (callback) register_duplicate_callback(true);
  ld.h = k5_open(dst.c_str(), mode, kOpenParams);
  if (!ld.h) {
    ki_error(dst.c_str());
    register_duplicate_callback(false);
    raise_status(255);
    return;
  }
  RecordSizes sizes;
  if (!info_record_sizes(ld.h, sizes)) {
    ki_error(dst.c_str());
    k5_close(ld.h);
    register_duplicate_callback(false);
    raise_status(255);
    return;
  }
  rejects().reset(src, sizes.max, !opt.s);
  const long max = static_cast<long>(sizes.max);
  print_message(stdout, 998, "Record size = %1\n", static_cast<int>(max));
  print_message(stdout, 999, "Loading %1...\n", dst.c_str());
  fflush(stdout);
  Progress &pr = progress();
  pr.reset();
  pr.enable(progress_wanted());
  const long keys = mode == kOpenBulk ? static_cast<long>(sizes.keys) : 0;
  auto step = [&] {
    if (source_size > 0) pr.to(bulk_percent(in.consumed(), source_size, keys));
  };
  // The buffer starts zeroed and is cleared after each stored record, so a shorter record is not
  // followed by old bytes.
  std::vector<unsigned char> rec(static_cast<size_t>(max) + 2);
  long long number = 0;  // records met in the source, from 1
  bool stop = false;
  if (opt.t) {
    std::vector<unsigned char> piece(static_cast<size_t>(max) + 1);
    long line = 0;
    bool truncated = false;
    for (;;) {
      long got = in.read(piece.data(), static_cast<long>(piece.size()));
      if (got < 0) {
        perror(src.c_str());
        raise_status(255);
        break;
      }
      if (got == 0) break;
      // Records may span several reads, so line and truncated live outside this loop. With a
      // maximum of 5, a line of 8 bytes keeps its first 5, warns once, and drops the rest up to
      // the newline.
      for (long i = 0; i < got && !stop; ++i) {
        unsigned char c = piece[static_cast<size_t>(i)];
        if (c == '\n') {
          ++number;
          if (!ld.put(rec.data(), line)) stop = true;
          memset(rec.data(), 0, static_cast<size_t>(line));
          line = 0;
          truncated = false;
          continue;
        }
        if (line < max) {
          rec[static_cast<size_t>(line++)] = c;
        } else if (!truncated) {
          pr.break_line();
          print_message(stderr, 726, "Record #%1 is being truncated\n", static_cast<long long>(number + 1));
          truncated = true;
        }
      }
      if (stop) break;
      step();
    }
    // A last line without a newline is not loaded; it is reported with the number it would have
    // had.
    if (!stop && line > 0) dropped_warning(number + 1, line);
  } else {
    // The width of the length prefix cannot be seen in the input, so the size-based choice is
    // bypassed with 0 and -x decides. It has an effect only together with -b and -v.
    SeqForm form = form_for(opt.b, false, opt.v, 0);
    form.wide = form.big && opt.x;
    for (;;) {
      long len = max;
      if (form.var) {
        unsigned char p[4];
        long got = in.read(p, form.prefix());
        // Nothing read at a record boundary is the normal end; one or more bytes of a prefix mean
        // a cut record.
        if (got == 0) break;
        if (got < form.prefix()) {
          if (got < 0) perror(src.c_str()), raise_status(255);
          else dropped_warning(number + 1, got);
          break;
        }
        len = static_cast<long>(decode_length(form, p));
        if (len > max) {
          // Nothing is read past the record buffer: the load stops here.
          pr.break_line();
          fprintf(stderr, "kutil: record %lld has length %ld, more than the maximum record size %ld: load stopped\n",
                  number + 1, len, max);
          raise_status(255);
          break;
        }
      }
      long got = in.read(rec.data(), len);
      if (got < len) {
        // In the fixed form zero bytes here is the normal end. In the variable form a prefix has
        // already been read, so even zero bytes means an incomplete record.
        if (got < 0) perror(src.c_str()), raise_status(255);
        else if (got > 0 || form.var) dropped_warning(number + 1, got + form.prefix());
        break;
      }
      ++number;
      // With -d a record whose first 256 bytes (or all, if shorter) are zero is taken as an empty
      // slot. It is counted in number, so later messages still give the position in the source.
      if (opt.d) {
        long probe = len < 256 ? len : 256;
        bool zero = true;
        for (long i = 0; i < probe && zero; ++i) zero = rec[static_cast<size_t>(i)] == 0;
        if (zero) continue;
      }
      if (!ld.put(rec.data(), len)) {
        stop = true;
        break;
      }
      memset(rec.data(), 0, static_cast<size_t>(len));
      step();
    }
  }
  // The file is closed and the callback removed before end_run ends the command with status 255.
  if (stop) {
    k5_close(ld.h);
    register_duplicate_callback(false);
    end_run(255);
  }
  if (mode == kOpenBulk) register_progress_callback(pr.enabled());
  // The close is part of the load: if it fails the status is raised and the progress display is
  // not finished as a success.
  if (!k5_close(ld.h)) {
    pr.break_line();
    ki_error(dst.c_str());
    raise_status(255);
  } else {
    pr.finish();
  }
  register_progress_callback(false);
  register_duplicate_callback(false);
  pr.enable(false);
  in.close();
  print_message(stdout, 1773, "%1 records loaded\n", static_cast<int>(ld.written - rejects().count()));
  rejects().report_and_close(stdout);
}

}  // namespace kutil
