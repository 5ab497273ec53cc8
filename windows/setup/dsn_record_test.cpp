// The attribute-list parser and the character-set lookup of vxsetup9.
#include "windows/setup/dsn_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vxsetup::DSNSetupRecord;

// An attribute list from texts: each ended by a zero byte, the whole by an
// empty text.
std::string attrs(std::initializer_list<std::string> texts) {
  std::string s;
  for (const std::string &t : texts) s += t + '\0';
  return s + '\0';
}

TEST(DsnAttributes, Parsing) {
  DSNSetupRecord r{};
  std::string key32(32, 'K');
  std::string list = attrs({"DSN=d1", "DESC=a", "Description=b", "host=h", key32 + "=x", "Unknown=u",
                            "Character Set Name=\"UTF8\"", "SSL=" + std::string(300, 's'), "stop",
                            "Database=never"});
  vxsetup::parse_attributes(list.data(), &r);
  EXPECT_TRUE(r.slot[vxsetup::kDsn].supplied);
  EXPECT_STREQ(r.slot[vxsetup::kDsn].text, "d1");
  EXPECT_STREQ(r.slot[vxsetup::kDescription].text, "b");  // the later one wins
  EXPECT_STREQ(r.slot[vxsetup::kHost].text, "h");
  EXPECT_STREQ(r.slot[vxsetup::kCharacterSet].text, "\"UTF8\"");
  EXPECT_EQ(std::string(r.slot[vxsetup::kSsl].text), std::string(255, 's'));
  EXPECT_FALSE(r.slot[vxsetup::kDatabase].supplied);  // after the text without "="
  EXPECT_FALSE(r.slot[vxsetup::kUserId].supplied);
}

TEST(DsnAttributes, BothCharacterSetKeysFillOneSlot) {
  const char *kKeys[] = {"Character Set Name", "CHARACTER SET", "character set", "CHARACTER SET NAME"};
  for (const char *k : kKeys) {
    SCOPED_TRACE(k);
    DSNSetupRecord r{};
    std::string list = attrs({std::string(k) + "=\"ASCII\""});
    vxsetup::parse_attributes(list.data(), &r);
    EXPECT_TRUE(r.slot[vxsetup::kCharacterSet].supplied);
    EXPECT_STREQ(r.slot[vxsetup::kCharacterSet].text, "\"ASCII\"");
  }
  vxsetup::parse_attributes(nullptr, nullptr);
}

TEST(DsnAttributes, CharsetLookup) {
  EXPECT_EQ(vxsetup::find_charset(""), vxsetup::kDefaultCharset);
  EXPECT_EQ(vxsetup::find_charset("\"utf8\""), 7);
  EXPECT_EQ(vxsetup::find_charset("\"LATIN"), 2);  // the first that begins so
  EXPECT_EQ(vxsetup::find_charset(vxsetup::kCharsets[4]), 4);
  EXPECT_EQ(vxsetup::find_charset("EBCDIC"), -1);
  EXPECT_STREQ(vxsetup::kCharsets[vxsetup::kDefaultCharset], "\"ASCII\" ASCII or ISO8859-1(CP 1252)");
}

}  // namespace
