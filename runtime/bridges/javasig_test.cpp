// Tests of the C$JAVA signature translation: the letters, the JNI form and
// the signatures that cannot be read.
#include "runtime/bridges/javasig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JavaSignature, LettersAndJniForm) {
  struct Case {
    const char *text;
    int result;
    const char *letters;
    const char *jni;
  };
  const Case kCases[] = {
      {"(I)I", 'I', "II", "(I)I"},
      {"(X)X", 'X', "XR", "(Ljava/lang/String;)Ljava/lang/String;"},
      {"()V", 'V', "VV", "()V"},
      {"(i)V", 'V', "iV", "([I)V"},
      {"([I)V", 'V', "iV", "([I)V"},
      {"()I", 'I', "VI", "()I"},
      {"(II)I", 'I', "III", "(II)I"},
      {"(Ljava/lang/String;)V", 'V', "XV", "(Ljava/lang/String;)V"},
      {"(LStringBuilder;)V", 'V', "XV", "(Ljava/lang/String;)V"},
      {"(Ljava/lang/Object;)Z", 'Z', "LZ", "(Ljava/lang/Object;)Z"},
      {"([Ljava/lang/Object;)[Ljava/lang/Object;", 'l', "lR", "([Ljava/lang/Object;)[Ljava/lang/Object;"},
      {"([X)x", 'x', "xR", "([Ljava/lang/String;)[Ljava/lang/String;"},
      {"(JDFSBCZ)[B", 'b', "JDFSBCZR", "(JDFSBCZ)[B"},
      {"(bcdfijsz)V", 'V', "bcdfijszV", "([B[C[D[F[I[J[S[Z)V"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char text[kJavaSignatureSize], letters[kJavaSignatureSize], jni[kJavaSignatureSize];
    snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(convertParamSignature(text, letters, jni), c.result);
    EXPECT_STREQ(letters, c.letters);
    EXPECT_STREQ(jni, c.jni);
  }
}

TEST(JavaSignature, UnreadableSignaturesGiveMinusTwo) {
  // l names no class; [[ has no letter; a class without ";"; characters
  // outside ")" to "z"; a short form after "[".
  const char *kCases[] = {"(l)V", "([[I)V", "(Ljava/lang/Object)V", "(Q)I", "(I )I", "(I~)I", "([i)V", "(L;)V", "(I["};
  for (const char *t : kCases) {
    SCOPED_TRACE(t);
    char text[kJavaSignatureSize], letters[kJavaSignatureSize], jni[kJavaSignatureSize];
    snprintf(text, sizeof text, "%s", t);
    EXPECT_EQ(convertParamSignature(text, letters, jni), -2);
  }
}

TEST(JavaSignature, TooManyValuesOrTooLongAJniFormGiveMinusTwo) {
  char letters[kJavaSignatureSize], jni[kJavaSignatureSize];
  // 255 parameters and the result fit; one more does not.
  std::string fits = "(" + std::string(255, 'I') + ")I";
  EXPECT_EQ(convertParamSignature(fits.data(), letters, jni), 'I');
  std::string over = "(" + std::string(256, 'I') + ")I";
  EXPECT_EQ(convertParamSignature(over.data(), letters, jni), -2);
  // 200 X parameters fit the values but not the JNI buffer (18 characters each).
  std::string wide = "(" + std::string(200, 'X') + ")V";
  EXPECT_EQ(convertParamSignature(wide.data(), letters, jni), -2);
  EXPECT_EQ(convertParamSignature(const_cast<char *>(""), letters, jni), 0);
}

}  // namespace
