// The precompile client.
#include "plindor/client.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "plindor/linedir.h"
#include "plindor/server.h"
#include "plindor/status.h"
#include "plindor/transfer.h"
#include "plindor/words.h"
#include "remclnt/remclnt.h"
#include "srvadmin/server.h"

namespace plindor {
namespace {

constexpr int kGoOn = -1;
constexpr int kPiece = 255;

int arg_error(const char *message) {
  eputs(message);
  usage();
  return kArgError;
}

bool regular_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}


// The -P letters: each takes the next argument in turn.
int p_option(int argc, char **argv, int *i, ClientOptions *o) {
  const std::string option = argv[*i];
  bool first = true;
  for (size_t k = 2; k < option.size(); ++k) {
    const char letter = static_cast<char>(toupper(static_cast<unsigned char>(option[k])));
    const char *missing = letter == 'A'   ? "Error: No preprocessor argument given\n"
                          : letter == 'E' ? "Error: No preprocessor error file given\n"
                          : letter == 'O' ? "Error: No preprocessor output file given\n"
                                          : nullptr;
    if (!missing) return arg_error("Error: Unknown -P flag\n");
    if (*i + 1 >= argc) return arg_error(missing);
    const std::string value = argv[++*i];
    if (letter == 'A') {
      o->args.push_back(value);
    } else {
      // The first letter of a group carries the option as typed; each later
      // letter its own two-character form, so the server reads every one.
      o->args.push_back(first ? option : std::string("-P") + option[k]);
      o->args.push_back(last_component(value));
      if (letter == 'O' && o->output_copy.empty()) o->output_copy = value;
    }
    first = false;
  }
  if (option.size() == 2) return arg_error("Error: Unknown -P flag\n");
  return kGoOn;
}

// Runs the compiler with its listing option; the listing's words.
std::vector<std::string> listed_copy_files(const ClientOptions &o, bool *ok) {
  *ok = false;
  char temp[1025];
  if (!Atemp_filename(nullptr, "Pli", ".tmp", temp, sizeof temp)) {
    eprintf("Error: cannot make a temporary file\n");
    return {};
  }
  std::vector<std::string> argv = {o.compiler, "-Ms"};
  if (!o.copy_path.empty()) {
    std::string joined;
    for (const std::string &d : o.copy_path) joined += (joined.empty() ? "" : ";") + d;
    argv.push_back("-Sp");
    argv.push_back(joined);
  }
  argv.push_back(o.source);
  std::vector<char *> args;
  for (std::string &a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(temp, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  std::vector<std::string> words;
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    FILE *f = fopen(temp, "r");
    if (f) {
      std::string text;
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      fclose(f);
      for (const std::string &w : split_words(text, "\t\n\r"))
        if (w != o.source) words.push_back(w);
      *ok = true;
    }
  }
  unlink(temp);
  return words;
}

void print_lines(const std::string &path) {
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return;
  char line[4096];
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '\n' || line[0] == '\0')
      fputs(" \n", stdout);
    else
      fputs(line, stdout);
  }
  fclose(f);
  fflush(stdout);
}


// Steps 3 to 6 of the job on a connection whose request 220 was taken.
int exchange(AHandle s, const ClientOptions &o, const std::vector<int> &fds) {
  bool sent = put_text(s, o.alias) && put16(s, static_cast<unsigned>(o.args.size())) &&
              put16(s, static_cast<unsigned>(o.files.size()));
  for (size_t i = 0; sent && i < o.args.size(); ++i) sent = put_text(s, o.args[i]);
  for (size_t i = 0; sent && i < o.files.size(); ++i) sent = send_file(s, o.files[i], fds[i]);
  if (!sent || !flush(s)) {
    eprintf("\nError sending the job to the Plindor server\n");
    return kConnectionError;
  }
  unsigned status;
  if (!get16(s, &status)) return kConnectionError;
  if (status != 0) {
    eputs("\nServer error: status of executing the preprocessor:\n");
    eputs(status_text(static_cast<int>(status)).c_str());
    return static_cast<int>(status);
  }
  unsigned mark;
  if (!get16(s, &mark)) return kErrorFileNotFound;
  if (mark != 0) return static_cast<int>(mark);
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string name;
  Received r = here >= 0 ? receive_file(s, here, Receiver::kClient, &name, nullptr) : Received::kRefused;
  if (r != Received::kOk) {
    if (here >= 0) close(here);
    return kErrorFileNotFound;
  }
  printf(" \nPrecompilation output for alias '%s':\n", o.alias.c_str());
  print_lines(name);
  printf(" \nEnd of precompilation output for alias '%s'\n \n", o.alias.c_str());
  fflush(stdout);
  if (!get16(s, &mark)) {
    close(here);
    return kSourceNotFound;
  }
  if (mark != 0) {
    close(here);
    return static_cast<int>(mark);
  }
  r = receive_file(s, here, Receiver::kClient, &name, nullptr);
  close(here);
  if (r != Received::kOk) return kSourceNotFound;
  if (!o.output_copy.empty() && o.output_copy != name) os_copy(name.c_str(), o.output_copy.c_str(), 0);
  unsigned final_status;
  if (!get16(s, &final_status)) return kSourceNotFound;
  return static_cast<int>(final_status);
}

