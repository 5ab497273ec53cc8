// The keyboard buffer (keys pushed by the program), the recording of
// keystrokes into a file or a memory area, and the playback of a keystroke
// file. Pushed keys, recordings and playback files share one text form:
// plain bytes, with the other keys written between braces.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/lstream.h"
#include "ui/internal/keyboard.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/keybuf.h"
#include "zakterm/keymap.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

// Holds pushed keys in g_buffer and decodes them, or the open playback file, into key numbers; in
// the other direction it encodes keystrokes into a file or the program's memory.
// Wnext_playback_key draws bytes through take_byte, which empties the buffer before it touches the
// file. record_keystroke builds the text for one key and write_bytes stores it whole or not at all
// in memory. w_keybuf selects the work by operation number, and Wkeybuf_reset brings the playback,
// recording and key settings back to their start.
void *Wplay_file = nullptr;
void *Wrecord_file = nullptr;

namespace {

constexpr int kStep = 64;

// The pending bytes are the first g_count of the g_size allocated; the next one to play is at
// index 0.
unsigned char *g_buffer = nullptr;
int g_size = 0;
int g_count = 0;

// Memory recording.
unsigned char *g_area = nullptr;
int g_limit = 0;
// Bytes written by the current recording, to a file or to memory; stop_recording hands this number
// back.
int64_t g_recorded = 0;
int64_t g_memory_recording = 0;
bool g_recording = false;

int g_delay = 0;
int g_pause_key = 0, g_stop_key = 0, g_break_key = 0;

// Rounds up to whole steps of 64: 65 bytes need (65 + 63) / 64 * 64 = 128. The pointer and the
// size change only after the allocation has succeeded.
bool grow(int needed) {
  if (needed <= g_size) return true;
  const int size = (needed + kStep - 1) / kStep * kStep;
  void *p = g_buffer ? Arealloc(g_buffer, static_cast<unsigned>(size), __FILE__, __LINE__, nullptr)
                     : Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__,
                               "pushed keys buffer", nullptr);
  if (!p) return false;
  g_buffer = static_cast<unsigned char *>(p);
  g_size = size;
  return true;
}

int push(const unsigned char *bytes, int length, bool front) {
  if (length <= 0) return 1;
  if (!bytes || !grow(g_count + length)) return 0;
  if (front) {
    // The regions overlap, hence memmove. The new bytes keep their own order: "A" pushed in front
    // of "BC" plays as A, B, C.
    memmove(g_buffer + length, g_buffer, static_cast<size_t>(g_count));
    memcpy(g_buffer, bytes, static_cast<size_t>(length));
  } else {
    memcpy(g_buffer + g_count, bytes, static_cast<size_t>(length));
  }
  g_count += length;
  return 1;
}

void close_playback() {
  if (Wplay_file) os_fclose(Wplay_file);
  Wplay_file = nullptr;
}

// The next byte for playback, -1 at its end.
int take_byte() {
  if (g_count > 0) {
    const int b = g_buffer[0];
    --g_count;
    memmove(g_buffer, g_buffer + 1, static_cast<size_t>(g_count));
    return b;
  }
  if (!Wplay_file) return -1;
  const int b = os_fgetc(Wplay_file);
  // Closing at the end of the file also clears Wplay_file, which is how Win_keybuf_mode learns
  // that playback is over.
  if (b < 0) close_playback();
  return b;
}

// The count is taken before the state is cleared. Calling this with no recording running is
// harmless and gives 0, so the operations that start a recording call it first.
int stop_recording() {
  if (Wrecord_file) os_fclose(Wrecord_file);
  Wrecord_file = nullptr;
  const int count = static_cast<int>(g_recorded);
  g_recording = false;
  g_limit = 0;
  g_recorded = 0;
  g_memory_recording = 0;
  g_area = nullptr;
  return count;
}

// A key typed while playing: waits up to the time (0 or less: without a
// limit) and answers the byte, 0 when none came.
int typed_key(int hundredths) {
  if (hundredths <= 0) {
    *Aui_w_timeout() = -1;
    const int b = Wgetchar(0);
    return b < 0 ? 0 : b;
  }
  // Wgetchar(1) gets its time limit through the FAST_ESCAPE setting, which is borrowed here and
  // put back afterwards. The setting is a short, so {P400}, 40000 hundredths, is cut to 32767.
  const short saved = ACGetValueShort("FAST_ESCAPE", 0);
  ACSetValueShort("FAST_ESCAPE", 0, static_cast<short>(hundredths > 32767 ? 32767 : hundredths));
  const int b = Wgetchar(1);
  ACSetValueShort("FAST_ESCAPE", 0, saved);
  return b < 0 ? 0 : b;
}

