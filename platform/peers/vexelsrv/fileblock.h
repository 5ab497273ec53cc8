// vexel-standin: the blocks a client wraps with encmsgbuf (open, create
// and file-set blocks): mode byte 1 and the block as it is, or mode byte
// 2, the client's 32 random bytes R and the block in 16-byte pieces
// encrypted with AES-256-CBC (zero IV) under the first 32 bytes of
// SHA-512(R || H), followed by the encrypted MD5 of the pieces. H is the
// hash the logon left on both sides (SHA-512(salt || password), or of
// the agreed secret and the password).
#ifndef PLATFORM_VEXELSRV_FILEBLOCK_H
#define PLATFORM_VEXELSRV_FILEBLOCK_H

#include <cstddef>
#include <string>
#include <vector>

namespace vexelsrv {

using Bytes = std::vector<unsigned char>;

// The plain block of `len` bytes at the start of `in`; `used` the bytes it
// took there. False when it is cut short, its mode is unknown, no logon
// hash is known (`h` empty) or the digest does not match.
bool open_block(const Bytes &in, size_t len, const Bytes &h, Bytes &plain, size_t &used);

// A file password as it is kept with its file: a fresh 16-byte salt and
// SHA-512(salt || password); empty for no password (never the password).
Bytes fileword_seal(const std::string &word);
// Whether word opens a file whose kept password is sealed (an empty seal:
// any word does).
bool fileword_check(const Bytes &sealed, const std::string &word);

}  // namespace vexelsrv

#endif
