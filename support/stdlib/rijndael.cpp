// Rijndael block cipher: key schedules and cipher states behind handles, the
// block transformation for 4, 6 or 8 columns, ECB and CBC modes.
#include "kelmo/rijndael.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/libthread.h"

namespace {

using u8 = std::uint8_t;

// Encrypts and decrypts whole blocks of 128, 192 or 256 bits. ARijndaelInit must come first: it
// declares the two handle types kept in g. ARijndaelKeyInit expands a hexadecimal key into the
// round keys of a Key, and ARijndaelCipherInit stores mode and vector in a Cipher. A block call
// passes both handles to prepare, which works out columns, rounds and block count as a Job, and
// then runs encrypt_block or decrypt_block on each block. Block calls only read the two objects;
// the chaining value is local, so every call starts again from the stored vector.
constexpr int kMaxColumns = 8;
// The most rounds_for returns; a schedule has one round key more, for the addition before the
// first round.
constexpr int kMaxRounds = 14;

// GF(2^8) with the polynomial 0x11b: logarithms and antilogarithms to the
// base 3, and the S-boxes derived from them.
struct Tables {
  // log[0] stays 0 but means nothing, since zero is no power of 3; users of the table must treat 0
  // apart.
  std::array<u8, 256> log{};
  std::array<u8, 256> alog{};
  std::array<u8, 256> sbox{};
  std::array<u8, 256> inv_sbox{};
};

// Multiplies by 2 in the field. A bit shifted out of the byte is folded back with 0x1b: 0x80
// becomes 0x1b.
constexpr u8 xtime(u8 a) { return static_cast<u8>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Powers of 3 run through all 255 non-zero bytes before repeating, so the first loop fills every
// logarithm except that of 0.
constexpr Tables make_tables() {
  Tables t;
  u8 x = 1;
  for (int i = 0; i < 255; ++i) {
    t.alog[i] = x;
    t.log[x] = static_cast<u8>(i);
    x = static_cast<u8>(x ^ xtime(x));  // times 3
  }
  t.alog[255] = t.alog[0];
  for (int i = 0; i < 256; ++i) {
    // The inverse of 3^k is 3^(255-k). The remainder matters for i = 1, whose logarithm 0 would
    // give index 255; 0 has no inverse and is mapped to itself.
    u8 inv = i == 0 ? 0 : t.alog[(255 - t.log[i]) % 255];
    // Affine transformation: b ^ rotl1 ^ rotl2 ^ rotl3 ^ rotl4 ^ 0x63.
    unsigned b = inv;
    unsigned s = b;
    // The shifted-out bits come back at the bottom, making each term a byte rotation. For i = 1
    // the inverse is 1, the terms combine to 0x1f, and 0x63 turns that into 0x7c.
    for (int r = 1; r <= 4; ++r) s ^= ((b << r) | (b >> (8 - r))) & 0xff;
    s ^= 0x63;
    t.sbox[i] = static_cast<u8>(s);
    t.inv_sbox[s] = static_cast<u8>(i);
  }
  return t;
}

constexpr Tables kT = make_tables();
// Checked while compiling, so a slip in the table construction stops the build.
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xed && kT.inv_sbox[0x63] == 0x00);

// Adds logarithms: 2 * 3 is alog[25 + 1] = 6. The sum can reach 508, hence the remainder.
constexpr u8 mul(u8 a, u8 b) {
  if (a == 0 || b == 0) return 0;
  return kT.alog[(kT.log[a] + kT.log[b]) % 255];
}

using State = u8[4][kMaxColumns];

struct Key {
  int direction;
  int key_bits;
  int block_bits;
  // Indexed by round, row and column. Only the columns of the key's block length are filled; the
  // others stay 0.
  u8 schedule[kMaxRounds + 1][4][kMaxColumns];
};

struct Cipher {
  int mode;
  int block_bits;
  // Always 16 bytes, whatever the block length; initial_chain widens it.
  u8 iv[16];
};

// count is the number of starts not yet ended; the type numbers are valid only while it is above
// 0.
struct Module {
  int count = 0;
  int key_type = 0;
  int cipher_type = 0;
};
Module g;

// Returns 0 for an unsupported length. Key lengths of 64 bits are handled by the callers, because
// 64 is no block length.
int columns_for(int bits) {
  switch (bits) {
    case 128: return 4;
    case 192: return 6;
    case 256: return 8;
    default: return 0;
  }
}

// The larger of key and block decides: a 128-bit key with a 256-bit block takes 14 rounds, a
// 64-bit key with a 128-bit block takes 10.
int rounds_for(int key_columns, int block_columns) {
  int larger = key_columns > block_columns ? key_columns : block_columns;
  return larger <= 4 ? 10 : larger == 6 ? 12 : 14;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads bytes * 2 hexadecimal digits into out; false at the first other
// character (a terminator included), so short texts are never overrun.
bool parse_hex(const char *text, int bytes, u8 *out) {
  for (int i = 0; i < bytes; ++i) {
    int hi = hex_value(text[2 * i]);
    if (hi < 0) return false;
    int lo = hex_value(text[2 * i + 1]);
    if (lo < 0) return false;
    out[i] = static_cast<u8>(hi << 4 | lo);
  }
  return true;
}

// Row r is rotated left by shift(r) columns when encrypting, right when
// decrypting.
void shift_rows(State a, int bc, bool inverse) {
  static const int kShift[2][4] = {{0, 1, 2, 3}, {0, 1, 3, 4}};
  const int *s = kShift[bc == 8 ? 1 : 0];
  u8 tmp[kMaxColumns];
  for (int r = 1; r < 4; ++r) {
    // A right rotation by s is a left one by bc - s: with 4 columns, 1 to the right is 3 to the
    // left.
    int by = inverse ? bc - s[r] : s[r];
    for (int c = 0; c < bc; ++c) tmp[c] = a[r][(c + by) % bc];
    std::memcpy(a[r], tmp, static_cast<size_t>(bc));
  }
}

void substitute(State a, int bc, const std::array<u8, 256> &box) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < bc; ++c) a[r][c] = box[a[r][c]];
}

