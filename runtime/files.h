// Files of 128-byte records, the file access of the font file layer: open an existing file for
// reading, create or empty one for writing, move whole records, close. Both go through the
// host-file module (runtime/hostfile.h), whose rules they follow: a read never blocks on a pipe
// or device, and a write replaces the file only when everything succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

inline constexpr int kRecordSize = 128;

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();  // an open file is closed; an unfinished write is thrown away

  // Opens an existing regular file for reading. False when it cannot be opened (missing, a
  // folder, a pipe or device, no permission).
  bool OpenRead(const std::string& path);
  // Starts writing a file. False, with nothing written, when the file may not be written (a
  // folder, read-only, a folder that is missing or takes no new file). The records are kept
  // until Close(true) writes them as the file's whole new content; until then the file is
  // untouched.
  bool Create(const std::string& path);
  // Starts writing records into memory; Close(true) keeps them for TakeWritten.
  void CreateInMemory();
  // The bytes of the last in-memory write closed with commit (empty otherwise); taken once.
  std::vector<uint8_t> TakeWritten() { return std::move(written_); }
  // Reads the next record. Returns the bytes read (128, fewer at a short last record, 0 at the
  // end or on an error); bytes not read keep their value.
  int ReadRecord(uint8_t (&record)[kRecordSize]);
  // Reads up to `count` bytes from where reading stands, in as few reads as the host allows (one
  // for a regular file); the bytes read (fewer at the end of the file or on an error).
  std::size_t ReadBytes(uint8_t* dest, std::size_t count);
  // Adds one record to the file being written; false when no file is being written.
  bool WriteRecord(const uint8_t (&record)[kRecordSize]);
  // Adds `count` whole records at once.
  bool WriteRecords(const uint8_t* records, std::size_t count);
  // Closes. For a file being written, commit = false discards the records. Returns false when
  // the write failed; the file then keeps its old content (see WriteHostFile).
  bool Close(bool commit = true);

  bool IsOpen() const { return fd_ >= 0 || writing_; }
  // Size in bytes of the file open for reading, as it was at the open (its shared lock keeps it
  // so); -1 when no file is open for reading.
  long long SizeBytes() const;
  // Why the last OpenRead, Create or Close failed, naming the file; empty after a success.
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  long long size_ = -1;  // of the file open for reading
  long long read_ = 0;   // the bytes read from it so far
  bool writing_ = false;
  std::string target_;
  bool in_memory_ = false;
  std::vector<uint8_t> pending_;  // the records of a file being written
  std::vector<uint8_t> written_;
  std::string error_;
};

}  // namespace rt
