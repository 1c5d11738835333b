#include "usage_stats/usage_files.h"

#include <array>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "os_error.h"
#include "platform/atomic_write.h"
#include "random_bytes.h"
#include "usage_stats/usage_error.h"

namespace lq::usage {
namespace {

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
  try {
    write_file_atomically(path, bytes, TemporaryFile::unique_name);
  } catch (const AtomicWriteError& error) {
    const auto text = os_error_text(error.code().value());
    if (error.step() == AtomicWriteError::Step::rename) {
      throw UsageError("failed to persist temporary file: " + text);
    }
    throw UsageError(text);
  }
}

std::string read_usage_file(const std::filesystem::path& path) {
  auto file = read_whole_file(path);
  if (!file.ok()) throw UsageError(os_error_text(file.error));
  return std::move(file.bytes);
}

std::optional<StrictDocument> parse_strict(std::string_view text, std::size_t max_depth) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  StrictDocument document;
  StrictBuilder builder(document, max_depth);
  if (!Json::sax_parse(text, &builder)) return std::nullopt;
  return document;
}

std::string random_uuid_hex() {
  std::string text;
  if (const int error = random_uuid_v4(text)) {
    throw UsageError("could not retrieve random bytes for uuid: " + os_error_text(error));
  }
  std::erase(text, '-');
  return text;
}

}  // namespace lq::usage
