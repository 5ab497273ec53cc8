// The kutil program: one command on Keldra indexed files.
#include "kutil/internal/driver.h"

int main(int argc, char **argv) { return kutil::main(argc, argv); }
