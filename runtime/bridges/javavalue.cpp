// Single values between COBOL items and Java, converted through the runtime's
// general item conversion.
#include "runtime/bridges/javavalue.h"

#include <string.h>

#include <vector>

#include "kelmo/errout.h"
#include "runtime/bridges/javajni.h"
#include "runtime/internal/move.h"
#include "runtime/internal/startup.h"

namespace {

// Describes a native value in place, so that Aconvert can read or write it like a COBOL item.
// Fields not set here stay zero, the scale among them, and the memory must outlive the descriptor.
ArgumentDescriptor item(void *address, int64_t size, int type, int digits) {
  ArgumentDescriptor d{};
  d.a_address = static_cast<unsigned char *>(address);
  d.a_size = size;
  d.a_type = static_cast<uint16_t>(type);
  d.a_digits = static_cast<uint8_t>(digits);
  return d;
}

}  // namespace

// The test for zero is needed because strchr also finds the terminating zero of the list.
bool isObjectParam(char letter) { return letter && strchr("LNXbcdfijlnsxz", letter) != nullptr; }

// The letter travels in the scale field and is cleared once read, so that it cannot pass for a
// decimal scale. A second call needs it set again: a letter of 0 ends in the default case and
// converts nothing.
int AParamToJava(ArgumentDescriptor *bridge, ArgumentDescriptor *source) {
  const char letter = static_cast<char>(bridge->a_scale);
  bridge->a_scale = 0;
  unsigned char *out = bridge->a_address;
  ArgumentDescriptor d{};
  switch (letter) {
    case 'B': d = item(out, 1, Alphanum, 0); break;
    // A source of 0 bytes is converted as 1 and one of 12 as 8. The area starts as zeros, so bytes
    // beyond size add nothing to v; a value of 0x12345 gives the char 0x2345.
    case 'C': {
      // At most 8 bytes are converted; the char is their low 16 bits.
      const int64_t size = source->a_size < 1 ? 1 : source->a_size > 8 ? 8 : source->a_size;
      unsigned char area[8] = {};
      d = item(area, size, NativeUnsigned, 1);
      Aconvert(&d, source, 0);
      uint64_t v = 0;
      memcpy(&v, area, 8);  // little-endian native: the low bytes come first
      const jchar c = static_cast<jchar>(v & 0xFFFF);
      memcpy(out, &c, sizeof c);
      return 0;
    }
    case 'Z': d = item(out, 1, NativeUnsigned, 1); break;
    case 'S': d = item(out, 2, NativeSigned, 5); break;
    case 'I': d = item(out, 4, NativeSigned, 10); break;
    case 'J': d = item(out, 8, NativeSigned, 40); break;
    case 'F': d = item(out, 4, Float, 0); break;
    case 'D': d = item(out, 8, Float, 0); break;
    case 'X':
      // The text is written with the source's full length and no terminating zero.
      d = item(out, source->a_size, Alphanum, 0);
      if (Atrace_level >= 1)
        eprintf("COBOL to Java src str size %ld, src str: [%.*s]\n", static_cast<long>(source->a_size),
                static_cast<int>(source->a_size), reinterpret_cast<const char *>(source->a_address));
      break;
    default: return 0;
  }
  Aconvert(&d, source, 0);
  return 0;
}

int JavaResultToCobol(JNIEnv *env, ArgumentDescriptor *dest, jvalue *value, char letter) {
  // The descriptor points straight into the caller's union, so value has to stay valid until
  // Aconvert is done.
  ArgumentDescriptor s{};
  switch (letter) {
    case 'B': s = item(&value->b, 1, Alphanum, 0); break;
    case 'C': s = item(&value->c, 2, Alphanum, 0); break;
    case 'Z': s = item(&value->z, 1, NativeUnsigned, 1); break;
    case 'S': s = item(&value->s, 2, NativeSigned, 5); break;
    case 'I': s = item(&value->i, 4, NativeSigned, 10); break;
    case 'J': s = item(&value->j, 8, NativeSigned, 40); break;
    case 'F': s = item(&value->f, 4, Float, 0); break;
    case 'D': s = item(&value->d, 8, Float, 0); break;
    case 'X': {
      std::vector<unsigned char> bytes;
      // The reference to the text stays with the caller; only those made below are deleted here.
      jstring text = static_cast<jstring>(value->l);
      if (text) {
        jclass string_class = JFindClass(env, "java/lang/String");
        // Each step needs the one before, which keeps JNI calls from following a failed lookup. A
        // failure anywhere leaves bytes empty.
        jmethodID get_bytes = string_class ? JGetMethodID(env, string_class, "getBytes", "(Ljava/lang/String;)[B") : nullptr;
        jstring charset = get_bytes ? JNewStringUTF(env, java_charset()) : nullptr;
        jvalue arg;
        arg.l = charset;
        auto array = charset ? static_cast<jbyteArray>(JCallObjectMethodA(env, text, get_bytes, &arg)) : nullptr;
        if (array && !JExceptionCheck(env)) {
          bytes.resize(static_cast<size_t>(JGetArrayLength(env, array)));
          if (!bytes.empty())
            JGetByteArrayRegion(env, array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte *>(bytes.data()));
        }
        JDeleteLocalRef(env, array);
        JDeleteLocalRef(env, charset);
        JDeleteLocalRef(env, string_class);
      }
      if (Atrace_level >= 1)
        eprintf("Java to COBOL dest str size: %ld, src str size %ld, src str: [%.*s]\n",
                static_cast<long>(dest->a_size), static_cast<long>(bytes.size()), static_cast<int>(bytes.size()),
                reinterpret_cast<const char *>(bytes.data()));
      unsigned char blank = ' ';
      // An empty vector may have no address, so blank supplies a valid one for an item of length
      // 0. A null string, an empty one and a failed conversion all reach the destination this way.
      s = bytes.empty() ? item(&blank, 0, Alphanum, 0) : item(bytes.data(), static_cast<int64_t>(bytes.size()), Alphanum, 0);
      Aconvert(dest, &s, 0);
      return 0;
    }
    // Other letters, V among them, leave the destination untouched.
    default: return 0;
  }
  Aconvert(dest, &s, 0);
  return 0;
}
