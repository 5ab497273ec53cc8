// Fuzz target: the message-file reader. An input is a message file; the
// messages its index gives text are read and formatted with two texts, as
// the runtime formats its messages.
//
// The reader reads each line from the file when asked, so the lines asked
// for are what an input costs: the first 12 messages with text (found in
// the input's own index), at most 6 lines of each in order, the line past
// the count, and for the first 2 a jump to a far line (at most the 64th)
// from a fresh start; then numbers the reader must refuse (negative, 0, the
// first listed with no text, the ones around the index's end). Every path
// of the reader is taken with a few hundred reads at most.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/scratch.h"
#include "kelmo/message.h"

namespace {

void format(const char *text) {
  char out[A_MESSAGE_BUFFER];
  msprintf(out, text, 2, "first", "second");
}

// Reads a message's lines as the runtime does, in order, then the one past.
void read_lines(int n, bool jump) {
  const int lines = message_lines(n);
  const int in_order = std::min(lines, 6);
  for (int line = 0; line < in_order; ++line) format(message_get(n, line, "%1 %2"));
  message_get(n, lines, "default");
  if (jump && lines > in_order) {
    message_get(n + 1, 0, nullptr);  // leaves n, so the far line is read from its entry
    format(message_get(n, std::min(lines, 64) - 1, "%1 %2"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = fuzz::write_input("input.msg", data, size);
  setenv("A_MESSAGE", path.c_str(), 1);
  char error[A_MESSAGE_BUFFER];
  if (message_init(error) == 1) {
    // The index as the input holds it: 6 bytes per number after the header.
    const long listed = size >= 6 ? static_cast<long>((size - 6) / 6) : 0;
    std::vector<int> with_text;
    long without = 0;  // the first number listed with no text
    for (long n = 1; n < listed && with_text.size() < 12; ++n) {
      const std::uint8_t *e = data + 6 + 6 * n;
      if (e[0] != 0xFF || e[1] != 0xFF || e[2] != 0xFF || e[3] != 0xFF)
        with_text.push_back(static_cast<int>(n));
      else if (!without)
        without = n;
    }
    for (std::size_t i = 0; i < with_text.size(); ++i) read_lines(with_text[i], i < 2);
    for (long n : {-1L, 0L, without, listed - 1, listed, listed + 1}) {
      if (n > 0x7FFFFFFFL) break;
      read_lines(static_cast<int>(n), false);
    }
  }
  message_exit();
  return 0;
}
