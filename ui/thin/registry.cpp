// The registry of the display host's machine: each form sends the caller's
// arguments, waits, and hands back the registry's status and its outputs,
// every output bounded by the size the caller gave. 1 when the request
// could not be made or no answer came, the outputs then untouched.
#include <stdint.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "ui/thin/internal/form.h"
#include "zakterm/standin.h"
#include "zakterm/thinnames.h"

using thin::kFixed;
using thin::Pack;
using thin::Unpack;

namespace {

constexpr int kNotSent = 1;
// Data of more than this many bytes travels in a buffer of its own, with
// room for the rest of the message.
constexpr int64_t kLargeData = 14194;
constexpr int64_t kMessageRoom = 270;
// The largest data a form takes in one message.
constexpr int64_t kMostData = 16 * 1024 * 1024 - kMessageRoom;

uint32_t key32(int64_t key) { return static_cast<uint32_t>(key); }

// A request whose answer goes into reply (capacity bytes).
bool call(int code, const Pack &p, unsigned char *reply, int32_t capacity, int32_t *got) {
  return thin::request(code, 0, p, true, reply, 0, capacity, got) != 0;
}

// A reply buffer of the standard size, or one sized for large data.
class ReplyBuffer {
 public:
  explicit ReplyBuffer(int64_t *data_size) {
    if (data_size && *data_size > kLargeData) {
      if (*data_size > kMostData) *data_size = kMostData;
      large_ = static_cast<unsigned char *>(Amalloc(static_cast<unsigned>(*data_size + kMessageRoom),
                                                    A_MEM_CLASS_OTHER, __FILE__, __LINE__, "registry data", nullptr));
      if (large_) capacity_ = static_cast<int32_t>(*data_size + kMessageRoom);
      else *data_size = kLargeData;
    }
  }
  ~ReplyBuffer() { Afree(large_, __FILE__, __LINE__, nullptr); }
  ReplyBuffer(const ReplyBuffer &) = delete;
  ReplyBuffer &operator=(const ReplyBuffer &) = delete;
  unsigned char *data() { return large_ ? large_ : fixed_; }
  int32_t capacity() const { return capacity_; }

 private:
  unsigned char fixed_[kFixed];
  unsigned char *large_ = nullptr;
  int32_t capacity_ = kFixed;
};

// Open and create: the status and a key.
int keyed(int code, const Pack &p, int64_t *result) {
  unsigned char reply[16];
  int32_t got = 0;
  if (!call(code, p, reply, sizeof reply, &got)) return kNotSent;
  Unpack u(reply, got);
  int32_t status = 0;
  uint32_t key = 0;
  if (!u.i32(&status) || !u.u32(&key)) return kNotSent;
  if (result) *result = key;
  return status;
}

int status_only(int code, const Pack &p) {
  unsigned char reply[16];
  int32_t got = 0;
  if (!call(code, p, reply, sizeof reply, &got)) return kNotSent;
  Unpack u(reply, got);
  int32_t status = 0;
  return u.i32(&status) ? status : kNotSent;
}

// A text into the caller's buffer of size bytes, cut and ended inside it.
void copy_text(char *buffer, int64_t size, const char *text) {
  if (!buffer || size <= 0) return;
  const size_t n = text ? strnlen(text, static_cast<size_t>(size - 1)) : 0;
  if (n) memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// Set forms: data of 14195 bytes or more is packed into a buffer of its own.
int set_value(int code, int64_t key, const char *name, int64_t type, const void *data, int64_t length) {
  if (!data) length = 0;
  if (length < 0 || length > kMostData) return kNotSent;
  if (length <= kLargeData) {
    Pack p;
    p.u32(key32(key)).sz(name).u32(static_cast<uint32_t>(type)).bytes(data, static_cast<int32_t>(length));
    return status_only(code, p);
  }
  const int64_t capacity = length + kMessageRoom + (name ? static_cast<int64_t>(strlen(name)) : 0);
  unsigned char *buf = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(capacity), A_MEM_CLASS_OTHER, __FILE__, __LINE__, "registry data", nullptr));
  if (!buf) return kNotSent;
  unsigned char *at = buf;
  const unsigned char *end = buf + capacity;
  int result = kNotSent;
  if (Athin_pack_uint32_t(&at, end, key32(key)) && Athin_pack_sz(&at, end, name) &&
      Athin_pack_uint32_t(&at, end, static_cast<uint32_t>(type)) &&
      Athin_pack_bytes(&at, end, data, static_cast<int32_t>(length))) {
    unsigned char reply[16];
    int32_t got = 0;
    if (thin::request_bytes(code, 0, buf, static_cast<int32_t>(at - buf), true, reply, 0, sizeof reply, &got)) {
      Unpack u(reply, got);
      int32_t status = 0;
      if (u.i32(&status)) result = status;
    }
  }
  Afree(buf, __FILE__, __LINE__, nullptr);
  return result;
}

}  // namespace

