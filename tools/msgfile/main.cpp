// msgfile LIST OUTPUT: writes the binary message file OUTPUT from the text
// list LIST ("-" reads standard input).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/msgfile/writer.h"

// Opens both streams, leaves parsing and layout to msgfile::build and turns the outcome into an
// exit status: 2 for a wrong argument count, 1 for a failed open, build or write, else 0.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msgfile LIST OUTPUT\n");
    return 2;
  }
  const std::string list = argv[1], output = argv[2];
  std::ifstream file;
  std::istream *in = &std::cin;
  if (list != "-") {
    file.open(list, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "msgfile: cannot open '%s'\n", list.c_str());
      return 1;
    }
    in = &file;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "msgfile: cannot create '%s'\n", output.c_str());
    return 1;
  }
  std::string error;
  if (!msgfile::build(*in, out, &error)) {
    // The output was created before the list was read, so a refused list has to take it away
    // again.
    out.close();
    std::remove(output.c_str());
    std::fprintf(stderr, "msgfile: %s: %s\n", list.c_str(), error.c_str());
    return 1;
  }
  // Closing flushes what is still buffered, so the test below also sees a write that fails this
  // late.
  out.close();
  if (!out) {
    std::fprintf(stderr, "msgfile: cannot write '%s'\n", output.c_str());
    return 1;
  }
  return 0;
}
