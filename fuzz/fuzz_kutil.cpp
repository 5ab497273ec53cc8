// Fuzz target: kutil's raw reader of indexed files, the reader that must
// work on files too damaged to open. An input is a control byte (bit 0
// compressed bodies, bit 1 scrambled ones, bits 2-3 the maximum record
// size) and the file's bytes: the header summary is read, the records
// walked segment after segment, both chains of deleted and abandoned
// records walked, and the bytes also expanded as one compressed body.
// Every walk must end and every record fit the size it was read under.
// The input is the file's only segment: the reader is given a segment
// count of at most 3, since every name past those is missing and a wild
// header's 65,535 would cost three passes of that many stats per input;
// the name of the segment the header counts is still formed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "keldra/format.h"
#include "kutil/internal/rawread.h"

namespace {

using fuzz::unsound;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  for (int version : {2, 5}) {
    std::vector<unsigned char> out(512);
    const long n = kutil::expand_record(data + 1, static_cast<long>(size - 1), out.data(), 500, version);
    if (n > 500) unsound("an expansion past its room");
  }
  const std::string path = fuzz::write_input("rawfile", data + 1, size - 1);
  KHeaderSummary s;
  if (!kutil::read_header_summary(path.c_str(), s)) return 0;
  (void)ki_segment_name(path.c_str(), K_SEGMENT_DATA, s.data_segments);
  if (s.data_segments > 3) s.data_segments = 3;
  static const int kMax[] = {40, 600, 4096, 65535};
  const int max = kMax[(control >> 2) & 3];
  const long adjusted = ki_check_record_size(s.version, max);
  {
    kutil::RawReader r(path, s, adjusted, control & 1, control & 2);
    if (r.start_walk()) {
      int steps = 0;
      for (long got; (got = r.walk_next()) != kutil::kRawEnd && got != kutil::RawReader::kWalkOpenFailed; ++steps) {
        if (got > 0 && got > adjusted && !(control & 1)) unsound("a record longer than the size read under");
        if (steps > 200000) unsound("the segment walk does not end");
      }
    }
    for (bool abandoned : {false, true}) {
      std::uint64_t members = 0;
      (void)r.walk_chain(abandoned, &members);
    }
    r.close_all();
  }
  return 0;
}
