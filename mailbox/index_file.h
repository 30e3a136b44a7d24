// SPDX-License-Identifier: MIT
// The index file: a bare sequence of 36-byte little-endian records, one per
// message, in mailbox order.
#ifndef MAILBOX_INDEX_FILE_H_
#define MAILBOX_INDEX_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "mailbox/aligned_buffer.h"
#include "mailbox/file_io.h"
#include "mailbox/output.h"

namespace mailbox {

inline constexpr std::size_t kIndexRecordSize = 36;
inline constexpr std::size_t kOffsetField = 0;    // int32: first byte after the opening separator
inline constexpr std::size_t kLengthField = 4;    // int32: bytes up to the closing separator
inline constexpr std::size_t kReservedField = 8;  // 28 bytes, written as zeros, never read
inline constexpr std::size_t kReservedSize = 28;

struct IndexRecord {
  std::int32_t offset = 0;
  std::int32_t length = 0;

  // End of the message extent, computed wide so that it cannot overflow.
  std::int64_t end() const { return std::int64_t{offset} + length; }
  friend bool operator==(const IndexRecord&, const IndexRecord&) = default;
};

using EncodedRecord = std::array<unsigned char, kIndexRecordSize>;

EncodedRecord EncodeRecord(const IndexRecord& record);
// Reads the offset and length from 36 bytes; the reserved bytes are ignored.
IndexRecord DecodeRecord(const unsigned char* bytes);

// What the index buffers hold: whole records and whole pages (72 KiB), so
// that reads and writes from the start of the file stay page-aligned.
inline constexpr std::size_t kIndexBufferSize = 2048 * kIndexRecordSize;
static_assert(kIndexBufferSize % kPageSize == 0);

// Reads whole records from an open index file. A trailing partial record ends
// the sequence like the end of the file does; so does `stop`, where the file
// ends at the latest (see io::ReadEnd()).
class IndexReader {
 public:
  explicit IndexReader(int fd, std::int64_t stop = io::kNoEnd);
  // False at the end of the records, or on a read error (see error()).
  bool Next(IndexRecord* record);
  // Moves to the record at `place` (0 is the first); false on a seek error.
  bool SeekRecord(std::int64_t place);
  // Ends the records before the one at `place`, as the end of the file
  // would: from there on Next() reads none, wherever the reader moves.
  void EndBefore(std::int64_t place) { end_place_ = place; }
  // errno of the first failed read or seek, 0 if none.
  int error() const { return error_; }

 private:
  int fd_;
  std::int64_t stop_;
  AlignedBuffer buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::int64_t position_ = 0;  // file position of buf_[end_]
  std::int64_t end_place_ = std::numeric_limits<std::int64_t>::max();
  bool eof_ = false;
  int error_ = 0;
};

// Appends records to an index file through an Output, best one of
// kIndexBufferSize bytes.
class IndexWriter {
 public:
  explicit IndexWriter(Output& out) : out_(out) {}
  // False once any write has failed: the record is then not (or not wholly)
  // in the file.
  bool Append(const IndexRecord& record) {
    const EncodedRecord bytes = EncodeRecord(record);
    out_.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return out_.ok();
  }
  // Writes out what is buffered; false if anything failed.
  bool Flush() { return out_.Flush(); }
  int error() const { return out_.error(); }

 private:
  Output& out_;
};

}  // namespace mailbox

#endif  // MAILBOX_INDEX_FILE_H_
