// The JSON file utility: the "butil" record file and the reject file's
// name, the json-c wrappers, the fixed replies and the parsing of every
// command, and the commands against vexel-standin, each with a connection
// of its own.
#include "vexel/vxcbjson.h"

#include <gtest/gtest.h>
#include <json-c/json.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"
#include "vxcbbutil.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// ---- the butil record file ----

struct Step {
  ButilRead got;
  std::string rec;
};

std::vector<Step> read_all(const std::string &text, uint32_t maxlen) {
  std::vector<Step> out;
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
  if (!text.size()) f = fopen("/dev/null", "rb");
  std::vector<unsigned char> buf(maxlen + 1);
  for (int i = 0; i < 10; ++i) {
    uint32_t len = 99;
    ButilRead r = vxcbButilRead(f, buf.data(), maxlen, &len);
    out.push_back({r, r == kButilRecord ? std::string(buf.begin(), buf.begin() + len) : ""});
    if (r != kButilRecord) break;
  }
  fclose(f);
  return out;
}

TEST(ButilFile, RecordsAreReadByTheirAnnouncedLength) {
  struct Case {
    const char *what;
    std::string text;
    uint32_t maxlen;
    std::vector<Step> steps;
  };
  const Case kCases[] = {
      {"two records", "3,abc\n2,de\n", 80, {{kButilRecord, "abc"}, {kButilRecord, "de"}, {kButilEnd, ""}}},
      {"zeros, a blank and a run of line ends", "003 abc\r\n\r\n2,de", 80,
       {{kButilRecord, "abc"}, {kButilRecord, "de"}, {kButilEnd, ""}}},
      {"bytes that look like separators", std::string("4,a,\n\r\n1,\n"), 80,
       {{kButilRecord, "a,\n\r"}, {kButilRecord, "\n"}, {kButilEnd, ""}}},
      {"a length of zero", "0,\n3,abc\n", 80, {{kButilZeroLength, ""}}},
      {"only zeros", "000,abc", 80, {{kButilZeroLength, ""}}},
      // Announced longer than the room: refused whole, nothing stored cut
      // and the rest never read as a length.
      {"longer than the maximum", "6,abcdef\n2,gh\n", 4, {{kButilCorrupt, ""}}},
      {"exactly the maximum", "4,abcd\n", 4, {{kButilRecord, "abcd"}, {kButilEnd, ""}}},
      {"cut short by the end", "9,abc", 80, {{kButilCorrupt, ""}}},
      {"a length that is no number", "x,abc", 80, {{kButilCorrupt, ""}}},
      {"a length past 32 bits", "12345678901,a", 80, {{kButilCorrupt, ""}}},
      {"empty", "", 80, {{kButilEnd, ""}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Step> got = read_all(c.text, c.maxlen);
    ASSERT_EQ(got.size(), c.steps.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].got, c.steps[i].got) << i;
      EXPECT_EQ(got[i].rec, c.steps[i].rec) << i;
    }
  }
}

TEST(ButilFile, WrittenRecordsReadBackTheSame) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  const std::vector<std::string> recs = {"abc", std::string("\0\n,\r", 4), "x"};
  for (const std::string &r : recs) ASSERT_EQ(vxcbButilWrite(f, r.data(), (uint32_t)r.size()), 1);
  fclose(f);
  std::string written(text, size);
  free(text);
  EXPECT_EQ(written, std::string("3,abc\n4,\0\n,\r\n1,x\n", 17));
  std::vector<Step> back = read_all(written, 10);
  ASSERT_EQ(back.size(), 4u);
  for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(back[i].rec, recs[i]);
}