// What a key typed during a wait does: 1 go on, 0 playback stopped,
// -3 the break key.
int handle_typed(int b) {
  if (!b) return 1;
  // The pause key waits without a limit, and the key that ends the pause is then checked as a stop
  // or break key itself. A setting of 0 means that no such key is defined.
  if (g_pause_key && b == g_pause_key) b = typed_key(0);
  if (g_stop_key && b == g_stop_key) {
    w_keybuf(3, nullptr, 0);
    return 0;
  }
  if (g_break_key && b == g_break_key) return -3;
  return 1;
}

// Answers the byte that ended the number, which has been taken from the input by then. "12}" gives
// 12 and '}'; with no digit at all the value is -1.
int digits(int *value) {
  int v = 0, b;
  bool any = false;
  while ((b = take_byte()) >= '0' && b <= '9') {
    v = v * 10 + (b - '0');
    any = true;
  }
  *value = any ? v : -1;
  return b;
}

void write_bytes(const char *text, int length) {
  if (Wrecord_file) {
    for (int i = 0; i < length; ++i) os_fputc(static_cast<unsigned char>(text[i]), Wrecord_file);
    g_recorded += length;
    return;
  }
  if (!g_memory_recording || !g_area) return;
  if (g_recorded + length > g_limit) {
    // What does not fit ends the recording into memory.
    g_limit = static_cast<int>(g_recorded);
    return;
  }
  memcpy(g_area + g_recorded, text, static_cast<size_t>(length));
  g_recorded += length;
}

}  // namespace

int Wkeybuf_size(void) { return g_size; }

int Win_keybuf_mode(void) {
  if (g_count > 0 || Wplay_file) return 1;
  return g_recording ? 2 : 0;
}

bool Wrecording(void) { return g_recording; }

// Answers a key, -1 when playback has ended or was stopped, or -3 for the break key. A brace
// sequence that cannot be read plays as the key 123, and the bytes already taken from it are gone.
int Wnext_playback_key(void) {
  for (;;) {
    if (g_count == 0 && !Wplay_file) return -1;
    // The wait comes before the next byte is taken, so a break typed here loses nothing from the
    // buffer.
    if (g_delay > 0) {
      const int r = handle_typed(typed_key(g_delay));
      if (r <= 0) return r == 0 ? -1 : -3;
    }
    const int b = take_byte();
    if (b < 0) return -1;
    if (b != '{') return b;
    const int c = take_byte();
    if (c == '{') return 123;
    if (c == 'm') {
      int n = 0;
      const int end = digits(&n);
      // {m12} gives 4096 + 12 = 4108. In "{mx}" the x ends the number and is used up, so 123 is
      // played and '}' follows as a key of its own.
      return end == '}' && n >= 0 ? 4096 + n : 123;
    }
    if (c == 'P' || c == 'p') {
      int n = 0;
      const int end = digits(&n);
      if (end != '}') return 123;
      // 'P' counts seconds and 'p' hundredths: {P2} waits 200, {p50} waits 50. Without a number
      // the wait is one second, and {p0} does not wait.
      const int hundredths = n < 0 ? 100 : (c == 'P' ? n * 100 : n);
      if (hundredths > 0) {
        const int r = handle_typed(typed_key(hundredths));
        if (r <= 0) return r == 0 ? -1 : -3;
      }
      continue;
    }
    if (c < 0) return 123;
    const int d = take_byte();
    if (d < 0 || take_byte() != '}') return 123;
    // Letters of either case give the same control key: {^M} is 77 - 64 = 13, and {^c} is first
    // raised to 'C', then 67 - 64 = 3.
    if (c == '^') return (d >= 'a' && d <= 'z' ? d - 32 : d) - 64;
    if (c == '-' && d == '1') return -7;
    return c * 256 + d;
  }
}

void record_keystroke(int key) {
  if (!g_recording) return;
  if (g_memory_recording && g_limit > 0 && g_recorded >= g_limit) return;
  if (key < 0 || (key >= 19744 && key <= 19834)) return;
  // A menu running would record its result instead; no menu runs yet.
  int action = 0;
  Wmapkey(key, &action);
  if (action == 31 || action == 35 || action == 39) return;
  char text[32];
  int n;
  // Each form is the reverse of one that Wnext_playback_key reads. The opening brace is kept out
  // of the plain bytes and doubled, or playback would take it for the start of a sequence.
  // Examples: 4101 becomes {m5}, 13 becomes {^M} and 27509 becomes {ku}.
  if (key >= 32 && key <= 255 && key != '{') {
    text[0] = static_cast<char>(key);
    n = 1;
  } else if (key >= 4096 && key <= 8191) {
    n = snprintf(text, sizeof text, "{m%d}", key & 0xFFF);
  } else if (key < 32) {
    n = snprintf(text, sizeof text, "{^%c}", key + 64);
  } else if (key == 123) {
    n = snprintf(text, sizeof text, "{{");
  } else {
    n = snprintf(text, sizeof text, "{%c%c}", (key >> 8) & 0xFF, key & 0xFF);
  }
  write_bytes(text, n);
}

