// Test fixture of the core's record operations: our server on a port chosen
// at run time, and on the test's own connection a 100-byte file (behind a
// one-byte record header) with a unique key on bytes 0-9 and a key with
// duplicates on bytes 10-13, opened shared.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxsess.h"

namespace vxcb_test {

class CoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbseq-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string pf = dir_ + "/port";
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_, "--port", "0", "--port-file", pf,
                                     "--trace", dir_ + "/trace"};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    int port = 0;
    for (int i = 0; i < 1000 && !port; ++i) {
      std::ifstream f(pf);
      if (!(f >> port)) port = 0;
      if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string server = "#";
    server += std::to_string(port);
    server += "@127.0.0.1";
    server_ = std::move(server);
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server_.c_str()), 0);
    auto m = std::make_unique<VX_MAKE2_INPUT>();
    memset(m.get(), 0, sizeof *m);
    m->hdr.function = VXFN_MAKE, m->hdr.do_checksum = 'n', m->hdr.structver = vxcbStructverID();
    strcpy(m->make.name, "seq");
    m->make.minlen = m->make.maxlen = 100;
    m->make.nkeys = 2;
    m->make.key[0].nsegs = 1, m->make.key[0].seg[0] = {0, 10, 0, 0};
    m->make.key[1].type = 1, m->make.key[1].nsegs = 1, m->make.key[1].seg[0] = {10, 4, 0, 0};
    m->make.signconv = 'M';
    m->srlsegsiz = 4;
    strcpy(m->datext, ".dat"), strcpy(m->idxext, ".idx");
    VX_MAKE2_OUTPUT mo{};
    int32_t len = 0;
    ASSERT_EQ(vxs_remote(m.get(), sizeof *m, &mo, sizeof mo, &len, 0), 1) << mo.hdr.err.logical;
    filno_ = OPNRFIL(-1, "seq.dat", 1);
    ASSERT_GE(filno_, 0);
    in_.filno = filno_, in_.maxlen = in_.minlen = 100, in_.rechdr = 1;
  }
  void TearDown() override {
    if (filno_ >= 0) CLRFIL(static_cast<FILNO>(filno_));
    STPUSR();
    vxThrdTerm();
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  // Adds the record whose key is key (10 bytes) and duplicate key dup (4
  // bytes), the rest fill; its position.
  int32_t add(const std::string &key, const std::string &dup, char fill = '.') {
    unsigned char rec[128];
    memset(rec, fill, sizeof rec);
    rec[0] = 0;
    memcpy(rec + 1, key.data(), key.size() < 10 ? key.size() : 10);
    memcpy(rec + 11, dup.data(), dup.size() < 4 ? dup.size() : 4);
    VX_COMM_OUTPUT out{};
    EXPECT_EQ(vxs_ADDREC(&in_, &out, rec, 100, 0), 0) << key;
    return GETCURP(static_cast<FILNO>(filno_));
  }

  // A record request of function fn with key bytes in its data area.
  struct Request {
    std::vector<unsigned char> bytes;
    VX_COMM_INPUT *in() { return reinterpret_cast<VX_COMM_INPUT *>(bytes.data()); }
  };
  Request request(uint8_t fn, int16_t keyno, int32_t keytype, const std::string &key = "") {
    Request r;
    r.bytes.assign(offsetof(VX_COMM_INPUT, var) + key.size() + 16, 0);
    VX_COMM_INPUT *in = r.in();
    in->hdr.function = fn, in->hdr.do_checksum = 'n', in->hdr.structver = vxcbStructverID();
    in->filno = filno_, in->filno16 = static_cast<int16_t>(filno_);
    in->maxlen = in->minlen = 100, in->rechdr = 1;
    in->keyno = keyno, in->context = -1, in->keytype = keytype;
    in->keylen = static_cast<int16_t>(key.size());
    memcpy(r.bytes.data() + offsetof(VX_COMM_INPUT, var), key.data(), key.size());
    return r;
  }
  struct Reply {
    int32_t result = 0, len = 0;
    std::vector<unsigned char> bytes;
    const VX_COMM_OUTPUT &out() const { return *reinterpret_cast<const VX_COMM_OUTPUT *>(bytes.data()); }
    // The program's key bytes of the record in the reply (behind its header).
    std::string key() const {
      return std::string(reinterpret_cast<const char *>(bytes.data()) + offsetof(VX_COMM_OUTPUT, var) + 1, 10);
    }
    std::string data(size_t n) const {
      return std::string(reinterpret_cast<const char *>(bytes.data()) + offsetof(VX_COMM_OUTPUT, var), n);
    }
  };
  Reply call(Request &q, int32_t room = 1024) {
    Reply r;
    r.bytes.assign(static_cast<size_t>(room), 0);
    r.result = vxs_remote(q.bytes.data(), static_cast<int32_t>(q.bytes.size()), r.bytes.data(), room, &r.len, 0);
    return r;
  }
  // The client's side of the position state: the reply's state goes into
  // the next request, as the interface layer keeps it.
  struct Client {
    int32_t env = 0x8000000;  // an open file's position is undefined
    int32_t offset = 0, offseth = 0, recnum = 0;
    int16_t keyno = 1;
    void take(const Reply &r) {
      env = r.out().env & ~0xFFFFF;
      keyno = r.out().keyno;
      offset = r.out().record, offseth = r.out().recordh, recnum = r.out().recnum;
    }
    void put(Request &q) const {
      q.in()->env = (q.in()->env & 0xFFFFF) | env;
      q.in()->current_offset = offset, q.in()->current_offseth = offseth, q.in()->current_recnum = recnum;
    }
  };
  // One sequential read of operation op on key keyno with the client's state.
  Reply step(Client &c, int32_t op, int16_t keyno = -1, int32_t env2 = 0) {
    Request q = request(VXFN_NEXTPREV, keyno < 0 ? c.keyno : keyno, op);
    c.put(q);
    q.in()->env2 = env2;
    Reply r = call(q);
    c.take(r);
    return r;
  }

  std::string dir_, server_;
  pid_t pid_ = -1;
  int32_t filno_ = -1;
  VX_COMM_INPUT in_{};
};

// The ten-byte key of a short name.
inline std::string key10(const std::string &k) {
  std::string key = k;
  key.append(10 - k.size(), ' ');
  return key;
}

}  // namespace vxcb_test
