// Spool volumes of -rebuild -s: the records of a file copied to a sequence
// of volumes under one name, each starting with an 8192-byte header block
// ("KSPL", the volume number, the spool identifier), the operator asked to
// mount the next volume when one is full or ends.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kutil {

constexpr long kSpoolBlock = 8192;

class Spool {
 public:
  // volume_size: the most bytes of one volume, header block included.
  Spool(std::string name, long volume_size);
  ~Spool();
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;

  // Writing. begin_writing takes the identifier and opens volume 1.
  bool begin_writing(uint32_t id);
  bool open_write();
  bool put_record(const unsigned char *rec, uint16_t len);
  // The closing length of 0 and the last block written whole.
  bool finish_writing();
  // Reading: the volume count starts again; restart: the identifier is
  // taken from volume 1.
  void begin_reading(bool restart);
  bool open_read();
  // Asks for volume 1 until it is open: message 1045 and question 1046
  // (false after N, message 1026).
  bool mount_first();
  // One record into rec (cap bytes): its length (0 at the end of the
  // stream), -1 when the spool cannot be read on, -2 when the record does
  // not fit (its bytes are passed over).
  long get_record(unsigned char *rec, long cap);
  void close_volume();

  int volumes() const { return volumes_; }
  uint32_t id() const { return id_; }
  const std::string &name() const { return name_; }

 private:
  bool flush();
  bool fill();
  bool put(const unsigned char *p, long n);
  bool get(unsigned char *p, long n);

  std::string name_;
  long volume_size_;
  int fd_ = -1;
  int volumes_ = 0;
  long bytes_ = 0;  // written to or read from the current volume
  uint32_t id_ = 0;
  std::vector<unsigned char> block_;
  long cursor_ = 0, end_ = 0;
};

}  // namespace kutil
