// The signature text a COBOL program writes for C$JAVA (JNI signatures with
// short forms) and its translation into type letters and a JNI signature.
#pragma once

constexpr int kJavaSignatureSize = 1024;  // letters and JNI signature buffers
constexpr int kJavaMaxValues = 256;       // values of one argument list

// Fills letters and jni (kJavaSignatureSize bytes each) from text; returns the
// return-type letter, 0 when there are no letters, -2 for a bad signature
// (also one that needs more than kJavaMaxValues values or more than
// kJavaSignatureSize - 1 characters). A reference return letter is R in
// letters. text is left as it was.
int convertParamSignature(char *text, char *letters, char *jni);
