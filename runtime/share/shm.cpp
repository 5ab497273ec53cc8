// System V shared memory for shared code: the traced system calls, and the
// 256-byte master block through which a runtime finds the server.
//
// Master block: bytes 0-31 are two AES-128 blocks (ECB) of the 20-byte
// record and 12 random bytes; bytes 32-255 are random. A block counts only
// with the magic, version 1 and status 1 or 2, in a segment of exactly 256
// bytes whose owner and creator are this user or root: anyone else could
// point our runtimes at a server of theirs.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include "kelmo/random.h"
#include "kelmo/rijndael.h"
#include "runtime/share/internal.h"

using namespace cobexec::share;

namespace {

// The cipher calls take their length in bits and report the bits they handled, so 256 is both the
// amount asked for and the result that counts as success. In bytes it is 32, the size of the plain
// buffer.
constexpr int kCipherBits = 256;  // the two encrypted blocks
constexpr int kKeyCount = 5;
// The key offsets from the base: the default keys are 0x74734143,
// 0x74734144, 0x74734153, 0x74734243 and 0x74735143.
constexpr uint32_t kKeyOffsets[kKeyCount] = {0, 0x1, 0x10, 0x100, 0x1000};

bool g_initialised = false;
// Zero means not made. Ashare_shm_deinitialize tests each handle for that before deleting it and
// puts all three back to zero.
AHandle g_encrypt = 0, g_decrypt = 0, g_cipher = 0;
RngState *g_random = nullptr;

// The server's kept master block.
long g_key = ASHARE_NO_KEY;
// 0 is a valid segment id, so -1 stands for none. Key, id and address are set together by
// Ashare_shm_create_master_block and cleared together by Ashare_shm_remove_shared_memory.
int g_id = -1;
void *g_address = nullptr;

void random_fill(unsigned char *p, size_t n) {
  // Without a generator the bytes come from rand(). The shift drops the generator's low 7 bits,
  // and the cast keeps the 8 bits above them.
  for (size_t i = 0; i < n; ++i)
    p[i] = static_cast<unsigned char>(g_random ? RNGnext(g_random) >> 7 : rand());
}

// The owner can be changed with IPC_SET but the creator cannot, so both are tested. A segment made
// by user 500 and then handed over to root has uid 0 and cuid 500, and passes only when the
// effective user is 500.
bool owned_by_us(const struct shmid_ds &ds) {
  const uid_t me = geteuid();
  const bool owner = ds.shm_perm.uid == me || ds.shm_perm.uid == 0;
  const bool creator = ds.shm_perm.cuid == me || ds.shm_perm.cuid == 0;
  return owner && creator;
}

// Decoding a block that was encrypted with another key, or never written, gives arbitrary fields;
// this test is what turns such a record away.
bool valid(const AshareMasterRecord &r) {
  return r.magic == ASHARE_MAGIC && r.version == ASHARE_VERSION &&
         (r.status == ASHARE_STATUS_INITIALISED || r.status == ASHARE_STATUS_RUNNING);
}

// The 256-byte segment of the key, attached read-only, when it is ours.
void *attach_existing(key_t key, int *id_out, int attach_flags) {
  int id = -1;
  // shmget with size 256 refuses a smaller existing segment but accepts a larger one, so the exact
  // size is checked again below from the segment's status.
  if (!Ashare_shmget(key, ASHARE_MASTER_SIZE, 0, &id)) return nullptr;
  struct shmid_ds ds;
  if (!Ashare_shmctl_stat(id, &ds)) return nullptr;
  // Size and ownership are settled before attaching, so a foreign segment is never mapped into the
  // process.
  if (ds.shm_segsz != ASHARE_MASTER_SIZE || !owned_by_us(ds)) {
    Ashare_trace(ASHARE_TRACE_IPC, "segment 0x%lx is not a master block of this user\n",
                 static_cast<unsigned long>(key));
    return nullptr;
  }
  void *address = nullptr;
  if (!Ashare_shmat(id, &address, attach_flags)) return nullptr;
  // The id is handed out only on success. The caller owns the mapping and must give it back with
  // Ashare_shmdt.
  if (id_out) *id_out = id;
  return address;
}

}  // namespace