TEST(ButilFile, TheRejectFileSitsBesideTheInput) {
  struct Case {
    std::string input, want;
  };
  const std::string longname(300, 'n');
  const Case kCases[] = {
      {"/data/a.b/input", "/data/a.b/input.rej"},  // a dot in a folder is no extension
      {"/data/x.dat", "/data/x.rej"},
      {"/data/x.tar.gz", "/data/x.tar.rej"},
      {"in", "in.rej"},
      {"C:\\d.x\\in", "C:\\d.x\\in.rej"},
      {longname, longname.substr(0, 255) + ".rej"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    char out[260];
    vxcbButilRejectName(c.input.c_str(), out);
    EXPECT_EQ(std::string(out), c.want);
  }
}

// ---- the wrappers ----

TEST(KobJson, CompactTextWithKeysInTheirOrder) {
  json_object *o = kobJsonNewObject();
  ASSERT_NE(o, nullptr);
  EXPECT_NE(kobJsonAddString(o, "z", "/a/b"), nullptr);
  EXPECT_NE(kobJsonAddInt(o, "a", -3), nullptr);
  EXPECT_NE(kobJsonAddInt64(o, "m", 5000000000LL), nullptr);
  EXPECT_NE(kobJsonAddBool(o, "b", 2), nullptr);
  json_object *arr = kobJsonAddArray(o, "k");
  json_object *el = kobJsonAddArrayElement(arr);
  EXPECT_NE(kobJsonAddInt(el, "x", 1), nullptr);
  EXPECT_NE(kobJsonAddObject(o, "e"), nullptr);
  EXPECT_EQ(kobJsonAddString(o, "n", nullptr), nullptr);
  EXPECT_EQ(kobJsonAddArrayElement(o), nullptr);  // not an array
  EXPECT_EQ(kobJsonAddInt(arr, "x", 1), nullptr);  // not an object: the value is released
  EXPECT_STREQ(kobJsonObjectToString(o), R"({"z":"/a/b","a":-3,"m":5000000000,"b":true,"k":[{"x":1}],"e":{}})");
  // Getters answer only for their own JSON type.
  const char *s = nullptr;
  int32_t i = 0;
  int64_t l = 0;
  EXPECT_EQ(kobJsonGetString(o, "z", &s), 1);
  EXPECT_STREQ(s, "/a/b");
  EXPECT_EQ(kobJsonGetString(o, "a", &s), 0);
  EXPECT_EQ(kobJsonGetInt(o, "a", &i), 1);
  EXPECT_EQ(i, -3);
  EXPECT_EQ(kobJsonGetInt64(o, "m", &l), 1);
  EXPECT_EQ(l, 5000000000LL);
  EXPECT_EQ(kobJsonGetInt(o, "b", &i), 0);
  EXPECT_EQ(kobJsonGetBool(o, "b", &i), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(kobJsonGetBool(o, "absent", &i), 0);
  EXPECT_EQ(kobJsonGetArray(o, "k"), arr);
  EXPECT_EQ(kobJsonGetArray(o, "e"), nullptr);
  EXPECT_NE(kobJsonGetObject(o, "e"), nullptr);
  EXPECT_EQ(kobJsonGetArrayElement(arr, 0), el);
  EXPECT_EQ(kobJsonGetArrayElement(arr, 1), nullptr);
  kobJsonFreeObject(o);
  int32_t err = -1;
  EXPECT_EQ(kobJsonParse("{\"a\":", &err), nullptr);
  EXPECT_NE(err, 0);
  EXPECT_EQ(kobJsonParse("{\"a\":1} 2", &err), nullptr);
  EXPECT_NE(err, 0);
  json_object *p = kobJsonParse("{\"a\":1}\r\n ", &err);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(err, 0);
  kobJsonFreeObject(p);
}

// ---- replies that come before any connection ----

TEST(KobUtil, FixedRepliesAndRequestsThatDoNotParse) {
  const char kParse[] = R"({"status":"error","error":{"code":-32700,"message":"Parse error"}})";
  EXPECT_STREQ(kobUtilExec(nullptr, "{}"),
               R"({"status":"error","error":{"code":-32600,"message":"Invalid handle"}})");
  KOBUTIL *h = kobUtilNew();
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(kobUtilExec(h, nullptr),
               R"({"status":"error","error":{"code":-32600,"message":"Invalid request"}})");
  const char *kRequests[] = {
      R"({"operation":"Info","fileName":"f"})",  // names are exact
      R"({"operation":"info"})",                 // no file
      R"({"operation":"info","fileName":7})",    // of another type
      R"({"fileName":"f"})",
      R"({"operation":"nosuch","fileName":"f"})",
      R"(["operation","info"])",
      R"({"operation":"info","fileName":"f")",
      "not JSON",
      R"({"operation":"info","fileName":"f"} {})",  // two documents
      R"({"operation":"copy","fileName":"a"})",
      R"({"operation":"rename","fileName":"a","newFileName":true})",
      // load: every argument is required, even one that never matters
      R"({"operation":"load","fileName":"a","inputFileName":"i","inputFileFormat":"butil","updateDuplicateRecord":false})",
      R"({"operation":"load","fileName":"a","inputFileName":"i","inputFileFormat":"csv","updateDuplicateRecord":false,"skipDuplicateRecord":true})",
      R"({"operation":"load","fileName":"a","inputFileName":"i","inputFileFormat":"butil","updateDuplicateRecord":0,"skipDuplicateRecord":true})",
      R"({"operation":"save","fileName":"a","outputFileName":"o","outputFileFormat":"text"})",
      R"({"operation":"save","fileName":"a","outputFileName":"o"})",
      R"({"operation":"rebuild"})",
  };
  for (const char *r : kRequests) {
    SCOPED_TRACE(r);
    EXPECT_STREQ(kobUtilExec(h, r), kParse);
    EXPECT_EQ(h->conn, nullptr);
  }
  kobUtilFree(h);
  kobUtilFree(nullptr);
}

// ---- commands against our server ----

class Standin {
 public:
  explicit Standin(const std::string &dir) {
    std::string pf = dir + "/port";
    mkdir((dir + "/data").c_str(), 0700);
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir + "/data", "--port", "0", "--port-file", pf};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream f(pf);
      if (!(f >> port_)) port_ = 0;
      if (!port_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Standin() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Standin(const Standin &) = delete;
  Standin &operator=(const Standin &) = delete;
  std::string name() const { return "#" + std::to_string(port_) + "@127.0.0.1"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The JSON of a reply, for its members in order.
std::vector<std::string> member_names(const std::string &reply) {
  std::vector<std::string> names;
  json_object *o = json_tokener_parse(reply.c_str());
  if (!o || !json_object_is_type(o, json_type_object)) return names;
  json_object_object_foreach(o, k, v) {
    (void)v;
    names.push_back(k);
  }
  json_object_put(o);
  return names;
}

class JsonUtility : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbjson-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG"}) unsetenv(v);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    server_ = std::make_unique<Standin>(dir_);
    std::ofstream(path("vexel.conf")) << "<config>\n<log file=\"" << path("vx.log")
                                      << "\"><error/><warning/></log>\n<instance server=\"" << server_->name()
                                      << "\" user=\"admin\" password=\"ADMIN\" connect=\"yes\"><file/></instance>\n"
                                         "</config>\n";
    setenv("VEXEL_CONF", path("vexel.conf").c_str(), 1);
    h_ = kobUtilNew();
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    kobUtilFree(h_);
    unsetenv("VEXEL_CONF");
    server_.reset();
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  std::string path(const std::string &n) const { return dir_ + "/" + n; }
  // An 80-byte file with one unique 10-byte key at offset 0, made through
  // the entry points.
  void make(const char *name) {
    int32_t inner = 0;
    ASSERT_EQ(vx_init(3, &inner), 1);
    ASSERT_EQ(vx_make(name, "", "", "80,80,1,0", "1,0,10,0", nullptr), 1) << *vxAstdlib_f_errno();
    vx_exit();
  }
  std::string exec(const std::string &request) {
    const char *r = kobUtilExec(h_, request.c_str());
    EXPECT_EQ(h_->conn, nullptr);  // each command ends its connection
    EXPECT_EQ(h_->conf, nullptr);
    return r ? r : "";
  }
  std::unique_ptr<Standin> server_;
  KOBUTIL *h_ = nullptr;
  std::string dir_;
};

TEST_F(JsonUtility, InfoAnswersTheMembersInTheirOrder) {
  make("f80");
  // Two commands on one handle: each starts and ends its own connection.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string r = exec(R"({"operation":"info","fileName":"f80"})");
    const std::vector<std::string> want = {
        "fileName", "fileType", "dataFileSize", "indexFileSize", "recordLength", "recordVariable",
        "dataFileMode", "indexFileMode", "recordCount", "fileMode", "fileMode2", "fileMode3",
        "recordCompressed", "fileHuge", "indexCount", "keys", "status"};
    std::vector<std::string> got = member_names(r);
    // deletedRecordCount comes only with the data file mode's bit 0x4.
    if (got.size() == want.size() + 1) got.erase(got.begin() + 9);
    EXPECT_EQ(got, want) << r;
    EXPECT_EQ(r.rfind(R"(,"status":"success"})"), r.size() - 20) << r;
    EXPECT_NE(r.find(R"("fileName":"f80","fileType":)"), std::string::npos) << r;
    struct stat st;
    ASSERT_EQ(stat(path("data/f80.dat").c_str(), &st), 0);
    EXPECT_NE(r.find(R"("dataFileSize":)" + std::to_string(st.st_size) + ","), std::string::npos) << r;
    EXPECT_NE(r.find(R"("recordLength":80,"recordVariable":false,)"), std::string::npos) << r;
    EXPECT_NE(r.find(R"("recordCount":0,)"), std::string::npos) << r;
    EXPECT_NE(r.find(R"("indexCount":1,"keys":[{"length":10,"type":0,"duplicated":false,"modifiable":true,)"
                     R"("nullValue":0,"segmentCount":1,"segments":[{"offset":0,"length":10,"type":0,"mode":0}]}])"),
              std::string::npos)
        << r;
    EXPECT_EQ(vxl_getthrdhandle(), -1);  // the thread layer is stopped again
  }
}

TEST_F(JsonUtility, ARuntimeOfTheSameThreadKeepsItsThreadLayer) {
  make("f80");
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  const int32_t handle = vxl_getthrdhandle();
  ASSERT_GE(handle, 0);
  std::string r = exec(R"({"operation":"info","fileName":"f80"})");
  EXPECT_NE(r.find(R"("status":"success")"), std::string::npos) << r;
  EXPECT_EQ(vxl_getthrdhandle(), handle);
  EXPECT_EQ(vx_make("g80", "", "", "80,80,1,0", "1,0,10,0", nullptr), 1) << *vxAstdlib_f_errno();
  vx_exit();
  EXPECT_EQ(vxl_getthrdhandle(), -1);
}

TEST_F(JsonUtility, RenameAndTheErrorRepliesOfFailures) {
  make("old");
  EXPECT_EQ(exec(R"({"operation":"rename","fileName":"old","newFileName":"new"})"), R"({"status":"success"})");
  std::string r = exec(R"({"operation":"info","fileName":"new"})");
  EXPECT_NE(r.find(R"("status":"success")"), std::string::npos) << r;
  // The old name is gone: the open's error words and message in the reply.
  r = exec(R"({"operation":"info","fileName":"old"})");
  EXPECT_EQ(r.find(R"({"status":"error","error":{"code":)"), 0u) << r;
  EXPECT_NE(r.find(R"("vexelCode":)"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("message":")"), std::string::npos) << r;
  EXPECT_EQ(h_->err.logical, 15) << r;  // "File not found"
  // An existing target is replaced only when asked; a mistyped optional
  // argument counts as false.
  make("other");
  r = exec(R"({"operation":"rename","fileName":"other","newFileName":"new","replaceExisting":"yes"})");
  EXPECT_EQ(r.find(R"({"status":"error")"), 0u) << r;
  EXPECT_EQ(exec(R"({"operation":"rename","fileName":"other","newFileName":"new","replaceExisting":true})"),
            R"({"status":"success"})");
  // A name the interface cannot hold whole is refused, not cut to another
  // file's name.
  const std::string longname(300, 'n');
  for (const char *op : {"info", "rebuild"}) {
    SCOPED_TRACE(op);
    r = exec(std::string(R"({"operation":")") + op + R"(","fileName":")" + longname + "\"}");
    EXPECT_EQ(r, std::string(R"({"status":"error","error":{"code":2,"vexelCode":0,"systemCode":0,"message":")") +
                     vxcb_error[2] + "\"}}");
  }
  // A configuration that cannot be read fails the start.
  setenv("VEXEL_CONF", path("none.conf").c_str(), 1);
  r = exec(R"({"operation":"info","fileName":"new"})");
  EXPECT_EQ(r, R"({"status":"error","error":{"code":32,"vexelCode":)" + std::to_string(h_->err.vexel) +
                   R"(,"systemCode":)" + std::to_string(h_->err.system) +
                   R"(,"message":"configuration file does not exist"}})");
}

TEST_F(JsonUtility, LoadRefusesLengthsItCannotStore) {
  make("f80");
  struct Case {
    const char *what;
    std::string text;
    const char *message;
  };
  const std::string too_long = "81," + std::string(81, 'a') + "\n10,bbbbbbbbbb\n";
  const Case kCases[] = {
      {"a length of zero", "0,\n", "Invalid record length in input file: %s"},
      {"longer than the file's records", too_long, "Invalid or corrupted input file: %s"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string in = path("input");
    std::ofstream(in, std::ios::binary) << c.text;
    std::string r = exec(R"({"operation":"load","fileName":"f80","inputFileName":")" + in +
                         R"(","inputFileFormat":"butil","updateDuplicateRecord":true,"skipDuplicateRecord":false})");
    char msg[512];
    snprintf(msg, sizeof msg, c.message, in.c_str());
    EXPECT_EQ(r, R"({"status":"error","error":{"code":2,"vexelCode":0,"systemCode":0,"message":")" +
                     std::string(msg) + "\"}}")
        << slurp(path("vx.log"));
  }
  // Nothing of them was stored.
  std::string r = exec(R"({"operation":"info","fileName":"f80"})");
  EXPECT_NE(r.find(R"("recordCount":0,)"), std::string::npos) << r;
  // A missing input file; an output file in a folder that is not there.
  r = exec(R"({"operation":"load","fileName":"f80","inputFileName":")" + path("none") +
           R"(","inputFileFormat":"butil","updateDuplicateRecord":false,"skipDuplicateRecord":false})");
  EXPECT_EQ(r, R"({"status":"error","error":{"code":1,"vexelCode":0,"systemCode":2,"message":"Error opening input file: )" +
                   path("none") + "\"}}");
  r = exec(R"({"operation":"save","fileName":"f80","outputFileName":")" + path("no/out") +
           R"(","outputFileFormat":"butil"})");
  EXPECT_EQ(r, R"({"status":"error","error":{"code":1,"vexelCode":0,"systemCode":2,"message":"Error opening output file: )" +
                   path("no/out") + "\"}}");
}

