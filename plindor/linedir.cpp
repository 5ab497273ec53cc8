// The line-directive pass over a source and its precompiled output.
#include "plindor/linedir.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

namespace plindor {
namespace {

constexpr int kLineStatus = 10;
// Lines are read in pieces of at most this many characters.
constexpr int kPiece = 255;
constexpr size_t kWordMax = 79;

bool comment_char(char c) { return c == '$' || c == '*' || c == '/'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool blank(const std::string &line) {
  for (char c : line)
    if (!is_space(c)) return false;
  return true;
}

// One piece of a line with its line end when it has one; false at the end.
bool read_piece(FILE *f, std::string *line) {
  char buffer[kPiece + 1];
  if (!fgets(buffer, sizeof buffer, f)) return false;
  line->assign(buffer);
  return true;
}

// The source side of a comparison: without leading blanks and tabs, and
// without trailing white space and periods.
std::string key_of(const std::string &s) {
  size_t begin = 0;
  while (begin < s.size() && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
  size_t end = s.size();
  while (end > begin && (is_space(s[end - 1]) || s[end - 1] == '.')) --end;
  return s.substr(begin, end - begin);
}

struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

class Pass {
 public:
  Pass(FILE *out, const std::vector<std::string> &words) : out_(out) {
    for (size_t i = 0; i < words.size() && i < 2; ++i) words_.push_back(words[i].substr(0, kWordMax));
  }

  bool marker(bool begin, int line) {
    return fprintf(out_, "%s(( PREPROC plindor LINE %s %d ))\n", prefix_, begin ? "BEGIN" : "END  ", line) >= 0;
  }
  bool write(const std::string &line) { return fputs(line.c_str(), out_) >= 0; }

  bool directive(const std::string &o) const {
    if (o.find(words_[0]) == std::string::npos) return false;
    return words_.size() < 2 || o.find(words_[1]) != std::string::npos;
  }

  const char *prefix_ = "*";
  bool open_ = false;
  int run_line_ = 0;

 private:
  FILE *out_;
  std::vector<std::string> words_;
};

}  // namespace

bool is_sequence_number(const std::string &text) {
  if (text.size() < 6) return false;
  const std::string six = text.substr(0, 6);
  return atoi(six.c_str()) != 0;
}

bool is_comment_line(const std::string &text) {
  if (text.empty()) return false;
  if (comment_char(text[0])) return true;
  if (text.size() <= 6 || !comment_char(text[6])) return false;
  if (is_sequence_number(text)) return true;
  return text.compare(0, 6, "      ") == 0;
}

int line_directive_pass(const std::string &source, const std::string &output, const std::string &result,
                        const std::vector<std::string> &words) {
  if (words.empty() || words[0].empty()) return kLineStatus;
  File src(fopen(source.c_str(), "r"));
  File pre(fopen(output.c_str(), "r"));
  File res(fopen(result.c_str(), "w"));
  if (!src || !pre || !res) return kLineStatus;
  Pass pass(res.get(), words);
  int counter = 0;
  std::string s, o;
  bool leading = true;
  bool source_done = false;
  for (;;) {
    // Step 1: the next source line; at its end the last one stays.
    if (!source_done) {
      std::string next;
      if (read_piece(src.get(), &next)) {
        s = next;
        ++counter;
      } else {
        source_done = true;
      }
    }
    bool advance_source = false;
    while (!advance_source) {
      if (!read_piece(pre.get(), &o)) {
        if (pass.open_ && !pass.marker(false, counter)) return kLineStatus;
        return fflush(res.get()) == 0 ? 0 : kLineStatus;
      }
      if (leading) {
        if (blank(o)) continue;
        leading = false;
        const char first = o[0];
        pass.prefix_ = (first >= '0' && first <= '9') || is_space(first) ? "      *" : "*";
      }
      bool corresponds;
      if (blank(s) && blank(o)) {
        corresponds = true;
      } else {
        const std::string k = blank(s) ? s : key_of(s);
        corresponds = o.find(k) != std::string::npos;
      }
      const bool comment = is_comment_line(o);
      if (!corresponds) {
        if (!comment && !pass.open_) {
          if (!pass.marker(true, counter)) return kLineStatus;
          pass.open_ = true;
          pass.run_line_ = counter;
        }
        if (!pass.write(o)) return kLineStatus;
        continue;
      }
      if (!comment && pass.open_) {
        if (!pass.marker(false, counter)) return kLineStatus;
        pass.open_ = false;
      }
      if (pass.directive(o)) {
        if (pass.open_ && pass.run_line_ != counter) {
          if (!pass.marker(false, counter) || !pass.marker(true, counter)) return kLineStatus;
          pass.run_line_ = counter;
        } else if (!pass.open_) {
          if (!pass.marker(true, counter)) return kLineStatus;
          pass.open_ = true;
          pass.run_line_ = counter;
        }
      }
      if (!pass.write(o)) return kLineStatus;
      advance_source = true;
    }
  }
}

}  // namespace plindor
