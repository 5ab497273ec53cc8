// The registry, programs, routines and sounds of the display host's
// machine against a peer on a socket pair.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ui/thin/thintesting.h"
#include "zakterm/callparam.h"
#include "zakterm/standin.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinnames.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes sz(const std::string &s) { return cat({be16(static_cast<int>(s.size() + 1)), str(s), {0}}); }

class ThinRegistry : public thintest::DispatcherFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_dispatcher()); }
  void TearDown() override { stop_dispatcher(); }
  Seen one() {
    std::vector<Seen> got = received();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? Seen{} : got[0];
  }
};

TEST_F(ThinRegistry, KeysAreOpenedCreatedAndClosed) {
  int64_t key = 0, how = 0;
  answer(TC_REG_OPEN_KEY_EX, 0, cat({be32(0), be32(0x1234)}));
  EXPECT_EQ(Athinapp_RegOpenKeyEx(0x80000001LL, "Software\\Z", 0, 0x20019, &key), 0);
  EXPECT_EQ(key, 0x1234);
  Seen s = one();
  EXPECT_EQ(s.code, TC_REG_OPEN_KEY_EX);
  EXPECT_EQ(s.payload, cat({be32(0x80000001LL), sz("Software\\Z"), be32(0), be32(0x20019)}));
  answer(TC_REG_CREATE_KEY_EX, 0, cat({be32(0), be32(0x99), be32(2)}));
  EXPECT_EQ(Athinapp_RegCreateKeyEx(0x1234, "New", 0, "cls", 0, 0xF003F, nullptr, &key, &how), 0);
  EXPECT_EQ(key, 0x99);
  EXPECT_EQ(how, 2);
  EXPECT_EQ(one().payload, cat({be32(0x1234), sz("New"), sz("cls"), be32(0), be32(0xF003F)}));
  // A reply cut short is no answer: 1, the output untouched.
  key = 7;
  answer(TC_REG_OPEN_KEY, 0, be32(0));
  EXPECT_EQ(Athinapp_RegOpenKey(1, "x", &key), 1);
  EXPECT_EQ(key, 7);
  one();
  // Close sends without a reply and answers 0, even when nothing went out.
  EXPECT_EQ(Athinapp_RegCloseKey(0x1234), 0);
  EXPECT_EQ(one().payload, be32(0x1234));
  Athin_set_connection(0, 26);
  EXPECT_EQ(Athinapp_RegCloseKey(0x1234), 0);
  EXPECT_EQ(Athinapp_RegDeleteKey(1, "k"), 1);
  Athin_set_connection(conn_, 26);
}

