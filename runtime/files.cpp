/*
 * Reads a host file through a descriptor, or gathers output records in memory until Close hands
 * them on. An object is in one state at a time: reading while fd_ is not negative, writing while
 * writing_ is set, and starting either way first closes what was open without committing it.
 * Records being written reach no file before Close(true), which gives them to WriteHostFile as one
 * block or, after CreateInMemory, moves them to written_.
 */
#include "runtime/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/hostfile.h"

namespace rt {

RecordFile::~RecordFile() {
  if (IsOpen()) Close(false);
}

bool RecordFile::OpenRead(const std::string& path) {
  if (IsOpen()) Close(false);
  error_.clear();
  if (path.empty()) {
    error_ = "no file name";
    return false;
  }
  std::string why;
  size_ = -1;
  read_ = 0;
  fd_ = OpenHostFileForReading(path, &why, &size_);
  if (fd_ < 0) {
    error_ = "cannot read " + path + ": " + why;
    return false;
  }
  target_ = path;
  return true;
}

bool RecordFile::Create(const std::string& path) {
  if (IsOpen()) Close(false);
  error_.clear();
  // Only a check: nothing is held open, so the write in Close can still fail.
  const HostWriteResult check = CheckHostFileWritable(path);
  if (!check.ok) {
    error_ = check.message;
    return false;
  }
  writing_ = true;
  target_ = path;
  pending_.clear();
  return true;
}

void RecordFile::CreateInMemory() {
  if (IsOpen()) Close(false);
  error_.clear();
  writing_ = true;
  in_memory_ = true;
  target_.clear();
  pending_.clear();
  written_.clear();
}

int RecordFile::ReadRecord(uint8_t (&record)[kRecordSize]) {
  if (fd_ < 0) return 0;
  uint8_t buffer[kRecordSize];
  int got = 0;
  // One read may give less than asked: 100 bytes and then 28 still make one whole record.
  while (got < kRecordSize) {
    const ssize_t r =
        HostCalls().read(fd_, buffer + got, static_cast<std::size_t>(kRecordSize - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    got += static_cast<int>(r);
  }
  read_ += got;
  for (int i = 0; i < got; ++i) record[i] = buffer[i];
  return got;
}

std::size_t RecordFile::ReadBytes(uint8_t* dest, std::size_t count) {
  if (fd_ < 0) return 0;
  std::size_t got = 0;
  while (got < count) {
    const ssize_t r = HostCalls().read(fd_, dest + got, count - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
    // All the file held at the open (which its lock keeps as it is): no read to see the end.
    if (size_ >= 0 && read_ + static_cast<long long>(got) >= size_) break;
  }
  read_ += static_cast<long long>(got);
  return got;
}

bool RecordFile::WriteRecords(const uint8_t* records, std::size_t count) {
  if (!writing_) return false;
  // The count is in records, not bytes: 3 records append 384 bytes.
  pending_.insert(pending_.end(), records, records + count * kRecordSize);
  return true;
}

bool RecordFile::WriteRecord(const uint8_t (&record)[kRecordSize]) {
  if (!writing_) return false;
  pending_.insert(pending_.end(), record, record + kRecordSize);
  return true;
}

bool RecordFile::Close(bool commit) {
  if (writing_) {
    // Cleared before the outcome is known: after a failed commit the records are gone and cannot
    // be retried.
    writing_ = false;
    bool ok = false;
    if (in_memory_) {
      in_memory_ = false;
      if (commit) written_ = std::move(pending_);
      pending_.clear();
      return commit;
    }
    if (commit) {
      const HostWriteResult r = WriteHostFile(target_, pending_);
      ok = r.ok;
      error_ = r.message;
    }
    pending_.clear();
    return ok;
  }
  if (fd_ < 0) return false;
  const bool ok = HostCalls().close(fd_) == 0;
  // Given up even when close fails, so the destructor does not close the same number again.
  fd_ = -1;
  return ok;
}

long long RecordFile::SizeBytes() const {
  return fd_ < 0 ? -1 : size_;
}

}  // namespace rt
