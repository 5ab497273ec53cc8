// Pre-scan of the runtime's command line and of ZAKSW, the server-start
// check, and the compiler-style option scan with CBLFLAGS.
#include "kelmo/cmdscan.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/cmdsplit.h"
#include "support/stdlib/internal/osseam.h"
#include "support/stdlib/internal/settings.h"

namespace {

constexpr size_t kZakswBuffer = 2048;
constexpr int kZakswWords = 100;

bool g_once_used = false;

bool is_option_word(const char *arg) { return arg && (arg[0] == '-' || arg[0] == '+'); }

bool starts_with_nocase(const char *text, const char *prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

struct RuntimeScan {
  bool host_effects;
  bool no_zaksw;
};

// Arguments a long option takes, with its effects.
int long_option(const char *text, RuntimeScan *scan) {
  if (starts_with_nocase(text, "-app-host") || starts_with_nocase(text, "-java-host") ||
      starts_with_nocase(text, "-webservi")) {
    if (scan->host_effects) kelmo::osseam::set_host_type(0, 2);
    return 0;
  }
  if (strcasecmp(text, "-zakconnect-client-vers") == 0 || strcasecmp(text, "-load-xcd") == 0)
    return 1;
  if (strcasecmp(text, "-no-zaksw") == 0) scan->no_zaksw = true;
  return 0;
}

// The runtime scan: index of the first argument that is not an option word.
int scan_runtime(int argc, char **argv, RuntimeScan *scan) {
  if (argc < 2 || !is_option_word(argv[1])) return 1;
  int index = 1;
  for (;;) {
    const char *word = argv[index];
    for (const char *p = word + 1; *p; ++p) {
      int take = 0;
      bool ends_word = false;
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
      if (c == '-') {
        take = long_option(p, scan);
        ends_word = true;
      } else if (std::strchr("#cikorty", c)) {
        take = 1;
      } else if (c == 'e') {
        take = 1;
        if (std::tolower(static_cast<unsigned char>(p[1])) == 'e') ++p;  // "ee" takes one
      } else if (c == 'm') {
        take = 2;
      } else if (c == 'd') {
        if (strcasecmp(p, "dbgipc") == 0) {
          take = 1;
          ends_word = true;
        }
      } else if (c == 'a') {
        if (strcasecmp(p, "auth") == 0) ends_word = true;
      }
      index += take;
      if (take && index > argc - 1) ++index;
      if (ends_word) break;
    }
    ++index;
    if (index >= argc) return index;
    if (!is_option_word(argv[index])) return index;
  }
}

// Scans the words of ZAKSW with host effects; the copy is bounded by the
// buffer and the word table.
void scan_zaksw(RuntimeScan *scan) {
  const char *value = kelmo::setting_text("ZAKSW");
  if (!value || !*value) return;
  char buffer[kZakswBuffer];
  std::strncpy(buffer, value, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  char *words[kZakswWords + 1];
  words[0] = const_cast<char *>("ZAKSW");
  int count = ConvertCmdlineToArgcArgv(buffer, words, kZakswWords + 1);
  scan_runtime(count, words, scan);
}

// --- compiler-style options ---------------------------------------------

int dbc_set_number(const char *arg) {
  struct Name { const char *name; int set; };
  static const Name kNames[] = {{"ASCII", 0}, {"EBCDIC", 0}, {"EUC", 1}, {"SJC", 2},
                                {"DBC", 3},   {"KSC", 4},    {"GB", 4},  {"BIG5", 5}};
  for (const Name &n : kNames)
    if (strcasecmp(arg, n.name) == 0) return n.set;
  return std::atoi(arg);
}

const char *const kPlainWords[] = {
    "--intel", "--ia-32", "--sparc", "--sparc_v9", "--pa_risc", "--pa", "--pa_risc_2.0", "--pa2",
    "--powerpc", "--ppc", "--powerpc_64", "--ppc64", "--nojmpi", "--jmpi", "--checktrxdecl",
    "--checkreplace"};

// Arguments taken by letter c of a word in group g (c counted after the
// group letter, except in the groups that count from it).
int compiler_letter(char g, char c, bool whole_word_group, bool *skip_flags, bool *select_dbc) {
  switch (g) {
    case 'a': case 'e': case 'o': case 'x':
      if (c == 'e' || c == 'g' || c == 'o') return 1;
      if (c == 'p') return 2;
      if (c == 'x') *skip_flags = true;
      return 0;
    case 'g': case 'p':
      if (whole_word_group) {
        if (c == 'e' || c == 'g' || c == 'o') return 1;
        if (c == 'p') return 2;
        return 0;
      }
      if (g == 'p' && std::strchr("dgikopu", c)) return 1;
      return 0;
    case 'f': case 'm': return c == 'o' ? 1 : 0;
    case 'l': return (c == 'l' || c == 'o') ? 1 : 0;
    case 'r':
      if (c == 'n' || c == 'c') return 2;
      return (c == 'w' || c == 'x') ? 1 : 0;
    case 's':
      if (c == 'c') {
        *select_dbc = true;
        return 1;
      }
      return (c == 'i' || c == 'p') ? 1 : 0;
    case 't': return (c >= 'a' && c <= 'g') ? 1 : 0;
    case 'z': return (c == 'f' || c == 'o') ? 1 : 0;
    default: return 0;
  }
}

int scan_compiler(int argc, char **argv, int index, bool *skip_flags) {
  while (index < argc && argv[index] && argv[index][0] == '-') {
    const char *word = argv[index];
    bool plain = false;
    for (const char *w : kPlainWords)
      if (strcasecmp(word, w) == 0) plain = true;
    if (plain) {
      ++index;
      continue;
    }
    if (strcasecmp(word, "-memory") == 0) {
      index += 3;
      continue;
    }
    char g = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    int next = index + 1;  // where the next taken argument is
    if (g >= 'a' && g <= 'z') {
      bool whole = word[2] == '\0';
      // Groups a, e, o, x (and a lone g or p) count letters from the group letter.
      bool from_group = std::strchr("aeox", g) || ((g == 'g' || g == 'p') && whole);
      for (const char *p = word + (from_group ? 1 : 2); *p; ++p) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        bool select_dbc = false;
        int take = compiler_letter(g, c, whole, skip_flags, &select_dbc);
        if (select_dbc && next < argc && argv[next]) kelmo::osseam::dbc_init(dbc_set_number(argv[next]));
        next += take;
      }
    }
    index = next;
  }
  return index;
}

}  // namespace

extern "C" {

KELMO_API int CheckRuntimeArgs(int argc, char **argv, int host_effects) {
  if (!argv) return argc;
  if (!host_effects) {
    g_once_used = true;
    RuntimeScan scan{false, false};
    return scan_runtime(argc, argv, &scan);
  }
  if (g_once_used) return 0;
  g_once_used = true;
  RuntimeScan scan{true, false};
  int index = scan_runtime(argc, argv, &scan);
  if (!scan.no_zaksw) scan_zaksw(&scan);
  return index;
}

KELMO_API int CheckServerArgs(int argc, char **argv) {
  if (argc < 2 || !argv || !argv[1]) return 0;
  const char *first = argv[1];
  size_t n = std::strlen(first);
  bool start = (n >= 2 && n <= 6 && strncasecmp(first, "-start", n) == 0) ||
               strcasecmp(first, "-startservice") == 0;
  if (!start) return 0;
  RuntimeScan scan{false, false};
  (void)scan_runtime(argc - 1, argv + 1, &scan);
  return 0;
}

KELMO_API int ScanCompilerArgs(int argc, char **argv) {
  bool skip_flags = false;
  if (argv) scan_compiler(argc, argv, 1, &skip_flags);
  if (skip_flags) return 0;
  const char *flags = std::getenv("CBLFLAGS");
  if (!flags || !*flags) return 0;
  char *copy = ASTRDUP(flags, __FILE__, __LINE__);
  if (!copy) return 0;
  // At most one word per two bytes of text, plus the leading slot.
  int table = static_cast<int>(std::strlen(copy) / 2 + 2);
  auto **words = static_cast<char **>(Amalloc(static_cast<unsigned>(table * sizeof(char *)), 0,
                                              __FILE__, __LINE__, "CBLFLAGS words", nullptr));
  if (words) {
    words[0] = const_cast<char *>("CBLFLAGS");
    int count = ConvertCmdlineToArgcArgv(copy, words, table);
    bool ignored = false;
    scan_compiler(count, words, 1, &ignored);
    Afree(words, __FILE__, __LINE__, nullptr);
  }
  Afree(copy, __FILE__, __LINE__, nullptr);
  return 0;
}

}  // extern "C"