TEST_F(ThinRegistry, ValuesComeBackInsideTheCallersBuffers) {
  // Without a data buffer the size sent is 0; the type and length still come.
  int64_t type = 0, size = 0;
  answer(TC_REG_QUERY_VALUE_EX, 0, cat({be32(0), be32(3), be32(5), str("abcde")}));
  EXPECT_EQ(Athinapp_RegQueryValueEx(0x10, "V", 0, &type, nullptr, &size), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(one().payload, cat({be32(0x10), sz("V"), be32(0)}));
  // With a buffer of 3 bytes: 3 sent, 3 copied, the length reported.
  unsigned char data[3 + 4];
  memset(data, 0xEE, sizeof data);
  size = 3;
  answer(TC_REG_QUERY_VALUE_EX, 0, cat({be32(0), be32(1), be32(5), str("abcde")}));
  EXPECT_EQ(Athinapp_RegQueryValueEx(0x10, "V", 0, &type, data, &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 3), "abc");
  EXPECT_EQ(data[3], 0xEE);
  EXPECT_EQ(one().payload, cat({be32(0x10), sz("V"), be32(3)}));
  // An enumerated key's name stops inside the buffer.
  char name[4 + 4];
  memset(name, 'Q', sizeof name);
  answer(TC_REG_ENUM_KEY, 0, cat({be32(0), sz("LongKeyName")}));
  EXPECT_EQ(Athinapp_RegEnumKey(0x10, 2, name, 4), 0);
  EXPECT_STREQ(name, "Lon");
  EXPECT_EQ(name[4], 'Q');
  EXPECT_EQ(one().payload, cat({be32(0x10), be32(2), be32(4)}));
  // An error status leaves the outputs alone.
  answer(TC_REG_ENUM_KEY, 0, be32(259));
  EXPECT_EQ(Athinapp_RegEnumKey(0x10, 3, name, 4), 259);
  EXPECT_STREQ(name, "Lon");
  one();
}

// Data above the standard buffer travels whole, both ways.
TEST_F(ThinRegistry, LargeDataTravelsInBuffersOfItsOwn) {
  const std::string big(20000, 'd');
  answer(TC_REG_SET_VALUE_EX, 0, be32(0));
  EXPECT_EQ(Athinapp_RegSetValueEx(0x10, "Big", 0, 3, reinterpret_cast<const unsigned char *>(big.data()), 20000),
            0);
  Seen s = one();
  EXPECT_EQ(s.payload, cat({be32(0x10), sz("Big"), be32(3), be32(20000), str(big)}));
  std::vector<unsigned char> data(20000);
  int64_t type = 0, size = 20000;
  answer(TC_REG_QUERY_VALUE_EX, 0, cat({be32(0), be32(3), be32(20000), str(big)}));
  EXPECT_EQ(Athinapp_RegQueryValueEx(0x10, "Big", 0, &type, data.data(), &size), 0);
  EXPECT_EQ(size, 20000);
  EXPECT_EQ(std::string(data.begin(), data.end()), big);
  EXPECT_EQ(one().payload, cat({be32(0x10), sz("Big"), be32(20000)}));
}

Bytes param(const std::string &data) {
  return cat({be32(0), be32(static_cast<int64_t>(data.size())), be16(16), {0, 0}, str(data), be16(0)});
}

TEST_F(ThinRegistry, ACallGivesTheParametersBackOnlyWhenItRan) {
  char a[3] = {'a', 'b', 'c'};
  CallParameter args[1] = {{reinterpret_cast<unsigned char *>(a), 3, 16, 0, 0, 0}};
  long rc = 0;
  answer(TC_CALL, 0, cat({be32(1), param("XYZ"), be32(42), be32(7)}));
  EXPECT_EQ(Athinapp_call("R", 1, args, nullptr, &rc, 1), 1);
  EXPECT_EQ(std::string(a, 3), "XYZ");
  EXPECT_EQ(rc, 42);
  Seen s = one();
  EXPECT_EQ(s.payload, cat({sz("R"), be32(1), param("abc")}));
  // Another result: the parameters stay, the outputs are filled.
  answer(TC_CALL, 0, cat({be32(0), be32(43), be32(0)}));
  EXPECT_EQ(Athinapp_call("R", 1, args, nullptr, &rc, 1), 0);
  EXPECT_EQ(std::string(a, 3), "XYZ");
  EXPECT_EQ(rc, 43);
  one();
  // A value larger than the caller's item is refused: no answer.
  answer(TC_CALL, 0, cat({be32(1), param("TOOLONG"), be32(1), be32(0)}));
  EXPECT_EQ(Athinapp_call("R", 1, args, nullptr, &rc, 1), -1);
  EXPECT_EQ(std::string(a, 3), "XYZ");
  one();
  // Nothing queued: the CALL's call error.
  Athin_set_connection(0, 26);
  EXPECT_EQ(Athinapp_call("R", 1, args, nullptr, &rc, 1), -1);
  Athin_set_connection(conn_, 26);
  EXPECT_EQ(Athinapp_cancel("R", 1), 1);
  EXPECT_EQ(one().payload, cat({sz("R"), {1}}));
}

TEST_F(ThinRegistry, ProgramsStartAndSoundsPlay) {
  answer(TC_START_PROGRAM, 0, be32(5));
  EXPECT_EQ(Athinapp_start_program("notepad x.txt", 17), 5);
  EXPECT_EQ(one().payload, cat({sz("notepad x.txt"), be32(17)}));
  Athin_set_connection(0, 26);
  EXPECT_EQ(Athinapp_start_program("x", 1), -1);
  Athin_set_connection(conn_, 26);

  // A system sound plays by name without a wait.
  EXPECT_EQ(Athinapp_play_sound("systemhand", 1), 1);
  Seen s = one();
  EXPECT_EQ(s.code, TC_PLAY_SOUND);
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(s.payload, cat({be16(0), sz("systemhand"), be32(1)}));
  // A file is fetched first: the request waits for the display host's word.
  answer(TC_PLAY_SOUND, 0, be32(1));
  EXPECT_EQ(Athinapp_play_sound("ding.wav", 0), 1);
  s = one();
  EXPECT_NE(s.id, 0);
  struct Case {
    const char *name;
    int download;
  };
  const Case kCases[] = {{nullptr, 0},         {"", 0},           {"   ", 0},          {"SystemAsterisk", 0},
                         {"SYSTEMEXCLAMATION", 0}, {"SystemExit", 0}, {"systemquestion", 0}, {"SystemStart", 0},
                         {"ding.wav", 1},      {"SystemHand2", 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(Athin_download_sound(c.name), c.download);
  }
}

}  // namespace