extern "C" {

COBEXEC_API const key_t *Ashare_shm_ipc_keys(void) {
  // One static table, filled again on each call from the current base; callers share it and must
  // not free it. With the default base, the third entry is 0x74734143 + 0x10 = 0x74734153.
  static key_t keys[kKeyCount + 1];
  const uint32_t base = ipc_key_base();
  for (int i = 0; i < kKeyCount; ++i) keys[i] = static_cast<key_t>(base + kKeyOffsets[i]);
  // The zero ends the callers' loops. It cannot be a usable key here, since 0 is IPC_PRIVATE.
  keys[kKeyCount] = 0;
  return keys;
}

COBEXEC_API int Ashare_shmget(key_t key, size_t size, int flags, int *id) {
  const int r = shmget(key, size, flags);
  // An id of 0 is a success, so only negative results fail. On failure the caller's id is left as
  // it was.
  if (r < 0) {
    Ashare_trace(ASHARE_TRACE_IPC, "shmget(0x%lx, %lu, 0%o) failed, errno = %d\n", static_cast<unsigned long>(key),
                 static_cast<unsigned long>(size), static_cast<unsigned>(flags), errno);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_IPC, "shmget(0x%lx, %lu, 0%o) = %d\n", static_cast<unsigned long>(key),
               static_cast<unsigned long>(size), static_cast<unsigned>(flags), r);
  if (id) *id = r;
  return 1;
}

COBEXEC_API int Ashare_shmat(int id, void **address, int flags) {
  void *p = shmat(id, nullptr, flags);
  // shmat reports failure with the address -1, not with a null pointer.
  if (p == reinterpret_cast<void *>(-1)) {
    Ashare_trace(ASHARE_TRACE_IPC, "shmat(%d, 0%o) failed, errno = %d\n", id, static_cast<unsigned>(flags), errno);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_IPC, "shmat(%d, 0%o) = %p\n", id, static_cast<unsigned>(flags), p);
  if (address) *address = p;
  return 1;
}

COBEXEC_API int Ashare_shmdt(const void *address) {
  if (shmdt(address) != 0) {
    Ashare_trace(ASHARE_TRACE_IPC, "shmdt(%p) failed, errno = %d\n", address, errno);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_IPC, "shmdt(%p)\n", address);
  return 1;
}

COBEXEC_API int Ashare_shmctl_stat(int id, struct shmid_ds *buffer) {
  if (shmctl(id, IPC_STAT, buffer) != 0) {
    Ashare_trace(ASHARE_TRACE_IPC, "shmctl(%d, IPC_STAT) failed, errno = %d\n", id, errno);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_IPC, "shmctl(%d, IPC_STAT)\n", id);
  return 1;
}

COBEXEC_API int Ashare_shmctl_set(int id, struct shmid_ds *buffer) {
  if (shmctl(id, IPC_SET, buffer) != 0) {
    Ashare_trace(ASHARE_TRACE_IPC, "shmctl(%d, IPC_SET) failed, errno = %d\n", id, errno);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_IPC, "shmctl(%d, IPC_SET)\n", id);
  return 1;
}

COBEXEC_API int Ashare_shmctl_rmid(int id) {
  if (shmctl(id, IPC_RMID, nullptr) != 0) {
    Ashare_trace(ASHARE_TRACE_IPC, "shmctl(%d, IPC_RMID) failed, errno = %d\n", id, errno);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_IPC, "shmctl(%d, IPC_RMID)\n", id);
  return 1;
}

COBEXEC_API int Ashare_shm_initialize(void) {
  if (g_initialised) return 1;
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_shm_initialize()\n");
  g_random = RNGseed(Agood_seed());
  ARijndaelInit();
  g_encrypt = ARijndaelKeyInit(RIJNDAEL_DIR_ENCRYPT, 128, master_key(), 128);
  g_decrypt = ARijndaelKeyInit(RIJNDAEL_DIR_DECRYPT, 128, master_key(), 128);
  g_cipher = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, master_iv(), 128);
  // Set before the handles are checked, because Ashare_shm_deinitialize returns at once while the
  // flag is false and would leave a half-made set behind.
  g_initialised = true;
  if (!g_encrypt || !g_decrypt || !g_cipher) {
    // A key or vector that is not 32 hexadecimal digits: no block can be read.
    Ashare_trace(ASHARE_TRACE_IPC, "master block cipher could not be made\n");
    Ashare_shm_deinitialize();
    return 0;
  }
  return 1;
}

