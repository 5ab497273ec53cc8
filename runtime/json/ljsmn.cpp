// L$JSMN: the JSON tokenizer called from COBOL. The state item is the
// tokenizer's 12-byte state; the token array a group of 16-byte tokens.
#include <string.h>

#include <memory>
#include <new>

#include "cobexec/json.h"
#include "kelmo/statusw.h"
#include "runtime/json/jsonroutines.h"

namespace {

void need_state(const char *name, const ArgumentDescriptor &a) {
  if (!a.a_address || (a.a_type != Group && a.a_size != 12)) Abad_param(name);
  // The tokenizer writes 12 bytes: a shorter group cannot hold them.
  if (a.a_size < 12) Abad_param(name);
}

}  // namespace

int l_jsmn(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  if (op == 0) {
    if (argc != 2) Abad_param(name);
    need_state(name, args[1]);
    JsmnParser p;
    jsmn_init(&p);
    memcpy(args[1].a_address, &p, sizeof p);
    *Astdlib_return_code() = 0;
    return 0;
  }
  if (op != 1 || argc != 6) Abad_param(name);
  need_state(name, args[1]);
  if (!args[2].a_address || args[2].a_size < 8) Abad_param(name);
  if (args[4].a_type != Group || !args[4].a_address) Abad_param(name);
  const char *text;
  memcpy(&text, args[2].a_address, sizeof text);
  const long length = Ac_get_long(&args[3]);
  long tokens = Ac_get_long(&args[5]);
  if (!text || length < 0 || tokens < 0) Abad_param(name);
  // Never more tokens than the group holds.
  const long room = static_cast<long>(args[4].a_size / static_cast<int64_t>(sizeof(JsmnToken)));
  if (tokens > room) tokens = room;
  JsmnParser p;
  memcpy(&p, args[1].a_address, sizeof p);
  // The token array is program storage, not necessarily aligned for the
  // tokens' words: the tokenizer works on an aligned copy (tokens of an
  // earlier call are read back when a parse resumes).
  const size_t bytes = static_cast<size_t>(tokens) * sizeof(JsmnToken);
  std::unique_ptr<JsmnToken[]> array(new (std::nothrow) JsmnToken[tokens > 0 ? tokens : 1]);
  if (!array) Abad_param(name);
  if (bytes) memcpy(array.get(), args[4].a_address, bytes);
  const int r = jsmn_parse(&p, text, static_cast<size_t>(length), array.get(), static_cast<unsigned>(tokens));
  if (bytes) memcpy(args[4].a_address, array.get(), bytes);
  memcpy(args[1].a_address, &p, sizeof p);
  *Astdlib_return_code() = r;
  return 0;
}
