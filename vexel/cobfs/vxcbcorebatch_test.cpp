// The core's batch write: records added up to a failing one, the positions
// of those added, and entries bounded by the request's data area.
#include "vxcbcoretest.h"

#include <sstream>

namespace {

using vxcb_test::CoreFile;
using vxcb_test::key10;

constexpr int32_t kEntry = 101;  // the header byte and the 100-byte record

class CoreBatch : public CoreFile {
 protected:
  // A batch request of the records with these keys, announcing count
  // records (the data area holds only those given).
  Request batch(const std::vector<std::string> &keys, int32_t count, int32_t env2) {
    Request q = request(VXFN_WRITE, 1, 0);
    q.bytes.assign(offsetof(VX_COMM_INPUT, var) + keys.size() * kEntry + 8, 0);
    q.bytes.resize(q.bytes.size() < sizeof(VX_COMM_INPUT) ? sizeof(VX_COMM_INPUT) : q.bytes.size());
    VX_COMM_INPUT *in = q.in();
    in->hdr.function = VXFN_WRITE, in->hdr.do_checksum = 'n', in->hdr.structver = vxcbStructverID();
    in->filno = filno_, in->filno16 = static_cast<int16_t>(filno_);
    in->maxlen = in->minlen = 100, in->rechdr = 1, in->keyno = 1, in->context = -1;
    in->env = 0x2000, in->env2 = env2, in->batrdy = count;
    for (size_t i = 0; i < keys.size(); ++i) {
      unsigned char *e = q.bytes.data() + offsetof(VX_COMM_INPUT, var) + i * kEntry;
      memset(e + 1, '.', 100);
      memcpy(e + 1, key10(keys[i]).data(), 10);
      memcpy(e + 11, "dd", 2);
    }
    // The request length ends with the last entry (rounded as the client does).
    q.bytes.resize(offsetof(VX_COMM_INPUT, var) + ((keys.size() * kEntry + 7) & ~size_t{7}));
    if (q.bytes.size() < sizeof(VX_COMM_INPUT)) q.bytes.resize(sizeof(VX_COMM_INPUT));
    return q;
  }
  Reply call_as(Request &q, int32_t room, int32_t remote) {
    Reply r;
    r.bytes.assign(static_cast<size_t>(room), 0);
    r.result = vxs_remote(q.bytes.data(), static_cast<int32_t>(q.bytes.size()), r.bytes.data(), room, &r.len, remote);
    return r;
  }
  size_t position_requests() {
    std::ifstream f(dir_ + "/trace");
    std::stringstream t;
    t << f.rdbuf();
    const std::string text = t.str();
    size_t n = 0;
    for (size_t at = text.find("fn=926 "); at != std::string::npos; at = text.find("fn=926 ", at + 1)) ++n;
    return n;
  }
  std::string keys() {
    Client c;
    std::string got;
    for (Reply r = step(c, 0x1000); r.result; r = step(c, 0x2000)) got += r.key()[0];
    return got;
  }
};

TEST_F(CoreBatch, RecordsUpToAFailingOneStayWithTheirPositions) {
  struct Case {
    const char *what;
    std::vector<std::string> keys;
    int32_t count, env2;
    int16_t logical;
    int32_t added;
    const char *file;  // the keys in the file afterwards
  };
  const Case kCases[] = {
      {"all added", {"A", "B", "C"}, 3, 0x1, 0, 3, "ABC"},
      {"a duplicate third", {"D", "E", "A", "F"}, 4, 0x1, 7, 2, "ABCDE"},
      {"fewer records than announced", {"F", "G"}, 3, 0x1, 2, 2, "ABCDEFG"},
      {"without positions", {"H"}, 1, 0, 0, 1, "ABCDEFGH"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    Request q = batch(k.keys, k.count, k.env2);
    Reply r = call(q, 104 + 8 * 8);
    EXPECT_EQ(r.out().hdr.err.logical, k.logical);
    if (k.logical != 2) {
      EXPECT_EQ(r.out().batadd, k.added);
    }
    if (k.env2 && k.logical != 2) {
      ASSERT_EQ(r.result, k.added * 8);
      // Each position is the record's: reading by it gives its key.
      for (int32_t i = 0; i < k.added; ++i) {
        int32_t pos;
        memcpy(&pos, r.bytes.data() + offsetof(VX_COMM_OUTPUT, var) + i * 8, 4);
        unsigned char rec[128];
        ASSERT_EQ(REDIREC(static_cast<FILNO>(filno_), pos, rec), 0) << i;
        EXPECT_EQ(rec[1], static_cast<unsigned char>(k.keys[static_cast<size_t>(i)][0]));
      }
    }
    EXPECT_EQ(keys(), k.file);
  }
}

// On the server the position of each record added comes from its add's
// reply, with no position request; the client's own run asks the server
// for each, as before. Either way reading by the position gives the record.
TEST_F(CoreBatch, PositionsOfAddedRecordsOnTheServerAndInTheClient) {
  struct Case {
    int32_t remote;
    std::vector<std::string> keys;
    size_t position_requests;  // one per record and one for the reply's own position in the client
  };
  const Case kCases[] = {{1, {"A", "B", "C"}, 0}, {0, {"D", "E", "F"}, 4}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.remote ? "remote" : "in the client");
    const size_t before = position_requests();
    Request q = batch(k.keys, static_cast<int32_t>(k.keys.size()), 0x1);
    Reply r = call_as(q, 104 + 8 * 8, k.remote);
    ASSERT_EQ(r.out().hdr.err.logical, 0);
    ASSERT_EQ(r.result, static_cast<int32_t>(k.keys.size()) * 8);
    for (size_t i = 0; i < k.keys.size(); ++i) {
      int32_t pos, posh;
      memcpy(&pos, r.bytes.data() + offsetof(VX_COMM_OUTPUT, var) + i * 8, 4);
      memcpy(&posh, r.bytes.data() + offsetof(VX_COMM_OUTPUT, var) + i * 8 + 4, 4);
      EXPECT_EQ(posh, 0) << i;
      unsigned char rec[128];
      ASSERT_EQ(REDIREC(static_cast<FILNO>(filno_), pos, rec), 0) << i;
      EXPECT_EQ(rec[1], static_cast<unsigned char>(k.keys[i][0])) << i;
    }
    EXPECT_EQ(position_requests() - before, k.position_requests);
  }
  EXPECT_EQ(keys(), "ABCDEF");
}

}  // namespace
