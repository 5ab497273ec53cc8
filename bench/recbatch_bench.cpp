// The record API's read batch against record-at-a-time reads from
// vexel-standin over loopback: N records of one table read through one
// read batch (vxdbNextBatch) and through one vxdbNextRecord each.
//   recbatch_bench STANDIN_PROGRAM [N]
// Fails when a record is missing or the batch takes more than a fifth of
// the time of the single reads.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "serverproc.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbbtch.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace {

// The steady clock does not jump when the system time is set, so the two timings stay comparable.
double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int fail(const char *what, VXDBRET e) {
  std::fprintf(stderr, "recbatch_bench: %s failed: %d\n", what, e);
  return 1;
}

// Fills a new table with n records, reads it back twice through the same record handle and
// compares the times. Returns 0 only when both passes counted n records and the batch was fast
// enough; an early return leaves the handles to the caller's vxThrdTerm.
int run(const std::string &server, long n) {
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  if (!s || st) return fail("session", st);
  VXDBRET e = vxdbLogon(s, server.c_str(), "admin", "ADMIN");
  if (e) return fail("logon", e);
  VXHANDLE t = vxdbAllocTable(s);
  // A null table gives a null amount here, so the next check covers both calls.
  VXHANDLE amount = t ? vxdbAddField(t, "AMOUNT", VX_INT4, 4) : nullptr;
  if (!amount || !vxdbAddField(t, "NAME", VX_FSTRING, 40)) return fail("fields", vxdbGetError(s));
  VXHANDLE ix = vxdbAddIndex(t, "byamount", 0, 0, 0);
  if (!ix || !vxdbAddSegment(ix, amount, VXSEG_REGSEG)) return fail("index", vxdbGetError(s));
  // The || stops at the first nonzero code, so e holds the error of the call that failed.
  if ((e = vxdbCreateTable(t, "bench", VXCREATE_NORMAL)) || (e = vxdbOpenTable(t, "bench", VXOPEN_NORMAL)))
    return fail("table", e);
  VXHANDLE r = vxdbAllocRecord(t);
  if (!r) return fail("record", vxdbGetError(s));
  if ((e = vxdbSetBatch(r, VXBATCH_INSERT, 0, 0))) return fail("insert batch", e);
  for (long i = 0; i < n; i++) {
    char name[41];
    std::snprintf(name, sizeof name, "record %ld", i);
    // Fields are numbered from 0 in the order they were added: 0 is AMOUNT, 1 is NAME.
    if ((e = vxdbClearRecord(r)) || (e = vxdbSetFieldAsSigned(r, 0, static_cast<int32_t>(i))) ||
        (e = vxdbSetFieldAsString(r, 1, name)) || (e = vxdbInsertBatch(r)))
      return fail("insert", e);
  }
  if ((e = vxdbEndBatch(r))) return fail("end of the inserts", e);
  if ((e = vxdbSetDefaultIndex(r, 0))) return fail("default index", e);

  // The clock runs from before the batch is set until after it is ended, so its setup and teardown
  // count against it.
  auto t0 = std::chrono::steady_clock::now();
  long batch = 0;
  if ((e = vxdbSetBatch(r, VXBATCH_READINDEX, 0, 0))) return fail("read batch", e);
  while ((e = vxdbNextBatch(r)) == VXDBRET_OK) batch++;
  // The loop stops on any nonzero code; 428 is the one taken as the normal end, and the single
  // reads below expect 101 instead.
  if (e != 428) return fail("next in batch", e);
  if ((e = vxdbEndBatch(r))) return fail("end of the read batch", e);
  const double tb = since(t0);

  t0 = std::chrono::steady_clock::now();
  long single = 0;
  for (e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) single++;
  const double ts = since(t0);
  if (e != 101) return fail("next record", e);

  (void)vxdbFreeTable(t);
  (void)vxdbFreeSession(s);
  std::printf("recbatch_bench: %ld records, read batch %.3f s (%ld read), vxdbNextRecord %.3f s (%ld read), "
              "ratio %.3f\n",
              n, tb, batch, ts, single, tb / ts);
  if (batch != n || single != n) return 1;
  // With single reads of 1.0 s, a batch of 0.20 s passes and one of 0.25 s fails.
  if (tb > ts / 5) {
    std::fprintf(stderr, "recbatch_bench: the batch took more than a fifth of the single reads\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: recbatch_bench STANDIN_PROGRAM [N]\n");
    return 2;
  }
  const long n = argc > 2 ? std::atol(argv[2]) : 10000;
  // mkdtemp overwrites the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/recbatch-bench-XXXXXX";
  const char *made = mkdtemp(tmpl);
  if (!made) return 1;
  std::string dir = made;
  bench::Server srv = bench::start_server(argv[1], dir);
  // Stays 1 when the server wrote no port, so that run fails too.
  int rc = 1;
  if (srv.port) {
    char name[64];
    std::snprintf(name, sizeof name, "#%d@127.0.0.1", srv.port);
    rc = run(name, n);
  }
  vxThrdTerm();
  bench::stop_server(srv);
  // stop_server has waited for the process to exit, so it no longer writes here.
  std::string cmd = "rm -rf " + dir;
  (void)!std::system(cmd.c_str());
  return rc;
}
