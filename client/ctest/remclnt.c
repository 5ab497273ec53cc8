/* The client called from C through its public header, as hosts that link
 * it do: addresses, the callback registration, the password buffer, the
 * busy mark and a ping without a server. */
#include <stdio.h>
#include <string.h>

#include "kelmo/ags.h"
#include "kelmo/statusw.h"
#include "remclnt/remclnt.h"
#include "remclnt/remexec.h"

/* Calls the library's C entry points one group at a time and compares return values and error
   words with fixed expectations. Failed checks add to this count, which main turns into exit
   status 1 after all groups have run. The groups share the library's global state, so those that
   set the password or the busy mark clear it again. */
static int failures = 0;

/* The test goes on after a failure, so later code must guard against a null just reported. The
   condition is evaluated once, which lets calls that change state stand inside it. */
#define CHECK(cond)                                                              \
  do {                                                                           \
    if (!(cond)) {                                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);  \
      ++failures;                                                                \
    }                                                                            \
  } while (0)

/* An empty or absent port takes the form's default, 6523 for "@" and 5632 for the others.
   Backslashes become slashes, the scheme's case does not matter, and "prog?x&y" is split into
   "prog x y". */
static void test_addresses(void) {
  struct {
    const char *text;
    int kind;
    const char *host;
    int port;
    const char *path;
  } cases[] = {
      {"@srv:C:\\data\\cust", SERVER_KIND_IDX, "srv", 6523, "C:/data/cust"},
      {"zakrccp://h::p", SERVER_KIND_RCL, "h", 5632, "p"},
      {"zakrccp://h:7000:p", SERVER_KIND_RCL, "h", 7000, "p"},
      {"ZAKRCEP://h/prog?x&y", SERVER_KIND_EXEC, "h", 5632, "prog x y"},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    ServerSpec *s = AClientParseProtocol(cases[i].text);
    CHECK(s != NULL);
    if (!s) continue;
    CHECK(s->kind == cases[i].kind);
    CHECK(strcmp(s->host, cases[i].host) == 0);
    CHECK(s->port == cases[i].port);
    CHECK(strcmp(s->path, cases[i].path) == 0);
    AClientFreeProtocol(s);
  }
  CHECK(AClientParseProtocol("zakrccp://h:7a0:p") == NULL);
  CHECK(*Astdlib_f_errno() == 19);
  CHECK(*Astdlib_f_int_errno() == 100);
  CHECK(strcmp(*Astdlib_f_errmsg(), "Invalid syntax for FILE-PREFIX") == 0);
  CHECK(parse_protocol("zakrcep://h") == NULL);
}

/* Stand-ins for the host's routines: the library keeps the words only. */
static int routine_a, routine_b;

static void test_registration(void) {
  static const char *const names[] = {"A4XFDFree", "A4ParseXFD", "A4TestCOBOLCond",
                                      "w_font",    "Aconvert",   "AprintShutdownError"};
  size_t i;
  /* Clearing all six first gives the next call a known previous value, null, to return. */
  for (i = 0; i < 6; ++i) AClientRegisterProcedure(names[i], NULL);
  CHECK(AClientRegisterProcedure("A4ParseXFD", (void *) &routine_a) == NULL);
  CHECK(AClientRegisterProcedure("A4ParseXFD", (void *) &routine_b) == (void *) &routine_a);
  CHECK(A4ParseXFDFunc == (void *) &routine_b);
  for (i = 0; i < 6; ++i)
    if (strcmp(names[i], "Aconvert") != 0) AClientRegisterProcedure(names[i], (void *) &routine_a);
  /* A null name asks which routine is still missing; the loop above left only Aconvert unset. */
  CHECK(strcmp((const char *) AClientRegisterProcedure(NULL, NULL), "Aconvert") == 0);
  /* A4ParseXFD holds routine_a by now, so a null answer shows that names are matched with regard
     to case. */
  CHECK(AClientRegisterProcedure("a4parsexfd", (void *) &routine_a) == NULL);
}

static void test_password_buffer_and_busy_mark(void) {
  char *buffer = AClientPassword();
  CHECK(buffer != NULL);
  CHECK(buffer[65] == 'Z');
  strcpy(buffer, "pw");
  CHECK(strcmp(AClientPassword(), "pw") == 0);
  /* Clears bytes 0 to 64 and stops short of the 'Z' at 65. */
  memset(buffer, 0, 65);

  /* The mark does not nest: a second set fails with 104 until it is cleared, whatever number is
     passed. */
  CHECK(cl_set_busy(7) == 1);
  CHECK(cl_set_busy(8) == 0);
  CHECK(*Astdlib_f_errno() == 19);
  CHECK(*Astdlib_f_int_errno() == 104);
  cl_clear_busy();
  CHECK(cl_set_busy(9) == 1);
  cl_clear_busy();
}

static void test_ping_without_server(void) {
  long server_time = 0;
  char buffer[8];
  int listener_port;
  AHandle listener;
  AGS_startup();
  /* A port nobody listens on: one the system chose, closed again. */
  listener = AGS_srv_make_conn(0, NULL);
  CHECK(listener != 0);
  /* The port has to be read while the listener is still open. */
  listener_port = AGS_get_socket_port(listener);
  AGS_close_socket(listener);
  /* A host where nobody answers gives 3, while a missing host gives 2. */
  CHECK(AClientPingServer("127.0.0.1", listener_port, &server_time, buffer, sizeof buffer) == 3);
  CHECK(AClientPingServer(NULL, listener_port, &server_time, buffer, sizeof buffer) == 2);
  AGS_shutdown();
}

/* The pass-through calls answer 0 without their socket. */
static void test_pass_through_without_socket(void) {
  char buffer[4];
  CHECK(AClientPTRTSend("x", 1) == 0);
  CHECK(AClientPTRTRecv(NULL, 0) == 0);
  CHECK(AClientPTRTRecv(buffer, 4) == 0);
  /* Closing twice checks that a close with nothing open is accepted. */
  AClientPTRTClose();
  AClientPTRTClose();
}

int main(void) {
  test_addresses();
  test_registration();
  test_password_buffer_and_busy_mark();
  test_ping_without_server();
  test_pass_through_without_socket();
  if (failures) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  puts("remclnt_c_test: all checks passed");
  return 0;
}