// XOR undoes itself, so encryption and decryption share this step.
void add_round_key(State a, const u8 rk[4][kMaxColumns], int bc) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < bc; ++c) a[r][c] ^= rk[r][c];
}

void mix_columns(State a, int bc, bool inverse) {
  // Rows of the circulant matrix: {02 03 01 01} forward, {0e 0b 0d 09} inverse.
  const u8 m[4] = {static_cast<u8>(inverse ? 0x0e : 0x02), static_cast<u8>(inverse ? 0x0b : 0x03),
                   static_cast<u8>(inverse ? 0x0d : 0x01), static_cast<u8>(inverse ? 0x09 : 0x01)};
  for (int c = 0; c < bc; ++c) {
    // Each result row needs all four old bytes, so they are copied before the column is
    // overwritten.
    u8 col[4] = {a[0][c], a[1][c], a[2][c], a[3][c]};
    for (int r = 0; r < 4; ++r) {
      u8 v = 0;
      // The index turns the first matrix row right by r: forward, row 1 becomes {01 02 03 01}.
      for (int k = 0; k < 4; ++k) v ^= mul(m[(k - r + 4) % 4], col[k]);
      a[r][c] = v;
    }
  }
}

// The first kc words are the key itself; each later one is the word kc places back XORed with the
// previous word, which is transformed at certain positions.
void expand_key(Key *key, const u8 *material, int kc, int bc, int rounds) {
  // Words w[i] (4 bytes, one column) for i < bc * (rounds + 1).
  const int total = bc * (rounds + 1);
  u8 w[kMaxColumns * (kMaxRounds + 1)][4];
  for (int i = 0; i < kc; ++i)
    for (int r = 0; r < 4; ++r) w[i][r] = material[4 * i + r];
  u8 rcon = 1;
  for (int i = kc; i < total; ++i) {
    u8 t[4] = {w[i - 1][0], w[i - 1][1], w[i - 1][2], w[i - 1][3]};
    if (i % kc == 0) {
      // Kept because t[0] is overwritten before the rotation needs it for t[3].
      u8 first = t[0];
      t[0] = static_cast<u8>(kT.sbox[t[1]] ^ rcon);
      t[1] = kT.sbox[t[2]];
      t[2] = kT.sbox[t[3]];
      t[3] = kT.sbox[first];
      // Doubling in the field lets the constant go on past 0x80: 0x1b and 0x36 follow.
      rcon = xtime(rcon);
    } else if (kc > 6 && i % kc == 4) {
      // Only keys of 8 columns get this extra substitution, halfway between two rotated words.
      for (u8 &b : t) b = kT.sbox[b];
    }
    for (int r = 0; r < 4; ++r) w[i][r] = static_cast<u8>(w[i - kc][r] ^ t[r]);
  }
  std::memset(key->schedule, 0, sizeof key->schedule);
  // Words are regrouped by block width, not key width: with 6 columns, word 13 is column 1 of
  // round key 2.
  for (int i = 0; i < total; ++i)
    for (int r = 0; r < 4; ++r) key->schedule[i / bc][r][i % bc] = w[i][r];
}

