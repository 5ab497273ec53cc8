// The configuration console of the administrative options, the shutdown
// request and the console's yes/no question. A server's reply text is
// printed as data, never used as a format.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/adminwire.h"

namespace srvadmin {
namespace {

constexpr int kLineSize = 256;

// Upper case, "-" becomes "_", up to the first blank: as configuration
// names are normalised.
std::string normal_word(const char **p) {
  std::string word;
  while (**p && **p != ' ' && **p != '\t') {
    const char c = **p == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(**p)));
    word.push_back(c);
    ++*p;
  }
  return word;
}

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

void help() {
  fputs("Valid commands are:\n", stdout);
  fputs("EXIT\n", stdout);
  fputs("GET variable\n", stdout);
  fputs("LIST [> file]\n", stdout);
  fputs("QUIT\n", stdout);
  fputs("SET variable value\n", stdout);
  fputs("! cmd\n", stdout);
}

// Sends sub-command with its pieces and prints the reply's data on out in
// pieces of at most 256 bytes; false after a socket error (reported).
bool config_request(AHandle connection, const Piece *pieces, int count, FILE *out) {
  short f = 0;
  long e = 0;
  long n = admin_send(connection, 205, pieces, count) ? admin_reply(connection, &f, &e) : -2;
  if (n >= 0) {
    char piece[kLineSize];
    while (n > 0) {
      const long take = n < kLineSize ? n : kLineSize;
      if (!admin_read(connection, piece, take)) {
        n = -2;
        break;
      }
      fwrite(piece, 1, static_cast<size_t>(take), out);
      n -= take;
    }
    if (n == 0) {
      fflush(out);
      return true;
    }
  }
  // A broken connection leaves a file error for the caller to see.
  if (n != -1 && *Astdlib_f_errno() == 0) *Astdlib_f_errno() = 5;
  const int code = n == -1 ? static_cast<int>(e ? e : f) : *Astdlib_f_errno();
  fprintf(stdout, "Socket error: %d\n", code);
  fflush(stdout);
  return false;
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

SRVADMIN_API int do_config(AHandle connection, const char *prompt) {
  char line[kLineSize + 1];
  for (;;) {
    fprintf(stdout, "%s> ", prompt ? prompt : "");
    fflush(stdout);
    if (!fgets(line, sizeof line, stdin)) return 0;
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] != '\n' && !feof(stdin)) {
      // Longer than a line may be: the rest is dropped, not read as a line.
      int c;
      while ((c = getchar()) != EOF && c != '\n') {
      }
    }
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
    const char *p = skip_blanks(line);
    if (!*p) continue;
    if (*p == '!') {
      fflush(stdout);
      const char *command = skip_blanks(p + 1);
      if (*command && system(command) == -1) perror("!");
      continue;
    }
    const std::string word = normal_word(&p);
    if (word == "EXIT" || word == "QUIT") return 1;
    if (word == "GET") {
      p = skip_blanks(p);
      const std::string name = normal_word(&p);
      const unsigned char sub[2] = {0, 2};
      const Piece pieces[] = {{sub, 2}, {name.c_str(), name.size() + 1}};
      if (!config_request(connection, pieces, 2, stdout)) return 0;
    } else if (word == "LIST") {
      p = skip_blanks(p);
      FILE *file = nullptr;
      if (*p == '>') {
        const bool append = p[1] == '>';
        const char *name = skip_blanks(p + (append ? 2 : 1));
        if (*name) file = fopen(name, append ? "a" : "w");
      }
      const unsigned char sub[2] = {0, 1};
      const Piece pieces[] = {{sub, 2}};
      const bool ok = config_request(connection, pieces, 1, file ? file : stdout);
      if (file) fclose(file);
      if (!ok) return 0;
    } else if (word == "SET") {
      p = skip_blanks(p);
      const std::string name = normal_word(&p);
      const char *value = *p ? p + 1 : p;
      const unsigned char sub[2] = {0, 3};
      const std::string head = std::string(reinterpret_cast<const char *>(sub), 2) + name + '\0';
      const Piece pieces[] = {{head.data(), head.size()}, {value, strlen(value) + 1}};
      if (!config_request(connection, pieces, 2, stdout)) return 0;
    } else {
      help();
    }
  }
}

SRVADMIN_API int shutdown_server(AHandle connection) {
  short f = 0;
  long e = 0;
  const long n = admin_send(connection, 204, nullptr, 0) ? admin_reply(connection, &f, &e) : -2;
  if (n > 0) admin_drop(connection, n);
  return n >= 0 ? 0 : -1;
}

SRVADMIN_API int srv_get_yesno(const char *question, int dflt) {
  eputs(question ? question : "");
  fflush(stderr);
  char answer[4] = {};
  if (!fgets(answer, sizeof answer, stdin)) return dflt;
  if (!strchr(answer, '\n')) {
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
  }
  if (answer[0] == 'Y' || answer[0] == 'y') return 1;
  if (answer[0] == 'N' || answer[0] == 'n') return 0;
  return dflt;
}

}  // extern "C"
