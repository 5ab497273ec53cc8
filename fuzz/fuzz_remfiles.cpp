// Fuzz target: the remote-access client's remote OS files and remote
// indexed files, as a program's file calls drive them against a server
// whose answers are the input. An input is a selector byte (bit 0: the
// indexed-file slots, else the OS-file calls), eight bytes that choose the
// calls after the open, then the server's replies, each a 2-byte
// big-endian length and that many bytes. A loopback peer plays a server's
// handshake, then answers each request with the next reply and ends the
// connection when they run out (or when the client sends nothing more for
// a while, as after a reply that announces more than it carries). No call
// may write past the buffer it is given or answer more than it asked for.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/remfile.h"
#include "fuzz/loopback.h"
#include "fuzz/unsound.h"
#include "keldra/keldra.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/fileops.h"

extern "C" {
// Declared by hand with C linkage, which carries no parameter types: a signature that differs from
// the definition would still link, so both must change together.
int AClientRegisterRemoteFileFunctions(FileOps *);
int AClientRegisterRemoteKeldraFunctions(KeldraFileOps *);
}

namespace {

using fuzz::unsound;

using fuzz::be16;
using fuzz::be32;
using fuzz::ok;

// A kind-1 server's handshake (magic, versions, no redirect, login, no
// record mode), as the client's own tests script it.
std::vector<std::string> handshake() {
  // The last entry is in the error form: its length word is -4 and two 16-bit values follow.
  // ends_connection sees 4 bytes announced and 8 - 4 = 4 carried, so the connection stays open for
  // the input's replies.
  return {ok(be32(REMCLNT_MAGIC_IDX) + be16(5) + std::string(1, '\0')),
          ok(be32(0x00020003) + be32(81)),
          ok(),
          ok(),
          ok(std::string(1, '\0')),
          be32(static_cast<std::uint32_t>(-4)) + be16(1) + be16(109)};
}

// A reply shorter than its length word announces (either sign: the error
// forms count negatively) ends the connection.
bool ends_connection(std::size_t, const std::string &r) {
  // Under four bytes there is no whole length word to read, so this test must come before
  // peer_word.
  if (r.size() < 4) return true;
  const auto word = static_cast<std::int32_t>(fuzz::peer_word(r, 0));
  // Widened to 64 bits before the sign is turned: -2147483648 has no positive counterpart in 32
  // bits.
  const std::int64_t announced = word < 0 ? -static_cast<std::int64_t>(word) : word;
  return static_cast<std::int64_t>(r.size()) - 4 < announced;
}

constexpr unsigned char kGuard = 0xA5;
// As a power of two it makes 1 + op % kRoom depend on an op byte's low six bits alone, giving
// rooms of 1 to 64.
constexpr int kRoom = 64;

// The 32 bytes beyond kRoom leave a guard behind even the largest room.
struct Buffer {
  unsigned char bytes[kRoom + 32];
  Buffer() { std::memset(bytes, kGuard, sizeof bytes); }
  char *data() { return reinterpret_cast<char *>(bytes); }
  // The guard begins at the room the call was told of, not at kRoom: with a room of 6, a write to
  // bytes[6] is already caught.
  void check(int room) const {
    for (std::size_t i = static_cast<std::size_t>(room); i < sizeof bytes; ++i)
      if (bytes[i] != kGuard) unsound("a reply written past the caller's buffer");
  }
};

// An op byte's top two bits choose the call and its low six the room, independently: 0x45 is call
// 1 with a room of 6. The same bytes drive the descriptor, the stream and the directory calls in
// turn, all fed from one run of replies.
void os_files(const std::string &name, const std::uint8_t *ops) {
  const int rd = remclnt::rf_open(name.c_str(), ops[0] & 1 ? 2 : 0);
  if (rd >= 0) {
    for (int i = 1; i < 8; ++i) {
      Buffer b;
      const int room = 1 + ops[i] % kRoom;
      switch (ops[i] >> 6) {
        case 0: {
          const long got = remclnt::rf_read(rd, b.data(), room);
          if (got > room) unsound("a read longer than asked");
          break;
        }
        case 1: (void)remclnt::rf_write(rd, "record", 6); break;
        // The origin runs from 0 to 3, one past SEEK_END: 0x99 seeks to offset 1 with origin 3.
        case 2: (void)remclnt::rf_seek(rd, ops[i] & 7, ops[i] >> 3 & 3); (void)remclnt::rf_size(rd); break;
        case 3: (void)remclnt::rf_lock(rd, ops[i], 10, ops[i] & 3); break;
      }
      b.check(room);
    }
    (void)remclnt::rf_close(rd);
  }
  void *rs = remclnt::rf_fopen(name.c_str(), ops[1] & 1 ? "r" : "r+", 1);
  if (rs) {
    for (int i = 2; i < 8; ++i) {
      Buffer b;
      const int room = 1 + ops[i] % kRoom;
      switch (ops[i] >> 6) {
        case 0: {
          // With an item size of 1 the answer counts bytes and can be compared with the room.
          const long got = remclnt::rf_fread(b.data(), 1, room, rs);
          if (got > room) unsound("a stream read longer than asked");
          break;
        }
        case 1: {
          char *line = remclnt::rf_fgets(b.data(), room, rs);
          // The buffer starts out as 0xA5 throughout, so a zero byte found within the room was put
          // there by this call.
          if (line && std::memchr(b.data(), 0, static_cast<std::size_t>(room)) == nullptr)
            unsound("a line without its end inside its buffer");
          break;
        }
        case 2: (void)remclnt::rf_fseek(rs, ops[i] & 7, 0); (void)remclnt::rf_ftell(rs); break;
        case 3: (void)remclnt::rf_fwrite("line\n", 1, 5, rs); (void)remclnt::rf_fflush(rs); break;
      }
      b.check(room);
    }
    (void)remclnt::rf_fclose(rs);
  }
  unsigned char info[16 + 32];
  std::memset(info, kGuard, sizeof info);
  (void)remclnt::rf_fileinfo(name.c_str(), info);
  for (std::size_t i = 16; i < sizeof info; ++i)
    if (info[i] != kGuard) unsound("file information past its 16 bytes");
  void *dv = remclnt::rf_opendir("*", name.c_str());
  if (dv) {
    // The result of rf_readdir is not looked at, so reading goes on after a failure or the end of
    // the directory.
    for (int i = 0; i < 4; ++i) {
      Buffer b;
      unsigned char dinfo[36 + 16];
      std::memset(dinfo, kGuard, sizeof dinfo);
      const int room = 1 + ops[i] % kRoom;
      remclnt::rf_readdir(dv, b.data(), room, dinfo);
      b.check(room);
      for (std::size_t k = 36; k < sizeof dinfo; ++k)
        if (dinfo[k] != kGuard) unsound("directory information past its 36 bytes");
    }
    remclnt::rf_closedir(dv);
  }
}

// The cast checks nothing: T must be the exact function type registered at that index, or the call
// is undefined.
template <typename T>
T slot(const KeldraFileOps &ops, int index) {
  return reinterpret_cast<T>(ops.slots[index]);
}

void indexed_files(const KeldraFileOps &ops, const std::string &name, const std::uint8_t *ops_bytes) {
  void *h = slot<KeldraOpenSlot>(ops, KELDRA_SLOT_K_OPEN)(name.c_str(), ops_bytes[0] & 3, "");
  if (h) {
    for (int i = 1; i < 8; ++i) {
      Buffer b;
      const int room = 1 + ops_bytes[i] % kRoom;
      int got = 0;
      // Bit 5 belongs both to the call number and to the room, so even calls get rooms of 1 to 32
      // and odd ones 33 to 64: 0x25 is call 1 with a room of 38.
      switch (ops_bytes[i] >> 5) {
        case 0: got = slot<KeldraNextSlot>(ops, KELDRA_SLOT_K_NEXT)(h, b.data(), room, 0); break;
        case 1: got = slot<KeldraNextSlot>(ops, KELDRA_SLOT_K_PREVIOUS)(h, b.data(), room, 0); break;
        case 2:
          // Only the room is filled, which leaves the guard after it intact for the check.
          std::memset(b.bytes, 'k', static_cast<std::size_t>(room));
          got = slot<KeldraReadSlot>(ops, KELDRA_SLOT_K_READ)(h, b.data(), room, ops_bytes[i] & 1, 0);
          break;
        case 3:
          std::memset(b.bytes, 'k', static_cast<std::size_t>(room));
          got = slot<KeldraStartSlot>(ops, KELDRA_SLOT_K_START)(h, b.data(), room, 0, room < 4 ? room : 4, 2);
          break;
        case 4: got = slot<KeldraNextSlot>(ops, KELDRA_SLOT_K_NEXT2)(h, b.data(), room, 0); break;
        case 5:
          got = slot<KeldraQuerySlot>(ops, KELDRA_SLOT_K_QUERY)(h, ops_bytes[i] & 15, b.data(), room);
          break;
        case 6: {
          std::memset(b.bytes, 'w', static_cast<std::size_t>(room));
          (void)slot<KeldraWriteSlot>(ops, KELDRA_SLOT_K_WRITE)(h, b.data(), room, 0, 0);
          break;
        }
        case 7: (void)slot<KeldraAnswerSlot>(ops, KELDRA_SLOT_ANSWER)(); break;
      }
      // A query's answer is not held to the room, but the guard check below still covers its
      // buffer. Calls 6 and 7 leave got at 0.
      if (got > room && (ops_bytes[i] >> 5) != 5) unsound("a record longer than its buffer");
      b.check(room);
    }
    (void)slot<KeldraHandleSlot>(ops, KELDRA_SLOT_K_CLOSE)(h);
  }
  void *r = slot<KeldraRelOpenSlot>(ops, KELDRA_SLOT_R_OPEN)(name.c_str(), ops_bytes[1] & 3, 40, 1);
  if (r) {
    for (int i = 2; i < 6; ++i) {
      Buffer b;
      const int room = 1 + ops_bytes[i] % kRoom;
      // Bit 7 picks the next record over a read by number; 0x85 asks for the next one with a room
      // of 6, so answers up to 7 pass.
      const int got = ops_bytes[i] & 0x80
                          ? slot<KeldraNextSlot>(ops, KELDRA_SLOT_R_NEXT)(r, b.data(), room, 0)
                          : slot<KeldraRelReadSlot>(ops, KELDRA_SLOT_R_READ)(r, b.data(), room, ops_bytes[i] & 7, 0);
      // The slots answer a relative or sequential record's length plus 1.
      if (got > room + 1) unsound("a relative record longer than its buffer");
      b.check(room);
    }
    (void)slot<KeldraHandleSlot>(ops, KELDRA_SLOT_R_CLOSE)(r);
  }
  void *s = slot<KeldraSeqOpenSlot>(ops, KELDRA_SLOT_S_OPEN)(name.c_str(), "", ops_bytes[2] & 3, 40, 1, 0, 0, 0);
  if (s) {
    for (int i = 3; i < 7; ++i) {
      Buffer b;
      const int room = 1 + ops_bytes[i] % kRoom;
      const int got = slot<KeldraSeqReadSlot>(ops, KELDRA_SLOT_S_READ)(s, b.data(), room);
      if (got > room + 1) unsound("a sequential record longer than its buffer");
      b.check(room);
    }
    (void)slot<KeldraSeqCloseSlot>(ops, KELDRA_SLOT_S_CLOSE)(s, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static FileOps file_ops{};
  static KeldraFileOps keldra_ops{};
  // Runs once per process, and a failure is remembered: every later input then returns at once.
  // The two tables are static because the slots filled here serve all inputs.
  static const bool started = [] {
    if (AGS_startup() != 1) return false;
    ACInit();
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 2);
    ACSetValueBool("USE_LOCAL_SERVER", 0, 1);
    unsetenv("A_TMPDIR");
    unsetenv("TMPDIR");
    return AClientRegisterRemoteFileFunctions(&file_ops) == 1 &&
           AClientRegisterRemoteKeldraFunctions(&keldra_ops) == 1;
  }();
  // Nine bytes are the selector and the eight op bytes, so ops[0] to ops[7] can be read without
  // further tests.
  if (!started || size < 9) return 0;
  if (fuzz::peer_stop[0] < 0 && pipe(fuzz::peer_stop) != 0) return 0;
  const std::uint8_t *ops = data + 1;
  std::vector<std::string> replies = handshake();
  // The limit of 64 includes the six handshake replies, leaving 58 for the input. A single byte
  // left at the end is ignored, and a zero length makes an empty reply, at which ends_connection
  // ends the connection.
  for (std::size_t at = 9; at + 2 <= size && replies.size() < 64;) {
    const std::size_t n = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    at += 2;
    // A length beyond the input is cut to what is left: 16 announced with 5 bytes remaining gives
    // a reply of 5. Since at never exceeds size, the subtraction cannot wrap.
    const std::size_t take = n < size - at ? n : size - at;
    replies.emplace_back(reinterpret_cast<const char *>(data + at), take);
    at += take;
  }
  unsigned short port = 0;
  const int listener = fuzz::listen_loopback(&port);
  if (listener < 0) return 0;
  // The thread uses replies by reference, so the vector must stay unchanged and alive until the
  // join. No return may be added in between: destroying a joinable std::thread terminates the
  // process.
  std::thread server([listener, &replies] { fuzz::serve_replies(listener, replies, ends_connection); });
  const std::string name = "zakrfap://127.0.0.1:" + std::to_string(port) + ":/data/f";
  if (data[0] & 1) {
    indexed_files(keldra_ops, name, ops);
    slot<KeldraDisconnectSlot>(keldra_ops, KELDRA_SLOT_DISCONNECT)();
  } else {
    os_files(name, ops);
  }
  const char done = 1;
  // The stop byte has to be written before the join, or the join could wait on a peer still
  // waiting for the client.
  if (write(fuzz::peer_stop[1], &done, 1) != 1) unsound("the peer cannot be stopped");
  server.join();
  char drop;
  // The pipe is kept for later inputs, so the byte is taken out again, or it would stop the next
  // peer early. The peer may watch for it but must not consume it.
  if (read(fuzz::peer_stop[0], &drop, 1) != 1) unsound("the peer's stop went missing");
  // The client's connections outlive the calls that made them. They are dropped here so that the
  // next input, with its own listener, begins with a handshake.
  traverse_all_hosts([](ServerConnection *c, void *) { disconnect_host(c); }, nullptr);
  free_failed_hosts();
  return 0;
}