// The records written through the interface into the file, one per fill
// character.
void write_records(const char *name, const std::string &fills) {
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  void *fh = vx_open(name, 3, "80,80,1");
  ASSERT_NE(fh, nullptr) << *vxAstdlib_f_errno();
  for (char c : fills) {
    std::string rec(80, c);
    EXPECT_EQ(vx_write(fh, rec.data(), 80), 80) << c;  // the length written
  }
  vx_close(fh);
  vx_exit();
}

// A butil file of one 80-byte record per fill character.
void write_butil(const std::string &path, const std::string &fills) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (char c : fills) {
    std::string rec(80, c);
    EXPECT_EQ(vxcbButilWrite(f, rec.data(), 80), 1);
  }
  fclose(f);
}

// Save and load of records, copy, clone and rebuild: the interface's record
// calls, copy and maintenance.
TEST_F(JsonUtility, SaveLoadCopyAndRebuild) {
  make("f80");
  // A save of an empty file writes nothing.
  const std::string out = path("saved");
  std::string r = exec(R"({"operation":"save","fileName":"f80","outputFileName":")" + out +
                       R"(","outputFileFormat":"butil"})");
  EXPECT_EQ(r, R"({"recordCount":0,"status":"success"})") << slurp(path("vx.log"));
  EXPECT_EQ(slurp(out), "");
  write_records("f80", "123");
  r = exec(R"({"operation":"save","fileName":"f80","outputFileName":")" + out +
           R"(","outputFileFormat":"butil"})");
  EXPECT_EQ(r, R"({"recordCount":3,"status":"success"})");
  EXPECT_EQ(slurp(out), "80," + std::string(80, '1') + "\n80," + std::string(80, '2') + "\n80," +
                            std::string(80, '3') + "\n");
  // Loaded again, every record is a duplicate: rewritten in update mode,
  // counted when skipped, else rejected beside the input.
  struct Load {
    const char *flags, *want;
  };
  const std::string rej = out + ".rej";
  const std::string want_rejected =
      R"({"recordAddCount":0,"recordRejectCount":3,"recordRejectFileName":")" + rej + R"(","status":"success"})";
  const Load kLoads[] = {
      {R"("updateDuplicateRecord":true,"skipDuplicateRecord":false)",
       R"({"recordAddCount":0,"recordUpdateCount":3,"status":"success"})"},
      {R"("updateDuplicateRecord":false,"skipDuplicateRecord":true)",
       R"({"recordAddCount":0,"recordDuplicateCount":3,"status":"success"})"},
      {R"("updateDuplicateRecord":false,"skipDuplicateRecord":false)", want_rejected.c_str()},
  };
  for (const Load &l : kLoads) {
    SCOPED_TRACE(l.flags);
    r = exec(R"({"operation":"load","fileName":"f80","inputFileName":")" + out +
             R"(","inputFileFormat":"butil",)" + l.flags + "}");
    EXPECT_EQ(r, l.want) << slurp(path("vx.log"));
  }
  // Each rejected record: its 8-byte length in our byte order, then the bytes.
  const std::string text = slurp(rej);
  ASSERT_EQ(text.size(), 3u * (8 + 80));
  uint64_t n = 0;
  std::memcpy(&n, text.data(), 8);
  EXPECT_EQ(n, 80u);
  EXPECT_EQ(text.substr(8, 80), std::string(80, '1'));
  struct Case {
    const char *request;
  };
  const Case kCases[] = {
      {R"({"operation":"copy","fileName":"f80","newFileName":"c1"})"},
      {R"({"operation":"clone","fileName":"f80","newFileName":"c2","replaceExisting":true})"},
      {R"({"operation":"rebuild","fileName":"f80","purgeDuplicate":true,"deleteIndex":true})"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(exec(c.request), R"({"status":"success"})") << slurp(path("vx.log"));
  }
}

