// SPDX-License-Identifier: MIT
#include "mailbox/index_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/platform.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::TempFile;

std::string Bytes(const EncodedRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

std::string Reserved() { return std::string(kReservedSize, '\0'); }

TEST(IndexRecordTest, EncodesLittleEndianWithZeroReservedBytes) {
  struct Case {
    IndexRecord record;
    std::string want;
    const char* why;
  } cases[] = {
      {{4, 1}, std::string("\x04\0\0\0\x01\0\0\0", 8) + Reserved(), "small numbers"},
      {{0x12345678, 0x0A0B0C0D},
       std::string("\x78\x56\x34\x12\x0D\x0C\x0B\x0A", 8) + Reserved(),
       "every byte different: the order shows"},
      {{-1, -2},
       std::string("\xFF\xFF\xFF\xFF\xFE\xFF\xFF\xFF", 8) + Reserved(),
       "negative numbers in two's complement"},
      {{INT32_MIN, INT32_MAX},
       std::string("\0\0\0\x80\xFF\xFF\xFF\x7F", 8) + Reserved(),
       "the extremes"},
  };
  // Each case is checked both ways against the same literal bytes, so an encoder and a decoder
  // that shared one mistake would not pass by agreeing with each other.
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(EncodeRecord(c.record)), c.want) << c.why;
    EXPECT_EQ(DecodeRecord(reinterpret_cast<const unsigned char*>(c.want.data())), c.record)
        << c.why;
  }
}

TEST(IndexRecordTest, DecodeIgnoresReservedBytes) {
  std::string bytes = Bytes(EncodeRecord({9, 2}));
  // Overwrites the 28 bytes from 8 to 35, which EncodeRecord left as zeros; offset and length must
  // come back unchanged.
  for (std::size_t i = kReservedField; i < kIndexRecordSize; ++i) bytes[i] = '\xAA';
  EXPECT_EQ(DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data())),
            (IndexRecord{9, 2}));
}

TEST(IndexRecordTest, ExtentEndDoesNotOverflow) {
  // The sum is 4294967294, twice what an int32 can hold; the next line goes one below the smallest
  // int32.
  EXPECT_EQ((IndexRecord{INT32_MAX, INT32_MAX}).end(), std::int64_t{INT32_MAX} * 2);
  EXPECT_EQ((IndexRecord{INT32_MIN, -1}).end(), std::int64_t{INT32_MIN} - 1);
}

// Stops at the first false from Next(), which means the end of the records or a read error alike;
// a test that must tell them apart checks error() afterwards.
std::vector<IndexRecord> ReadAll(IndexReader& reader) {
  std::vector<IndexRecord> records;
  IndexRecord record;
  while (reader.Next(&record)) records.push_back(record);
  return records;
}

TEST(IndexReaderTest, ReadsWholeRecordsAndIgnoresATrailingPart) {
  const std::string two = Bytes(EncodeRecord({4, 1})) + Bytes(EncodeRecord({9, 2}));
  struct Case {
    std::string file;
    std::vector<IndexRecord> want;
    const char* why;
  } cases[] = {
      {"", {}, "an empty index"},
      {std::string(35, '\0'), {}, "one byte short of a record"},
      {Bytes(EncodeRecord({4, 1})) + "abcd", {{4, 1}}, "40 bytes: one record"},
      {two, {{4, 1}, {9, 2}}, "two records"},
      {two + std::string(35, 'x'), {{4, 1}, {9, 2}}, "two records and most of a third"},
  };
  for (const Case& c : cases) {
    TempFile file(c.file);
    IndexReader reader(file.fd());
    EXPECT_EQ(ReadAll(reader), c.want) << c.why;
    // A partial record at the end counts as the end of the file, not as an error.
    EXPECT_EQ(reader.error(), 0);
  }
}