COBEXEC_API void Ashare_shm_deinitialize(void) {
  if (!g_initialised) return;
  // Keys and cipher are deleted while the cipher library is still up; ARijndaelShutdown comes
  // after them.
  if (g_encrypt) ARijndaelKeyDelete(g_encrypt);
  if (g_decrypt) ARijndaelKeyDelete(g_decrypt);
  if (g_cipher) ARijndaelCipherDelete(g_cipher);
  g_encrypt = g_decrypt = g_cipher = 0;
  ARijndaelShutdown();
  RNGfree(g_random);
  g_random = nullptr;
  g_initialised = false;
}

// Makes the ciphers on first use, then decrypts only the first 32 bytes of the segment; the random
// rest is not looked at. Success means the block could be decoded, not that it is a master block,
// so callers test the record as well.
COBEXEC_API int Ashare_shm_read_master_block(const void *segment, AshareMasterRecord *record) {
  if (!segment || !record || !Ashare_shm_initialize()) return 0;
  unsigned char plain[kCipherBits / 8];
  const int done = ARijndaelBlockDecrypt(g_cipher, g_decrypt, static_cast<const unsigned char *>(segment),
                                         kCipherBits, plain);
  if (done != kCipherBits) {
    Ashare_trace(ASHARE_TRACE_IPC, "decoding failed: %d != %d\n", done, kCipherBits);
    return 0;
  }
  return Ashare_code_decode_struct(ASHARE_KIND_MASTER, record, plain, sizeof plain) ? 1 : 0;
}

COBEXEC_API int Ashare_shm_write_master_block(void *segment, const AshareMasterRecord *record) {
  if (!segment || !record || !Ashare_shm_initialize()) return 0;
  unsigned char block[ASHARE_MASTER_SIZE];
  // Random bytes go in first and the record is laid over the front, so whatever the record does
  // not cover up to byte 31 is random padding for the second cipher block.
  random_fill(block, sizeof block);
  Ashare_code_encode_struct(ASHARE_KIND_MASTER, block, sizeof block, record);
  const int done = ARijndaelBlockEncrypt(g_cipher, g_encrypt, block, kCipherBits, block);
  if (done != kCipherBits) {
    Ashare_trace(ASHARE_TRACE_IPC, "encoding failed: %d != %d\n", done, kCipherBits);
    return 0;
  }
  // The block is built and encrypted in local memory and copied out last. The segment therefore
  // never holds the plain record, and a cipher failure leaves its old content untouched.
  memcpy(segment, block, sizeof block);
  return 1;
}

COBEXEC_API int Ashare_shm_find_port(void) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_shm_find_port()\n");
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) {
    void *segment = attach_existing(*k, nullptr, SHM_RDONLY);
    if (!segment) continue;
    AshareMasterRecord r;
    int port = 0;
    if (Ashare_shm_read_master_block(segment, &r) && valid(r)) {
      Ashare_trace(ASHARE_TRACE_CLIENT, "server is listening on port %d\n", r.port);
      // A server that has initialised its block but not yet stored a port has port 0. That, or a
      // value such as 70000, counts as no answer and the search goes on with the next key.
      port = r.port > 0 && r.port < 65536 ? r.port : 0;
    }
    Ashare_shmdt(segment);
    if (port) return port;
  }
  return 0;
}

COBEXEC_API long Ashare_shm_find_shared_memory(void) {
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) {
    void *segment = attach_existing(*k, nullptr, SHM_RDONLY);
    if (!segment) continue;
    AshareMasterRecord r;
    // Unlike Ashare_shm_find_port, this accepts a block whose port is still 0. The record is a
    // local copy, so the segment can be detached before the result is used.
    const bool found = Ashare_shm_read_master_block(segment, &r) && valid(r);
    Ashare_shmdt(segment);
    if (found) {
      Ashare_trace(ASHARE_TRACE_IPC, "existing zakshare master block found, key = 0x%lx:\n",
                   static_cast<unsigned long>(*k));
      return static_cast<long>(*k);
    }
  }
  return ASHARE_NO_KEY;
}

