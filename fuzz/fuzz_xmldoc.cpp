// Fuzz target: the XML library's documents. An input is an options byte
// and an XML text, parsed from memory into a tree; every element is
// visited (names, values, attributes, comments, siblings both ways, the
// parent), the document's declaration, processing instructions and
// doctype read, then the tree written to a file and that file parsed
// again, which must succeed: what the library writes it must read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "zxml/axml.h"

namespace {

using fuzz::unsound;

// A text handed out with its length: its last byte is read. The length
// is taken after the call that sets it.
template <typename Call>
void look(Call call) {
  std::int32_t length = -1;
  const char *text = call(&length);
  if (!text || length <= 0) return;
  volatile char last = text[length - 1];
  (void)last;
}

int visit(AxmlHandle e, int depth, int budget) {
  for (; e && budget > 0; e = AxmlElem_next_sibling(e), --budget) {
    const char *name = AxmlElem_name(e);
    if (!name) unsound("an element without a name");
    look([e](std::int32_t *n) { return AxmlElem_value(e, n); });
    look([e](std::int32_t *n) { return AxmlElem_comment(e, n); });
    const std::int32_t attributes = AxmlElem_attribute_count(e);
    for (std::int32_t i = 0; i < attributes && i < 256; ++i) {
      if (!AxmlElem_attribute_name(e, i) || !AxmlElem_attribute_value(e, i)) unsound("a counted attribute missing");
    }
    (void)AxmlElem_attribute_name(e, attributes);
    (void)AxmlElem_sibling_position(e);
    const AxmlHandle next = AxmlElem_next_sibling(e);
    if (next && AxmlElem_prev_sibling(next) != e) unsound("siblings that do not point back");
    const AxmlHandle child = AxmlElem_first_child(e);
    if (child && AxmlElem_parent(child) != e) unsound("a child of another parent");
    if (depth < 64) budget = visit(child, depth + 1, budget);
  }
  return budget;
}

void read_document(AxmlHandle d) {
  (void)AxmlParser_get_version(d);
  (void)AxmlParser_get_encoding(d);
  (void)AxmlParser_get_standalone(d);
  (void)AxmlParser_get_raw_doctype(d);
  look([d](std::int32_t *n) { return AxmlParser_comment(d, n); });
  const std::int32_t pis = AxmlParser_processing_instruction_count(d);
  for (std::int32_t i = 0; i < pis && i < 64; ++i) {
    (void)AxmlParser_get_processing_instruction_target(d, i);
    (void)AxmlParser_get_processing_instruction_data(d, i);
  }
  visit(AxmlParser_top_element(d), 0, 4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t options = data[0] & (AXML_TRIM_VALUES | AXML_SKIP_BLANKS | AXML_KEEP_COMMENTS | AXML_LATIN1);
  // The text on its own block, so that a read past it is seen.
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  const AxmlHandle d = AxmlParser_new(text.data(), options, static_cast<std::int32_t>(text.size()));
  if (!d) return 0;
  read_document(d);
  const std::string path = fuzz::scratch_dir() + "/written.xml";
  if (AxmlParser_top_element(d) && !(options & AXML_LATIN1) && AxmlParser_write(d, path.c_str())) {
    const AxmlHandle again = AxmlParser_new(path.c_str(), options, 0);
    if (!again) {
      std::int32_t number = 0;
      const char *why = AxmlParser_error(0, &number);
      std::fprintf(stderr, "fuzz: reading back: %d %s\n", number, why ? why : "");
      unsound("a document the library wrote does not read back");
    }
    read_document(again);
    AxmlParser_release(again);
  }
  AxmlParser_release(d);
  return 0;
}