int run(const ClientOptions &o) {
  // Every file opens before anything is sent: the server waits for the
  // count it is given.
  std::vector<int> fds;
  for (const std::string &f : o.files) {
    const int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      eprintf("Error: Cannot open file: %s\n", f.c_str());
      for (int d : fds) close(d);
      return kArgError;
    }
    fds.push_back(fd);
  }
  std::string host = o.server;
  ServerSpec spec = {SERVER_KIND_PRECOMP, host.data(), static_cast<unsigned short>(o.port), nullptr, nullptr, nullptr};
  char empty[] = "";
  spec.path = empty;
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  ServerConnection *c = connect_host(&spec);
  int result;
  if (!c) {
    eprintf("\nError connecting to the Plindor server: f_errno:%d f_int_errno:%ld\n", static_cast<int>(*Astdlib_f_errno()),
            static_cast<long>(*Astdlib_f_int_errno()));
    eputs("Check the Plindor server log file for more details\n");
    result = kConnectionError;
  } else {
    cl_set_busy(220);
    const int n = send_command(c->socket, 220, nullptr, 0);
    if (n < 0 || (n > 0 && AGS_trash(c->socket, n) != 0)) {
      eprintf("\nServer error: send_status:%d f_errno:%d f_int_errno:%ld\n", n, static_cast<int>(*Astdlib_f_errno()),
              static_cast<long>(*Astdlib_f_int_errno()));
      eputs("Check the preprocessor error file on the server\n");
      result = kConnectionError;
    } else {
      result = exchange(c->socket, o, fds);
    }
    cl_clear_busy();
    cl_close_host(c);
  }
  for (int d : fds) close(d);
  return result;
}

}  // namespace

int parse_client_options(int argc, char **argv, ClientOptions *o) {
  if (argc < 2) {
    usage();
    return kArgError;
  }
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] != '-') break;
    const char l1 = static_cast<char>(tolower(static_cast<unsigned char>(a[1])));
    const char l2 = a[1] ? static_cast<char>(tolower(static_cast<unsigned char>(a[2]))) : '\0';
    const bool has_next = i + 1 < argc;
    switch (l1) {
      case 'a':
        if (l2 == 'l') {
          if (!has_next) return arg_error("Error: No alias given\n");
          o->alias = argv[++i];
          printf(" \nPlindor processing for alias '%s'\n", o->alias.c_str());
        }
        break;
      case 'c':
        if (l2 == 'c') {
          if (!has_next) return arg_error("Error: No compiler given\n");
          o->compiler = argv[++i];
        } else {
          o->copy_mode = true;
        }
        break;
      case 'e':
        if (!has_next) return arg_error("Error: No cblcomp error file given\n");
        o->args.push_back(a);
        o->args.push_back(last_component(argv[++i]));
        break;
      case 'k': o->args.push_back(a); break;
      case 'i':
        while (i + 1 < argc && argv[i + 1][0] != '-') o->patterns.push_back(argv[++i]);
        if (o->patterns.empty()) return arg_error("Error: No search patterns given\n");
        o->include_mode = true;
        break;
      case 'o':
        if (!has_next) return arg_error("Error: No output filename given\n");
        ++i;
        break;
      case 'p':
        if (a[1] == 'P' || a[1] == 'p') {
          const int r = p_option(argc, argv, &i, o);
          if (r != kGoOn) return r;
        }
        break;
      case 's':
        if (l2 == 'f') {
          if (!has_next) {
            eputs("Error: No source file given for -Sf\n");
            usage();
            o->skip_gathering = true;
            break;
          }
          o->source = argv[++i];
          o->source_given = true;
          if (!regular_file(o->source)) {
            eprintf("Error: Source file not found: %s\n", o->source.c_str());
            return kArgError;
          }
          o->files.push_back(o->source);
        } else if (l2 == 'p') {
          if (!has_next) {
            eputs("Error: No copypath given for -Sp\n");
            usage();
            o->skip_gathering = true;
            break;
          }
          o->copy_path = split_words(argv[++i], ";,\t");
        } else {
          if (!has_next) return arg_error("Error: No server given for -server\n");
          const std::string spec = argv[++i];
          const size_t colon = spec.find(':');
          o->server = spec.substr(0, colon);
          if (colon != std::string::npos && isdigit(static_cast<unsigned char>(spec[colon + 1])))
            o->port = atoi(spec.c_str() + colon + 1);
        }
        break;
      case 'v':
        o->version_level = strcmp(a, "-vv") == 0 ? 1 : strcmp(a, "-vvv") == 0 ? 2 : 0;
        return kSuccess;
      default: return arg_error("Error: Unknown argument\n");
    }
  }
  if (o->server.empty()) {
    usage();
    eputs("\nError: No server given\n");
    return kArgError;
  }
  if (o->alias.empty()) {
    eputs("\nError: No alias given\n");
    usage();
    return kArgError;
  }
  if (!o->source_given) {
    eputs("\nError: No source file given\n");
    usage();
    return kArgError;
  }
  return kGoOn;
}

