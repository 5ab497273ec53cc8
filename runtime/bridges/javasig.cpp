// Translating C$JAVA signature texts: "(II)I", "(X)X", "(i)V" and the like.
#include "runtime/bridges/javasig.h"

#include <string.h>

#include <string>
#include <vector>

#include "runtime/bridges/javavalue.h"

namespace {

// One value of a signature after parsing. convertParamSignature collects these in order, the
// result last, and then derives both outputs from the list: the letters directly and the JNI text
// through jni_part.
struct Param {
  char letter;
  std::string class_name;  // for L and l
};

// The JNI part of one letter; false for a letter that has none.
bool jni_part(const Param &p, bool is_return, std::string &out) {
  switch (p.letter) {
    case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z':
      out += p.letter;
      return true;
    case 'V':
      // As a parameter V only marks an empty list and adds nothing: "()I" has the letters "VI" but
      // the JNI form "()I".
      if (is_return) out += 'V';
      return true;
    case 'X': out += "Ljava/lang/String;"; return true;
    case 'x': out += "[Ljava/lang/String;"; return true;
    case 'L': out += "L" + p.class_name + ";"; return true;
    case 'l': out += "[L" + p.class_name + ";"; return true;
    case 'b': case 'c': case 'd': case 'f': case 'i': case 'j': case 's': case 'z':
      out += '[';
      out += static_cast<char>(p.letter - 'a' + 'A');
      return true;
    default: return false;
  }
}

}  // namespace

int convertParamSignature(char *text, char *letters, char *jni) {
  // Both outputs are filled only at the very end, so each -2 below leaves them as empty strings.
  letters[0] = jni[0] = '\0';
  if (!text || !text[0]) return 0;
  std::vector<Param> params;
  const char *p = text + 1;  // the opening parenthesis is not read
  if (*p == ')') params.push_back({'V', {}});
  bool array = false;
  for (; *p; ++p) {
    const char c = *p;
    if (c < ')' || c > 'z') return -2;
    // The closing parenthesis is skipped, because the last value read is taken as the result.
    if (c == ')') continue;
    if (c == '[') {
      if (array) return -2;  // arrays of arrays have no letter
      array = true;
      continue;
    }
    Param param{0, {}};
    if (strchr("BCDFIJSZV", c)) {
      if (array && c == 'V') return -2;
      param.letter = array ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (strchr("bcdfijsxz", c)) {
      if (array) return -2;
      param.letter = c;
    } else if (c == 'l') {
      return -2;  // names no class, so it has no JNI form
    } else if (c == 'X') {
      param.letter = array ? 'x' : 'X';
    } else if (c == 'L') {
      const char *end = strchr(p + 1, ';');
      if (!end) return -2;
      param.class_name.assign(p + 1, end);
      if (param.class_name.empty()) return -2;
      // Any class name that begins with "String" is treated as java/lang/String, so
      // "LStringBuilder;" becomes X.
      const bool string = param.class_name == "java/lang/String" || param.class_name.compare(0, 6, "String") == 0;
      param.letter = string ? (array ? 'x' : 'X') : (array ? 'l' : 'L');
      // Moves to the semicolon; the loop's own step then passes it.
      p = end;
    } else {
      return -2;
    }
    array = false;
    params.push_back(std::move(param));
    // The limit counts the result too: 255 parameters and a result make 256 and still pass.
    if (params.size() > static_cast<size_t>(kJavaMaxValues)) return -2;
  }
  if (array) return -2;
  if (params.empty()) return 0;
  std::string out = "(";
  const size_t last = params.size() - 1;
  for (size_t i = 0; i < params.size(); ++i) {
    // For "(II)I" the text grows as "(I", "(II", "(II)I".
    if (i == last) out += ')';
    if (!jni_part(params[i], i == last, out)) return -2;
  }
  // Equality fails as well, since the terminating zero needs a place. The letters need no check:
  // there are at most 256.
  if (out.size() >= static_cast<size_t>(kJavaSignatureSize)) return -2;
  std::string l;
  for (const auto &pr : params) l += pr.letter;
  const char result = l.back();
  // The caller still gets the true letter: "(X)X" stores "XR" and returns X.
  if (isObjectParam(result)) l.back() = 'R';
  memcpy(letters, l.c_str(), l.size() + 1);
  memcpy(jni, out.c_str(), out.size() + 1);
  return result;
}
