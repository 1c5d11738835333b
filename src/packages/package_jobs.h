// Package transfers are jobs: the page registers one, passes its id and a progress channel to the
// export or import, and may cancel it by id at any time. What both transfers share lives here: the
// job table, the progress messages and the verified copy that moves one file's bytes while hashing
// them, checking their size and honouring the cancel flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/sha256.h"
#include "result.h"

namespace lq {

using Json = nlohmann::json;

// Hands one progress message to whoever follows the transfer (the page's channel); throws when that
// follower can no longer take it.
using ProgressSend = std::function<void(Json)>;

inline constexpr std::string_view kTransferCanceled = "Project transfer canceled.";

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class PackageJobs {
 public:
  // Registers a job with a cleared flag; its id is a random version 4 UUID.
  Result<std::string> begin();
  // Sets the job's flag; an id that is not registered is ignored.
  void cancel(const std::string& id);
  // The job's flag, or "Unknown project transfer.".
  Result<CancelFlag> find(const std::string& id) const;
  void remove(const std::string& id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CancelFlag, std::less<>> jobs_;
};

// "Project transfer canceled." once the flag is set.
Result<void> check_transfer_canceled(const std::atomic<bool>& canceled);

// The {"done", "total"} messages of one transfer. A message the page can no longer take is
// dropped; the transfer goes on.
class TransferProgress {
 public:
  TransferProgress(ProgressSend send, std::uint64_t total)
      : send_(std::move(send)), total_(total) {}
  // {done: 0, total}, once, just before the first file is copied.
  void start() { send(); }
  void add(std::uint64_t bytes) { done_ += bytes; }
  std::uint64_t done() const { return done_; }
  void send();

 private:
  ProgressSend send_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
};

// Where the verified copy reads from: a read of 0 bytes is the end of the data.
class CopySource {
 public:
  virtual ~CopySource() = default;
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

// Where it writes to.
class CopySink {
 public:
  virtual ~CopySink() = default;
  virtual Result<void> write(std::string_view bytes) = 0;
};

// A file descriptor as a source or a sink; failures are the system's text.
class FdSource : public CopySource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  int fd_;
};
class FdSink : public CopySink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Result<void> write(std::string_view bytes) override;

 private:
  int fd_;
};
// Bytes held in memory (a font).
class BytesSource : public CopySource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
};

// One file's verified copy, taken a buffer at a time by a reader that pulls the bytes: exactly
// `expected` bytes through a 256 KiB buffer, the flag tested before every read, their SHA-256
// kept, and progress sent every 4 MiB within the file and once at its end.
class VerifiedCopy {
 public:
  VerifiedCopy(CopySource& source, std::uint64_t expected, const std::atomic<bool>& canceled,
               TransferProgress& progress);
  // The next bytes, valid until the next call; empty once the whole file was read and checked.
  Result<std::string_view> next();
  // Once next() came back empty.
  std::string hex_digest() { return digest_.hex_digest(); }

 private:
  CopySource& source_;
  std::uint64_t expected_;
  const std::atomic<bool>& canceled_;
  TransferProgress& progress_;
  std::vector<char> buffer_;
  Sha256 digest_;
  std::uint64_t copied_ = 0;
  std::uint64_t last_sent_;
};

// The whole verified copy into `sink`; returns the bytes' SHA-256.
Result<std::string> copy_verified(CopySource& source, CopySink& sink, std::uint64_t expected,
                                  const std::atomic<bool>& canceled, TransferProgress& progress);

}  // namespace lq
