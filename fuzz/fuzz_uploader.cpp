// Fuzz target: the statistics uploader's readers of what comes from outside.
// An input is a selector byte and a body:
//   0  a token service's reply body, read as the credential chain reads it
//      (`access_token`, `accessToken`, the error texts, nested error code);
//   1  a key vault's secret reply: its `value` read, parsed as the hub's
//      connection string, the audience and a shared-access token made;
//   2  a 401 challenge's WWW-Authenticate value (`ChallengeResource`);
//   3  a statistics file, sent as is (bit 2 clear) or gzip-compressed first
//      (`StatsFile::GetContent`), then removed; what is read must be the
//      file (or inflate back to it).
// The hub's own answers come through the AMQP library's message decoder,
// not ours, and are not fed here.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "uploader/internal/azure/connstring.h"
#include "uploader/internal/azure/credential.h"
#include "uploader/internal/azure/keyvault.h"
#include "uploader/internal/statistics/statistics.h"

namespace {

using fuzz::unsound;
namespace az = orxsfw::azure;

// The gzip member's content, or none when it does not inflate whole.
std::optional<std::string> inflate_all(const std::vector<uint8_t> &gz) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef *>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char buf[16384];
    z.next_out = reinterpret_cast<Bytef *>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

void statistics_file(bool compressed, const std::uint8_t *data, std::size_t size) {
  orxsfw::statistics::StatsFile f;
  f.PathRaw = fuzz::write_input("stats.json", data, size);
  f.Compressed = compressed;
  if (f.GetContent()) return;
  const std::string want(reinterpret_cast<const char *>(data), size);
  if (!compressed) {
    if (std::string(f.Content.begin(), f.Content.end()) != want) unsound("the content read is not the file");
  } else {
    auto back = inflate_all(f.Content);
    if (!back || *back != want) unsound("the compressed content does not inflate to the file");
  }
  (void)f.Cleanup();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
  switch (selector & 3) {
    case 0:
      for (const char *key : {"access_token", "accessToken", "error_description", "error", "expires_on"})
        (void)az::JsonText(body, key);
      (void)az::JsonText(body, "error", "code");
      break;
    case 1: {
      (void)az::JsonText(body, "error", "code");
      auto value = az::JsonText(body, "value");
      if (!value) break;
      std::string error;
      auto cs = az::ParseConnString(*value, &error);
      if (!cs) break;
      const std::string audience = az::Audience(*cs);
      (void)az::SasToken(audience, cs->key_name, cs->key, 4102444800);
      break;
    }
    case 2:
      (void)az::ChallengeResource(body);
      break;
    case 3:
      statistics_file(selector & 4, data + 1, size - 1);
      break;
  }
  return 0;
}
