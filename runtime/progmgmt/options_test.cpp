// Tests of the option parser, the ZAKSW pass, the display-host identity and
// the failure for an unknown option.
#include "runtime/internal/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "kelmo/alloc.h"
#include "kelmo/hostmode.h"
#include "kelmo/hosttype.h"
#include "runtime/internal/neighbours.h"
#include "runtime/progmgmt/signals.h"
#include "runtime/internal/testing.h"
#include "support/memory/internal/test_heap.h"

namespace {

using cobexec::testing::CapturedErrors;
using cobexec::testing::CommandLine;
using cobexec::testing::in_child;
using cobexec::testing::isolated;

bool same(const char *a, const char *b) {
  if (!a || !b) return a == b;
  return strcmp(a, b) == 0;
}

const char *list_first(const AList *list) {
  return list && list->first ? static_cast<const char *>(list->first->data) : nullptr;
}

struct Case {
  const char *line;
  int user_options;
  int index;            // the parser's result
  bool (*check)(int flags); // what the options recorded
};

// Each case runs in a child of its own: the parser's records are process-wide.
const Case kCases[] = {
    {"-e a -e b prog", 0, 4,
     [](int) { return same(Xconfig.error_file, "a") && Xconfig.error_file_given && !Xconfig.error_append; }},
    {"+e log prog", 0, 2, [](int) { return same(Xconfig.error_file, "log") && Xconfig.error_append; }},
    {"-ee err.log prog", 0, 2,
     [](int) { return same(Xconfig.error_file, "err.log") && Xconfig.error_replaces_stderr; }},
    {"-y x.XCD -y lib.lib prog", 0, 4,
     [](int) {
       return same(list_first(Aoptions.xcd_list), "x.XCD") && Aoptions.xcd_list->count == 1 &&
              same(list_first(Aoptions.startup_libraries), "lib.lib") &&
              Aoptions.startup_libraries->count == 1;
     }},
    {"-y a.lib -y b.lib -y .xcd", 0, 6,
     [](int) {
       // ".xcd" alone is not longer than 4 characters: a library name.
       return same(list_first(Aoptions.startup_libraries), ".xcd") &&
              Aoptions.startup_libraries->count == 3 && !Aoptions.xcd_list;
     }},
    {"prog -e x -v", 0, 0, [](int) { return !Xconfig.error_file && Aoptions.version_level == 0; }},
    {"-l prog -x", 0, 1, [](int) { return Xconfig.listing && !Xconfig.extended_errors; }},
    {"-lv", 0, 1, [](int) { return Xconfig.listing && Aoptions.version_level == 1 && Afiles_started(); }},
    {"-vvv", 0, 1, [](int) { return Aoptions.version_level == 3; }},
    {"-vvvv", 0, 1, [](int) { return Aoptions.version_level == 3; }},
    {"-# ac", 0, 2,
     [](int) { return Xconfig.switches[0] && !Xconfig.switches[1] && Xconfig.switches[2]; }},
    {"-18 -#", 0, 3, nullptr},
    {"-18", 0, 1, [](int) { return Xconfig.switches[0] && Xconfig.switches[7] && !Xconfig.switches[8]; }},
    {"-sS", 0, 1, [](int f) { return Xconfig.safe_mode == 2 && f == OPT_FLAG_S; }},
    {"-nuw", 0, 1, [](int f) { return f == (OPT_FLAG_N | OPT_FLAG_U | OPT_FLAG_W); }},
    {"-c", 0, 2, nullptr},
    {"-q prog", 0, 3, nullptr},
    {"-q prog", 1, 1, nullptr},
    {"-xqb prog", 1, 1, [](int) { return Xconfig.extended_errors && Xconfig.no_console; }},
    {"-m 3", 0, 3, nullptr},
    {"--NO-ZAKSW prog", 0, 1, [](int) { return Aoptions.no_zaksw == 1; }},
    {"--WAIT --restart --char2gui", 0, 3,
     [](int) { return Aoptions.wait_mode && Aoptions.restart && Aoptions.import_mode == 2; }},
    {"--cics --time --free -x prog", 0, 4,
     [](int) { return Aoptions.called_from_cics && Aoptions.keep_time && Xconfig.extended_errors; }},
    {"--no-save-debug --embedded-config-file", 0, 2,
     [](int) { return Aoptions.no_save_debug && Aoptions.embedded_config; }},
    {"--no-signal-handlers", 0, 1, [](int) { return AsignalHandlers == 0; }},
    {"--bogus prog", 0, 3, nullptr},
    {"-dbgipc ide.example:-4000 prog", 0, 2,
     [](int) {
       return dbginfo.requested && same(dbginfo.ide_host, "ide.example") && dbginfo.ide_port == 4000 &&
              (dbginfo.link_flags & 2) && (Aoptions.memory_debug_flags & 0x40);
     }},
    {"-dbgipc 4000 prog", 0, 2,
     [](int) {
       return dbginfo.ide_port == 4000 && same(dbginfo.ide_host, "127.0.0.1") && !(dbginfo.link_flags & 2);
     }},
    {"-dbgipc", 0, 2, nullptr},
    {"-auth secured.obj arg", 0, 1,
     [](int) { return Aoptions.secured_plugin && same(Aoptions.auth_object, "secured.obj"); }},
    {"-importx", 0, 1, [](int) { return Aoptions.import_mode == 1 && Xconfig.extended_errors; }},
    {"-i in.txt -k keys -r script prog", 0, 6,
     [](int) {
       return same(Xconfig.input_file, "in.txt") && same(Xconfig.keystroke_file, "keys") &&
              same(Xconfig.debug_script, "script") && dbginfo.requested;
     }},
    {"-c cmd.cfg -c other.cfg", 0, 4, [](int) { return same(Xconfig.config_file, "cmd.cfg"); }},
    {"-o out +o out2", 0, 4, [](int) { return same(Xconfig.output_file, "out") && !Xconfig.output_append; }},
    {"+o out", 0, 2, [](int) { return same(Xconfig.output_file, "out") && Xconfig.output_append; }},
    {"-p0zhgfb", 0, 1,
     [](int) {
       return Aoptions.profiling && (dbginfo.option_flags & 1) && Aoptions.dump_core &&
              Xconfig.ignore_hangup && Xconfig.compressed_errors && Aoptions.cgi_mode &&
              Xconfig.no_console;
     }},
    {"-ce first.cfg err.txt prog", 0, 3,
     [](int) { return same(Xconfig.config_file, "first.cfg") && same(Xconfig.error_file, "err.txt"); }},
    {"--rcl-port", 0, -1, nullptr},
    {"--rcl-port:5000", 0, -1, nullptr}, // the CGI server connection cannot open
    {"--zak-socket", 0, -1, nullptr},    // no USE_SOCKET
    {"--zakconnect-server", 0, -1, nullptr},
    {"-v --zak-socket", 0, 2, [](int) { return Xconfig.no_console && !Aoptions.external_socket; }},
    {"--app-host", 0, -1, nullptr},      // no USE_SOCKET and no "-v"
};

TEST(RuntimeOptions, CommandLines) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    const int status = in_child([&] {
      unsetenv("USE_SOCKET");
      CommandLine line(c.line);
      int flags = 0;
      const int index = line.parse(c.user_options, &flags);
      if (index != c.index) {
        fprintf(stderr, "index %d, expected %d\n", index, c.index);
        return 1;
      }
      return c.check && !c.check(flags) ? 2 : 0;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(RuntimeOptions, OverlongConfigurationFileNameIsRefused) {
  isolated([&] {
    CapturedErrors errors;
    CommandLine line("-c " + std::string(XCONFIG_FILE_NAME_SIZE, 'n') + " prog");
    EXPECT_EQ(line.parse(), -1);
    EXPECT_EQ(Xconfig.config_file[0], '\0');
    EXPECT_NE(errors.str().find("Configuration file name of 256 bytes is longer than 255"),
              std::string::npos)
        << errors.str();
    // The longest name that fits is kept whole.
    EXPECT_EQ(Aset_config_file_name(std::string(255, 'k').c_str()), 1);
    EXPECT_EQ(std::string(Xconfig.config_file), std::string(255, 'k'));
  });
}

TEST(RuntimeOptions, OverlongIdeHostIsRefused) {
  isolated([&] {
    CapturedErrors errors;
    CommandLine line("-dbgipc " + std::string(300, 'h') + ":4000 prog");
    EXPECT_EQ(line.parse(), -1);
    EXPECT_NE(errors.str().find("IDE link host name of 300 bytes"), std::string::npos);
  });
}

TEST(RuntimeOptions, MemoryOptionsReachTheAllocator) {
  isolated([&] {
    cobexec::testing::TempDir dir;
    const std::string log = dir.file("mem.log");
    CommandLine line("-m 67 " + log + " -d prog");
    EXPECT_EQ(line.parse(), 4);
    const int flags = Aget_memory_debug_flag();
    EXPECT_EQ(flags & 3, 3);     // the low six bits of 67
    EXPECT_TRUE(flags & 64);     // "-d" asks for class counting
    EXPECT_EQ(access(log.c_str(), F_OK), 0);
    Aset_memory_debug_flag(0);
  });
}

TEST(RuntimeOptions, TeeFileOpensAtOnceAndFailureGoesOn) {
  isolated([&] {
    cobexec::testing::TempDir dir;
    const std::string tee = dir.file("tee.out");
    CommandLine good("-t " + tee + " prog");
    EXPECT_EQ(good.parse(), 2);
    EXPECT_NE(*Aui_w_teefile(), nullptr);
    EXPECT_EQ(access(tee.c_str(), F_OK), 0);
    CapturedErrors errors;
    CommandLine bad("-t " + dir.file("missing/dir/tee") + " -l prog");
    EXPECT_EQ(bad.parse(), 3);
    EXPECT_TRUE(Xconfig.listing); // parsing went on
  });
}

TEST(RuntimeOptions, TeeFailurePrintsTheSystemText) {
  isolated([&] {
    cobexec::testing::TempDir dir;
    CapturedErrors errors;
    const std::string name = dir.file("missing/tee");
    CommandLine bad("-t " + name);
    EXPECT_EQ(bad.parse(), 2);
    EXPECT_EQ(*Aui_w_teefile(), nullptr);
    EXPECT_EQ(errors.str(), name + ": No such file or directory\n");
  });
}

TEST(RuntimeOptions, ZakswSecondPassKeepsTheCommandLineValues) {
  isolated([&] {
    setenv("ZAKSW", "  -c zak.cfg\t-e zak.err -x  ", 1);
    CommandLine line("-c cmd.cfg prog");
    int flags = 0;
    EXPECT_EQ(line.parse(0, &flags), 2);
    Aparse_zaksw(0, &flags);
    EXPECT_STREQ(Xconfig.config_file, "cmd.cfg");
    EXPECT_STREQ(Xconfig.error_file, "zak.err");
    EXPECT_TRUE(Xconfig.extended_errors);
  });
}

TEST(RuntimeOptions, NoZakswIgnoresTheVariable) {
  isolated([&] {
    setenv("ZAKSW", "-c zak.cfg -x", 1);
    CommandLine line("--no-zaksw prog");
    int flags = 0;
    EXPECT_EQ(line.parse(0, &flags), 1);
    EXPECT_EQ(Aparse_zaksw(0, &flags), 0);
    EXPECT_STREQ(Xconfig.config_file, "");
    EXPECT_FALSE(Xconfig.extended_errors);
  });
}

TEST(RuntimeOptions, ZakswTakesAtMostOneHundredWords) {
  isolated([&] {
    std::string words;
    for (int i = 0; i < 120; ++i) words += "-s ";
    setenv("ZAKSW", words.c_str(), 1);
    int flags = 0;
    Aparse_zaksw(0, &flags);
    EXPECT_EQ(Xconfig.safe_mode, 100);
  });
}

TEST(RuntimeOptions, UnknownOptionShowsMessageAndUsageAndExits255) {
  EXPECT_EXIT(Aunknown_option(), testing::ExitedWithCode(255),
              "Unknown command-line option\n"
              "usage: cobexec \\[options\\] \\[program\\] \\[parameters\\]\n");
}

TEST(RuntimeOptions, AppHostTakesSocketAndBoundedClientId) {
  isolated([&] {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("USE_SOCKET", std::to_string(fds[0]).c_str(), 1);
    // A host name longer than the field leaves room for the process id.
    setenv("CLIENT_HOST", std::string(80, 'c').c_str(), 1);
    CommandLine line("--app-host prog");
    EXPECT_EQ(line.parse(), 1);
    ASSERT_NE(Aoptions.thin_socket, nullptr);
    EXPECT_EQ(Asocket_descriptor(Aoptions.thin_socket), fds[0]);
    char suffix[24];
    snprintf(suffix, sizeof suffix, "-%x", static_cast<unsigned>(getpid()));
    const std::string id = Xconfig.client_id;
    EXPECT_LT(id.size(), static_cast<size_t>(XCONFIG_CLIENT_ID_SIZE));
    EXPECT_EQ(id.size(), static_cast<size_t>(XCONFIG_CLIENT_ID_SIZE - 1));
    EXPECT_EQ(id.substr(id.size() - strlen(suffix)), suffix);
    EXPECT_EQ(id.find_first_not_of('c'), id.size() - strlen(suffix));
    EXPECT_STREQ(GetClientID(), Xconfig.client_id);
    EXPECT_TRUE(HostModeIs(7));
    EXPECT_STREQ(AuserIdString(), Xconfig.client_id);
  });
}

// A socket listening on loopback at a port chosen now, and that port.
int listen_on_loopback(int *port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
    close(listener);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return listener;
}

TEST(RuntimeOptions, AppHostWithPortConnectsToLocalhost) {
  int port = 0;
  const int listener = listen_on_loopback(&port);
  ASSERT_GE(listener, 0);
  const std::string option = "--app-host:" + std::to_string(port) + " prog";
  isolated([&] {
    unsetenv("USE_SOCKET");
    CommandLine line(option);
    EXPECT_EQ(line.parse(), 1);
    EXPECT_EQ(Aoptions.app_host_port, port);
    EXPECT_NE(Aoptions.thin_socket, nullptr);
    char expected[40];
    snprintf(expected, sizeof expected, "localhost-%x", static_cast<unsigned>(getpid()));
    EXPECT_STREQ(Xconfig.client_id, expected);
  });
  close(listener);
  // Nobody listens there any more: start-up stops.
  isolated([&] {
    unsetenv("USE_SOCKET");
    CommandLine refused(option);
    EXPECT_EQ(refused.parse(), -1);
    EXPECT_EQ(Aoptions.thin_socket, nullptr);
  });
}

TEST(RuntimeOptions, SocketFromEnvironment) {
  isolated([&] {
    struct EnvCase {
      const char *value;
      bool socket;
    };
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string fd = std::to_string(fds[0]);
    const EnvCase kEnv[] = {{fd.c_str(), true}, {"-1", false}, {"abc", false}, {"", false}};
    for (const EnvCase &c : kEnv) {
      SCOPED_TRACE(c.value);
      setenv("USE_SOCKET", c.value, 1);
      void *s = socket_from_environment();
      EXPECT_EQ(s != nullptr, c.socket);
      if (s) {
        EXPECT_EQ(Asocket_descriptor(s), atoi(c.value));
        Asocket_free(s);
      }
    }
    close(fds[1]);
  });
}

TEST(RuntimeOptions, DebugUsingThinWithExternalSocket) {
  isolated([&] {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("USE_SOCKET", std::to_string(fds[0]).c_str(), 1);
    CommandLine line("--zak-socket --debug-using-thin prog");
    EXPECT_EQ(line.parse(), 2);
    EXPECT_NE(Aoptions.external_socket, nullptr);
    EXPECT_TRUE(Xconfig.no_console);
    EXPECT_EQ(Aget_host_type(0), A_HOST_APPLICATION);
  });
}

// The shut-down forgets the options: the socket records the parser made go
// with them, the descriptors stay open for a start again on the same one.
TEST(RuntimeOptions, ForgettingTheOptionsReleasesTheSocketRecords) {
  isolated([&] {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("USE_SOCKET", std::to_string(fds[0]).c_str(), 1);
    // Also an option given twice: its earlier record is not lost.
    const char *const kLines[] = {
        "--zakconnect-server --zak-socket prog",
        "--zak-socket --zak-socket prog",
        "--zakconnect-server --zakconnect-server --zak-socket prog",
    };
    for (const char *text : kLines) {
      SCOPED_TRACE(text);
      auto parse_and_forget = [text] {
        CommandLine line(text);
        EXPECT_GE(line.parse(), 2);
        EXPECT_NE(Aoptions.external_socket, nullptr);
        EXPECT_EQ(Asocket_descriptor(Aoptions.external_socket), atoi(getenv("USE_SOCKET")));
        Aforget_options();
        EXPECT_EQ(Aoptions.rcl_socket, nullptr);
        EXPECT_EQ(Aoptions.external_socket, nullptr);
      };
      parse_and_forget();  // what the first parse makes for good
      kelmo::testing::CountingHeap heap;
      for (int i = 0; i < 3; ++i) parse_and_forget();
      EXPECT_EQ(heap.held_blocks(), 0);
    }
    EXPECT_EQ(write(fds[0], "x", 1), 1);
    close(fds[0]);
    close(fds[1]);
  });
}

TEST(RuntimeOptions, UserIdInCgiMode) {
  isolated([&] {
    CommandLine line("-f");
    EXPECT_EQ(line.parse(), 1);
    char expected[24];
    snprintf(expected, sizeof expected, "CGI%x", static_cast<unsigned>(getpid()));
    EXPECT_STREQ(AuserIdString(), expected);
  });
}

}  // namespace
