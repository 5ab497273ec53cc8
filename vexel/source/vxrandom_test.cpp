// The random generator and the FIPS 140-1 tests of its output.
#include "vexel/vxrandom.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

// Checks the generator both on real seeds and with the library's seed hook replaced, so that
// reseeding can be counted and a failing source simulated. The tests that replace the hook keep
// the old function in real_source and put it back at the end, because the hook and the counter are
// globals.
extern "C" int (*vx_rng_seed_source)(unsigned char *seed, size_t n);

namespace {

int seeds_taken;
int (*real_source)(unsigned char *, size_t);

// Forwards through real_source, which must be set before the hook is swapped.
int counting_source(unsigned char *seed, size_t n) {
  seeds_taken++;
  return real_source(seed, n);
}
int failing_source(unsigned char *, size_t) { return 0; }

TEST(VxRandom, OutputPassesTheStatisticalTests) {
  RNGCTX r;
  ASSERT_EQ(RNGInit(&r), 1);
  std::vector<unsigned char> sample(2500);
  ASSERT_EQ(RNGRead(&r, sample.data(), 2500), 1);
  EXPECT_EQ(FIPS_140_1(sample.data()), 1);
  std::vector<unsigned char> zero(2500, 0), ones(2500, 0xff);
  EXPECT_EQ(FIPS_140_1(zero.data()), -3);
  EXPECT_EQ(FIPS_140_1(ones.data()), -3);
  // Alternating bits: half ones, but the poker test fails.
  std::vector<unsigned char> alt(2500, 0x55);
  // 0x55 makes all 5000 four-bit groups equal to 5, so exactly 10000 of the 20000 bits are ones.
  EXPECT_EQ(FIPS_140_1(alt.data()), -2);
  // A long run of 40 zeros in good output.
  std::memset(sample.data() + 100, 0, 5);
  int rc = FIPS_140_1(sample.data());
  EXPECT_TRUE(rc == 0 || rc == -1) << rc;
  unsigned char key[32] = {}, other[32] = {};
  EXPECT_EQ(GenSessionKey(&r, key, 32), 1);
  EXPECT_EQ(GenSessionKey(&r, other, 32), 1);
  EXPECT_NE(std::memcmp(key, other, 32), 0);
  RNGFinal(&r);
  RNGCTX zeroed;
  std::memset(&zeroed, 0, sizeof zeroed);
  // The comparison covers the whole struct, so RNGFinal must leave every byte zero.
  EXPECT_EQ(std::memcmp(&r, &zeroed, sizeof r), 0);
}

TEST(VxRandom, ReadsByBlocksAndReseedsEvery16) {
  real_source = vx_rng_seed_source;
  vx_rng_seed_source = counting_source;
  seeds_taken = 0;
  RNGCTX r;
  ASSERT_EQ(RNGInit(&r), 1);
  EXPECT_EQ(seeds_taken, 1);
  unsigned char buf[48];
  std::memset(buf, 0xee, sizeof buf);
  ASSERT_EQ(RNGRead(&r, buf, 40), 1);
  // 40 bytes take three blocks of 16, the last only half used.
  EXPECT_EQ(r.counter, 3u);
  EXPECT_EQ(buf[40], 0xee);  // 16 + 16 + 8, nothing past
  EXPECT_EQ(RNGRead(&r, buf, 0), 1);
  EXPECT_EQ(RNGRead(&r, nullptr, 4), 0);
  EXPECT_EQ(RNGRead(nullptr, buf, 4), 0);
  unsigned char more[16 * 12];
  ASSERT_EQ(RNGRead(&r, more, 16 * 12), 1);  // blocks 4 to 15
  EXPECT_EQ(seeds_taken, 1);
  // Even one byte costs a block: 3 + 12 + 1 makes 16.
  ASSERT_EQ(RNGRead(&r, more, 1), 1);  // the 16th block
  EXPECT_EQ(seeds_taken, 2);
  RNGFinal(&r);
  vx_rng_seed_source = real_source;
}

TEST(VxRandom, FailingSourcesFailTheGenerator) {
  real_source = vx_rng_seed_source;
  vx_rng_seed_source = failing_source;
  RNGCTX r;
  EXPECT_EQ(RNGInit(&r), 0);
  EXPECT_EQ(RNGInit(nullptr), 0);
  vx_rng_seed_source = real_source;
}

}  // namespace
