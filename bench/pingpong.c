/* The floor of a remote run: the bare loopback exchange of its messages.
 *
 *   pingpong record PORT TARGET_PORT LOG
 *     listens on 127.0.0.1:PORT and relays every connection to
 *     127.0.0.1:TARGET_PORT; writes to LOG one line "REQUEST REPLY" (byte
 *     counts) per round trip: the bytes a client sent until the server
 *     answered, and the bytes of that answer until the client spoke again.
 *     Ends when it gets SIGTERM or SIGINT (the log is complete then).
 *   pingpong replay LOG
 *     the same round trips, in the same order, between two processes over
 *     one TCP connection on 127.0.0.1 with TCP_NODELAY: the client writes
 *     each request whole and reads the whole reply, the server reads the
 *     request whole and writes the reply. Prints "floor SECONDS ROUNDTRIPS
 *     BYTES CPU" with the wall time of the exchange and the CPU time (user
 *     and system) both processes spent on it.
 *
 * Written in C on the system calls alone, so that nothing of ours sits in
 * the path it measures. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_PAIRS 64
#define BUFFER_SIZE (1 << 20)

static volatile sig_atomic_t g_stop = 0;
static void on_stop(int sig) {
  (void)sig;
  g_stop = 1;
}

static int loopback_socket(int port, int listening) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((unsigned short)port);
  if (listening) {
    if (bind(fd, (struct sockaddr *)&a, sizeof a) != 0 || listen(fd, 16) != 0) {
      close(fd);
      return -1;
    }
  } else if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

static int write_all(int fd, const char *p, long n) {
  while (n > 0) {
    ssize_t k = write(fd, p, (size_t)n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return -1;
    p += k;
    n -= k;
  }
  return 0;
}

static int read_all(int fd, char *p, long n) {
  while (n > 0) {
    ssize_t k = read(fd, p, (size_t)n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return -1;
    p += k;
    n -= k;
  }
  return 0;
}

/* One relayed connection and the round trip it is in. */
struct Pair {
  int client, server;
  long request, reply; /* bytes of the current round trip so far */
};

static void flush_round(FILE *log, struct Pair *p) {
  if (p->request > 0 && p->reply > 0) fprintf(log, "%ld %ld\n", p->request, p->reply);
  p->request = p->reply = 0;
}