COBEXEC_API int Ashare_shm_create_master_block(void) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_shm_create_master_block()\n");
  // The ciphers must exist before any key is tried: without them every read fails, and the block
  // of a running server would look free for reuse.
  if (!Ashare_shm_initialize()) return 0;
  for (const key_t *k = Ashare_shm_ipc_keys(); *k; ++k) {
    int id = -1;
    void *address = nullptr;
    // IPC_EXCL makes the call fail when the key is already taken, so success means a new segment.
    // Mode 0644 lets other users read it but only the owner write.
    if (Ashare_shmget(*k, ASHARE_MASTER_SIZE, IPC_CREAT | IPC_EXCL | 0644, &id)) {
      if (!Ashare_shmat(id, &address, 0)) {
        // A new segment that cannot be attached is removed again, so that it does not go on
        // occupying the key.
        Ashare_shmctl_rmid(id);
        continue;
      }
    } else {
      // An existing block: reusable only when it is ours and no server
      // answers for it.
      address = attach_existing(*k, &id, 0);
      if (!address) continue;
      AshareMasterRecord r;
      // One valid record ends the whole search, even if later keys are free. The record alone
      // decides; neither its pid nor its port is probed.
      if (Ashare_shm_read_master_block(address, &r) && valid(r)) {
        Ashare_trace(ASHARE_TRACE_DAEMON, "existing zakshare server found:\n");
        Ashare_trace(ASHARE_TRACE_DAEMON, "    version=%d, status=%d, pid=%d, port=%d\n", r.version, r.status,
                     r.pid, r.port);
        Ashare_shmdt(address);
        return 0;
      }
    }
    // From here the segment stays attached, and the initialise, update, validate and remove
    // routines work on these three values.
    g_key = static_cast<long>(*k);
    g_id = id;
    g_address = address;
    return 1;
  }
  return 0;
}

COBEXEC_API int Ashare_shm_initialize_master_block(void) {
  // The port starts at 0 and the status at initialised; Ashare_shm_update_master_block fills in
  // the port and raises the status to running.
  AshareMasterRecord r = {ASHARE_MAGIC, ASHARE_VERSION, ASHARE_STATUS_INITIALISED,
                          static_cast<int32_t>(getpid()), 0, static_cast<int32_t>(time(nullptr))};
  if (!g_address || !Ashare_shm_write_master_block(g_address, &r)) {
    Ashare_trace(ASHARE_TRACE_DAEMON, "master block initialization failed!\n");
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_DAEMON, "master shared memory segment initialized\n");
  return 1;
}

COBEXEC_API int Ashare_shm_update_master_block(int port) {
  AshareMasterRecord r;
  // The old record is read first so that the fields not set below, the time among them, survive
  // the rewrite.
  if (!g_address || !Ashare_shm_read_master_block(g_address, &r)) return 0;
  r.status = ASHARE_STATUS_RUNNING;
  r.pid = static_cast<int32_t>(getpid());
  // Port 0 keeps the stored port: after a call with 5000, a call with 0 still leaves 5000.
  if (port) r.port = port;
  return Ashare_shm_write_master_block(g_address, &r);
}

COBEXEC_API int Ashare_shm_validate_master_block(void) {
  if (g_key == ASHARE_NO_KEY) return 0;
  int id = -1;
  // The key is looked up afresh, because the segment may have been removed and the key taken by
  // another one. The new id must then equal the kept g_id.
  if (!Ashare_shmget(static_cast<key_t>(g_key), ASHARE_MASTER_SIZE, 0, &id)) return 0;
  struct shmid_ds ds;
  if (!Ashare_shmctl_stat(id, &ds) || ds.shm_segsz != ASHARE_MASTER_SIZE) return 0;
  AshareMasterRecord r;
  return id == g_id && g_address && Ashare_shm_read_master_block(g_address, &r) && r.magic == ASHARE_MAGIC;
}

COBEXEC_API int Ashare_shm_create_shared_memory(void) {
  // If the second step fails, the segment stays recorded and Ashare_shm_remove_shared_memory can
  // still release it.
  return Ashare_shm_create_master_block() && Ashare_shm_initialize_master_block();
}

COBEXEC_API int Ashare_shm_remove_shared_memory(void) {
  if (g_key == ASHARE_NO_KEY) return 0;
  int ok = 1;
  // Detaching and removing are both tried even if the first fails, and the kept values are cleared
  // in either case. A second call therefore returns 0 without touching anything.
  if (g_address && !Ashare_shmdt(g_address)) ok = 0;
  if (g_id >= 0 && !Ashare_shmctl_rmid(g_id)) ok = 0;
  g_address = nullptr;
  g_id = -1;
  g_key = ASHARE_NO_KEY;
  return ok;
}

COBEXEC_API long Ashare_shm_ipc_key(void) { return g_key; }
COBEXEC_API int Ashare_shm_shmid(void) { return g_id; }

}  // extern "C"
