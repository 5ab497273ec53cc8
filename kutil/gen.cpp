// -gen: creates empty Keldra files, interactively (optionally saving the
// answers as a session file) or from a file list, which a saved session
// is; a text file can give a file's collating sequence.
#include "kutil/internal/gen.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keldra/format.h"
#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"

namespace kutil {

namespace {

// Reads the table text one character at a time.
class TableText {
 public:
  TableText(const char *text, size_t length) : p_(text), end_(text + length) {}
  bool at_end() const { return p_ >= end_; }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(*p_); }
  int take() { return at_end() ? -1 : static_cast<unsigned char>(*p_++); }
  // "\ddd": the code (or -2 for one above 255, ignored); -1 when the
  // backslash is not followed by three digits, which leaves it a character.
  int escape() {
    if (end_ - p_ < 3 || !isdigit(static_cast<unsigned char>(p_[0])) ||
        !isdigit(static_cast<unsigned char>(p_[1])) || !isdigit(static_cast<unsigned char>(p_[2])))
      return -1;
    int code = (p_[0] - '0') * 100 + (p_[1] - '0') * 10 + (p_[2] - '0');
    p_ += 3;
    return code > 255 ? -2 : code;
  }

 private:
  const char *p_;
  const char *end_;
};

bool skipped_space(int c) { return c < 128 && isspace(c); }

}  // namespace

void translation_table_from_text(const char *text, size_t length, unsigned char table[256]) {
  bool has[256] = {};
  int weight = 0, last = -1;
  auto give = [&](int c) {
    if (!has[c]) {
      has[c] = true;
      table[c] = static_cast<unsigned char>(weight > 255 ? 255 : weight);
      ++weight;
    }
    last = c;
  };
  TableText in(text, length);
  // The next listed character: its code, -2 for an ignored escape, -1 at
  // the end.
  auto next_char = [&](int c) {
    if (c == '\\') {
      int e = in.escape();
      if (e != -1) return e;
    }
    return c;
  };
  while (!in.at_end()) {
    int c = in.take();
    if (skipped_space(c)) continue;
    if (c == '|') {
      while (!in.at_end() && in.take() != '\n') {
      }
      continue;
    }
    if (c == '&') {
      if (weight > 0) --weight;
      continue;
    }
    if (c == '-' && last >= 0 && !in.at_end()) {
      int d = next_char(in.take());
      if (d < 0) continue;
      const int step = d >= last ? 1 : -1;
      for (int code = last + step;; code += step) {
        if (!has[code]) {
          has[code] = true;
          table[code] = static_cast<unsigned char>(weight > 255 ? 255 : weight);
          ++weight;
        }
        if (code == d) break;
      }
      last = d;
      continue;
    }
    c = next_char(c);
    if (c < 0) continue;
    give(c);
  }
  for (int code = 0; code < 256; ++code)
    if (!has[code]) {
      table[code] = static_cast<unsigned char>(weight > 255 ? 255 : weight);
      ++weight;
    }
}

bool read_translation_table(const char *name, unsigned char table[256]) {
  if (!name || !*name) return false;
  FILE *f = fopen(name, "rb");
  if (!f) {
    perror(name);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) {
    perror(name);
    return false;
  }
  translation_table_from_text(text.data(), text.size(), table);
  return true;
}

bool split_later_form(const std::string &rest, ListEntry &out) {
  std::string part[5];
  size_t at = 0;
  int n = 0;
  for (; n < 5; ++n) {
    // The comment, the last part, keeps any semicolon it holds.
    size_t semi = n < 4 ? rest.find(';', at) : std::string::npos;
    part[n] = rest.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    if (semi == std::string::npos) {
      ++n;
      break;
    }
    at = semi + 1;
  }
  if (n < 3) return false;
  out = ListEntry{part[0], part[1], part[2], n > 3 ? part[3] : "", n > 4 ? part[4] : "", n > 4};
  return true;
}

