// The later engine calls against vexel-standin: every new extended
// service and record-by-position call reaches the server with its code
// (the stand-in answers those it does not serve with 454 and lives on),
// and PUTFIL changes the mode a set is held in.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

struct Set {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  explicit Set(const char *name, COUNT mode = 0) {
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1, f.dreclen = 40, f.dfilmod = mode, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  }
};

std::string last_line(const std::string &t) {
  size_t end = t.size() && t.back() == '\n' ? t.size() - 1 : t.size();
  size_t at = t.rfind('\n', end ? end - 1 : 0);
  return t.substr(at == std::string::npos ? 0 : at + 1, end - (at == std::string::npos ? 0 : at + 1));
}

class VxStandInServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s_.name().c_str()), 0);
    ASSERT_EQ(CREIFILX8(&set_.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    dat_ = set_.f.tfilno;
  }
  void TearDown() override { STPUSR(); }
  StandIn s_{{"--attributes", "0x1089048"}};  // with the system queues and notifications (0x8000)
  Set set_{"svc", 0x1};
  FILNO dat_ = -1;
};

// Each call is sent (the trace's last line names it); a sub-function with
// a packing row is never refused before sending.
TEST_F(VxStandInServices, EveryNewCallReachesTheServer) {
  char buf[64] = {};
  int32_t len = sizeof buf, n = 0;
  int64_t t1 = 0, t2 = 0;
  const FILNO dat = dat_, key = dat_ + 1;
  struct Case {
    const char *what, *want;  // want: the words of the request's trace line
    std::function<void()> call;
  };
  const Case kCases[] = {
      {"XFMKSEGDEF", "fn=9899 fl=1 lg=3 sz=16 ol=16 md=3 ", [&] { XFMKSEGDEF(1, buf, 3, 0, buf, 16); }},
      {"VXASYNC", "md=7 hw=2 ", [&] { VXASYNC(1, 2, 16, buf); }},
      {"vxCLSNAM", "md=11 ", [&] { vxCLSNAM("svc.dat", "pw"); }},
      {"vxNotify", "md=19 hw=3 data=01000000020000000400000005000000", [&] { vxNotify(1, 2, 3, 4, 5); }},
      {"vxFILWCD", "md=33 ", [&] { len = sizeof buf, vxFILWCD("s*", 1, buf, &len); }},
      {"vxUPDTICU", "md=36 ", [&] { vxUPDTICU("svc.dat", nullptr); }},
      {"vxReplMasterControl", "fn=9899 fl=1 lg=7 ", [&] { vxReplMasterControl(1, (void *)7); }},
      {"vxDISTINCTestXtd", "md=46 ", [&] { vxDISTINCTestXtd(key, 1, buf, &n); }},
      {"vxDISTINCTsetXtd", "md=47 hw=1 ", [&] { vxDISTINCTsetXtd(key, 1, 1, buf, &n); }},
      {"vxMEMSTAT", "md=54 ", [&] { vxMEMSTAT(2, buf); }},
      {"vxSETCOMPRESS", "md=55 ", [&] { vxSETCOMPRESS(1, 1, "lz", nullptr, 0); }},
      {"AllocFTSearch", "md=63 ", [&] { AllocFTSearch(dat, 1, "word", 0, nullptr); }},
      {"FirstInFT", "md=63 ", [&] { len = sizeof buf, FirstInFT(dat, buf, &len); }},
      {"FreeFTSearch", "md=63 ", [&] { FreeFTSearch(dat); }},
      {"vxReplLogFileResync", "md=67 data=7200", [&] { vxReplLogFileResync("r"); }},
      {"vxGetAccountExpirationTime", "md=68 ", [&] { vxGetAccountExpirationTime("alice", &t1, &t2); }},
      {"UpdateRecordOffsetForKey", "md=70 ", [&] { UpdateRecordOffsetForKey(key, const_cast<char *>("K0000001"), 5); }},
      {"vxSyncReplControl", "md=72 ", [&] { vxSyncReplControl("op"); }},
      {"vxFILELIST", "md=80 ", [&] { vxFILELIST("svc.dat", nullptr, nullptr, nullptr, 0, 1); }},
      {"vxPlugin", "md=87 ", [&] { n = sizeof buf, vxPlugin(vxPLUGIN_START, "p", buf, &n); }},
      {"REDREC", "fn=2622 ", [&] { REDREC(dat, 1, buf); }},
      {"WRTREC", "fn=575 ", [&] { WRTREC(dat, 1, buf); }},
      {"RETREC", "fn=577 ", [&] { RETREC(dat, 1); }},
      {"NEWREC", "fn=671 ", [&] { NEWREC(dat); }},
      {"WRTVREC", "fn=1596 ", [&] { WRTVREC(dat, 1, buf, 40); }},
      {"RDVREC", "fn=3645 ", [&] { RDVREC(dat, 1, buf, sizeof buf); }},
      {"RETVREC", "fn=578 ", [&] { RETVREC(dat, 1); }},
      {"NEWVREC", "fn=1742 ", [&] { NEWVREC(dat, 40); }},
      {"TSTVREC", "fn=1729 ", [&] { TSTVREC(dat, 40); }},
      {"GTVLEN", "fn=1716 ", [&] { GTVLEN(dat, 1); }},
      {"UPDCURI", "fn=258 ", [&] { UPDCURI(dat, 1); }},
      {"TESTHUGE", "fn=35 ", [&] { TESTHUGE(dat); }},
      {"reset_cur", "fn=2883 ", [&] { reset_cur(key, 0, 1, buf); }},
      {"reset_cur2", "fn=3042 ", [&] { len = sizeof buf, reset_cur2(key, 0, 1, buf, &len); }},
      {"vxaddusr", "fn=295 ", [&] { vxaddusr(dat, buf); }},
      {"RBLIFILX", "fn=8542 ", [&] { RBLIFILX(&set_.f, nullptr, nullptr, 0, nullptr, nullptr); }},
      {"CMPIFILX8", "fn=8549 ", [&] { CMPIFILX8(&set_.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    c.call();
    std::string l = last_line(s_.trace());
    EXPECT_NE(l.find(c.want), std::string::npos) << l;
    ASSERT_TRUE(s_.alive());
  }
  // the connection still serves
  EXPECT_EQ(DATENT(dat), 0);
}

// PUTFIL: a set made exclusive keeps others out; made shared, another
// connection opens it beside; exclusive again while the other holds it is
// 12, and 0 once it let go.
TEST_F(VxStandInServices, PutfilChangesTheModeTheSetIsHeldIn) {
  std::atomic<int> step{0};
  int first = -1, second = -1;
  auto open_other = [&]() {
    Set o("svc", 0x1);
    return OPNIFIL(&o.f);
  };
  ASSERT_EQ(PUTFIL(dat_, 0), 0);  // exclusive
  std::thread t([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s_.name().c_str()) != 0) return;
    first = open_other();
    step = 1;
    while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    second = open_other();
    step = 3;
    while (step != 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    STPUSR();
    step = 5;
  });
  while (step != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(first, 12) << "held exclusively";
  EXPECT_EQ(PUTFIL(dat_, 0x1), 0);  // shared
  step = 2;
  while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(second, 0) << "opened beside the shared holder";
  EXPECT_EQ(PUTFIL(dat_, 0), 12);
  step = 4;
  while (step != 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.join();
  EXPECT_EQ(PUTFIL(dat_, 0), 0);
  EXPECT_EQ(PUTFIL(30, 0x1), 26);
}

}  // namespace
