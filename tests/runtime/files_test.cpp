/*
 * Checks RecordFile against real files in a scratch folder: reads in steps of 128 bytes, writes of
 * whole records, and the moment at which an existing file gives way to the new one. A test usually
 * puts content in place with WriteFile, drives one RecordFile through open or create, records and
 * Close, and then reads the path back. The folder listing is compared too, because a leftover
 * temporary file would not show in the content.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/scratch.h"

namespace {

using rt::kRecordSize;
using rt::RecordFile;
using ts::ReadAll;
using ts::ScratchDir;

// Byte i is (first + i) modulo 256, so in Bytes(200) each value equals its offset and a read at
// the wrong place shows at once.
std::string Bytes(int n, int first = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((first + i) & 0xFF);
  return s;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Writes `records` records of 128 bytes, the k-th filled with k.
bool WriteRecords(RecordFile& f, int records) {
  bool ok = true;
  for (int k = 0; k < records; ++k) {
    uint8_t record[kRecordSize];
    std::fill(std::begin(record), std::end(record), uint8_t(k));
    // The write stands left of && so that it still runs after an earlier record has failed; the
    // other order would skip the remaining records.
    ok = f.WriteRecord(record) && ok;
  }
  return ok;
}

TEST(RecordFile, ReadsAShortLastRecordAndKeepsTheBytesNotRead) {
  ScratchDir dir;
  const std::string path = dir.File("a.set");
  // 200 bytes are one full record and 72 bytes more, so the second read is short and the third
  // finds the end.
  WriteFile(path, Bytes(200));
  RecordFile f;
  ASSERT_TRUE(f.OpenRead(path));
  EXPECT_EQ(f.SizeBytes(), 200);
  uint8_t record[kRecordSize];
  EXPECT_EQ(f.ReadRecord(record), 128);
  EXPECT_EQ(record[127], 127);
  EXPECT_EQ(f.ReadRecord(record), 72);
  EXPECT_EQ(record[0], 128);
  EXPECT_EQ(record[71], 199);
  EXPECT_EQ(record[72], 72);  // left from the record before
  EXPECT_EQ(f.ReadRecord(record), 0);
  EXPECT_TRUE(f.Close());
}

TEST(RecordFile, WritesWholeRecordsOverAnOlderContent) {
  ScratchDir dir;
  const std::string path = dir.File("b.set");
  WriteFile(path, "an older and longer content that must go");
  RecordFile f;
  ASSERT_TRUE(f.Create(path));
  EXPECT_TRUE(WriteRecords(f, 2));
  EXPECT_TRUE(f.Close());
  const std::string content = ReadAll(path);
  EXPECT_EQ(content, std::string(128, '\0') + std::string(128, '\1'));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"b.set"});
}

TEST(RecordFile, TheOldFileStaysUntilTheWriteIsCommittedAndWhenItFails) {
  struct Case {
    const char* name;
    bool fail_writes;  // the file-size limit makes the write fail
    bool commit;
  } cases[] = {{"discarded", false, false}, {"the write failed", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("c.set");
    WriteFile(path, "old");
    RecordFile f;
    ASSERT_TRUE(f.Create(path));
    EXPECT_TRUE(WriteRecords(f, 2));
    EXPECT_EQ(ReadAll(path), "old");  // untouched while the records are written
    {
      // The records were accepted before this limit exists, so the failure must come out of Close.
      // The inner scope lifts the limit again before the folder is checked.
      std::optional<ts::FileSizeLimit> limit;
      if (c.fail_writes) limit.emplace(100);
      // Close also returns false for a discarded write, so false means that the path was not
      // replaced, not just that an error occurred.
      EXPECT_FALSE(f.Close(c.commit));
    }
    if (c.fail_writes) {
      EXPECT_NE(f.Error().find(path), std::string::npos) << f.Error();
    }
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"c.set"});  // no temporary file left
  }
}

TEST(RecordFile, AReplacedFileKeepsItsPermissionBits) {
  ScratchDir dir;
  const std::string path = dir.File("d.set");
  WriteFile(path, "old");
  // Under the common umask 022 a new file would get 0644, so 0640 afterwards shows that the old
  // bits were carried over.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  RecordFile f;
  ASSERT_TRUE(f.Create(path));
  WriteRecords(f, 1);
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(ReadAll(path).size(), 128u);
}

TEST(RecordFile, AFolderAPipeOrAMissingFileDoesNotOpen) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "folder.set");
  ASSERT_EQ(::mkfifo(dir.File("pipe.set").c_str(), 0644), 0);
  const std::string folder = dir.File("folder.set");
  RecordFile f;
  EXPECT_FALSE(f.OpenRead(folder));
  EXPECT_FALSE(f.Create(folder));
  EXPECT_NE(f.Error().find("is a folder"), std::string::npos) << f.Error();
  EXPECT_FALSE(f.OpenRead(dir.File("missing.set")));
  EXPECT_FALSE(f.OpenRead(dir.File("pipe.set")));  // at once: no wait for a writer
  EXPECT_FALSE(f.OpenRead(""));
  EXPECT_FALSE(f.IsOpen());
  uint8_t record[kRecordSize]{};
  // With no file open, a read gives 0 bytes and a write gives false.
  EXPECT_EQ(f.ReadRecord(record), 0);
  EXPECT_FALSE(f.WriteRecord(record));
  auto entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"folder.set", "pipe.set"}));
}

}  // namespace
