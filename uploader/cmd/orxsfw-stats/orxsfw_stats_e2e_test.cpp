// orxsfw-stats run whole against the local event-hub and key-vault peers
// on loopback: exit status, result file, log, files left and what the hub
// received.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "uploader/internal/utils/testfiles.h"

namespace {

using orxsfw::testing::ReadFile;
using orxsfw::testing::WriteFile;
using orxsfw::testing::Exists;

const char kBin[] = ORXSFW_STATS_BIN;
const char kGuard[] = LOOPBACK_GUARD_LIB;
const std::string kPeers = AZURELOCAL_DIR;
const char kSasKey[] = "dGVzdC1zaGFyZWQtYWNjZXNzLWtleQ==";
const char kClientSecret[] = "test-client-secret";

std::string Gunzip(const std::string& gz) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[4096];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u) << "one gzip member, nothing after it";
  inflateEnd(&zs);
  return out;
}

// Deterministic bytes of every value.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            const std::string& err) {
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> a, v;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (auto& s : env) v.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    v.push_back(nullptr);
    execve(a[0], a.data(), v.data());
    _exit(127);
  }
  return pid;
}

enum class Auth { kServicePrincipal, kIdentity, kCli };

struct Outcome {
  int status = -1;
  std::string out, err, log, result;
  bool has_result = false;
};

