// The run-length code of compression kind 32: runs of 0, "0" and space, runs
// of any byte, and an escape for the code bytes 250 to 254.
#pragma once

namespace kelmo::socks {

// The encoder and decoder return the output length, or -1 when the output
// would not fit in room (the decoder also for a code cut short).
int run_length_encode(const unsigned char *in, unsigned int length, unsigned char *out,
                      unsigned int room);
int run_length_decode(const unsigned char *in, unsigned int length, unsigned char *out,
                      unsigned int room);
// The decoded length of the code without decoding it; -1 for a code cut short.
int run_length_size(const unsigned char *in, unsigned int length);

}  // namespace kelmo::socks
