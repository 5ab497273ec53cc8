// Batch reads against record-at-a-time reads from vexel-standin over
// loopback: N records read in physical order with BATSETX, and the same
// records with one NXTREC each.
//   batch_bench STANDIN_PROGRAM [N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "serverproc.h"
#include "vexel/vxbatch.h"
#include "vexel/vxfile.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

constexpr int kRec = 64;

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: batch_bench STANDIN_PROGRAM [N]\n");
    return 2;
  }
  long n = argc > 2 ? std::atol(argv[2]) : 100000;
  char tmpl[] = "/tmp/batch-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  bench::Server srv = bench::start_server(argv[1], dir);
  char name[64];
  std::snprintf(name, sizeof name, "#%d@127.0.0.1", srv.port);
  int rc = INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", name);
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("bench");
  f.dfilno = -1, f.dreclen = kRec, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  if (!rc) rc = CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  const FILNO dat = f.tfilno;
  // The records, inserted in batches of 1,000.
  std::vector<unsigned char> ins(20 + 1000 * kRec);
  for (long i = 0; !rc && i < n; i += 1000) {
    long k = n - i < 1000 ? n - i : 1000;
    std::memset(ins.data(), 0, 20);
    int32_t cnt = (int32_t)k;
    std::memcpy(ins.data() + 8, &cnt, 4);  // the head's third word
    for (long j = 0; j < k; j++) {
      char *r = (char *)ins.data() + 20 + j * kRec;
      std::snprintf(r, kRec, "%08ld record %ld", i + j, i + j);
    }
    rc = BATSETX(dat, ins.data(), nullptr, (VRLEN)(k * kRec), 0x200006);
  }
  if (rc) {
    std::fprintf(stderr, "batch_bench: set-up failed: %d\n", rc);
    bench::stop_server(srv);
    return 1;
  }
  // Batches of about 64 KiB of entries.
  std::vector<unsigned char> buf(1000 * (4 + kRec));
  struct {
    LONG btotal, bavail, breturn, hi, lo;
  } q{};
  auto t0 = std::chrono::steady_clock::now();
  long got = 0;
  for (int16_t e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), 0x390803); e == 0;
       e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT))
    got += q.breturn;
  double batch = since(t0);
  char rec[kRec];
  t0 = std::chrono::steady_clock::now();
  long one = 0;
  for (int16_t e = FRSREC(dat, rec); e == 0; e = NXTREC(dat, rec)) one++;
  double single = since(t0);
  CLIFIL(&f);
  STPUSR();
  bench::stop_server(srv);
  std::string cmd = "rm -rf " + dir;
  (void)!std::system(cmd.c_str());
  std::printf("batch_bench: %ld records, BATSETX %.3f s (%ld read), NXTREC %.3f s (%ld read), ratio %.3f\n", n,
              batch, got, single, one, batch / single);
  return got == n && one == n ? 0 : 1;
}
