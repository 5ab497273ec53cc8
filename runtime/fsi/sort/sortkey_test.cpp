// Both ways: the normalised keys' memcmp order against the comparators'
// order for every key form, both directions, a collating table and the
// low-nibble digit setting; and whole sorts through the engine, on one
// thread and on several, against a stable sort by the comparators.
#include "runtime/fsi/sort/sortkey.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/convert/testutil.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/stop.h"
#include "runtime/fsi/sort/zaksm.h"

namespace {

using namespace cobexec::zaksm;
using Bytes = std::vector<unsigned char>;

// Makes memcmp results comparable with the -1, 0 and 1 of by_comparators.
int sgn(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Bytes where the comparators' rules turn: sign nibbles C, D, F and B,
// sign bits, digits and their zones, the separate signs, the embedded-sign
// letters; the rest of the values at random.
Bytes draw(uint32_t &seed, size_t n) {
  static const unsigned char kEdges[] = {0x00, 0x01, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x1D, 0x2B, 0x2D, 0x30,
                                         0x31, 0x35, 0x39, 0x3D, 0x40, 0x7F, 0x80, 0x81, 0xD0, 0xF1, 0xFD,
                                         0xFF, '{', '}', 'A', 'I', 'J', 'R', 'a', 'z', 'p', 'y'};
  // A linear congruential generator: the arithmetic wraps in unsigned, and the same seed repeats
  // the same records. The shift drops the lowest bits, which repeat in short cycles.
  auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  Bytes b(n);
  // About three bytes in four come from the table and the rest are arbitrary, so sign and zone
  // edges meet often and invalid digits turn up too.
  for (auto &c : b) c = rnd() % 4 ? kEdges[rnd() % sizeof kEdges] : static_cast<unsigned char>(rnd());
  return b;
}

// Installs si and cvt as the state that both the comparators and KeyPlan::plan read, so the two
// sides of a comparison work from the same table and settings.
class SortKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cobexec::testing::start_convert();
    cvt = cobexec::testing::settings();
    cobexec::set_running_cvt(&cvt);
    Azaksm_current_sort = &si;
    // Folds case and gives several bytes one weight.
    for (int i = 0; i < 256; i++) fold[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : (i >= 0xF0 ? 0xF0 : i));
  }
  void TearDown() override {
    // Ends the engine while si, which it was started with, is still alive and still the current
    // sort.
    engine().end();
    Azaksm_current_sort = nullptr;
    cobexec::set_running_cvt(nullptr);
  }
  // The comparator is left null; a test has to choose it before planning, or the key is passed
  // over like one of size 0.
  static SortKey key(int type, uint32_t offset, int64_t size, bool ascending, int digits = 0) {
    SortKey k{};
    k.ascending = ascending;
    k.offset = offset;
    k.operand.type = static_cast<uint8_t>(type);
    k.operand.size = size;
    k.operand.digits = static_cast<int16_t>(digits);
    k.numeric = cobexec::is_numeric_type(type);
    return k;
  }
  // The comparators' order of two records over si's keys.
  int by_comparators(const unsigned char *a, const unsigned char *b) {
    // The first key that does not tie decides. The result is reduced to a sign before a descending
    // key negates it, and keys without a comparator are skipped, as in the plan.
    for (int i = 0; i < si.num_keys; i++) {
      const SortKey &k = si.keys[i];
      if (!k.compare) continue;
      int r = sgn(k.compare(a + k.offset, b + k.offset, &k));
      if (r) return k.ascending ? r : -r;
    }
    return 0;
  }
  CvtInfo cvt{};
  SortInfo si{};
  unsigned char fold[256];
};

