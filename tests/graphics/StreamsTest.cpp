// Streams: plain and full transfers, growth, seeking, files and their errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FixtureSupport.h"
#include "base/Streams.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream s;
  uint8_t data[5] = {1, 2, 3, 4, 5};
  s.WriteBuffer(data, 5);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Position(), 5);
  s.SetPosition(3);
  // Writing 4 bytes at position 3 overwrites 4 and 5 and grows the size from 5 to 7.
  s.WriteBuffer(data, 4);  // grows past the end
  EXPECT_EQ(s.Size(), 7);
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4}));
  s.SetPosition(5);
  EXPECT_EQ(s.Remaining(), 2);
  uint8_t out[4] = {};
  // Read returns the count it got (2) and raises no error.
  EXPECT_EQ(s.Read(out, 4), 2);  // a plain read gives what there is
  EXPECT_EQ(s.Remaining(), 0);
  s.SetPosition(6);
  // ReadBuffer needs the full count, but only 1 byte remains at position 6, so it throws.
  EXPECT_THAT([&] { s.ReadBuffer(out, 2); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
  // The end is at 7, so -2 from it gives 5.
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 5);
  // 5 - 100 would fall before the start, and the position stays at 5.
  EXPECT_EQ(s.Seek(-100, TSeekOrigin::soCurrent), 5);  // no position before the start
}

TEST(Streams, CopyFromAndFiles) {
  TMemoryStream source(std::vector<uint8_t>{9, 8, 7});
  TMemoryStream dest;
  // A count of 0 copies the whole source, 3 bytes.
  EXPECT_EQ(dest.CopyFrom(source, 0), 3);
  EXPECT_EQ(dest.Bytes(), (std::vector<uint8_t>{9, 8, 7}));

  std::string path = OutputPath("stream_test.bin");
  {
    // The scope closes the file before it is read back.
    TFileStream file(path, TFileMode::fmCreate);
    file.WriteBuffer(dest.Bytes().data(), 3);
    EXPECT_EQ(file.Size(), 3);
  }
  EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_THAT([] { TFileStream missing(OutputPath("no/such/file.bin"), TFileMode::fmOpenRead); },
              ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" + OutputPath("no/such/file.bin") + "\"")));
}

TEST(Streams, WritesToAReadOnlyViewFail) {
  struct View : TCustomMemoryStream {
    // SetPointer only views outside memory, and this view refuses writes with EWriteError.
    explicit View(uint8_t* p) { SetPointer(p, 2); }
  };
  uint8_t bytes[2] = {1, 2};
  View view(bytes);
  EXPECT_THAT([&] { view.WriteBuffer(bytes, 1); }, ThrowsMessage<EWriteError>(StrEq("Stream write error")));
}

}  // namespace
