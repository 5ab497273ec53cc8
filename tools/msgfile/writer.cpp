// Writes the message file: header, index of 6-byte entries, then each
// message's lines as NUL-terminated texts.
#include "tools/msgfile/writer.h"

#include <cctype>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <vector>

#include "kelmo/message.h"
#include "support/message/internal/catalog.h"

namespace msgfile {

// Reads the whole list into a map from message number to lines, then lays out the index and texts
// in memory and writes them at the end. The index is direct: entry n sits at byte 6 + 6n, so a
// number absent from the list still takes an entry. Nothing reaches `out` until the list has
// passed its checks, and *error is set before each false return.
bool build(std::istream &in, std::ostream &out, std::string *error) {
  std::map<long, std::vector<std::string>> messages;
  std::string line;
  long lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p == line.size() || line[p] == '#') continue;
    std::size_t q = p;
    while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q]))) ++q;
    const bool separated = q == line.size() || line[q] == ' ' || line[q] == '\t';
    // At most six digits keeps std::stol from overflowing and still lets 100000 reach the range
    // check below; 0000012 is refused here although its value is small.
    if (q == p || q - p > 6 || !separated) {
      *error = "line " + std::to_string(lineno) + ": not a message number";
      return false;
    }
    const long number = std::stol(line.substr(p, q - p));
    if (number > kMaxNumber) {
      *error = "line " + std::to_string(lineno) + ": message number above " +
               std::to_string(kMaxNumber);
      return false;
    }
    // Just one separator is dropped, so further blanks belong to the text; "12" and "12 " both
    // give an empty line.
    std::string text = q < line.size() ? line.substr(q + 1) : std::string();
    if (text.size() > A_MESSAGE_LINE_MAX - 1) {
      *error = "line " + std::to_string(lineno) + ": text longer than " +
               std::to_string(A_MESSAGE_LINE_MAX - 1) + " bytes";
      return false;
    }
    auto &lines = messages[number];
    // The index entry holds the line count in 16 bits, so 65535 is the most it can state.
    if (lines.size() == 0xFFFF) {
      *error = "line " + std::to_string(lineno) + ": too many lines for one message";
      return false;
    }
    lines.push_back(text);
  }

  // Numbers 1, 12 and 706 give 707 entries and a head of 6 + 6 * 707 = 4248 bytes.
  const long count = messages.empty() ? 0 : messages.rbegin()->first + 1;
  std::vector<unsigned char> head(6 + 6 * static_cast<std::size_t>(count));
  kelmo::message::put_be32(head.data(), A_MESSAGE_MAGIC);
  kelmo::message::put_be16(head.data() + 4, A_MESSAGE_VERSION);
  std::string body;
  for (long n = 0; n < count; ++n) {
    unsigned char *e = head.data() + 6 + 6 * n;
    auto it = messages.find(n);
    if (it == messages.end()) {
      kelmo::message::put_be32(e, A_MESSAGE_NO_TEXT);
      kelmo::message::put_be16(e + 4, 0);
      continue;
    }
    const std::uint64_t offset = head.size() + body.size();
    // This value marks a number without text, so a real offset must stay below it.
    if (offset >= A_MESSAGE_NO_TEXT) {
      *error = "message file larger than 4 GiB";
      return false;
    }
    kelmo::message::put_be32(e, static_cast<std::uint32_t>(offset));
    kelmo::message::put_be16(e + 4, static_cast<std::uint16_t>(it->second.size()));
    for (const std::string &t : it->second) {
      body += t;
      body += '\0';
    }
  }
  out.write(reinterpret_cast<const char *>(head.data()), static_cast<std::streamsize>(head.size()));
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  if (!out) {
    *error = "cannot write the message file";
    return false;
  }
  return true;
}

}  // namespace msgfile
