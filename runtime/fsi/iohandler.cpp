// Stand-in of the I/O handler programs until they exist: no stage has a
// program installed, so every statement runs its own work.
#include "runtime/internal/filestmt.h"

int Ahas_io_handler(int) { return 0; }
void Ahandle_io(int, int, int) {}
void cbl_bytestream_exit(void) {}
