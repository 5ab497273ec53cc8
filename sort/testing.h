// Shared by the utility's unit tests: a fixture that starts every test from
// the state of a new run, and a take file written from a text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kelmo/lstream.h"

#include "sort/driver.h"
#include "sort/filter.h"
#include "sort/location.h"
#include "sort/model.h"
#include "sort/parsed.h"
#include "sort/take.h"
#include "sort/trace.h"

namespace zaksort {

// The output stream on a temporary file while it lives; text() ends the
// capture and returns what was written, each line without its time stamp.
class OutputCapture {
 public:
  OutputCapture() {
    char name[] = "/tmp/zaksort-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    stream_ = os_fopen(path_.c_str(), "w", 0);
    if (stream_) set_output_stream(stream_);
  }
  ~OutputCapture() {
    finish();
    std::remove(path_.c_str());
  }
  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

  std::string text() {
    finish();
    std::ifstream in(path_);
    std::string line, out;
    while (std::getline(in, line)) out += strip(line) + "\n";
    return out;
  }

 private:
  // Time stamps stand at the start of a line and after text that had no
  // line feed: "HH:MM:SS.uuuuuu: " is removed wherever it stands.
  static std::string strip(const std::string &line) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
      if (i + 17 <= line.size() && line[i + 2] == ':' && line[i + 5] == ':' && line[i + 8] == '.' &&
          line[i + 15] == ':' && line[i + 16] == ' ' && std::isdigit(static_cast<unsigned char>(line[i]))) {
        i += 17;
        continue;
      }
      out += line[i++];
    }
    return out;
  }
  void finish() {
    if (!stream_) return;
    set_output_stream(stderr);
    os_fclose(stream_);
    stream_ = nullptr;
  }
  std::string path_;
  void *stream_ = nullptr;
};

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    parser_cleanup();
    reset();
  }

  static void reset() {
    reset_parse_state();
    filter_reset();
    location_stack_free();
    location_set_lookahead_query(nullptr);
    set_token_source(nullptr);
    if (scanner_input) std::fclose(scanner_input);
    scanner_input = nullptr;
    scanner_reset();
    trace_level = 0;
    set_output_stream(stderr);
    set_exit_status(0);
  }

  // Makes `text` the scanner's input (a temporary file, gone when closed).
  static void input(const std::string &text) {
    if (scanner_input) std::fclose(scanner_input);
    scanner_input = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), scanner_input);
    std::rewind(scanner_input);
    scanner_reset();
  }
};

}  // namespace zaksort
