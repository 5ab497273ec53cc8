// -deleted: walks the deleted and abandoned chains of a version-5 file and
// writes every member's record to a sequential file in an -unload form.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/rawread.h"
#include "kutil/internal/seqio.h"

namespace kutil {

// Recovers deleted records by following the chains through the raw reader while the library holds
// the source open. cmd_deleted first rules out sources it cannot handle, then opens the output,
// and then takes the deleted chain and after it the abandoned one. Each member is read and
// expanded by the reader, copied to a local buffer, written in the chosen form, and its header
// gives the place of the next. One failure ends both chains, and the cleanup at the end runs
// either way: output, library handle, then reader.
SeqForm form_for(bool b, bool t, bool v, long max_record);

namespace {

struct DeletedOptions : OptionSink {
  bool b = false, t = false, v = false;
  void option(char c, const char *) override {
    switch (c) {
      case 'b': b = true; break;
      case 't': t = true; break;
      case 'v': v = true; break;
      case 'q': run().quiet = true; break;
    }
  }
};

void say_msg(int number, const char *builtin) { fputs(msg(number, builtin), stderr); }

}  // namespace

void cmd_deleted(int argc, char **argv) {
  DeletedOptions opt;
  int first = parse_options(argc, argv, "btvq", "", opt);
  if (opt.t && opt.b) usage();
  if (argc - first != 2) usage();
  std::string src = argv[first], dst = argv[first + 1];
  KHeaderSummary s;
  // Read before the library holds the file: the summary's descriptor is
  // closed again at once, which would drop the library's locks.
  bool have_summary = read_header_summary(src.c_str(), s);
  void *h = k5_open(src.c_str(), kOpenRead, kOpenParams);
  if (!h) {
    ki_error(src.c_str());
    raise_status(255);
    return;
  }
  // Acted on only after the open, so that a file the library cannot open gets the library's error
  // and status 255, not the usage text.
  if (!have_summary) {
    k5_close(h);
    usage();
  }
  K5Handle *kh = static_cast<K5Handle *>(h);
  RecordSizes sizes;
  Storage storage;
  if (kh->version < 5) {
    print_message(stderr, 1770, "%1 not Keldra version 5 or greater\n", src.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  if (!info_record_sizes(h, sizes) || !info_storage(h, storage)) {
    ki_error(src.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  long adjusted = ki_check_record_size(kh->version, static_cast<int>(sizes.max));
  // Encrypted sources stop here, which is why the reader below can be built with false for
  // encryption.
  if (storage.encrypt) {
    print_message(stderr, 1768, "%1 encrypted, recovery of deleted records not allowed\n", src.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  // Opened only once the source has passed its checks, so that a refused source leaves the output
  // file untouched.
  SeqFile out;
  if (!out.open_write(dst.c_str(), true)) {
    perror(dst.c_str());
    k5_close(h);
    raise_status(255);
    return;
  }
  std::unique_ptr<RawReader> reader(
      new (std::nothrow) RawReader(src, s, adjusted, kh->compressed != 0, false));
  if (!reader) out_of_memory();
  // The forms are those of -unload, so that the records load back.
  SeqForm form = form_for(opt.b, opt.t, opt.v, sizes.max);
  const long fixed = static_cast<long>(sizes.max);
  // Sized for the larger of the two lengths, since the form is given the fixed size as well as the
  // member's own: 20 and 24 make 25 bytes.
  std::vector<unsigned char> rec(static_cast<size_t>(adjusted > fixed ? adjusted : fixed) + 1);
  print_message(stdout, 998, "Record size = %1\n", static_cast<int>(adjusted));
  print_message(stdout, 1769, "Recovering deleted records from %1...\n", src.c_str());
  fflush(stdout);
  const uint64_t bound = reader->chain_bound();
  long recovered = 0;
  bool failed = false;
  struct {
    bool abandoned;
    uint32_t pos;
    uint16_t seg;
    int wrong;
    const char *wrong_text;
  } const chains[] = {
      {false, static_cast<uint32_t>(kh->first_deleted_pos), static_cast<uint16_t>(kh->first_deleted_seg), 1634,
       "found non-deleted record\n"},
      {true, static_cast<uint32_t>(kh->first_abandoned_pos), static_cast<uint16_t>(kh->first_abandoned_seg), 1780,
       "found non-abandoned record\n"}};
  for (const auto &c : chains) {
    uint32_t pos = c.pos;
    uint16_t seg = c.seg;
    // A place of 0 in both parts ends a chain, so an empty chain does not enter the loop.
    for (uint64_t members = 0; !failed && (pos != 0 || seg != 0); ++members) {
      // With a bound of 5, five members may be read, and a sixth place still to visit counts as a
      // failure.
      if (members >= bound) {
        // A chain that goes round never ends on its own.
        say_msg(c.wrong, c.wrong_text);
        failed = true;
        break;
      }
      RecordHeader hdr;
      long len = reader->read_member(c.abandoned, pos, seg, &hdr);
      if (len < 0) {
        switch (len) {
          case RawReader::kMemberHeader: say_msg(1633, "could not read record header\n"); break;
          case RawReader::kMemberMark: say_msg(c.wrong, c.wrong_text); break;
          case RawReader::kMemberBody: say_msg(1771, "could not read record\n"); break;
          case RawReader::kMemberOpen: perror(reader->failed_name().c_str()); break;
          default: break;  // an expansion that fails ends the walk
        }
        failed = true;
        break;
      }
      memcpy(rec.data(), reader->record(), static_cast<size_t>(len));
      if (!form.write(out, rec.data(), len, fixed)) {
        print_message(stderr, 1003, "%1: write error\n", dst.c_str());
        failed = true;
        break;
      }
      // Clears what this record used, so that a 16-byte record after one of 24 bytes does not have
      // the old bytes 16 to 23 behind it.
      memset(rec.data(), 0, static_cast<size_t>(len));
      ++recovered;
      pos = hdr.next_pos;
      seg = hdr.next_seg;
    }
    if (failed) break;
  }
  if (!failed) print_message(stderr, 1772, "%1 deleted records recovered\n", static_cast<int>(recovered));
  // The close comes first in the condition so that it also runs after a failure; the message is
  // kept for a run that had none until now.
  if (!out.close() && !failed) {
    print_message(stderr, 1003, "%1: write error\n", dst.c_str());
    failed = true;
  }
  k5_close(h);
  // Only now, with the library's handle gone, may the raw descriptors close.
  reader.reset();
  if (failed) raise_status(255);
}

}  // namespace kutil
