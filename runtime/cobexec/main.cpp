// The cobexec command: the runtime started from its embedding entry.
#include "cobexec/runtime.h"

int main(int argc, char **argv) { return Amain(argc, argv); }