int w_keybuf(int operation, const char *pointer, int length) {
  if (Whost().thin) {
    using F = int (*)(int, const char *, int);
    return Whost().hook<F>(Athinapp_w_keybufFunc)(operation, pointer, length);
  }
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(pointer);
  switch (operation) {
    case 1:
      return push(bytes, length, false);
    case 2:
      return push(bytes, length, true);
    case 3:
      g_count = 0;
      close_playback();
      return 1;
    case 4:
      // Ends a running recording first, closing its file. A length of 0 or a null area therefore
      // just stops recording.
      stop_recording();
      // The area is the program's, written as keys are recorded.
      g_area = reinterpret_cast<unsigned char *>(const_cast<char *>(pointer));
      g_limit = length;
      if (length > 0 && g_area) {
        g_memory_recording = 1;
        g_recording = true;
      }
      return 1;
    case 5: {
      // A null pointer ends the recording and answers its byte count. Otherwise the pointer is the
      // address of a char pointer that receives a new zero-terminated copy of the file; the caller
      // frees it, and the result is the size without the final zero.
      if (!pointer) return stop_recording();
      if (!Wrecord_file) return 0;
      os_fflush(Wrecord_file);
      const long at = os_ftell(Wrecord_file);
      if (os_fseek(Wrecord_file, 0, SEEK_END) != 0) return 0;
      const long size = os_ftell(Wrecord_file);
      if (size <= 0) return 0;
      char *block = static_cast<char *>(
          Amalloc(static_cast<unsigned>(size) + 1, 0, __FILE__, __LINE__, "new_buf", nullptr));
      if (!block) return 0;
      os_fseek(Wrecord_file, 0, SEEK_SET);
      const long got = os_fread(block, 1, size, Wrecord_file);
      block[got > 0 ? got : 0] = 0;
      os_fseek(Wrecord_file, at < 0 ? 0 : at, SEEK_SET);
      // Leaves the file at its end, so that keys recorded after the copy are added behind the
      // earlier ones.
      os_fseek(Wrecord_file, 0, SEEK_END);
      char **out = reinterpret_cast<char **>(const_cast<char *>(pointer));
      *out = block;
      return static_cast<int>(size);
    }
    case 6:
      return static_cast<int>(g_memory_recording);
    case 7:
    case 8:
      stop_recording();
      if (!pointer) return 0;
      // Both modes allow reading as well, which operation 5 needs for its copy. Operation 7
      // empties an existing file, 8 adds to it.
      Wrecord_file = os_fopen(pointer, operation == 7 ? "w+" : "a+", 0);
      if (!Wrecord_file) return 0;
      g_recording = true;
      return 1;
    case 9:
      // The file to be played may be the one being recorded; flushing makes the keys written so
      // far readable.
      if (Wrecord_file) os_fflush(Wrecord_file);
      if (!pointer) return 0;
      close_playback();
      Wplay_file = os_fopen(pointer, "r", 0);
      return Wplay_file ? 1 : 0;
    case 10:
      g_delay = length;
      return 1;
    case 11:
      g_pause_key = length;
      return 1;
    case 12:
      g_stop_key = length;
      return 1;
    case 13:
      g_break_key = length;
      return 1;
    case 14: {
      char *out = const_cast<char *>(pointer);
      if (!out) return 0;
      // Succeeds only if key 13 arrives within length keys, and only then is a zero stored.
      // "ABCDE" with length 3 stores "ABC" without a zero, answers 0 and leaves D and E to be
      // played.
      for (int i = 0; i < length; ++i) {
        const int k = Wnext_playback_key();
        if (k == -1 || k == -3) return 0;
        if (k == 13) {
          out[i] = 0;
          return 1;
        }
        out[i] = static_cast<char>(k & 0xFF);
      }
      return 0;
    }
    case 15:
      for (int i = 0; bytes && i < length; ++i) record_keystroke(bytes[i]);
      return 1;
    default:
      return 0;
  }
}

void Wkeybuf_reset(void) {
  w_keybuf(3, nullptr, 0);
  stop_recording();
  if (g_buffer) Afree(g_buffer, __FILE__, __LINE__, nullptr);
  g_buffer = nullptr;
  g_size = 0;
  g_delay = g_pause_key = g_stop_key = g_break_key = 0;
}