extern "C" {

int Athinapp_RegCloseKey(int64_t key) {
  Pack p;
  p.u32(key32(key));
  thin::request(TC_REG_CLOSE_KEY, 0, p, false);
  return 0;
}

int Athinapp_RegCreateKey(int64_t key, const char *sub_key, int64_t *result) {
  Pack p;
  p.u32(key32(key)).sz(sub_key);
  return keyed(TC_REG_CREATE_KEY, p, result);
}

int Athinapp_RegCreateKeyEx(int64_t key, const char *sub_key, int64_t, const char *class_name, int64_t options,
                            int64_t access, void *, int64_t *result, int64_t *disposition) {
  Pack p;
  p.u32(key32(key)).sz(sub_key).sz(class_name).u32(static_cast<uint32_t>(options)).u32(static_cast<uint32_t>(access));
  unsigned char reply[16];
  int32_t got = 0;
  if (!call(TC_REG_CREATE_KEY_EX, p, reply, sizeof reply, &got)) return kNotSent;
  Unpack u(reply, got);
  int32_t status = 0;
  uint32_t made = 0, how = 0;
  if (!u.i32(&status) || !u.u32(&made) || !u.u32(&how)) return kNotSent;
  if (result) *result = made;
  if (disposition) *disposition = how;
  return status;
}

int Athinapp_RegDeleteKey(int64_t key, const char *sub_key) {
  Pack p;
  p.u32(key32(key)).sz(sub_key);
  return status_only(TC_REG_DELETE_KEY, p);
}

int Athinapp_RegDeleteValue(int64_t key, const char *value_name) {
  Pack p;
  p.u32(key32(key)).sz(value_name);
  return status_only(TC_REG_DELETE_VALUE, p);
}

int Athinapp_RegEnumKey(int64_t key, int64_t index, char *name, int64_t size) {
  Pack p;
  p.u32(key32(key)).u32(static_cast<uint32_t>(index)).u32(static_cast<uint32_t>(size < 0 ? 0 : size));
  unsigned char reply[kFixed];
  int32_t got = 0;
  if (!call(TC_REG_ENUM_KEY, p, reply, sizeof reply, &got)) return kNotSent;
  Unpack u(reply, got);
  int32_t status = 0;
  if (!u.i32(&status)) return kNotSent;
  if (status == 0) {
    const char *text = nullptr;
    if (!u.sz(&text)) return kNotSent;
    copy_text(name, size, text);
  }
  return status;
}

int Athinapp_RegEnumValue(int64_t key, int64_t index, char *name, int64_t *name_size, int64_t, int64_t *type,
                          unsigned char *data, int64_t *data_size) {
  int64_t name_room = name && name_size && *name_size > 0 ? *name_size : 0;
  int64_t data_room = data && data_size && *data_size > 0 ? *data_size : 0;
  ReplyBuffer reply(&data_room);
  Pack p;
  p.u32(key32(key)).u32(static_cast<uint32_t>(index)).u32(static_cast<uint32_t>(name_room))
      .u32(static_cast<uint32_t>(data_room));
  int32_t got = 0;
  if (!call(TC_REG_ENUM_VALUE, p, reply.data(), reply.capacity(), &got)) return kNotSent;
  Unpack u(reply.data(), got);
  int32_t status = 0;
  if (!u.i32(&status)) return kNotSent;
  if (status != 0) return status;
  const char *text = nullptr;
  uint32_t kind = 0;
  int32_t n = 0;
  const unsigned char *bytes = nullptr;
  if (!u.sz(&text) || !u.u32(&kind) || !Athin_unpack_n_bytes(&u.position(), u.end(), &n, &bytes)) return kNotSent;
  copy_text(name, name_room, text);
  if (name_size) *name_size = name && name_room > 0 ? static_cast<int64_t>(strlen(name)) : (text ? strlen(text) : 0);
  if (type) *type = kind;
  if (n < 0) n = 0;
  if (data && data_room > 0 && n > 0) memcpy(data, bytes, static_cast<size_t>(n < data_room ? n : data_room));
  if (data_size) *data_size = n;
  return status;
}

int Athinapp_RegOpenKey(int64_t key, const char *sub_key, int64_t *result) {
  Pack p;
  p.u32(key32(key)).sz(sub_key);
  return keyed(TC_REG_OPEN_KEY, p, result);
}

int Athinapp_RegOpenKeyEx(int64_t key, const char *sub_key, int64_t options, int64_t access, int64_t *result) {
  Pack p;
  p.u32(key32(key)).sz(sub_key).u32(static_cast<uint32_t>(options)).u32(static_cast<uint32_t>(access));
  return keyed(TC_REG_OPEN_KEY_EX, p, result);
}

int Athinapp_RegQueryValue(int64_t key, const char *sub_key, char *value, int64_t *size) {
  const int64_t room = value && size && *size > 0 ? *size : 0;
  Pack p;
  p.u32(key32(key)).sz(sub_key).i32(room > INT32_MAX ? INT32_MAX : room);
  unsigned char reply[kFixed];
  int32_t got = 0;
  if (!call(TC_REG_QUERY_VALUE, p, reply, sizeof reply, &got)) return kNotSent;
  Unpack u(reply, got);
  int32_t status = 0;
  if (!u.i32(&status)) return kNotSent;
  if (status == 0) {
    const char *text = nullptr;
    int32_t length = 0;
    if (!u.sz(&text) || !u.i32(&length)) return kNotSent;
    copy_text(value, room, text);
    if (size) *size = length;
  }
  return status;
}

int Athinapp_RegQueryValueEx(int64_t key, const char *value_name, int64_t, int64_t *type, unsigned char *data,
                             int64_t *size) {
  int64_t room = data && size && *size > 0 ? *size : 0;
  ReplyBuffer reply(&room);
  Pack p;
  p.u32(key32(key)).sz(value_name).u32(static_cast<uint32_t>(room));
  int32_t got = 0;
  if (!call(TC_REG_QUERY_VALUE_EX, p, reply.data(), reply.capacity(), &got)) return kNotSent;
  Unpack u(reply.data(), got);
  int32_t status = 0;
  if (!u.i32(&status)) return kNotSent;
  if (status != 0) return status;
  uint32_t kind = 0;
  int32_t n = 0;
  const unsigned char *bytes = nullptr;
  if (!u.u32(&kind) || !Athin_unpack_n_bytes(&u.position(), u.end(), &n, &bytes)) return kNotSent;
  if (type) *type = kind;
  if (n < 0) n = 0;
  if (data && room > 0 && n > 0) memcpy(data, bytes, static_cast<size_t>(n < room ? n : room));
  if (size) *size = n;
  return status;
}

int Athinapp_RegSetValue(int64_t key, const char *sub_key, int64_t type, const char *data, int64_t size) {
  return set_value(TC_REG_SET_VALUE, key, sub_key, type, data, size);
}

int Athinapp_RegSetValueEx(int64_t key, const char *value_name, int64_t, int64_t type, const unsigned char *data,
                           int64_t size) {
  return set_value(TC_REG_SET_VALUE_EX, key, value_name, type, data, size);
}

}  // extern "C"