std::vector<std::string> source_words(const std::string &path) {
  std::vector<std::string> words;
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return words;
  char buffer[kPiece + 1];
  while (fgets(buffer, sizeof buffer, f)) {
    std::vector<std::string> line = split_words(buffer, " \t'\"\n\r");
    if (line.empty()) continue;
    if (is_comment_line(line[0])) continue;
    size_t start = is_sequence_number(line[0]) ? 1 : 0;
    for (size_t k = start; k < line.size(); ++k) words.push_back(line[k]);
  }
  fclose(f);
  return words;
}

std::vector<std::string> included_files(const std::vector<std::string> &words,
                                        const std::vector<std::string> &patterns,
                                        const std::vector<std::string> &copy_path) {
  std::vector<std::string> found;
  if (patterns.empty()) return found;
  size_t matched = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
    if (matched == patterns.size()) {
      // The word after a whole match names a copy file.
      matched = 0;
      std::string use;
      for (const std::string &d : copy_path) {
        const std::string joined = d.empty() || d.back() == '/' ? d + w : d + "/" + w;
        if (regular_file(joined)) {
          use = joined;
          break;
        }
      }
      if (use.empty() && regular_file(w)) use = w;
      if (!use.empty()) found.push_back(use);
      continue;
    }
    if (strcasecmp(w.c_str(), patterns[matched].c_str()) == 0) {
      ++matched;
    } else if (matched > 0 && strcasecmp(w.c_str(), patterns[0].c_str()) == 0) {
      matched = 1;
    } else {
      matched = 0;
    }
  }
  return found;
}

int client_main(int argc, char **argv) {
  char error_text[A_MESSAGE_BUFFER];
  if (!message_init(error_text)) fprintf(stderr, "%s\n", error_text);
  ACInit();
  AGS_startup();
  ClientOptions o;
  int status = parse_client_options(argc, argv, &o);
  if (o.version_level >= 0) {
    char *text = srv_banner(o.version_level);
    if (text) eputs(text);
    free(text);
  } else if (status == kGoOn) {
    status = kSuccess;
    if (!o.skip_gathering) {
      // The source goes last, after the copy files.
      o.files.clear();
      if (o.copy_mode) {
        bool ok;
        for (const std::string &f : listed_copy_files(o, &ok)) o.files.push_back(f);
      }
      if (o.include_mode && o.source_given)
        for (const std::string &f : included_files(source_words(o.source), o.patterns, o.copy_path))
          o.files.push_back(f);
      o.files.push_back(o.source);
    }
    status = run(o);
  }
  ACShutdown();
  AGS_shutdown();
  message_exit();
  if (Aget_memory_debug_flag()) Amem_dump(1);
  return status;
}

}  // namespace plindor
