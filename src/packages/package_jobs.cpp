#include "packages/package_jobs.h"

#include <cstring>
#include <limits>
#include <vector>

#include "file_io.h"
#include "os/files.h"
#include "os_error.h"
#include "random_bytes.h"

namespace lq {

namespace {

constexpr std::size_t kCopyBufferBytes = 262'144;
constexpr std::uint64_t kProgressStepBytes = 4'194'304;

}  // namespace

Result<std::string> PackageJobs::begin() {
  std::string id;
  if (const int error = random_uuid_v4(id)) return Failure{os_error_text(error)};
  const std::lock_guard lock(mutex_);
  jobs_[id] = std::make_shared<std::atomic<bool>>(false);
  return id;
}

void PackageJobs::cancel(const std::string& id) {
  const std::lock_guard lock(mutex_);
  if (const auto job = jobs_.find(id); job != jobs_.end()) job->second->store(true);
}

Result<CancelFlag> PackageJobs::find(const std::string& id) const {
  const std::lock_guard lock(mutex_);
  const auto job = jobs_.find(id);
  if (job == jobs_.end()) return Failure{"Unknown project transfer."};
  return job->second;
}

void PackageJobs::remove(const std::string& id) {
  const std::lock_guard lock(mutex_);
  jobs_.erase(id);
}

Result<void> check_transfer_canceled(const std::atomic<bool>& canceled) {
  if (canceled.load()) return Failure{std::string(kTransferCanceled)};
  return {};
}

void TransferProgress::send() {
  if (!send_) return;
  try {
    send_(Json{{"done", done_}, {"total", total_}});
  } catch (const std::exception&) {
    // The page went away; the transfer still ends with its own result.
  }
}

Result<std::size_t> FdSource::read(char* buffer, std::size_t capacity) {
  const os::ReadBytes read = os::read_some(fd_, buffer, capacity);
  if (read.error != 0) return Failure{os_error_text(read.error)};
  return read.bytes;
}

Result<void> FdSink::write(std::string_view bytes) {
  if (const int error = write_all(fd_, bytes)) return Failure{os_error_text(error)};
  return {};
}

Result<std::size_t> BytesSource::read(char* buffer, std::size_t capacity) {
  const std::size_t n = std::min(capacity, bytes_.size());
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

VerifiedCopy::VerifiedCopy(CopySource& source, std::uint64_t expected,
                           const std::atomic<bool>& canceled, TransferProgress& progress)
    : source_(source),
      expected_(expected),
      canceled_(canceled),
      progress_(progress),
      buffer_(kCopyBufferBytes),
      last_sent_(progress.done()) {}

Result<std::string_view> VerifiedCopy::next() {
  if (auto checked = check_transfer_canceled(canceled_); !checked) return Failure{checked.error()};
  auto n = source_.read(buffer_.data(), buffer_.size());
  if (!n) return Failure{n.error()};
  if (n.value() == 0) {
    if (copied_ != expected_) {
      return Failure{"A media file is incomplete or changed during transfer."};
    }
    progress_.send();
    return std::string_view();
  }
  if (copied_ > std::numeric_limits<std::uint64_t>::max() - n.value()) {
    return Failure{"Media size overflow"};
  }
  copied_ += n.value();
  if (copied_ > expected_) return Failure{"A media file changed size during transfer."};
  const std::string_view bytes(buffer_.data(), n.value());
  digest_.update(bytes);
  progress_.add(n.value());
  if (progress_.done() - last_sent_ >= kProgressStepBytes) {
    progress_.send();
    last_sent_ = progress_.done();
  }
  return bytes;
}

Result<std::string> copy_verified(CopySource& source, CopySink& sink, std::uint64_t expected,
                                  const std::atomic<bool>& canceled, TransferProgress& progress) {
  VerifiedCopy copy(source, expected, canceled, progress);
  for (;;) {
    auto bytes = copy.next();
    if (!bytes) return Failure{bytes.error()};
    if (bytes.value().empty()) return copy.hex_digest();
    if (auto checked = sink.write(bytes.value()); !checked) return Failure{checked.error()};
  }
}

}  // namespace lq
