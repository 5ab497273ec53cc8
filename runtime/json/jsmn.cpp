// The flat JSON tokenizer: tokens that point back into the text, a counting
// pass without a token array, and a parse that resumes after a full array.
#include "cobexec/json.h"

namespace {

// Splits JSON text into tokens holding a type, a start, an end and a child count. After jsmn_init,
// jsmn_parse walks the text and hands strings and primitives to their own functions, which take
// slots from the caller's array here. The parser keeps the position, the number of slots used and
// the token that receives the next child. When a slot is lacking, the position stays at or returns
// to the start of that token, so a later call with a larger array continues there.
JsmnToken *new_token(JsmnParser *p, JsmnToken *tokens, unsigned int num) {
  if (p->toknext >= num) return nullptr;
  JsmnToken *t = &tokens[p->toknext++];
  t->type = JSMN_UNDEFINED;
  t->start = t->end = -1;
  t->size = 0;
  return t;
}

void fill(JsmnToken *t, JsmnType type, uint32_t start, uint32_t end) {
  t->type = type;
  t->start = static_cast<int32_t>(start);
  t->end = static_cast<int32_t>(end);
  t->size = 0;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The primitive at the position; the position is left on its last character.
int parse_primitive(JsmnParser *p, const char *js, size_t len, JsmnToken *tokens, unsigned int num) {
  const uint32_t start = p->pos;
  for (; p->pos < len && js[p->pos] != '\0'; ++p->pos) {
    const char c = js[p->pos];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == ']' || c == '}') break;
    const unsigned char u = static_cast<unsigned char>(c);
    // Only printable ASCII may appear outside strings; bytes from 0x80 up are refused here but
    // pass inside a string.
    if (u < 0x20 || u > 0x7E) {
      p->pos = start;
      return JSMN_ERROR_INVAL;
    }
  }
  if (tokens) {
    JsmnToken *t = new_token(p, tokens, num);
    if (!t) {
      p->pos = start;
      return JSMN_ERROR_NOMEM;
    }
    fill(t, JSMN_PRIMITIVE, start, p->pos);
  }
  // The loop in jsmn_parse steps forward after each token. Stepping back keeps the delimiter from
  // being skipped: in "1]" the bracket still has to close its array.
  --p->pos;
  return 0;
}

// The string whose opening quotation mark is at the position; the position
// is left on the closing mark.
int parse_string(JsmnParser *p, const char *js, size_t len, JsmnToken *tokens, unsigned int num) {
  const uint32_t start = p->pos++;
  for (; p->pos < len && js[p->pos] != '\0'; ++p->pos) {
    const char c = js[p->pos];
    if (c == '"') {
      if (!tokens) return 0;
      JsmnToken *t = new_token(p, tokens, num);
      if (!t) {
        p->pos = start;
        return JSMN_ERROR_NOMEM;
      }
      fill(t, JSMN_STRING, start + 1, p->pos);
      return 0;
    }
    if (c == '\\' && p->pos + 1 < len) {
      ++p->pos;
      switch (js[p->pos]) {
        case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u':
          ++p->pos;
          // When the text ends within the four digits, the loop just stops, and the function then
          // reports an incomplete string rather than an invalid one.
          for (int i = 0; i < 4 && p->pos < len && js[p->pos] != '\0'; ++i, ++p->pos) {
            if (!is_hex(js[p->pos])) {
              p->pos = start;
              return JSMN_ERROR_INVAL;
            }
          }
          // The enclosing loop adds one again, so the position has to rest on the last digit.
          --p->pos;
          break;
        default:
          p->pos = start;
          return JSMN_ERROR_INVAL;
      }
    }
  }
  p->pos = start;
  return JSMN_ERROR_PART;
}

bool open_container(const JsmnToken &t) {
  return (t.type == JSMN_OBJECT || t.type == JSMN_ARRAY) && t.start != -1 && t.end == -1;
}

}  // namespace

