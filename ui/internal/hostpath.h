// Which path a screen call takes, in one place. On an application host the
// display host on the user's machine draws the screen (the thin client):
// each call the screen manager forwards goes to the Athinapp_ hook that the
// runtime registered for it; otherwise the call works on the terminal.
#pragma once

#include <assert.h>

#include "zakterm/uivars.h"

struct WHostPath {
  bool thin;  // on an application host

  // The Athinapp_ hook stored in a hook variable, as the routine type F. On
  // an application host every hook the screen manager forwards to is set by
  // the runtime before the flag is; a missing one is our fault, not the
  // caller's.
  template <typename F>
  F hook(void *variable) const {
    assert(variable != nullptr && "Athinapp_ hook not registered on an application host");
    return reinterpret_cast<F>(variable);
  }
};

// The path as it stands: read where each call chooses it.
inline WHostPath Whost() { return WHostPath{*Aui_w_application_host() != 0}; }
