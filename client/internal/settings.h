// The client's settings and their defaults.
#pragma once

namespace remclnt {

// Defines the settings once per process (idempotent).
void define_settings();
// Takes them away again (the last deregistration of the file operations).
void undefine_settings();
unsigned short zakserver_port();
unsigned short zakrcl_port();

}  // namespace remclnt
