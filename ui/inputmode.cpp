// The keyboard's input mode: handed to the display host, which owns the
// input methods; a character terminal has nothing to switch.
#include "zakterm/inputmode.h"

#include "ui/internal/scrmgr.h"
#include "zakterm/scrmgr.h"

int w_input_mode(int mode) {
  if (Whost().thin) {
    using F = int (*)(int);
    return Whost().hook<F>(Athinapp_w_input_modeFunc)(mode);
  }
  return 0;
}