TEST_F(SortKeyTest, MemcmpOfNormalisedKeysIsTheComparatorsOrder) {
  struct Case {
    const char *what;
    int type;
    bool collating, lenient;
  };
  const Case kCases[] = {
      {"alphanumeric", OP_ALPHANUM, false, false},
      {"alphanumeric, collating table", OP_ALPHANUM, true, false},
      {"unsigned packed", OP_PACKED_NOSIGN, false, false},
      {"unsigned NCU", OP_NCU, false, false},
      {"unsigned big-endian", OP_NBU, false, false},
      {"unsigned little-endian", OP_NNU, false, false},
      {"signed little-endian", OP_NNS, false, false},
      {"signed big-endian", OP_NBS, false, false},
      {"signed packed", OP_NPS, false, false},
      {"signed packed NPP", OP_NPP, false, false},
      {"NCS", OP_NCS, false, false},
      {"unsigned display", OP_NSU, false, false},
      {"unsigned display, low nibbles", OP_NSU, false, true},
      {"trailing separate sign", OP_NSS, false, false},
      {"trailing separate sign, low nibbles", OP_NSS, false, true},
      {"leading separate sign", OP_NSS_LEADING, false, false},
      {"trailing embedded sign", OP_NIS, false, false},
      {"trailing embedded sign, low nibbles", OP_NIS, false, true},
      {"leading embedded sign", OP_NIS_LEADING, false, false},
      {"leading embedded sign, low nibbles", OP_NIS_LEADING, false, true},
  };
  uint32_t seed = 2024;
  for (const Case &c : kCases) {
    // Size 1 is the edge case: a separate sign then has no digits beside it, and an embedded sign
    // shares its byte with the only digit.
    for (int64_t size : {1, 2, 4}) {
      for (bool ascending : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + " size " + std::to_string(size) + (ascending ? " ascending" : " descending"));
        cvt.flags = static_cast<uint16_t>(c.lenient ? (cvt.flags | CVT_LENIENT_DIGITS) : (cvt.flags & ~CVT_LENIENT_DIGITS));
        // The key starts at offset 1 and each record is size + 2 bytes long, so random bytes lie
        // on both sides and a wrong offset or length would show up as a mismatch.
        SortKey k = key(c.type, 1, size, ascending);
        // The table and the digit flag must be in place before plan() runs, because the plan
        // copies them into its own maps.
        si.collating = c.collating ? fold : nullptr;
        k.compare = Azaksm_choose_compare(&k, c.collating, 1);
        // With the by-value comparator nothing would be normalised, and there would be no key
        // bytes to compare.
        ASSERT_NE(k.compare, &Azaksm_compare_any_numeric);
        si.keys = &k;
        si.num_keys = 1;
        KeyPlan plan;
        plan.plan(&si);
        ASSERT_EQ(plan.covered(), 1);
        std::vector<Bytes> recs, norm;
        for (int i = 0; i < 160; i++) {
          Bytes r = draw(seed, static_cast<size_t>(size) + 2);
          Bytes n(plan.width());
          plan.make(r.data(), static_cast<uint32_t>(r.size()), n.data());
          recs.push_back(r);
          norm.push_back(n);
        }
        // Compares all 160 x 160 pairs, both ways round and each record with itself, so ties and
        // symmetry are covered too. Only the first three mismatches of a case are printed.
        int mismatches = 0;
        for (size_t i = 0; i < recs.size(); i++)
          for (size_t j = 0; j < recs.size(); j++) {
            int want = by_comparators(recs[i].data(), recs[j].data());
            int got = sgn(std::memcmp(norm[i].data(), norm[j].data(), plan.width()));
            if (want != got && mismatches++ < 3)
              ADD_FAILURE() << "records " << i << " and " << j << ": comparators " << want << ", keys " << got;
          }
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

TEST_F(SortKeyTest, PlanStopsAtTheFirstKeyComparedByValue) {
  SortKey keys[3] = {key(OP_NPS, 0, 2, true), key(OP_NSS, 2, 3, true, 2), key(OP_ALPHANUM, 5, 4, true)};
  keys[0].compare = Azaksm_choose_compare(&keys[0], 0, 1);
  // The last argument 0 selects the by-value comparator, which has no normalised form. The plan
  // must stop here although the third key could be normalised: a later key in the byte string
  // would decide before this one.
  keys[1].compare = Azaksm_choose_compare(&keys[1], 0, 0);  // by value
  keys[2].compare = Azaksm_choose_compare(&keys[2], 0, 1);
  si.keys = keys;
  si.num_keys = 3;
  KeyPlan plan;
  plan.plan(&si);
  EXPECT_EQ(plan.covered(), 1);
  EXPECT_EQ(plan.width(), 3u) << "sign byte, the first byte, the last byte's high nibble";
  EXPECT_FALSE(plan.thread_safe()) << "the value comparison uses the interpreter's operands";

  // The first key fills all 128 bytes, so one more byte would make 129 and the second key stays
  // with its comparator.
  SortKey wide[2] = {key(OP_ALPHANUM, 0, KeyPlan::kMaxWidth, true), key(OP_ALPHANUM, 0, 1, true)};
  SortKey zero = key(OP_NPS, 0, 0, true);
  for (SortKey &k : wide) k.compare = Azaksm_choose_compare(&k, 0, 1);
  // The zero key keeps a null comparator. covered() is an index into the keys and not a number of
  // parts, so passing over key 0 and holding key 1 gives 2.
  SortKey set[3] = {zero, wide[0], wide[1]};
  si.keys = set;
  // The plan object is used a second time, so parts, width and the thread flag of the first plan
  // must be reset; the flag was false and has to come back true, since the uncovered key uses
  // memcmp.
  plan.plan(&si);
  EXPECT_EQ(plan.covered(), 2) << "a key of size 0 is passed over; the key past the width is not held";
  EXPECT_EQ(plan.width(), KeyPlan::kMaxWidth);
  EXPECT_TRUE(plan.thread_safe());
}

TEST_F(SortKeyTest, KeyPastAShortRecordSeesSpaces) {
  SortKey k = key(OP_ALPHANUM, 2, 4, true);
  k.compare = Azaksm_choose_compare(&k, 0, 1);
  si.keys = &k;
  si.num_keys = 1;
  KeyPlan plan;
  plan.plan(&si);
  // With length 3 only 'c' lies inside the key at offset 2, and three spaces follow; the 'd'
  // behind it in the array must not be read. With length 1 the record ends before the key starts,
  // so all four bytes are spaces.
  const unsigned char rec[] = "abcd";
  Bytes out(4);
  plan.make(rec, 3, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), "c   ");
  plan.make(rec, 1, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), "    ");
}

// Whole sorts: the engine's order against a stable sort of the records by
// the comparators, which is what the order must be whatever the path.
class EngineBothWays : public SortKeyTest {
 protected:
  void SetUp() override {
    SortKeyTest::SetUp();
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/sortkey_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    SortKeyTest::TearDown();
    // rmdir removes only an empty directory, so it comes after the base class has ended the engine
    // and with it the merge files.
    rmdir(dir.c_str());
  }
  // One whole sort in the order the engine needs: start, add each record, finish, then next until
  // it returns 0. The settings come by value, so setting dir here does not reach the caller.
  std::vector<Bytes> run(const std::vector<Bytes> &in, Settings s, uint32_t max) {
    Engine &e = engine();
    s.dir = dir;
    EXPECT_EQ(e.start(&si, max, s), 0u);
    for (const Bytes &r : in) e.add(r.data(), static_cast<uint32_t>(r.size()));
    e.finish();
    EXPECT_EQ(si.error, 0u);
    std::vector<Bytes> out;
    // next returns the record's length plus one, so 0 can mean the end; the loop takes the one off
    // again. The buffer must hold the longest record.
    Bytes buf(max);
    while (long n = e.next(buf.data())) out.emplace_back(buf.begin(), buf.begin() + (n - 1));
    EXPECT_EQ(si.error, 0u);
    return out;
  }
  // Takes its input by value and sorts the copy; records with equal keys keep their input order,
  // which is what the engine's result is held against.
  std::vector<Bytes> expected(std::vector<Bytes> in) {
    std::stable_sort(in.begin(), in.end(),
                     [this](const Bytes &a, const Bytes &b) { return by_comparators(a.data(), b.data()) < 0; });
    return in;
  }
  std::string dir;
};

TEST_F(EngineBothWays, EverySortPathGivesTheComparatorsStableOrder) {
  constexpr uint32_t kMax = 24;
  // Few distinct keys, so that ties decide much; a serial number at the end
  // tells every record apart.
  auto records = [](int count, uint32_t seed) {
    std::vector<Bytes> in;
    for (int i = 0; i < count; i++) {
      Bytes r = draw(seed, kMax);
      // The mask leaves bits 0, 1 and 4, so the first byte has only eight possible values and many
      // records share it.
      r[0] = static_cast<unsigned char>(r[0] & 0x13);
      const std::string serial = std::to_string(1000000000 + i);  // ten digits
      // The ten digits fill bytes 14 to 23, the end of a 24-byte record and behind every key used
      // below, so they identify a record without affecting its order.
      std::copy(serial.begin(), serial.end(), r.begin() + 14);
      in.push_back(r);
    }
    return in;
  };
  // parallel says whether several threads must really be used when four are allowed; it is false
  // for the cases whose keys are compared by value, as those comparators share the interpreter's
  // operands.
  struct Case {
    const char *what;
    std::vector<SortKey> keys;
    bool collating, ecn3194, parallel;
    uint8_t flags;
    long memory;  // 1: spills; 64: fits
    int count;
  };
  const Case kCases[] = {
      {"packed descending, display, alphanumeric; spilled", {key(OP_NPS, 0, 2, false), key(OP_NSU, 2, 2, true), key(OP_ALPHANUM, 4, 3, true)}, false, true, true, 0, 1, 9000},
      {"same, stable mode", {key(OP_NPS, 0, 2, false), key(OP_NSU, 2, 2, true), key(OP_ALPHANUM, 4, 3, true)}, false, true, true, SORT_STABLE, 1, 9000},
      {"binary and embedded signs with a collating table", {key(OP_NNS, 0, 2, true), key(OP_NIS, 2, 2, false), key(OP_ALPHANUM, 4, 2, false)}, true, true, true, 0, 1, 9000},
      {"a key compared by value after a normalised one", {key(OP_NBS, 0, 1, true), key(OP_NATIVE_SIGNED_SIZED, 1, 2, false, 4), key(OP_ALPHANUM, 4, 2, true)}, false, true, false, SORT_STABLE, 1, 6000},
      {"every numeric key by value", {key(OP_NBS, 0, 1, true), key(OP_NSS, 1, 3, false, 2), key(OP_ALPHANUM, 4, 2, true)}, false, false, false, 0, 1, 6000},
      {"variable-length slots", {key(OP_NSS_LEADING, 0, 3, true), key(OP_NIS_LEADING, 3, 2, true)}, false, true, true, SORT_VARIABLE | SORT_STABLE, 1, 6000},
      {"large chunk in memory", {key(OP_NPS, 0, 2, false), key(OP_ALPHANUM, 2, 4, true)}, false, true, true, 0, 64, 90000},
  };
  uint32_t seed = 7;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Works on a copy because the case is const and the comparators are written into the keys. The
    // copy outlives both runs, since si.keys points into it.
    std::vector<SortKey> keys = c.keys;
    si.keys = keys.data();
    si.num_keys = static_cast<int16_t>(keys.size());
    si.collating = c.collating ? fold : nullptr;
    si.flags = c.flags;
    // The comparators of the expected order, as the engine chooses them.
    for (SortKey &k : keys) k.compare = Azaksm_choose_compare(&k, c.collating, c.ecn3194);
    std::vector<Bytes> in = records(c.count, seed++);
    // Lengths run from 6 to 24. The keys of this case end at byte 5, so they are whole in every
    // record and the comparators never read past one.
    if (c.flags & SORT_VARIABLE)
      for (size_t i = 0; i < in.size(); i++) in[i].resize(6 + i % 19);
    std::vector<Bytes> want = expected(in);
    // The expected order is worked out once and holds for both rounds: the number of threads must
    // not change the result.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      Settings s;
      s.sort_memory = c.memory;
      s.sort_files = 4;
      s.ecn3194 = c.ecn3194;
      s.threads = threads;
      std::vector<Bytes> got = run(in, s, kMax);
      ASSERT_EQ(got.size(), want.size());
      // Ties must come out in input order even in the cases without SORT_STABLE, since the
      // expected list is always stable.
      EXPECT_TRUE(got == want);
      // Shows that the small memory setting really forced merging; otherwise the case would test
      // only the sort in memory.
      if (c.memory == 1) {
        EXPECT_GT(engine().passes(), 1);
      }
      if (threads > 1 && c.parallel) {
        EXPECT_GT(engine().threads_used(), 1) << "the pass or the chunk ran on several threads";
      }
      // Set after the first run, so each case goes through the engine's own sort first and then,
      // if it asks for stability, through qsort as well.
      s.system_qsort = true;
      if (!(c.flags & SORT_STABLE)) continue;  // qsort leaves equal records in any order
      EXPECT_TRUE(run(in, s, kMax) == want) << "USE_SYSTEM_QSORT";
    }
  }
}

