#include "usage_stats/usage_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "os_error.h"
#include "usage_stats/usage_error.h"

namespace lq::usage {
namespace {

void fill_random(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const auto n = ::getrandom(bytes + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw UsageError(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

// Creates "<folder>/.tmpXXXXXX" exclusively; returns its descriptor and path.
std::pair<int, std::filesystem::path> create_temporary(const std::filesystem::path& folder) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::array<unsigned char, 6> noise{};
    fill_random(noise.data(), noise.size());
    std::string name = ".tmp";
    for (const unsigned char byte : noise) name.push_back(kAlphabet[byte % kAlphabet.size()]);
    auto path = folder / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return {fd, std::move(path)};
    if (errno != EEXIST) throw UsageError(os_error_text(errno));
  }
}

class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  StrictBuilder(StrictDocument& document, std::size_t max_depth)
      : document_(document), max_depth_(max_depth) {}

  bool null() override { return put(nullptr) != nullptr; }
  bool boolean(bool value) override { return put(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override {
    return put(value) != nullptr;
  }
  bool string(string_t& value) override { return put(value) != nullptr; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    if (open_.back()->contains(name)) document_.repeated_keys.insert(pointers_.back());
    key_ = name;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Places a value in the open container (or as the document) and names its pointer.
  Json* put(Json value) {
    if (open_.empty()) {
      document_.value = std::move(value);
      last_pointer_.clear();
      return &document_.value;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      last_pointer_ = child_pointer(pointers_.back(), parent.size());
      parent.push_back(std::move(value));
      return &parent.back();
    }
    last_pointer_ = child_pointer(pointers_.back(), key_);
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool open(Json container) {
    if (open_.size() >= max_depth_) return false;
    Json* placed = put(std::move(container));
    open_.push_back(placed);
    pointers_.push_back(last_pointer_);
    return true;
  }
  bool close() {
    open_.pop_back();
    pointers_.pop_back();
    return true;
  }

  StrictDocument& document_;
  std::size_t max_depth_;
  std::vector<Json*> open_;
  std::vector<std::string> pointers_;
  std::string last_pointer_;
  std::string key_;
};

std::string escape_pointer_token(std::string_view token) {
  std::string escaped;
  for (const char c : token) {
    if (c == '~') {
      escaped += "~0";
    } else if (c == '/') {
      escaped += "~1";
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace

std::string child_pointer(const std::string& parent, std::string_view key) {
  return parent + "/" + escape_pointer_token(key);
}

std::string child_pointer(const std::string& parent, std::size_t index) {
  return parent + "/" + std::to_string(index);
}

void persist_usage_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  if (folder.empty() || path == path.root_path()) throw UsageError("Missing usage directory");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw UsageError(os_error_text(ec.value()));
  auto [fd, temporary] = create_temporary(folder);
  const auto fail = [&, fd = fd](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw UsageError(os_error_text(error));
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw UsageError("failed to persist temporary file: " + os_error_text(error));
  }
  ::close(fd);
}

std::string read_usage_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError(os_error_text(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw UsageError(os_error_text(error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::optional<StrictDocument> parse_strict(std::string_view text, std::size_t max_depth) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  StrictDocument document;
  StrictBuilder builder(document, max_depth);
  if (!Json::sax_parse(text, &builder)) return std::nullopt;
  return document;
}

std::string random_uuid_hex() {
  std::array<unsigned char, 16> bytes{};
  fill_random(bytes.data(), bytes.size());
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

}  // namespace lq::usage
