// Fuzz target: the message-file reader. An input is a message file; every
// message and line it lists is read and formatted with two texts, as the
// runtime formats its messages.
#include <stdlib.h>

#include <cstdint>

#include "fuzz/scratch.h"
#include "kelmo/message.h"
#include "support/stdlib/internal/endian.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = fuzz::write_input("input.msg", data, size);
  setenv("A_MESSAGE", path.c_str(), 1);
  char error[A_MESSAGE_BUFFER];
  if (message_init(error) == 1) {
    // The numbers the file can list, and a few beyond.
    const long listed = size >= 6 ? static_cast<long>((size - 6) / 6) : 0;
    const long last = listed < 300 ? listed + 3 : 300;
    for (int n = -1; n <= last; ++n) {
      const int lines = message_lines(n);
      for (int line = 0; line < lines && line < 64; ++line) {
        const char *text = message_get(n, line, "%1 %2");
        char out[A_MESSAGE_BUFFER];
        msprintf(out, text, 2, "first", "second");
      }
      message_get(n, lines, "default");
    }
  }
  message_exit();
  return 0;
}
