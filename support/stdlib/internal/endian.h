// Explicit byte-order helpers: every byte layout fixed by a file format or a
// protocol (file records, headers, frames) is read and written through these;
// structures are never cast onto bytes. They take any byte pointer.
#pragma once

#include <cstdint>

namespace kelmo {

inline std::uint16_t load_be16(const void *p) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
inline std::uint32_t load_be32(const void *p) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}
inline std::uint64_t load_be64(const void *p) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return (std::uint64_t{load_be32(b)} << 32) | load_be32(b + 4);
}
inline std::uint16_t load_le16(const void *p) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t load_le32(const void *p) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}
inline std::uint64_t load_le64(const void *p) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return std::uint64_t{load_le32(b)} | (std::uint64_t{load_le32(b + 4)} << 32);
}

inline void store_be16(void *p, std::uint16_t v) {
  auto *b = static_cast<std::uint8_t *>(p);
  b[0] = static_cast<std::uint8_t>(v >> 8);
  b[1] = static_cast<std::uint8_t>(v);
}
inline void store_be32(void *p, std::uint32_t v) {
  auto *b = static_cast<std::uint8_t *>(p);
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}
inline void store_be64(void *p, std::uint64_t v) {
  auto *b = static_cast<std::uint8_t *>(p);
  store_be32(b, static_cast<std::uint32_t>(v >> 32));
  store_be32(b + 4, static_cast<std::uint32_t>(v));
}
inline void store_le16(void *p, std::uint16_t v) {
  auto *b = static_cast<std::uint8_t *>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_le32(void *p, std::uint32_t v) {
  auto *b = static_cast<std::uint8_t *>(p);
  store_le16(b, static_cast<std::uint16_t>(v));
  store_le16(b + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void store_le64(void *p, std::uint64_t v) {
  auto *b = static_cast<std::uint8_t *>(p);
  store_le32(b, static_cast<std::uint32_t>(v));
  store_le32(b + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace kelmo
