// The precompiler's frame: settings from the environment and the command
// line, the three streams, the version banner, the usage text and the end
// of a run.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/translate.h"
#include "preproc/internal/sqltext.h"

#ifndef ZAKSQL_VERSION
#define ZAKSQL_VERSION "8.1.2.1"
#endif

extern "C" {
__attribute__((visibility("default"))) int esql_return_code = 0;
}

char *inputfile = nullptr;
int source_format = 0;
int prepare_check = 0;
unsigned char echo_embedded_sql = 0;
int key_mode = 1;
int fileAndLineInErrors = 1;
int relaxed_mode = 0, relaxed_mode_switch = 0;
int use_group_varchar = 0;
int in_procedure_division = 0;
int int_std_stream = -1;
AHandle save_string = 0;
FILE *yyerr = nullptr;
int esql_stop_status = 0;

namespace {

std::string output_name, error_name;
std::string dataset_name, user_name, password;
std::string include_list;
bool include_given = false; // -Pi seen: the environment is not read
bool include_set = false;
std::string input_name;     // inputfile points into it

const char *const kUsage[13] = {
    "PRECOMPILER: ZakSQL [options] source_file [ output_file ]",
    "",
    "-St  Terminal mode                     -Sa   ANSI mode",
    "-e   Specify error output              -v    Show ZakSQL version",
    "                                       -help Show this help",
    "-Po  Specify output filer              -Pk   Specify keyword set",
    "-Pe  Include original embedded SQL     -Pi   Specify SQL include directory",
    "-Pn  No line/filename in errors        -Pw   Show SQL keywords on stdout",
    "-Pc  Connect to database to check      -Pd   Specify database to connect to",
    "-Pu  Specify database user name        -Pp   Specify database password",
    "-Pr  Relaxed syntax mode               -Pv   Relax rules for VARCHAR items",
    "",
    "          To precompile from stdin use - for source_file",
};

const char *env_or(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return v ? v : fallback;
}

bool is_std_name(const std::string &name, const char *std_name) {
  return strcasecmp(name.c_str(), std_name) == 0;
}

// Closes a stream the set-up opened itself (never the standard ones).
void close_own(FILE *&f, const std::string &name, const char *std_name) {
  if (f && !name.empty() && !is_std_name(name, std_name) && f != stdin && f != stdout &&
      f != stderr)
    std::fclose(f);
  f = nullptr;
}

// The -Sa copy: tabs to the next multiple of 8, columns 1-6 and 73 on
// blanked, into an anonymous temporary file read in the source's place.
FILE *ansi_copy(FILE *src) {
  FILE *tmp = std::tmpfile();
  if (!tmp) return nullptr;
  int col = 0; // characters already on the line
  int c;
  while ((c = std::fgetc(src)) != EOF) {
    if (c == '\n') {
      std::fputc('\n', tmp);
      col = 0;
    } else if (c == '\t') {
      do {
        std::fputc(' ', tmp);
        ++col;
      } while (col % 8 != 0);
    } else {
      ++col;
      std::fputc(col <= 6 || col >= 73 ? ' ' : c, tmp);
    }
  }
  std::rewind(tmp);
  return tmp;
}

// The value of an option letter that takes one: the next argument in turn.
const char *take_value(int argc, char **argv, int &next) {
  if (next >= argc) esql_usage();
  return argv[next++];
}

} // namespace

const char *esql_dataset_name() { return dataset_name.c_str(); }
const char *esql_user_name() { return user_name.c_str(); }
const char *esql_password() { return password.c_str(); }
const char *esql_include_list() { return include_set ? include_list.c_str() : nullptr; }

void esql_format1(char *out, std::size_t size, const char *format, const char *arg) {
  std::string r;
  bool used = false;
  for (const char *p = format; *p; ++p) {
    if (*p == '%' && p[1] == '%') {
      r += '%';
      ++p;
    } else if (*p == '%' && !used && (p[1] == 's' || p[1] == '1')) {
      r += arg;
      used = true;
      ++p;
    } else {
      r += *p;
    }
  }
  std::snprintf(out, size, "%s", r.c_str());
}

const char *esql_version_text() {
  static char text[256];
  esql_format1(text, sizeof text, message_get(1729, 0, "ZakSQL precompiler version %s\n"),
               ZAKSQL_VERSION);
  return text;
}

