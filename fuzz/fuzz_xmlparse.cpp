// Fuzz target: XML PARSE as the runtime runs it ("$PARSEXML",
// c_parse_xml) on a document from outside, with no processing procedure:
// every event is raised and its text converted to the program's form, the
// parse's errors reported as an exception event. An input is a byte that
// chooses the document item's type (alphanumeric or one of the national
// and multi-byte kinds) and the document. Afterwards XML-CODE must be 0 or
// one of the routine's codes, XML-EVENT a name of its size, and
// XML-TEXT-LEN$ no longer than the document's text could convert to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/unsound.h"
#include "cobexec/libcall.h"
#include "cobexec/xml.h"

namespace {

using fuzz::unsound;

ArgumentDescriptor arg(const void *p, std::int64_t size, std::uint16_t type, int digits = 0) {
  ArgumentDescriptor a{};
  a.a_address = static_cast<unsigned char *>(const_cast<void *>(p));
  a.a_size = size;
  a.a_type = type;
  a.a_digits = static_cast<decltype(a.a_digits)>(digits);
  return a;
}

constexpr std::uint16_t kTypes[] = {Alphanum, NatNumUnsigned, MultiByte, MultiByteEdited2, National};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint16_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  // The document on its own block, so that a read past it is seen.
  std::vector<unsigned char> document(data + 1, data + size);
  std::int32_t paragraph = 0, entry = data[0] & 0x80 ? 1 : 0;
  ArgumentDescriptor args[3] = {arg(document.empty() ? nullptr : document.data(), static_cast<std::int64_t>(document.size()), type),
                                arg(&paragraph, 4, NativeSigned, 9), arg(&entry, 4, NativeSigned, 9)};
  *Axmlparse_get_xml_code() = 0;
  if (c_parse_xml("$PARSEXML", 3, args, 0) != 0) unsound("a parse of three arguments that stopped the run");
  const std::int32_t code = *Axmlparse_get_xml_code();
  if (code != 0 && code != 1 && code != 23 && code < 100) unsound("an XML-CODE the routine never sets");
  if (std::memchr(Axmlparse_get_xml_event(), 0, XML_EVENT_SIZE + 1) == nullptr) unsound("an XML-EVENT without its end");
  if (*Axmlparse_get_xml_text_len() > document.size() * 4 + 4) unsound("XML-TEXT-LEN$ longer than any text of the document");
  *Axmlparse_get_xml_code() = 0;
  return 0;
}