TEST_F(EngineBothWays, MergeFilesAreGoneAndRewindReadsAgain) {
  SortKey k = key(OP_ALPHANUM, 0, 4, true);
  si.keys = &k;
  si.num_keys = 1;
  uint32_t seed = 99;
  std::vector<Bytes> in;
  for (int i = 0; i < 20000; i++) in.push_back(draw(seed, 32));
  Settings s;
  // A small memory setting with 20000 records of 32 bytes, 640000 bytes in all, is meant to bring
  // merge files into play.
  s.sort_memory = 1;
  s.sort_files = 6;
  std::vector<Bytes> first = run(in, s, 32);
  ASSERT_EQ(first.size(), in.size());
  // After rewind, next must deliver the same sequence from the first record on, with no new add or
  // finish.
  engine().rewind();
  Bytes buf(32);
  std::vector<Bytes> again;
  while (long n = engine().next(buf.data())) again.emplace_back(buf.begin(), buf.begin() + (n - 1));
  EXPECT_TRUE(again == first);
  // The engine is ended before the directory is read, because the check is that end() leaves no
  // merge file. TearDown calls end() again, so a second call has to be harmless.
  engine().end();
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  // Counts the names that do not begin with a dot, which leaves out the "." and ".." entries of
  // every directory.
  int left = 0;
  while (dirent *e = readdir(d)) left += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(left, 0);
}