extern "C" {

COBEXEC_API void jsmn_init(JsmnParser *parser) {
  if (!parser) return;
  parser->pos = 0;
  parser->toknext = 0;
  parser->toksuper = -1;
}

COBEXEC_API int jsmn_parse(JsmnParser *p, const char *js, size_t len, JsmnToken *tokens, unsigned int num) {
  if (!p || !js) return JSMN_ERROR_INVAL;
  // Starts from the tokens already stored, so a resumed parse returns the total and not only the
  // new ones.
  int count = static_cast<int>(p->toknext);
  for (; p->pos < len && js[p->pos] != '\0'; ++p->pos) {
    const char c = js[p->pos];
    switch (c) {
      case '{':
      case '[': {
        ++count;
        // The counting pass keeps no record of open brackets, so it does not notice mismatched or
        // unclosed ones.
        if (!tokens) break;
        JsmnToken *t = new_token(p, tokens, num);
        if (!t) return JSMN_ERROR_NOMEM;
        if (p->toksuper != -1) ++tokens[p->toksuper].size;
        t->type = c == '{' ? JSMN_OBJECT : JSMN_ARRAY;
        t->start = static_cast<int32_t>(p->pos);
        p->toksuper = static_cast<int32_t>(p->toknext - 1);
        break;
      }
      case '}':
      case ']': {
        if (!tokens) break;
        const int32_t type = c == '}' ? JSMN_OBJECT : JSMN_ARRAY;
        int i = static_cast<int>(p->toknext) - 1;
        // The last token without an end is the innermost open bracket, and it has to be of the
        // same kind as the closing one.
        for (; i >= 0; --i) {
          JsmnToken &t = tokens[i];
          if (t.start != -1 && t.end == -1) {
            if (t.type != type) return JSMN_ERROR_INVAL;
            t.end = static_cast<int32_t>(p->pos + 1);
            p->toksuper = -1;
            break;
          }
        }
        if (i < 0) return JSMN_ERROR_INVAL;
        // Goes on outward from the closed token: the next one still open receives the following
        // children. If there is none, toksuper stays -1.
        for (; i >= 0; --i) {
          if (tokens[i].start != -1 && tokens[i].end == -1) {
            p->toksuper = i;
            break;
          }
        }
        break;
      }
      case '"': {
        const int r = parse_string(p, js, len, tokens, num);
        if (r < 0) return r;
        ++count;
        if (p->toksuper != -1 && tokens) ++tokens[p->toksuper].size;
        break;
      }
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      case ':':
        // The token before the colon is the key, so the value is counted as its child.
        p->toksuper = static_cast<int32_t>(p->toknext) - 1;
        break;
      case ',':
        // After a value in an object the key is still the parent. The comma returns that role to
        // the enclosing object, so in {"a":1,"b":2} the key b counts toward the object and not
        // toward a.
        if (tokens && p->toksuper != -1 && tokens[p->toksuper].type != JSMN_ARRAY &&
            tokens[p->toksuper].type != JSMN_OBJECT) {
          for (int i = static_cast<int>(p->toknext) - 1; i >= 0; --i) {
            if (open_container(tokens[i])) {
              p->toksuper = i;
              break;
            }
          }
        }
        break;
      // Any other character begins a primitive. Its spelling is not checked, so callers have to
      // verify words and numbers themselves.
      default: {
        const int r = parse_primitive(p, js, len, tokens, num);
        if (r < 0) return r;
        ++count;
        if (p->toksuper != -1 && tokens) ++tokens[p->toksuper].size;
        break;
      }
    }
  }
  // The tokens stay as they are, so the same parser can continue when it is given the longer text.
  if (tokens)
    for (int i = static_cast<int>(p->toknext) - 1; i >= 0; --i)
      if (tokens[i].start != -1 && tokens[i].end == -1) return JSMN_ERROR_PART;
  return count;
}

}  // extern "C"