namespace {

struct GenOptions : OptionSink {
  void option(char c, const char *) override {
    if (c == 'q') {
      run().quiet = true;
    } else if (c >= '2' && c <= '5') {
      ACSetValueShort("K_VERSION", 0, static_cast<short>(c - '0'));
    } else {
      usage();
    }
  }
};

int version_to_make() {
  int v = ACGetValueShort("K_VERSION", 0);
  return v >= 2 && v <= 5 ? v : 5;
}

bool is_keldra_file(const char *name) {
  void *h = k5_open(name, kOpenRead, kOpenParams);
  if (!h) return false;
  k5_close(h);
  return true;
}

// A name answer: at most 59 characters, cut at the first white space.
std::string ask_name(int number, const char *builtin) {
  fputs(msg(number, builtin), stdout);
  char line[60];
  read_line(line, sizeof line);
  size_t n = 0;
  while (line[n] && !isspace(static_cast<unsigned char>(line[n]))) ++n;
  return std::string(line, n);
}

std::string ask_comment() {
  fputs(msg(984, "Enter file comment (30 char max): "), stdout);
  char line[31];
  read_line(line, sizeof line);
  return line;
}

// A yes/no answer of the dialog: 1, 0, or -1 for quit.
int ask_flag(int number, const char *builtin, int default_answer) {
  return ask_yes_no_quit(msg(number, builtin), default_answer);
}

// The version-2 dialog; false on a quit answer.
bool dialog_v2(const std::string &name, FILE *session) {
  long bf = ask_number(msg(973, "Enter the blocking factor [1]: "));
  if (bf < 0) return false;
  if (bf == 0 || bf > 2) bf = 1;
  long pre = ask_number(msg(974, "Enter the # of blocks to pre-allocate [1]: "));
  if (pre < 0) return false;
  if (pre == 0) pre = 1;
  char first[48];
  snprintf(first, sizeof first, "%ld,%ld", bf, pre);
  long size;
  do {
    size = ask_number(msg(975, "Enter the record size: "));
    if (size < 0) return false;
  } while (size == 0);
  long keys = ask_number(msg(976, "Enter the # of keys [1]: "));
  if (keys < 0) return false;
  if (keys == 0) keys = 1;
  if (keys > K_MAX_KEYS) keys = K_MAX_KEYS;
  std::string text = std::to_string(size) + "," + std::to_string(keys);
  for (long k = 0; k < keys; ++k) {
    if (k == 0)
      fputs(msg(977, "-- Primary key --\n"), stdout);
    else
      print_message(stdout, 978, "-- Alternate key %1 --\n", static_cast<int>(k));
    long ksize;
    do {
      ksize = ask_number(msg(979, "Enter key size: "));
      if (ksize < 0) return false;
    } while (ksize == 0);
    long offset = ask_number(msg(980, "Enter key offset: "));
    if (offset < 0) return false;
    text += ',';
    text += std::to_string(ksize);
    text += ',';
    text += std::to_string(offset);
    if (k > 0) {
      int dups = ask_flag(981, "Duplicates allowed [N]? ", 0);
      if (dups < 0) return false;
      text += dups ? ",Y" : ",N";
    }
  }
  text += ",N";
  for (auto q : {std::make_pair(982, "Enable record compression [N]? "),
                 std::make_pair(983, "Enable record encryption [N]? ")}) {
    int a = ask_flag(q.first, q.second, 0);
    if (a < 0) return false;
    text += a ? ",Y" : ",N";
  }
  std::string comment = ask_comment();
  if (!comment.empty()) text += "," + comment;
  if (!k2_make(name.c_str(), first, text.c_str())) {
    ki_error(name.c_str());
    raise_status(255);
  } else if (session) {
    fprintf(session, "%s,%s,%s\n", name.c_str(), first, text.c_str());
    fflush(session);
  }
  return true;
}

// The dialog of versions 3 to 5; false on a quit answer or a maximum
// record size below 1.
bool dialog_v345(const std::string &name, int version, FILE *session) {
  long bf = ask_number(msg(973, "Enter the blocking factor [1]: "));
  if (bf < 0) return false;
  if (bf == 0 || (version < 5 && bf > 2) || (version == 5 && bf > K_MAX_BLOCK_FACTOR)) bf = 1;
  long pre = ask_number(msg(974, "Enter the # of blocks to pre-allocate [1]: "));
  if (pre < 0) return false;
  if (pre == 0) pre = 1;
  long ext = ask_number(msg(985, "Enter the # of blocks for extension [0]: "));
  if (ext < 0) return false;
  long compress = ask_number(msg(986, "Enter the compression factor (0-100) [0]: "));
  if (compress < 0) return false;
  if (compress > 100) compress = 100;
  int encrypt = ask_flag(983, "Enable record encryption [N]? ", 0);
  if (encrypt < 0) return false;
  char storage[96];
  snprintf(storage, sizeof storage, "%ld,%ld,%ld,%ld,%d", bf, pre, ext, compress, encrypt);

  long max = ask_number(msg(987, "Enter the maximum record size: "));
  if (max < 1) return false;
  const long limit = version < 5 ? 32767L : 67108864L;
  if (max > limit) max = limit;
  char prompt[128];
  snprintf(prompt, sizeof prompt, "%s", message_text(988, "Enter the minimum record size [%1]: ", static_cast<int>(max)).c_str());
  long min = ask_number(prompt);
  if (min < 0) return false;
  if (min == 0 || min > max) min = max;
  long keys = ask_number(msg(976, "Enter the # of keys [1]: "));
  if (keys < 0) return false;
  if (keys == 0) keys = 1;
  if (keys > K_MAX_KEYS) keys = K_MAX_KEYS;
  char sizes[96];
  snprintf(sizes, sizeof sizes, "%ld,%ld,%ld", max, min, keys);

  const int seg_limit = version < 4 ? 6 : 16;
  std::string list;
  for (long k = 0; k < keys; ++k) {
    if (k == 0)
      fputs(msg(989, "\n-- Primary key --\n"), stdout);
    else
      print_message(stdout, 990, "\n-- Alternate key %1 --\n", static_cast<int>(k));
    snprintf(prompt, sizeof prompt, "%s", message_text(991, "Enter number of segments (1-%1): ", seg_limit).c_str());
    long segs;
    do {
      segs = ask_number(prompt);
      if (segs < 0) return false;
    } while (segs < 1 || segs > seg_limit);
    int dups = ask_flag(981, "Duplicates allowed [N]? ", 0);
    if (dups < 0) return false;
    if (k) list += ',';
    list += std::to_string(segs) + "," + std::to_string(dups);
    for (long j = 0; j < segs; ++j) {
      long size;
      do {
        size = ask_number(msg(992, "Enter segment size: "));
        if (size < 0) return false;
      } while (size == 0);
      long offset = ask_number(msg(993, "Enter segment offset: "));
      if (offset < 0) return false;
      list += ',';
      list += std::to_string(size);
      list += ',';
      list += std::to_string(offset);
    }
  }
  const std::string table_name = ask_name(994, "Enter translation table filename: ");
  unsigned char table[256];
  const bool has_table = read_translation_table(table_name.c_str(), table);
  const std::string comment = ask_comment();
  if (!k5_make(name.c_str(), comment.c_str(), storage, sizes, list.c_str(), has_table ? table : nullptr)) {
    ki_error(name.c_str());
    raise_status(255);
  } else if (session) {
    fprintf(session, "%s,%s;%s;%s;%s;%s\n", name.c_str(), storage, sizes, list.c_str(), table_name.c_str(),
            comment.c_str());
    fflush(session);
  }
  return true;
}

void gen_interactive() {
  if (run().quiet) end_run(99);
  FILE *session = nullptr;
  if (ask_yes_no(msg(996, "Save this session [Y]? "), 1)) {
    const std::string name = ask_name(997, "Enter session filename: ");
    if (!name.empty()) {
      session = fopen(name.c_str(), "a");
      if (!session) {
        perror(name.c_str());
        return;
      }
    }
  }
  for (;;) {
    const int version = version_to_make();
    const std::string name = ask_name(971, "\nEnter filename: ");
    if (!name.empty()) {
      if (is_keldra_file(name.c_str())) {
        print_message(stdout, 972, "%1: File already exists\n", name.c_str());
      } else if (version == 2) {
        dialog_v2(name, session);
      } else {
        dialog_v345(name, version, session);
      }
    }
    if (!ask_yes_no(msg(995, "\nGenerate another file? "), -1)) break;
  }
  if (session) fclose(session);
}

void bad_entry(const std::string &name) {
  fflush(stdout);
  print_message(stderr, 970, "%1: bad entry\n", name.c_str());
}

void make_failed(const std::string &name) {
  fflush(stdout);
  ki_error(name.c_str());
  raise_status(255);
}

bool all_digits(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void rtrim(std::string &s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
}

void gen_line(std::string line) {
  rtrim(line);
  if (line.empty() || line[0] == '#') return;
  const size_t comma = line.find(',');
  std::string name = line.substr(0, comma);
  rtrim(name);
  if (is_keldra_file(name.c_str())) return;
  printf("%s\n", name.c_str());
  if (comma == std::string::npos) {
    bad_entry(name);
    return;
  }
  const std::string rest = line.substr(comma + 1);
  const size_t n = line.size();
  if (n >= 2 && line[n - 2] == ',' && (line[n - 1] == 'R' || line[n - 1] == 'S')) {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return;
    }
    // Never over a file that is there but cannot be read.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      fflush(stdout);
      perror(name.c_str());
      end_run(255);
    }
    close(fd);
    printf("%s\n", name.c_str());
    return;
  }
  const size_t second = rest.find(',');
  const std::string field = rest.substr(0, second);
  if (all_digits(field)) {
    if (rest.find(';') != std::string::npos) {
      ListEntry e;
      if (!split_later_form(rest, e)) {
        bad_entry(name);
        return;
      }
      unsigned char table[256];
      const bool has_table = read_translation_table(e.table.c_str(), table);
      if (!k5_make(name.c_str(), e.has_comment ? e.comment.c_str() : nullptr, e.storage.c_str(), e.sizes.c_str(),
                   e.keys.c_str(), has_table ? table : nullptr))
        make_failed(name);
      return;
    }
    // Version 2: blocking factor and pre-allocation, then the record text.
    const size_t third = second == std::string::npos ? second : rest.find(',', second + 1);
    if (third == std::string::npos) {
      bad_entry(name);
      return;
    }
    if (!k2_make(name.c_str(), rest.substr(0, third).c_str(), rest.substr(third + 1).c_str())) make_failed(name);
    return;
  }
  // The oldest form: a type word, then the parameters.
  if (second == std::string::npos) {
    bad_entry(name);
    return;
  }
  printf("%s\n", name.c_str());
  if (!k_make(name.c_str(), rest.substr(second + 1).c_str(), field.c_str())) make_failed(name);
}

void gen_from_list(const char *list, const char *directory) {
  FILE *in = fopen(list, "r");
  if (!in) {
    perror(list);
    raise_status(255);
    return;
  }
  if (chdir(directory) != 0) {
    perror(directory);
    fclose(in);
    raise_status(255);
    return;
  }
  std::string line;
  char buf[30000];
  while (fgets(buf, sizeof buf, in)) {
    line += buf;
    if (line.back() != '\n' && !feof(in)) continue;  // the rest of a long line follows
    gen_line(line);
    line.clear();
  }
  if (!line.empty()) gen_line(line);
  fclose(in);
  fflush(stdout);
}

}  // namespace

void cmd_gen(int argc, char **argv) {
  GenOptions opt;
  int first = parse_options(argc, argv, "q2345", "", opt);
  const int operands = argc - first;
  if (operands == 1) usage();
  if (operands == 2)
    gen_from_list(argv[first], argv[first + 1]);
  else
    gen_interactive();
}

}  // namespace kutil
