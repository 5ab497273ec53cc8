// The client's error words: one place that sets f_errno, int errno, the
// system errno and the error message.
#pragma once

namespace remclnt {

// The message of an interface error number, or null.
const char *interface_message(int number);

}  // namespace remclnt