static int record(int port, int target, const char *log_name) {
  FILE *log = fopen(log_name, "w");
  if (!log) {
    perror(log_name);
    return 1;
  }
  int listener = loopback_socket(port, 1);
  if (listener < 0) {
    perror("listen");
    return 1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  static char buffer[BUFFER_SIZE];
  struct Pair pairs[MAX_PAIRS];
  int count = 0;
  while (!g_stop) {
    struct pollfd fds[1 + 2 * MAX_PAIRS];
    fds[0].fd = listener;
    fds[0].events = POLLIN;
    for (int i = 0; i < count; ++i) {
      fds[1 + 2 * i].fd = pairs[i].client;
      fds[2 + 2 * i].fd = pairs[i].server;
      fds[1 + 2 * i].events = fds[2 + 2 * i].events = POLLIN;
    }
    int n = poll(fds, (nfds_t)(1 + 2 * count), 500);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if ((fds[0].revents & POLLIN) && count < MAX_PAIRS) {
      int c = accept(listener, NULL, NULL);
      if (c >= 0) {
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int s = loopback_socket(target, 0);
        if (s < 0) {
          close(c);
        } else {
          pairs[count].client = c;
          pairs[count].server = s;
          pairs[count].request = pairs[count].reply = 0;
          ++count;
        }
      }
    }
    for (int i = 0; i < count; ++i) {
      for (int side = 0; side < 2; ++side) {
        struct pollfd *f = &fds[1 + 2 * i + side];
        if (!(f->revents & (POLLIN | POLLHUP | POLLERR))) continue;
        int from = side ? pairs[i].server : pairs[i].client;
        int to = side ? pairs[i].client : pairs[i].server;
        ssize_t k = read(from, buffer, sizeof buffer);
        if (k <= 0) {
          flush_round(log, &pairs[i]);
          close(pairs[i].client);
          close(pairs[i].server);
          pairs[i] = pairs[--count];
          i = count; /* the poll set no longer matches: poll again */
          break;
        }
        if (side == 0) {
          if (pairs[i].reply > 0) flush_round(log, &pairs[i]);
          pairs[i].request += k;
        } else {
          pairs[i].reply += k;
        }
        (void)write_all(to, buffer, k); /* a closed side is seen at its next read */
      }
    }
  }
  for (int i = 0; i < count; ++i) flush_round(log, &pairs[i]);
  fclose(log);
  return 0;
}

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static double cpu_seconds(int who) {
  struct rusage u;
  if (getrusage(who, &u) != 0) return 0;
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static int replay(const char *log_name) {
  FILE *log = fopen(log_name, "r");
  if (!log) {
    perror(log_name);
    return 1;
  }
  long capacity = 1024, rounds = 0, biggest = 1;
  long *sizes = malloc(sizeof(long) * 2 * (size_t)capacity);
  long request, reply;
  while (sizes && fscanf(log, "%ld %ld", &request, &reply) == 2) {
    if (request <= 0 || reply <= 0 || request > BUFFER_SIZE || reply > BUFFER_SIZE) continue;
    if (rounds == capacity) {
      capacity *= 2;
      long *grown = realloc(sizes, sizeof(long) * 2 * (size_t)capacity);
      if (!grown) break;
      sizes = grown;
    }
    sizes[2 * rounds] = request;
    sizes[2 * rounds + 1] = reply;
    if (request > biggest) biggest = request;
    if (reply > biggest) biggest = reply;
    ++rounds;
  }
  fclose(log);
  if (!sizes) return 1;
  int listener = loopback_socket(0, 1);
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  if (listener < 0 || getsockname(listener, (struct sockaddr *)&a, &len) != 0) return 1;
  pid_t server = fork();
  if (server == 0) {
    int c = accept(listener, NULL, NULL);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char *buffer = calloc(1, (size_t)biggest);
    for (long i = 0; buffer && i < rounds; ++i) {
      if (read_all(c, buffer, sizes[2 * i]) != 0) _exit(1);
      if (write_all(c, buffer, sizes[2 * i + 1]) != 0) _exit(1);
    }
    _exit(0);
  }
  close(listener);
  int fd = loopback_socket(ntohs(a.sin_port), 0);
  char *buffer = calloc(1, (size_t)biggest);
  if (fd < 0 || !buffer) return 1;
  long bytes = 0;
  const double cpu_start = cpu_seconds(RUSAGE_SELF);
  const double start = now();
  for (long i = 0; i < rounds; ++i) {
    if (write_all(fd, buffer, sizes[2 * i]) != 0 || read_all(fd, buffer, sizes[2 * i + 1]) != 0) {
      fprintf(stderr, "replay broke at round trip %ld\n", i);
      return 1;
    }
    bytes += sizes[2 * i] + sizes[2 * i + 1];
  }
  const double end = now();
  const double cpu_end = cpu_seconds(RUSAGE_SELF);
  close(fd);
  int status = 0;
  waitpid(server, &status, 0);
  /* The server's whole life: it does nothing but the exchange. */
  const double cpu = cpu_end - cpu_start + cpu_seconds(RUSAGE_CHILDREN);
  printf("floor %.2f %ld %ld %.2f\n", end - start, rounds, bytes, cpu);
  free(buffer);
  free(sizes);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 5 && !strcmp(argv[1], "record")) return record(atoi(argv[2]), atoi(argv[3]), argv[4]);
  if (argc == 3 && !strcmp(argv[1], "replay")) return replay(argv[2]);
  fprintf(stderr, "usage: pingpong record PORT TARGET_PORT LOG | pingpong replay LOG\n");
  return 2;
}