void esql_usage() {
  int n = message_lines(1745);
  if (n <= 0) n = 13;
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s\n", message_get(1745, i, i < 13 ? kUsage[i] : ""));
  std::fflush(stderr);
  os_clear_std_streams();
  int_std_stream = -1;
  std::exit(2);
}

void esql_reset_settings() {
  inputfile = nullptr;
  input_name.clear();
  output_name.clear();
  error_name.clear();
  include_list.clear();
  include_given = include_set = false;
  source_format = prepare_check = 0;
  echo_embedded_sql = 0;
  key_mode = 1;
  fileAndLineInErrors = 1;
  relaxed_mode = relaxed_mode_switch = use_group_varchar = 0;
  in_procedure_division = 0;
  esql_stop_status = 0;
}

int esql_register_streams() {
  int_std_stream = os_set_std_streams(stdin, stdout, stderr);
  return 1;
}

int esql_parse_options(int argc, char **argv, char *message, int size) {
  dataset_name = env_or("ZAKSQL_DATASET", "TEST");
  user_name = env_or("ZAKSQL_USER", env_or("USER", ""));
  password = env_or("ZAKSQL_PASSWORD", "");
  if (message && size > 0) message[0] = '\0';
  esql_stop_status = 0;
  auto stop = [&](int status, const char *text) {
    if (message && size > 0) std::snprintf(message, size, "%s", text);
    esql_stop_status = status;
    return -1;
  };

  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    if (arg[0] != '-') {
      if (inputfile || i != argc - 1) esql_usage();
      input_name = arg;
      inputfile = input_name.data();
      continue;
    }
    char opt = arg[1];
    if (opt == '?') esql_usage();
    if (strncasecmp(arg, "-hel", 4) == 0) esql_usage();
    if (opt == 'S') {
      for (const char *p = arg + 2; *p; ++p) {
        if (*p == 'A' || *p == 'a') source_format = 1;
        else if (*p == 'T' || *p == 't') source_format = 2;
      }
    } else if (opt == 'e') {
      int next = i + 1;
      error_name = take_value(argc, argv, next);
      i = next - 1;
    } else if (opt == 'v' || opt == 'V') {
      std::fputs(esql_version_text(), stdout);
      std::fflush(stdout);
      return stop(0, "");
    } else if (opt == 'P') {
      int next = i + 1;
      for (const char *p = arg + 2; *p; ++p) {
        switch (*p | 0x20) {
        case 'c': prepare_check = 1; break;
        case 'd': dataset_name = take_value(argc, argv, next); prepare_check = 1; break;
        case 'e': echo_embedded_sql = 1; break;
        case 'i':
          include_list = take_value(argc, argv, next);
          include_given = include_set = true;
          break;
        case 'k': {
          const char *v = take_value(argc, argv, next);
          if (strcasecmp(v, "DB2") == 0) key_mode = 0;
          else if (strcasecmp(v, "EXT") == 0) key_mode = 1;
          else if (strcasecmp(v, "MSSQL") == 0) key_mode = 2;
          else esql_usage();
          break;
        }
        case 'n': fileAndLineInErrors = 0; break;
        case 'o': output_name = take_value(argc, argv, next); break;
        case 'p': {
          // Other users see a process's arguments: the password is blanked
          // in our own argument memory as soon as it is read.
          char *v = argv[next < argc ? next : argc - 1];
          password = take_value(argc, argv, next);
          std::memset(v, ' ', std::strlen(v));
          prepare_check = 1;
          break;
        }
        case 'r': relaxed_mode = relaxed_mode_switch = 1; break;
        case 'u': user_name = take_value(argc, argv, next); prepare_check = 1; break;
        case 'v': use_group_varchar = 1; break;
        case 'w':
          list_reserved_words(key_mode);
          std::fflush(stdout);
          return stop(0, "");
        default: esql_usage();
        }
      }
      i = next - 1;
    } else {
      char text[1024];
      esql_format1(text, sizeof text,
                   message_get(1730, 0, "Unknown precompiler flag on command line: %s"), arg + 1);
      return stop(2, text);
    }
  }

  if (save_string) ASTRINGDelete(save_string, "esql/db2/preproc/sqlmain", __LINE__);
  save_string = ASTRINGNew("ZakSQL save buffer", 20000, __FILE__, __LINE__, nullptr);
  if (!save_string) report_error_with_status(2, "Out of Memory for String Allocation");

  if (!include_given) {
    const char *env = std::getenv("ZAKSQL_INCLUDE");
    include_set = env != nullptr;
    include_list = env ? env : "";
  }

  // A set-up run again (another options job) replaces the streams of the
  // one before.
  close_own(yyin, input_name.empty() ? std::string("<stdin>") : input_name, "<stdin>");
  if (inputfile && std::strcmp(inputfile, "<stdin>") != 0) {
    FILE *f = std::fopen(inputfile, "r");
    if (!f) {
      std::perror(inputfile);
      return stop(2, "");
    }
    if (source_format == 1) {
      FILE *copy = ansi_copy(f);
      std::fclose(f);
      if (!copy) {
        std::perror(inputfile);
        return stop(2, "");
      }
      f = copy;
    }
    yyin = f;
  } else {
    input_name = "<stdin>";
    inputfile = input_name.data();
    yyin = stdin;
  }

  close_own(yyout, output_name, "<stdout>");
  if (!output_name.empty() && !is_std_name(output_name, "<stdout>")) {
    yyout = std::fopen(output_name.c_str(), "w");
    if (!yyout) {
      std::perror(output_name.c_str());
      return stop(2, "");
    }
  } else {
    output_name = "<stdout>";
    yyout = stdout;
  }

  close_own(yyerr, error_name, "<stderr>");
  if (!error_name.empty() && !is_std_name(error_name, "<stderr>")) {
    yyerr = std::fopen(error_name.c_str(), "w");
    if (!yyerr) {
      std::perror(error_name.c_str());
      return stop(2, "");
    }
  } else {
    error_name = "<stderr>";
    yyerr = stderr;
  }

  if (prepare_check) {
    esql_token_text = "";
    if (const char *m = prepare_check_connect(esql_dataset_name(), esql_user_name(), esql_password())) {
      report_error_with_status(2, m);
      return stop(2, "");
    }
  }
  return 0;
}