class UploaderE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orxsfw-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(system((kPeers + "/make-test-ca " + dir_).c_str()), 0);
    mkdir((dir_ + "/hub").c_str(), 0755);
    WriteFile(dir_ + "/saskey", kSasKey);
    WriteFile(dir_ + "/client-secret", kClientSecret);
    input_ = dir_ + "/stats.dat";
    result_ = dir_ + "/result.json";
    log_ = dir_ + "/run.log";
  }

  void TearDownPeers() {
    for (pid_t p : peers_) {
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
    peers_.clear();
    unlink((dir_ + "/hub.port").c_str());
    unlink((dir_ + "/kv.port").c_str());
    system(("rm -f " + dir_ + "/hub/*").c_str());
  }

  void TearDown() override {
    TearDownPeers();
    // Whatever the run did, neither the key nor the connection string
    // ever reached the log.
    std::string log = ReadFile(log_);
    EXPECT_EQ(log.find(kSasKey), std::string::npos);
    EXPECT_EQ(log.find("Endpoint="), std::string::npos);
    EXPECT_EQ(log.find(kClientSecret), std::string::npos);
    system(("rm -rf " + dir_).c_str());
  }

  int WaitPort(const std::string& file) {
    for (int i = 0; i < 300; ++i) {
      if (Exists(file)) return atoi(ReadFile(file).c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no port in " << file;
    return 0;
  }

  // The hub peer (mode accept, refuse, delay or drop, certificate "server"
  // or "other") and the vault peer holding `conn` ("" for the one that
  // names the hub with the right key, "wrongkey" for it with another key).
  void StartPeers(const std::string& mode = "accept", const std::string& hub_cert = "server",
                  const std::string& conn = "", const std::string& vault_cert = "server") {
    std::string py = "/usr/bin/python3";
    peers_.push_back(Spawn({py, kPeers + "/eventhub-peer", "--cert", dir_ + "/" + hub_cert + ".pem", "--key",
                            dir_ + "/" + hub_cert + ".key", "--port-file", dir_ + "/hub.port", "--out",
                            dir_ + "/hub", "--entity", "stats", "--key-name", "send", "--sas-key-file",
                            dir_ + "/saskey", "--mode", mode},
                           {"PATH=/usr/bin:/bin"}, dir_ + "/hub.out", dir_ + "/hub.err"));
    hub_port_ = WaitPort(dir_ + "/hub.port");
    WriteFile(dir_ + "/secret", conn.empty()         ? ConnString(kSasKey)
                                : conn == "wrongkey" ? ConnString("YW5vdGhlci1rZXk=")
                                                     : conn);
    peers_.push_back(Spawn({py, kPeers + "/keyvault-peer", "--cert", dir_ + "/" + vault_cert + ".pem", "--key",
                            dir_ + "/" + vault_cert + ".key", "--port-file", dir_ + "/kv.port", "--requests",
                            dir_ + "/kv.requests", "--client-secret-file", dir_ + "/client-secret",
                            "--secret-file", dir_ + "/secret"},
                           {"PATH=/usr/bin:/bin"}, dir_ + "/kv.out", dir_ + "/kv.err"));
    kv_port_ = WaitPort(dir_ + "/kv.port");
  }

  std::string ConnString(const std::string& key) const {
    return "Endpoint=sb://localhost:" + std::to_string(hub_port_) +
           "/;SharedAccessKeyName=send;SharedAccessKey=" + key + ";EntityPath=stats";
  }

  std::string Vault() const { return "https://localhost:" + std::to_string(kv_port_); }

  // Runs the program with a clean environment: the vault and CA of the
  // peers and one way to a token.
  Outcome RunIt(std::vector<std::string> args, Auth auth = Auth::kServicePrincipal, bool guard = false,
            std::vector<std::string> extra_env = {}) {
    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin", "SSL_CERT_FILE=" + dir_ + "/ca.pem",
                                    "ORXSFW_VAULT_DEV=" + Vault(), "ORXSFW_VAULT_FWDEV=" + Vault()};
    for (const char* v : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* s = getenv(v)) env.push_back(std::string(v) + "=" + s);
    switch (auth) {
      case Auth::kServicePrincipal:
        env.push_back("AZURE_TENANT_ID=test-tenant");
        env.push_back("AZURE_CLIENT_ID=test-client");
        env.push_back(std::string("AZURE_CLIENT_SECRET=") + kClientSecret);
        env.push_back("AZURE_AUTHORITY_HOST=" + Vault() + "/");
        break;
      case Auth::kIdentity:
        env.push_back("IDENTITY_ENDPOINT=" + Vault() + "/msi/token");
        env.push_back("IDENTITY_HEADER=test-identity-header");
        break;
      case Auth::kCli: {
        // A fake command-line tool first on PATH.
        mkdir((dir_ + "/bin").c_str(), 0755);
        WriteFile(dir_ + "/bin/az",
                  "#!/bin/sh\n[ \"$1 $2\" = \"account get-access-token\" ] || exit 3\n"
                  "echo '{\"accessToken\": \"test-bearer-token\", \"tokenType\": \"Bearer\"}'\n");
        chmod((dir_ + "/bin/az").c_str(), 0755);
        env[1] = "PATH=" + dir_ + "/bin:/usr/bin:/bin";
        break;
      }
    }
    if (guard) {
      env.push_back(std::string("LD_PRELOAD=") + kGuard);
      env.push_back("LOOPBACK_GUARD_LOG=" + dir_ + "/guard.log");
      // The guard comes before the sanitizer's runtime in the load order.
      std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
      if (const char* s = getenv("ASAN_OPTIONS")) asan += std::string(":") + s;
      env.push_back(asan);
    }
    for (auto& e : extra_env) env.push_back(e);
    // A later setting of a name replaces an earlier one.
    std::map<std::string, std::string> named;
    for (auto& e : env) named[e.substr(0, e.find('='))] = e;
    env.clear();
    for (auto& [name, e] : named) env.push_back(e);
    args.insert(args.begin(), kBin);
    Outcome r;
    pid_t pid = Spawn(args, env, dir_ + "/stdout", dir_ + "/stderr");
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = ReadFile(dir_ + "/stdout");
    r.err = ReadFile(dir_ + "/stderr");
    r.log = ReadFile(log_);
    r.has_result = Exists(result_);
    r.result = ReadFile(result_);
    return r;
  }

  std::vector<std::string> Std(std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"-env", "dev", "-inputfile", input_, "-outputfile", result_, "-log", log_};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }

  std::vector<std::string> HubBodies() {
    std::vector<std::string> out;
    for (int i = 1; Exists(dir_ + "/hub/event-" + std::to_string(i) + ".bin"); ++i)
      out.push_back(ReadFile(dir_ + "/hub/event-" + std::to_string(i) + ".bin"));
    return out;
  }

  std::string dir_, input_, result_, log_;
  int hub_port_ = 0, kv_port_ = 0;
  std::vector<pid_t> peers_;
};

