// The local-service client against the test peer (tests/scdpeer.py) on a
// loopback port, and against configuration files that name no service.
#include "runtime/cblpython/scdclient.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Dir {
  fs::path path;
  Dir() {
    char name[] = "/tmp/scdclientXXXXXX";
    path = mkdtemp(name);
  }
  ~Dir() { fs::remove_all(path); }
  Dir(const Dir &) = delete;
  Dir &operator=(const Dir &) = delete;
  void write(const char *name, const std::string &text) const { std::ofstream(path / name) << text; }
  std::string read(const char *name) const {
    std::ifstream in(path / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The peer in its own process; killed at the end of the test.
class Peer {
 public:
  Peer(const Dir &dir, const char *mode, const char *uid) {
    const std::string d = dir.path.string(), log = (dir.path / "peer.log").string();
    pid_ = fork();
    if (pid_ == 0) {
      if (uid)
        execl("/usr/bin/python3", "python3", SCDPEER_SCRIPT, "--dir", d.c_str(), "--mode", mode, "--log", log.c_str(),
              "--uid", uid, static_cast<char *>(nullptr));
      else
        execl("/usr/bin/python3", "python3", SCDPEER_SCRIPT, "--dir", d.c_str(), "--mode", mode, "--log", log.c_str(),
              static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists(dir.path / "scd.xml"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

 private:
  pid_t pid_ = -1;
};

struct Sent {
  int result;
  ScdReply reply;
  std::string payload_after;
  double seconds;
};

Sent send(const Dir &dir, std::string payload, int scrambled = 1) {
  Sent s{};
  ScdConnection connection;
  scdclient__init(&s.reply, &connection, 10, scrambled);
  const auto start = std::chrono::steady_clock::now();
  s.result = scdclient__send_cmd(payload.data(), static_cast<int>(payload.size()), &connection, &s.reply,
                                 dir.path.c_str());
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.payload_after = payload;
  return s;
}

std::string message(const Sent &s) { return s.reply.msg ? s.reply.msg : ""; }

TEST(ScdClient, ScrambledCommandAndAnswer) {
  // Identifiers of one and of several characters, plain frames too; a
  // Latin-1 letter reaches the peer, and stays in the caller's buffer, as
  // a space.
  struct Case {
    const char *uid;
    int scrambled;
  };
  const Case kCases[] = {{"k", 1}, {"a-longer-identifier", 1}, {nullptr, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.uid ? c.uid : "plain");
    Dir dir;
    dir.write("install_velnoria.xml", std::string("<install>\n<uid>") + (c.uid ? c.uid : "") + "</uid>\n</install>\n");
    Peer peer(dir, "echo", c.uid);
    Sent s = send(dir, "{\"say\":\"caf\xe9\"}", c.scrambled);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.reply.code, 7);
    EXPECT_EQ(message(s), "got 14 bytes");
    EXPECT_EQ(s.payload_after, "{\"say\":\"caf \"}");
    EXPECT_EQ(dir.read("peer.log"), "{\"say\":\"caf \"}\n");
    scdclient__finalize(&s.reply);
    EXPECT_EQ(s.reply.msg, nullptr);
  }
}

TEST(ScdClient, AnswersThatAreNotUsable) {
  struct Case {
    const char *mode;
    int result;
    bool text;  // whether the reply carries an error text
  };
  const Case kCases[] = {
      {"split", 0, false},      // the terminator over two receives is read whole
      {"nomsg", 6002, false},   // "cod" without "msg"
      {"badjson", 6001, false},  // the text ends inside the answer
      {"array", 6002, false},    // not an object
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    Dir dir;
    dir.write("install_velnoria.xml", "<uid>xy</uid>\n");
    Peer peer(dir, c.mode, "xy");
    Sent s = send(dir, "{}");
    EXPECT_EQ(s.result, c.result);
    if (c.result) {
      EXPECT_EQ(s.reply.code, c.result);
    }
    if (!c.text && c.result) {
      EXPECT_EQ(s.reply.msg, nullptr);
    }
    scdclient__finalize(&s.reply);
  }
}

TEST(ScdClient, ServicesThatNeverFinishAreLeft) {
  // One that never answers, one that streams without a terminator.
  for (const char *mode : {"silent", "stream"}) {
    SCOPED_TRACE(mode);
    Dir dir;
    dir.write("install_velnoria.xml", "<uid>q</uid>\n");
    Peer peer(dir, mode, "q");
    Sent s = send(dir, "{}");
    EXPECT_EQ(s.result, 5002);
    EXPECT_EQ(message(s), "Error: receiving data from Scd");
    EXPECT_LT(s.seconds, 5.0);
    scdclient__finalize(&s.reply);
  }
}

TEST(ScdClient, ConfigurationThatNamesNoService) {
  struct Case {
    const char *what;
    std::string scd;  // "-": no file
    int result;
  };
  const std::string long_tag(130, 'p');
  const Case kCases[] = {
      {"no scd.xml", "-", 4000},
      {"porta with an attribute", "<porta kind=\"tcp\">1</porta>", 4000},
      {"porta that is no number", "<porta>http</porta>", 4000},
      {"a tag past 128 characters does not count", "<" + long_tag + ">7</" + long_tag + ">", 4000},
      // Port 1 on the loopback address: nothing listens there.
      {"nothing listening", "<x><porta>1</porta></x>", 4001},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Dir dir;
    if (c.scd != "-") dir.write("scd.xml", c.scd + "\n");
    dir.write("install_velnoria.xml", "<uid>u</uid>\n");
    Sent s = send(dir, "{}");
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.reply.code, c.result);
    EXPECT_EQ(message(s), c.result == 4000 ? "Error: reading/parsing xml file" : "Error: initializing socket/sending data");
    scdclient__finalize(&s.reply);
  }
  // A directory past 1016 characters.
  ScdReply reply = {0, nullptr};
  ScdConnection connection;
  scdclient__init(&reply, &connection, 10, 1);
  EXPECT_STREQ(connection.host, "127.0.0.1");
  char payload[] = "{}";
  EXPECT_EQ(scdclient__send_cmd(payload, 2, &connection, &reply, std::string(1017, 'd').c_str()), 4000);
  scdclient__finalize(&reply);
}

TEST(ScdClient, UidMissingIsAConfigurationError) {
  // An element with an attribute is another element; no file names none.
  for (const char *install : {"<uid x=\"1\">u</uid>\n", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(install ? install : "no file");
    Dir dir;
    if (install) dir.write("install_velnoria.xml", install);
    Peer peer(dir, "echo", "u");
    Sent s = send(dir, "{}");
    EXPECT_EQ(s.result, 4000);
    EXPECT_EQ(message(s), "Error: reading/parsing xml file");
    scdclient__finalize(&s.reply);
  }
}

TEST(ScdClient, ErrorTextsAndScrambling) {
  struct Case {
    int code;
    const char *text;
  };
  const Case kCases[] = {
      {4000, "Error: reading/parsing xml file"}, {4001, "Error: initializing socket/sending data"},
      {5002, "Error: receiving data from Scd"},  {6000, "Error: empty response from Scd"},
      {6001, "Error: parsing Scd JSON response"}, {6002, "Error: Unexpected JSON response content"},
      {6004, "Error: Unknown error"},             {1, "Error: Unknown error"},
  };
  for (const Case &c : kCases) {
    ScdReply reply = {0, nullptr};
    EXPECT_EQ(scdclient__err_handling(c.code, &reply), c.code);
    EXPECT_EQ(reply.code, c.code);
    EXPECT_STREQ(reply.msg, c.text);
    scdclient__finalize(&reply);
  }
  // Scrambling twice gives the input back; with a one-byte identifier every
  // byte meets the same key.
  const char input[] = "abc\0def";
  char *once = XOR_crypt_s(input, "K", 7, 1);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(once[i], static_cast<char>(input[i] ^ 'K'));
  EXPECT_EQ(once[7], '\0');
  char *twice = XOR_crypt_s(once, "K", 7, 1);
  EXPECT_EQ(std::string(twice, 7), std::string(input, 7));
  free(once);
  free(twice);
}

}  // namespace
