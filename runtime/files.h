// Files of 128-byte records, the only file access of the system: open an existing file for
// reading, create or empty one for writing, move whole records, close.
#pragma once

#include <cstdint>
#include <string>

namespace rt {

inline constexpr int kRecordSize = 128;

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // an open file is closed; an unfinished atomic write is thrown away

  // Opens an existing file for reading. False when it cannot be opened (missing, a folder,
  // no permission).
  bool OpenRead(const std::string& path);
  // Creates or empties a file for writing. With `atomic` the records go to a new temporary file
  // in the same folder, which Close(true) syncs and renames over `path`; the old file stays
  // untouched until then, and is untouched if anything fails.
  bool Create(const std::string& path, bool atomic);
  // Reads the next record. Returns the bytes read (128, fewer at a short last record, 0 at the
  // end or on an error); bytes not read keep their value.
  int ReadRecord(uint8_t (&record)[kRecordSize]);
  // Writes one record; false on an error (the failure is remembered until Close).
  bool WriteRecord(const uint8_t (&record)[kRecordSize]);
  // Closes. For a file being written, commit = false discards an atomic write. Returns false
  // when any write, the sync or the rename failed; the target then keeps its old content.
  bool Close(bool commit = true);

  bool IsOpen() const { return fd_ >= 0; }
  // Size in bytes of the file open for reading; -1 when unknown.
  long long SizeBytes() const;

 private:
  int fd_ = -1;
  bool writing_ = false;
  bool failed_ = false;
  std::string target_;
  std::string temp_;  // non-empty during an atomic write
};

}  // namespace rt