// Bytes fill the state column by column: byte 5 goes to row 1, column 1.
void load(State a, const u8 *in, int bc) {
  for (int i = 0; i < 4 * bc; ++i) a[i % 4][i / 4] = in[i];
}

void store(const State a, u8 *out, int bc) {
  for (int i = 0; i < 4 * bc; ++i) out[i] = a[i % 4][i / 4];
}

// The input is fully loaded before anything is stored, so in and out may be the same block.
void encrypt_block(const Key *key, int bc, int rounds, const u8 *in, u8 *out) {
  State a;
  load(a, in, bc);
  add_round_key(a, key->schedule[0], bc);
  for (int round = 1; round <= rounds; ++round) {
    substitute(a, bc, kT.sbox);
    shift_rows(a, bc, false);
    // The last round has no column mixing; decrypt_block relies on this by skipping it for round
    // key 0.
    if (round != rounds) mix_columns(a, bc, false);
    add_round_key(a, key->schedule[round], bc);
  }
  store(a, out, bc);
}

// Undoes the steps of encrypt_block in reverse. Mixing is undone after the round key is removed,
// so the schedule made for encryption serves unchanged.
void decrypt_block(const Key *key, int bc, int rounds, const u8 *in, u8 *out) {
  State a;
  load(a, in, bc);
  add_round_key(a, key->schedule[rounds], bc);
  for (int round = rounds - 1; round >= 0; --round) {
    shift_rows(a, bc, true);
    substitute(a, bc, kT.inv_sbox);
    add_round_key(a, key->schedule[round], bc);
    if (round != 0) mix_columns(a, bc, true);
  }
  store(a, out, bc);
}

struct Job {
  const Cipher *cipher;
  const Key *key;
  int bc;
  int rounds;
  int blocks;
};

// Checks the handles and lengths of a block call; false means -1.
bool prepare(AHandle cipher_h, AHandle key_h, int length_bits, Job *job) {
  if (!g.count) return false;
  job->cipher = static_cast<const Cipher *>(H_get(cipher_h, g.cipher_type));
  job->key = static_cast<const Key *>(H_get(key_h, g.key_type));
  if (!job->cipher || !job->key) return false;
  // ARijndaelCipherInit stores any mode, so this is where an unknown one is refused.
  if (job->cipher->mode != RIJNDAEL_MODE_ECB && job->cipher->mode != RIJNDAEL_MODE_CBC)
    return false;
  // The schedule holds columns for the key's own block length only.
  if (job->key->block_bits != job->cipher->block_bits) return false;
  job->bc = columns_for(job->cipher->block_bits);
  int kc = job->key->key_bits == 64 ? 2 : columns_for(job->key->key_bits);
  job->rounds = rounds_for(kc, job->bc);
  // Bits after the last whole block are ignored: 200 bits with 128-bit blocks give 1 block. Zero
  // and negative lengths give none.
  job->blocks = length_bits > 0 ? length_bits / job->cipher->block_bits : 0;
  return true;
}

// The chaining value of CBC: the 16 vector bytes, zero-extended for wider blocks.
void initial_chain(const Cipher *c, u8 *chain, int block_bytes) {
  std::memset(chain, 0, static_cast<size_t>(block_bytes));
  std::memcpy(chain, c->iv, 16);
}

}  // namespace