// More records than one buffer holds, and their bytes.
struct ManyRecords {
  std::vector<IndexRecord> records;
  std::string bytes;
};
// 5000 records take 180000 bytes and a buffer holds 2048 records, so reading them all needs at
// least three fills. The numbers differ from record to record, so one skipped or read twice shows
// in a comparison.
ManyRecords MakeManyRecords() {
  ManyRecords many;
  for (int i = 0; i < 5000; ++i) {
    many.records.push_back({i, i * 3});
    many.bytes += Bytes(EncodeRecord(many.records.back()));
  }
  return many;
}

TEST(IndexReaderTest, RewindReadsTheSequenceAgain) {
  const ManyRecords many = MakeManyRecords();
  TempFile file(many.bytes);
  IndexReader reader(file.fd());
  EXPECT_EQ(ReadAll(reader), many.records);
  // The first pass ran into the end of the file; unless the seek clears that mark, the second pass
  // would stop without reading anything.
  ASSERT_TRUE(reader.SeekRecord(0));
  EXPECT_EQ(ReadAll(reader), many.records);
}

// An index is read as it was when opened: a stop inside a record leaves that
// record out, as the end of the file would; a rewind reads up to the stop
// again; a stop of 0 (a device) reads nothing at all.
TEST(IndexReaderTest, ReadsNothingFromTheStopOn) {
  const ManyRecords many = MakeManyRecords();
  const std::vector<IndexRecord>& all = many.records;
  const std::string& bytes = many.bytes;
  const auto records = [&](std::size_t n) {
    return std::vector<IndexRecord>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  };
  struct Case {
    std::int64_t stop;
    std::vector<IndexRecord> want;
    const char* why;
  } cases[] = {
      {5000 * 36, all, "the whole index"},
      {2048 * 36, records(2048), "a stop at the end of the first buffer"},
      {3000 * 36 + 35, records(3000), "a stop inside a record"},
      {35, {}, "not one whole record"},
      {0, {}, "a device has no bytes"},
  };
  for (const Case& c : cases) {
    TempFile file(bytes);
    IndexReader reader(file.fd(), c.stop);
    // The added record lies past byte 180000. In the first case the stop is exactly there, so a
    // reader that went on to the real end of the file would return 5001 records.
    file.Append(bytes.substr(0, 36));  // after the open: no part of the file
    EXPECT_EQ(ReadAll(reader), c.want) << c.why;
    ASSERT_TRUE(reader.SeekRecord(0));
    EXPECT_EQ(ReadAll(reader), c.want) << c.why << ", once rewound";
    ASSERT_TRUE(reader.SeekRecord(2));
    // Two records are skipped, so two fewer are left. The sizes are unsigned, and without the test
    // for fewer than 2 an empty list would give a huge number instead of 0. For the stops 0 and 35
    // the seek goes to byte 72, past the stop, and nothing is read.
    EXPECT_EQ(ReadAll(reader).size(), c.want.size() < 2 ? 0 : c.want.size() - 2) << c.why;
    EXPECT_EQ(reader.error(), 0);
  }
  TempFile file(bytes);
  IndexReader reader(file.fd(), 0);
  // With a stop of 0 Next() must return false without asking for a read; if it did ask, the
  // planned failure would show up in error().
  io::FailNthOperation(1, EIO);  // a read would fail
  IndexRecord record;
  EXPECT_FALSE(reader.Next(&record));
  io::FailNthOperation(0, 0);
  EXPECT_EQ(reader.error(), 0);
}