int esql_precompile(const char *input, const char *output, const char *error, int mode,
                    int value) {
  bool own_in = false, own_out = false, own_err = false;
  auto close_opened = [&] {
    if (own_in && yyin) std::fclose(yyin);
    if (own_out && yyout) std::fclose(yyout);
    if (own_err && yyerr) std::fclose(yyerr);
    if (own_in) yyin = nullptr;
    if (own_out) yyout = nullptr;
    if (own_err) yyerr = nullptr;
  };
  if (input) {
    yyin = std::fopen(input, "r");
    if (!yyin) return close_opened(), 23;
    own_in = true;
    input_name = input;
    inputfile = input_name.data();
  }
  if (output) {
    yyout = std::fopen(output, "w");
    if (!yyout) return close_opened(), 23;
    own_out = true;
  }
  if (error) {
    yyerr = std::fopen(error, "w");
    if (!yyerr) return close_opened(), 23;
    own_err = true;
  }
  // Every source starts the scanner afresh, as a run of its own would.
  scanner_reset();
  translate_reset();
  if (mode == 1) preset_source_format(value);
  else if (mode == 2) set_procedure_division();
  esql_translate();
  if (yyout) std::fflush(yyout);
  if (yyerr) std::fflush(yyerr);
  close_opened();
  return esql_return_code;
}

void esql_cleanup() {
  prepare_check_disconnect();
  if (save_string) ASTRINGDelete(save_string, "esql/db2/preproc/sqlmain", __LINE__);
  save_string = 0;
  close_own(yyerr, error_name, "<stderr>");
  close_own(yyout, output_name, "<stdout>");
  close_own(yyin, input_name, "<stdin>");
  os_clear_std_streams();
  int_std_stream = -1;
}

int esql_main(int argc, char **argv) {
  char buffer[1024];
  message_init(buffer);
  esql_register_streams();
  if (argc > 3 && strcasecmp(argv[1], "--wait-for-parent") == 0) {
    char *end1 = nullptr, *end2 = nullptr;
    long rfd = std::strtol(argv[2], &end1, 10), jfd = std::strtol(argv[3], &end2, 10);
    if (*end1 || *end2 || rfd < 0 || jfd < 0 || rfd > 1 << 20 || jfd > 1 << 20) esql_usage();
    esql_job_service(static_cast<int>(rfd), static_cast<int>(jfd));
  }
  int status;
  if (esql_parse_options(argc, argv, buffer, sizeof buffer) != 0) {
    if (buffer[0]) eprintf("%s\n", buffer);
    status = esql_stop_status;
  } else {
    status = esql_precompile(nullptr, nullptr, nullptr, 0, 0);
  }
  esql_cleanup();
  return status;
}
