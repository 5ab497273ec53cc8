// The job service: one long-lived process precompiles source after source
// for a parent that sends jobs on one descriptor and reads 4-byte answers
// on another.
//
// A job is a 5-byte header (code, then the body length as an unsigned
// 32-bit number in the host's byte order, at most 65535) and the body.
// Code 0 sets options, 1 precompiles, 2 finishes; any other code is
// answered with the answer of the job before it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

#include "kelmo/astring.h"
#include "preproc/internal/esql.h"

namespace {

constexpr unsigned kMaxBody = 65535;
constexpr int kMaxTexts = 100;

// Waits until the descriptor is readable; the failures end the service.
void wait_readable(int fd) {
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    int n = select(fd + 1, &set, nullptr, nullptr, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror("select");
      std::exit(2);
    }
    if (n == 0 || !FD_ISSET(fd, &set)) {
      std::fputs("Unexpected select status\n", stderr);
      std::exit(2);
    }
    return;
  }
}

// Reads exactly n bytes, in as many pieces as they come.
void read_full(int fd, unsigned char *buffer, std::size_t n) {
  std::size_t have = 0;
  while (have < n) {
    wait_readable(fd);
    ssize_t got = read(fd, buffer + have, n - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) std::exit(2);
    have += static_cast<std::size_t>(got);
  }
}

void write_answer(int fd, int32_t answer) {
  unsigned char bytes[4];
  std::memcpy(bytes, &answer, 4);
  std::size_t done = 0;
  while (done < 4) {
    ssize_t n = write(fd, bytes + done, 4 - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::exit(2);
    done += static_cast<std::size_t>(n);
  }
}

// Splits a body of NUL-ended texts. Returns the number of texts, or -1 when
// the body holds more than `max` texts or its last text has no NUL.
int split_texts(char *body, unsigned length, char **texts, int max) {
  if (length == 0) return 0;
  if (body[length - 1] != '\0') return -1;
  int n = 0;
  for (unsigned i = 0; i < length;) {
    if (n == max) return -1;
    texts[n++] = body + i;
    i += static_cast<unsigned>(std::strlen(body + i)) + 1;
  }
  return n;
}

int options_job(char *body, unsigned length) {
  char *texts[kMaxTexts + 1] = {};
  int n = split_texts(body, length, texts, kMaxTexts);
  if (n < 0) return -1;
  char message[1024];
  // The last text only marks the list's end; an empty body passes -1.
  int result = esql_parse_options(n - 1, texts, message, sizeof message);
  if (result != 0 && message[0]) std::fprintf(stderr, "%s\n", message);
  return result;
}

int precompile_job(char *body, unsigned length) {
  char *texts[5] = {};
  int n = split_texts(body, length, texts, 5);
  if (n != 5) return -1;
  int mode = static_cast<int>(std::strtol(texts[3], nullptr, 10));
  int value = static_cast<int>(std::strtol(texts[4], nullptr, 10));
  return esql_precompile(texts[0], texts[1], texts[2], mode, value);
}

int last_answer = 0;

} // namespace

int esql_run_job(int code, char *body, unsigned length, int *finish) {
  *finish = 0;
  switch (code) {
  case 0: last_answer = options_job(body, length); break;
  case 1: last_answer = precompile_job(body, length); break;
  case 2:
    esql_cleanup();
    *finish = 1;
    last_answer = 0;
    break;
  default: break;
  }
  return last_answer;
}

void esql_job_service(int result_fd, int job_fd) {
  // A precompile job may come before any options job: the save buffer is
  // there from the start.
  if (!save_string) save_string = ASTRINGNew("ZakSQL save buffer", 20000, __FILE__, __LINE__, nullptr);
  static unsigned char body[kMaxBody + 1];
  for (;;) {
    unsigned char header[5];
    read_full(job_fd, header, 5);
    uint32_t length;
    std::memcpy(&length, header + 1, 4);
    if (length > kMaxBody) std::exit(2);
    read_full(job_fd, body, length);
    body[length] = '\0';
    int finish = 0;
    int answer = esql_run_job(header[0], reinterpret_cast<char *>(body), length, &finish);
    write_answer(result_fd, answer);
    if (finish) {
      close(job_fd);
      close(result_fd);
      std::exit(0);
    }
  }
}