TEST_F(EngineBothWays, InterruptStopsTheMergeAndLeavesNoFiles) {
  SortKey k = key(OP_ALPHANUM, 0, 4, true);
  si.keys = &k;
  si.num_keys = 1;
  uint32_t seed = 5;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Settings s;
    s.sort_memory = 1;
    s.sort_files = 4;
    s.threads = threads;
    // This test drives the engine itself instead of calling run(), as it has to raise the
    // interrupt between the last add and finish; so it must set the directory too.
    s.dir = dir;
    Engine &e = engine();
    ASSERT_EQ(e.start(&si, 32, s), 0u);
    for (int i = 0; i < 8000; i++) {
      Bytes r = draw(seed, 32);
      e.add(r.data(), 32);
    }
    // Raised only once all records are in, so that finish() is what meets it. The flag is global
    // and is cleared at once, or it would stop the next round as well.
    A_intrpt = 1;
    e.finish();
    A_intrpt = 0;
    EXPECT_EQ(si.error, static_cast<uint32_t>(kInterrupted));
    Bytes buf(32);
    // An interrupted sort hands out no records, not even the part already in order.
    EXPECT_EQ(e.next(buf.data()), 0);
    // Ends the engine in every round, so that the directory can be checked for that thread count
    // and the next start() begins afresh.
    e.end();
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int left = 0;
    while (dirent *ent = readdir(d)) left += ent->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(left, 0);
  }
}

}  // namespace