TEST_F(UploaderE2E, VersionPrintsAndExitsWithoutChecks) {
  Outcome r = RunIt({"-version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0.0.6\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(r.has_result);
}

TEST_F(UploaderE2E, HelpListsEveryFlagOnStandardError) {
  for (const char* h : {"-h", "-help", "--help"}) {
    SCOPED_TRACE(h);
    Outcome r = RunIt({h});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    for (const char* text : {"file to send to Azure Event Hub", "json file path with execution output",
                             "log file path", "clean up input files when sending operation is completed (default true)",
                             "apply gzip compression on input file before sending it to Azure Event Hub",
                             "enable verbose logging (default false)", "display program version and exit",
                             "(default value: 'prod', available values: ['prod'|'dev'|'FWdev']) (default \"prod\")"})
      EXPECT_NE(r.err.find(text), std::string::npos) << text;
  }
}

TEST_F(UploaderE2E, CommandLineSyntaxErrorsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* complaint;
  };
  const Case kCases[] = {
      {{"-nosuch"}, "flag provided but not defined: -nosuch"},
      {{"-clean=maybe"}, "invalid boolean value \"maybe\" for -clean: parse error"},
      {{"-inputfile"}, "flag needs an argument: -inputfile"},
      {{"---log=x"}, "bad flag syntax: ---log=x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.complaint);
    Outcome r = RunIt(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string(c.complaint) + "\nUsage of ", 0), 0u) << r.err;
    EXPECT_FALSE(r.has_result);
  }
}

TEST_F(UploaderE2E, MissingMandatoryFlagLogsAndWritesNoResult) {
  struct Case {
    std::vector<std::string> args;
    const char* missing;
  };
  const Case kCases[] = {
      {{"-outputfile", "R"}, "inputfile"},
      {{}, "inputfile"},
      {{"-inputfile", "I"}, "outputfile"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.missing);
    std::vector<std::string> args = c.args;
    for (auto& a : args) a = a == "R" ? result_ : a == "I" ? input_ : a;
    args.insert(args.end(), {"-log", log_});
    unlink(log_.c_str());
    Outcome r = RunIt(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find(std::string("mandatory argument missing: ") + c.missing + "\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("failed to write outputfile (open : no such file or directory)"), std::string::npos);
    EXPECT_NE(r.log.find("Execution failed with error code = 1\n"), std::string::npos);
    EXPECT_FALSE(r.has_result);
  }
}

TEST_F(UploaderE2E, UnopenableLogFailsOnStandardError) {
  Outcome r = RunIt({"-log", dir_ + "/no/such/dir/x.log", "-inputfile", input_, "-outputfile", result_});
  EXPECT_EQ(r.status, 1);
  std::string path = dir_ + "/no/such/dir/x.log";
  EXPECT_NE(r.err.find("open " + path + " exception: open " + path + ": no such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(r.has_result);
}

TEST_F(UploaderE2E, CompressedSendCleansUpAndWritesOk) {
  StartPeers();
  const std::string data = Bytes(2000);
  WriteFile(input_, data);
  WriteFile(input_ + ".gz", "an older copy, overwritten");
  Outcome r = RunIt(Std());
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.result, "{\"code\":0,\"msg\":\"OK\"}");
  auto bodies = HubBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(Gunzip(bodies[0]), data);
  // Header: no file name (FLG 0), modification time 0, deflate.
  ASSERT_GE(bodies[0].size(), 10u);
  EXPECT_EQ(bodies[0].substr(0, 8), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
  // A data section without properties or annotations.
  EXPECT_EQ(ReadFile(dir_ + "/hub/event-1.json"),
            "{\"data_section\": true, \"properties\": null, \"annotations\": {}, \"length\": " +
                std::to_string(bodies[0].size()) + "}");
  EXPECT_FALSE(Exists(input_));
  EXPECT_FALSE(Exists(input_ + ".gz"));
  for (const std::string& line : std::vector<std::string>{"Started orxsfw-stats\n", "version: 0.0.6\n", "inputfile: " + input_ + "\n",
                                 "outputfile: " + result_ + "\n", "cleanup: true\n", "compression: true\n",
                                 "Message sent successfully (compress=true)\n", "Execution successful!\n"})
    EXPECT_NE(r.log.find(line), std::string::npos) << line;
  EXPECT_EQ(r.log.find("Sending msg"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST_F(UploaderE2E, KeepFlagsAndRawSend) {
  StartPeers();
  struct Case {
    std::vector<std::string> flags;
    bool raw;
    bool input_left, gz_left;
  };
  const Case kCases[] = {
      {{"-compression=false", "-clean=false"}, true, true, false},
      {{"--compression=false"}, true, false, false},
      {{"-clean=false"}, false, true, true},
      {{"-env", "FWdev"}, false, false, false},
      // A separate "false" ends the flags: clean-up stays on and the
      // flag after it is not seen.
      {{"-clean", "false", "-compression=false"}, false, false, false},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.flags[0] + " " + std::to_string(n));
    const std::string data = Bytes(300 + n);
    WriteFile(input_, data);
    unlink((input_ + ".gz").c_str());
    Outcome r = RunIt(Std(c.flags));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.result, "{\"code\":0,\"msg\":\"OK\"}");
    auto bodies = HubBodies();
    ASSERT_EQ(bodies.size(), static_cast<size_t>(++n));
    EXPECT_EQ(c.raw ? bodies.back() : Gunzip(bodies.back()), data);
    EXPECT_EQ(Exists(input_), c.input_left);
    EXPECT_EQ(Exists(input_ + ".gz"), c.gz_left);
    if (c.gz_left) {
      EXPECT_EQ(Gunzip(ReadFile(input_ + ".gz")), data);
    }
  }
}

TEST_F(UploaderE2E, EmptyFileCompressedIsStillSent) {
  StartPeers();
  WriteFile(input_, "");
  Outcome r = RunIt(Std());
  ASSERT_EQ(r.status, 0) << r.log;
  auto bodies = HubBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(Gunzip(bodies[0]), "");
}

TEST_F(UploaderE2E, VerboseShowsBytesOneToFortyNine) {
  StartPeers();
  for (size_t len : {50u, 51u, 200u}) {
    SCOPED_TRACE(len);
    std::string data = Bytes(len);
    data[1] = 'A';  // visible and the first byte shown
    WriteFile(input_, data);
    unlink(log_.c_str());
    Outcome r = RunIt(Std({"-verbose", "-compression=false"}));
    ASSERT_EQ(r.status, 0) << r.log;
    std::string want = "Sending msg: \"" + data.substr(1, 49) + "\" (length = " + std::to_string(len) + ")\n";
    if (len > 50) {
      EXPECT_NE(r.log.find(want), std::string::npos);
    } else {
      EXPECT_EQ(r.log.find("Sending msg"), std::string::npos);
    }
  }
}

// Each failure: its code, its message's start, the input left in place.
TEST_F(UploaderE2E, FailuresGiveTheirCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    const char* hub_mode;
    const char* conn;  // "" the right one, "wrongkey" signed with another key
    const char* input;  // file content, or nullptr for no file
    int code;
    std::string msg_start;
  };
  const Case kCases[] = {
      {"prod", {"-env", "prod"}, "accept", "", "x", 2, "failed to get the secret: "},
      {"Dev", {"-env", "Dev"}, "accept", "", "x", 2, "failed to get the secret: "},
      {"PROD", {"-env", "PROD"}, "accept", "", "x", 2, "failed to get the secret: "},
      {"missing input", {}, "accept", "", nullptr, 3, "failed to get file content [filepath:"},
      // An empty value after "=" counts as set: the path "" does not exist.
      {"empty inputfile", {"-inputfile="}, "accept", "", "x", 3,
       "failed to get file content [filepath:, compressed:true] (stat : no such file or directory)\n"},
      {"malformed connection string", {}, "accept", "Endpoint=sb://localhost;EntityPath=stats", "x", 4,
       "failed to get hub ("},
      {"wrong key", {}, "accept", "wrongkey", "x", 5, "failed to send message ("},
      {"refused event", {}, "refuse", "", "x", 5, "failed to send message ("},
      {"dropped connection", {}, "drop", "", "x", 5, "failed to send message ("},
      {"empty raw file", {"-compression=false"}, "accept", "", "", 5,
       "failed to send message (Empty file content)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh peers per case: each has its own mode and secret.
    TearDownPeers();
    StartPeers(c.hub_mode, "server", c.conn);
    unlink(input_.c_str());
    if (c.input) WriteFile(input_, c.input);
    std::vector<std::string> args = Std();
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    Outcome r = RunIt(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.result.rfind("{\"code\":" + std::to_string(c.code) + ",\"msg\":\"", 0), 0u) << r.result;
    std::string escaped = c.msg_start;
    if (!escaped.empty() && escaped.back() == '\n') escaped = escaped.substr(0, escaped.size() - 1) + "\\n\"}";
    EXPECT_NE(r.result.find(escaped), std::string::npos) << r.result;
    EXPECT_NE(r.log.find(c.msg_start), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Execution failed with error code = " + std::to_string(c.code) + "\n"), std::string::npos);
    EXPECT_EQ(Exists(input_), c.input != nullptr);
    EXPECT_TRUE(HubBodies().empty());
    if (c.code >= 3) {
      // The formats of codes 3 to 7 end in a line feed.
      EXPECT_EQ(r.result.substr(r.result.size() - 4), "\\n\"}");
    }
  }
}

TEST_F(UploaderE2E, DeadlinePassesWhileTheHubHoldsTheEvent) {
  StartPeers("delay");
  WriteFile(input_, Bytes(100));
  auto start = std::chrono::steady_clock::now();
  Outcome r = RunIt(Std());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.result, "{\"code\":5,\"msg\":\"failed to send message (context deadline exceeded)\\n\"}");
  EXPECT_TRUE(Exists(input_));
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST_F(UploaderE2E, PeersFailingTheTlsChecksAreRefused) {
  struct Case {
    const char* name;
    const char* hub_cert;
    const char* vault_cert;
    bool trust_ca;
    int code;
  };
  const Case kCases[] = {
      {"hub names another host", "other", "server", true, 5},
      {"vault names another host", "server", "other", true, 2},
      {"CA not trusted", "server", "server", false, 2},
      // The name only in the subject: subjectAltName is what counts.
      {"vault names its host in the subject only", "server", "cnonly", true, 2},
      {"hub names its host in the subject only", "cnonly", "server", true, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDownPeers();
    StartPeers("accept", c.hub_cert, "", c.vault_cert);
    WriteFile(input_, Bytes(500));
    std::vector<std::string> env;
    if (!c.trust_ca) env.push_back("SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt");
    Outcome r = RunIt(Std(), Auth::kServicePrincipal, false, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.result.rfind("{\"code\":" + std::to_string(c.code) + ",", 0), 0u) << r.result;
    EXPECT_TRUE(HubBodies().empty());
    EXPECT_TRUE(Exists(input_));
  }
}

TEST_F(UploaderE2E, CredentialChainStaysOnLoopback) {
  StartPeers();
  struct Case {
    const char* name;
    Auth auth;
    const char* token_request;  // what the vault peer saw to get the token
    const char* guard_log;      // connects the guard refused
  };
  const Case kCases[] = {
      {"service principal", Auth::kServicePrincipal, "POST /test-tenant/oauth2/v2.0/token 200\n", ""},
      {"managed identity", Auth::kIdentity, "GET /msi/token 200\n", ""},
      // Without IDENTITY_ENDPOINT the metadata address is tried first:
      // the guard refuses it and the chain moves on to the tool's login.
      {"command-line login", Auth::kCli, "", "169.254.169.254 80\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unlink((dir_ + "/guard.log").c_str());
    unlink((dir_ + "/kv.requests").c_str());
    WriteFile(input_, Bytes(700));
    Outcome r = RunIt(Std(), c.auth, true);
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_EQ(r.result, "{\"code\":0,\"msg\":\"OK\"}");
    EXPECT_EQ(ReadFile(dir_ + "/guard.log"), c.guard_log);
    std::string want = std::string("GET /secrets/azhub-conn-string 401\n") + c.token_request +
                       "GET /secrets/azhub-conn-string 200\n";
    EXPECT_EQ(ReadFile(dir_ + "/kv.requests"), want);
  }
}

TEST_F(UploaderE2E, WrongClientSecretIsASecretFailure) {
  StartPeers();
  WriteFile(input_, Bytes(10));
  Outcome r = RunIt(Std(), Auth::kServicePrincipal, false, {"AZURE_CLIENT_SECRET=not-the-secret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.result.rfind("{\"code\":2,\"msg\":\"failed to get the secret: ", 0), 0u) << r.result;
  EXPECT_EQ(r.log.find("not-the-secret"), std::string::npos);
}

TEST_F(UploaderE2E, UnfinishedGzipCopyIsAContentFailure) {
  StartPeers();
  WriteFile(input_, Bytes(2000));
  // The copy goes to a device that takes no byte.
  ASSERT_EQ(symlink("/dev/full", (input_ + ".gz").c_str()), 0);
  Outcome r = RunIt(Std());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.result.rfind("{\"code\":3,\"msg\":\"failed to get file content [filepath:" + input_ +
                               ", compressed:true] (write " + input_ + ".gz: no space left on device)\\n\"}",
                           0),
            0u)
      << r.result;
  EXPECT_TRUE(HubBodies().empty());
}

TEST_F(UploaderE2E, TwoFailingTasksLeaveOneResult) {
  // The content task (no input) and the main task (no vault) both fail.
  Outcome r = RunIt({"-env", "prod", "-inputfile", input_, "-outputfile", result_, "-log", log_});
  EXPECT_EQ(r.status, 1);
  bool one = r.result.rfind("{\"code\":2,", 0) == 0 || r.result.rfind("{\"code\":3,", 0) == 0;
  EXPECT_TRUE(one) << r.result;
  EXPECT_EQ(r.result.back(), '}');
  EXPECT_EQ(r.result.find('}'), r.result.size() - 1);
}

}  // namespace

namespace {

TEST_F(UploaderE2E, InputThatCannotBeRemovedIsACleanupFailure) {
  StartPeers();
  // A file the program can read but nobody can remove: its own name in
  // /proc, sent raw (a ".gz" beside it could not be made).
  std::vector<std::string> args = {"-env", "dev", "-inputfile", "/proc/self/comm", "-outputfile", result_,
                                   "-log", log_, "-compression=false"};
  Outcome r = RunIt(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.result.rfind("{\"code\":7,\"msg\":\"failed to clean up files (remove /proc/self/comm: ", 0), 0u)
      << r.result;
  EXPECT_EQ(r.result.substr(r.result.size() - 5), ")\\n\"}");
  auto bodies = HubBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "orxsfw-stats\n");
  EXPECT_NE(r.log.find("Message sent successfully (compress=false)\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(UploaderE2E, LibraryTracesStayOff) {
  StartPeers();
  WriteFile(input_, Bytes(400));
  // The AMQP library's trace switches would print every frame, the token's
  // among them, on standard error, where this run's log goes.
  Outcome r = RunIt({"-env", "dev", "-inputfile", input_, "-outputfile", result_}, Auth::kServicePrincipal, false,
                    {"PN_TRACE_FRM=1", "PN_TRACE_RAW=1", "PN_TRACE_DRV=1", "PN_LOG=all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Execution successful!\n"), std::string::npos);
  for (const char* secret : {kSasKey, "SharedAccessSignature", "Endpoint=", kClientSecret, "test-bearer-token"})
    EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
}

}  // namespace

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Sends `junk` to a peer's port on loopback and closes.
void Garbage(int port, const std::string& junk) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  close(fd);
}

TEST_F(UploaderE2E, PeersLiveOnAfterMalformedInput) {
  StartPeers();
  for (const std::string& junk :
       {std::string("AMQP\x03\x01\x00\x00", 8), std::string("AMQP\x00\x01\x00\x00garbage", 15),
        std::string("\x16\x03\x01\x00\x05hello", 10), std::string("GET / HTTP/1.1\r\n\r\n"), Bytes(3000)}) {
    Garbage(hub_port_, junk);
    Garbage(kv_port_, junk);
  }
  WriteFile(input_, Bytes(600));
  Outcome r = RunIt(Std());
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.result, "{\"code\":0,\"msg\":\"OK\"}");
  EXPECT_EQ(HubBodies().size(), 1u);
}

}  // namespace
