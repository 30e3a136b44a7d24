// SPDX-License-Identifier: MIT
#include "mailbox/index_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mailbox/file_io.h"

namespace mailbox {
namespace {

// Shifts an unsigned copy, so the lowest byte comes first on a machine of either byte order and -2
// is stored as FE FF FF FF.
void PutInt32(unsigned char* p, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

std::int32_t GetInt32(const unsigned char* p) {
  const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(u);  // modular since C++20
}

unsigned char* Bytes(const AlignedBuffer& buffer) {
  return reinterpret_cast<unsigned char*>(buffer.data());
}

}  // namespace

EncodedRecord EncodeRecord(const IndexRecord& record) {
  EncodedRecord bytes{};
  PutInt32(bytes.data() + kOffsetField, record.offset);
  PutInt32(bytes.data() + kLengthField, record.length);
  return bytes;
}

IndexRecord DecodeRecord(const unsigned char* bytes) {
  return IndexRecord{GetInt32(bytes + kOffsetField), GetInt32(bytes + kLengthField)};
}

IndexReader::IndexReader(int fd, std::int64_t stop)
    : fd_(fd), stop_(stop), buf_(kIndexBufferSize) {}

bool IndexReader::Next(IndexRecord* record) {
  // The place of the next record, from the file position of the next byte.
  const std::int64_t next = (position_ - static_cast<std::int64_t>(end_ - begin_)) /
                            static_cast<std::int64_t>(kIndexRecordSize);
  // Checked before the buffer, so records already read past the end are withheld. After one record
  // of a full first buffer, (73728 - 73692) / 36 gives place 1.
  if (next >= end_place_) return false;
  while (end_ - begin_ < kIndexRecordSize) {
    if (eof_ || error_ != 0) return false;
    // The unread part of a record moves to the front, which leaves room behind it for the rest.
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    const std::size_t n = io::ReadSize(kIndexBufferSize - end_, position_, stop_);
    if (n == 0) {
      // Fewer than 36 bytes are held here, so the buffer has room and a size of 0 can only mean
      // the stop; no read is made.
      eof_ = true;
      continue;
    }
    const std::int64_t got = io::Read(fd_, buf_.data() + end_, n);
    if (got < 0) {
      error_ = errno;
      return false;
    }
    if (got == 0) eof_ = true;
    end_ += static_cast<std::size_t>(got);
    position_ += got;
  }
  *record = DecodeRecord(Bytes(buf_) + begin_);
  begin_ += kIndexRecordSize;
  return true;
}

// Drops the buffered bytes and the end-of-file mark, so that Next() reads afresh from the new
// place. An earlier error is kept: after a failed read this returns false even when the seek
// succeeds.
bool IndexReader::SeekRecord(std::int64_t place) {
  begin_ = end_ = 0;
  eof_ = false;
  position_ = place * static_cast<std::int64_t>(kIndexRecordSize);
  if (io::Seek(fd_, position_) < 0) {
    if (error_ == 0) error_ = errno;
    return false;
  }
  return error_ == 0;
}

}  // namespace mailbox