// An end before a record ends the sequence there, whatever the buffer has
// read past it and wherever the reader moves; one past the file's records
// changes nothing.
TEST(IndexReaderTest, ReadsNothingFromTheEndRecordOn) {
  const ManyRecords many = MakeManyRecords();
  const std::vector<IndexRecord>& all = many.records;
  // The records from `from` up to, but not including, `to`, the same half-open range that
  // SeekRecord(from) and EndBefore(to) leave to be read.
  const auto span = [&](std::size_t from, std::size_t to) {
    return std::vector<IndexRecord>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                    all.begin() + static_cast<std::ptrdiff_t>(to));
  };
  struct Case {
    std::int64_t seek;
    std::int64_t end;
    std::vector<IndexRecord> want;
    const char* why;
  } cases[] = {
      {0, 3, span(0, 3), "inside the first buffer"},
      {0, 2048, span(0, 2048), "at the end of the first buffer"},
      {2047, 2049, span(2047, 2049), "across two buffers"},
      {100, 4999, span(100, 4999), "just before the last record"},
      {100, 100, {}, "at the record moved to"},
      {101, 100, {}, "before the record moved to"},
      {4990, 6000, span(4990, 5000), "past the file's records"},
  };
  for (const Case& c : cases) {
    TempFile file(many.bytes);
    IndexReader reader(file.fd());
    // Set once for both rounds below: SeekRecord() leaves the end place alone, so moving back must
    // not bring the later records into reach.
    reader.EndBefore(c.end);
    ASSERT_TRUE(reader.SeekRecord(c.seek));
    EXPECT_EQ(ReadAll(reader), c.want) << c.why;
    ASSERT_TRUE(reader.SeekRecord(c.seek));
    EXPECT_EQ(ReadAll(reader), c.want) << c.why << ", once moved back";
    EXPECT_EQ(reader.error(), 0);
  }
  // Set while reading: the buffer already holds the records after the end.
  TempFile file(many.bytes);
  IndexReader reader(file.fd());
  IndexRecord record;
  // This first call fills the buffer with 2048 records, so records 2 and on are in memory before
  // the end is set.
  ASSERT_TRUE(reader.Next(&record));
  reader.EndBefore(2);
  // Record 1 lies before the end at 2 and is still returned; the call after it finds place 2 and
  // returns false, though the buffer holds that record.
  ASSERT_TRUE(reader.Next(&record));
  EXPECT_EQ(record, all[1]);
  EXPECT_FALSE(reader.Next(&record));
  EXPECT_EQ(reader.error(), 0);
}

TEST(IndexReaderTest, ReportsAReadError) {
  TempFile file(Bytes(EncodeRecord({4, 1})));
  IndexReader reader(file.fd());
  io::FailNthOperation(1, EIO);
  IndexRecord record;
  EXPECT_FALSE(reader.Next(&record));
  // Next() returns false at a plain end too; only error() shows that the record in the file was
  // never read.
  EXPECT_EQ(reader.error(), EIO);
  io::FailNthOperation(0, 0);
}

TEST(IndexWriterTest, AppendsRecordsInOrder) {
  TempFile file;
  Output out(file.fd(), kIndexBufferSize);
  IndexWriter writer(out);
  std::string want;
  // 4000 records make 144000 bytes, more than the 73728 that the Output is given as its capacity,
  // so the order must hold across a full buffer. The negative lengths go through the encoder as
  // well.
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(writer.Append({i, -i}));
    want += Bytes(EncodeRecord({i, -i}));
  }
  ASSERT_TRUE(writer.Flush());
  EXPECT_EQ(file.Contents(), want);
}

TEST(IndexWriterTest, AFailedWriteIsReported) {
  // On Linux /dev/full can be opened, but every write to it fails with ENOSPC, which gives a real
  // full disk without the fault layer.
  const int full = test_support::OpenFullDevice();
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Output out(full, kIndexBufferSize);
  IndexWriter writer(out);
  // True here says only that nothing has failed yet: the 36 bytes fit the buffer and have not gone
  // to the device. The failure comes out at Flush(), so a caller that checked Append() alone would
  // miss it.
  EXPECT_TRUE(writer.Append({4, 1}));  // buffered
  EXPECT_FALSE(writer.Flush());
  EXPECT_EQ(writer.error(), ENOSPC);
  // The failure sticks: this record would fit the buffer too, yet Append() returns false because
  // the Output is no longer ok.
  EXPECT_FALSE(writer.Append({9, 2}));
  platform::Close(full);
}

}  // namespace
}  // namespace mailbox