extern "C" {

// Returns the number of open starts. Each call needs its own ARijndaelShutdown, and only the first
// declares the types.
KELMO_API int ARijndaelInit(void) {
  if (g.count++ == 0) {
    Astdlib_start();
    AHandleType kt{};
    kt.size = sizeof(Key);
    kt.mem_class = A_MEM_CLASS_OTHER;
    g.key_type = H_declare(&kt);
    AHandleType ct{};
    ct.size = sizeof(Cipher);
    ct.mem_class = A_MEM_CLASS_OTHER;
    g.cipher_type = H_declare(&ct);
  }
  return g.count;
}

// Surplus calls are ignored, so the count cannot go below 0 and the next start declares the types
// anew.
KELMO_API void ARijndaelShutdown(void) {
  if (g.count == 0) return;
  if (--g.count == 0) {
    if (g.key_type) H_undeclare(g.key_type);
    if (g.cipher_type) H_undeclare(g.cipher_type);
    g.key_type = g.cipher_type = 0;
  }
}

KELMO_API AHandle ARijndaelKeyInit(int direction, int key_length, const char *key_material,
                                   int block_length) {
  if (!g.count || !key_material) return 0;
  int kc = key_length == 64 ? 2 : columns_for(key_length);
  int bc = columns_for(block_length);
  if (kc == 0 || bc == 0) return 0;
  u8 material[32];
  // Parsed before the handle is built, so bad text leaves nothing to free. Digits beyond the key
  // length are not looked at.
  if (!parse_hex(key_material, key_length / 8, material)) return 0;
  AHandle h = HBUILDV(g.key_type, 0, nullptr, __FILE__, __LINE__, "Rijndael key",
                      "ARijndaelKeyInit(%d, %d)", key_length, block_length);
  Key *key = static_cast<Key *>(H_get(h, g.key_type));
  if (!key) return 0;
  key->direction = direction;
  key->key_bits = key_length;
  key->block_bits = block_length;
  expand_key(key, material, kc, bc, rounds_for(kc, bc));
  std::memset(material, 0, sizeof material);
  return h;
}

KELMO_API AHandle ARijndaelCipherInit(int mode, const char *iv, int block_length) {
  if (!g.count) return 0;
  int bc = columns_for(block_length);
  if (bc == 0) return 0;
  u8 vector[32] = {};
  // The text must hold digits for a full block, 64 of them for 256 bits, though only the first 16
  // bytes are stored. A null iv means a vector of zeros.
  if (iv && !parse_hex(iv, block_length / 8, vector)) return 0;
  AHandle h = HBUILDV(g.cipher_type, 0, nullptr, __FILE__, __LINE__, "Rijndael cipher",
                      "ARijndaelCipherInit(%d, %d)", mode, block_length);
  Cipher *c = static_cast<Cipher *>(H_get(h, g.cipher_type));
  if (!c) return 0;
  c->mode = mode;
  c->block_bits = block_length;
  std::memcpy(c->iv, vector, sizeof c->iv);
  return h;
}

// Returns the bits processed, or -1 for bad handles, mode or buffers.
KELMO_API int ARijndaelBlockEncrypt(AHandle cipher, AHandle key, const unsigned char *input,
                                    int length_bits, unsigned char *output) {
  Job job;
  if (!prepare(cipher, key, length_bits, &job)) return -1;
  // Comes before the pointer check, so null buffers are accepted when there is no whole block.
  if (job.blocks == 0) return 0;
  if (!input || !output) return -1;
  const int bytes = 4 * job.bc;
  u8 chain[32];
  initial_chain(job.cipher, chain, bytes);
  for (int b = 0; b < job.blocks; ++b) {
    const u8 *in = input + b * bytes;
    u8 *out = output + b * bytes;
    if (job.cipher->mode == RIJNDAEL_MODE_ECB) {
      encrypt_block(job.key, job.bc, job.rounds, in, out);
    } else {
      u8 block[32];
      // Combined in a separate block so that the caller's input is not changed.
      for (int i = 0; i < bytes; ++i) block[i] = in[i] ^ chain[i];
      encrypt_block(job.key, job.bc, job.rounds, block, out);
      std::memcpy(chain, out, static_cast<size_t>(bytes));
    }
  }
  return job.blocks * job.cipher->block_bits;
}

KELMO_API int ARijndaelBlockDecrypt(AHandle cipher, AHandle key, const unsigned char *input,
                                    int length_bits, unsigned char *output) {
  Job job;
  if (!prepare(cipher, key, length_bits, &job)) return -1;
  if (job.blocks == 0) return 0;
  if (!input || !output) return -1;
  const int bytes = 4 * job.bc;
  u8 chain[32];
  initial_chain(job.cipher, chain, bytes);
  for (int b = 0; b < job.blocks; ++b) {
    const u8 *in = input + b * bytes;
    u8 *out = output + b * bytes;
    if (job.cipher->mode == RIJNDAEL_MODE_ECB) {
      decrypt_block(job.key, job.bc, job.rounds, in, out);
    } else {
      // The input block is kept first: output may overwrite it.
      u8 saved[32];
      std::memcpy(saved, in, static_cast<size_t>(bytes));
      decrypt_block(job.key, job.bc, job.rounds, saved, out);
      for (int i = 0; i < bytes; ++i) out[i] ^= chain[i];
      // The next block needs this cipher block, which out no longer holds when decrypting in
      // place.
      std::memcpy(chain, saved, static_cast<size_t>(bytes));
    }
  }
  return job.blocks * job.cipher->block_bits;
}

KELMO_API void ARijndaelKeyDelete(AHandle key) {
  // The type check makes this ignore a cipher handle; after the last shutdown nothing is looked up
  // at all.
  if (g.count && H_get(key, g.key_type)) H_FREE(key, __FILE__, __LINE__, "ARijndaelKeyDelete");
}

KELMO_API void ARijndaelCipherDelete(AHandle cipher) {
  if (g.count && H_get(cipher, g.cipher_type))
    H_FREE(cipher, __FILE__, __LINE__, "ARijndaelCipherDelete");
}

}  // extern "C"
