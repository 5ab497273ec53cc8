// The statistics file a run sends: its content, its gzip copy, its removal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orxsfw::statistics {

// A failure as its text; none when empty.
using Failure = std::optional<std::string>;

struct StatsFile {
  std::string PathRaw;         // the input path
  std::string PathCompressed;  // PathRaw + ".gz", set by Compress and Cleanup
  std::vector<uint8_t> Content;
  bool Compressed = false;     // send the gzip copy rather than the raw file

  // The content to send: fails when PathRaw does not exist, compresses
  // first when Compressed, then reads.
  [[nodiscard]] Failure GetContent();
  // Writes PathCompressed as one gzip member of PathRaw (deflate level 6,
  // no file name, modification time 0).
  [[nodiscard]] Failure Compress();
  // Reads the whole of PathCompressed (when Compressed) or PathRaw.
  [[nodiscard]] Failure Read();
  // Removes PathRaw and, when Compressed and that worked, PathCompressed.
  [[nodiscard]] Failure Cleanup();
};

}  // namespace orxsfw::statistics