// A load over a file that holds some of its records: the new ones are
// added and each duplicate has its own outcome (rewritten, counted or
// rejected), the file then holding every record once.
TEST_F(JsonUtility, ALoadOverAFileHoldingSomeRecordsTellsEachDuplicate) {
  const std::string in = path("in.dat"), rej = path("in.rej");
  write_butil(in, "12345");
  struct Case {
    const char *file, *flags;
    std::string want;
  };
  const Case kCases[] = {
      {"l1", R"("updateDuplicateRecord":true,"skipDuplicateRecord":false)",
       R"({"recordAddCount":2,"recordUpdateCount":3,"status":"success"})"},
      {"l2", R"("updateDuplicateRecord":false,"skipDuplicateRecord":true)",
       R"({"recordAddCount":2,"recordDuplicateCount":3,"status":"success"})"},
      {"l3", R"("updateDuplicateRecord":false,"skipDuplicateRecord":false)",
       R"({"recordAddCount":2,"recordRejectCount":3,"recordRejectFileName":")" + rej + R"(","status":"success"})"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.flags);
    make(c.file);
    write_records(c.file, "135");  // the input's first, third and fifth
    EXPECT_EQ(exec(std::string(R"({"operation":"load","fileName":")") + c.file + R"(","inputFileName":")" + in +
                   R"(","inputFileFormat":"butil",)" + c.flags + "}"),
              c.want)
        << slurp(path("vx.log"));
    const std::string saved = path(std::string(c.file) + ".saved");
    EXPECT_EQ(exec(std::string(R"({"operation":"save","fileName":")") + c.file + R"(","outputFileName":")" + saved +
                   R"(","outputFileFormat":"butil"})"),
              R"({"recordCount":5,"status":"success"})");
    EXPECT_EQ(slurp(saved), slurp(in));  // in key order, each once
  }
  // The rejected ones, in input order.
  const std::string text = slurp(rej);
  ASSERT_EQ(text.size(), 3u * (8 + 80));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(text.substr(i * 88 + 8, 80), std::string(80, "135"[i])) << i;
}

}  // namespace
