#include "projects/project_metadata.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "contract/data_folder.h"
#include "contract/project_id.h"
#include "json_reading.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kMinFilesForWorkers = 32;
constexpr unsigned kMaxWorkers = 4;
constexpr std::string_view kStopKey = "transcript";
constexpr std::array<std::string_view, 5> kSummaryKeys = {"createdAt", "id", "name", "updatedAt",
                                                          "version"};

bool is_summary_key(std::string_view key) {
  for (const auto summary : kSummaryKeys) {
    if (key == summary) return true;
  }
  return false;
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Opens a file for reading through an 8 KiB buffer; on failure the error text.
Result<File> open_buffered(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return Failure{os_error_text(errno)};
  std::setvbuf(file.get(), nullptr, _IOFBF, kReadBuffer);
  return file;
}

// Reads a project's top-level object as SAX events, building only the values of the summary keys
// and skipping all others. In prefix mode it stops at the top-level key "transcript".
class SummaryReader final : public nlohmann::json_sax<Json> {
 public:
  enum class Outcome { kComplete, kPrefix, kNotObject, kInvalid };

  explicit SummaryReader(bool stop_at_transcript) : stop_at_transcript_(stop_at_transcript) {}

  Outcome outcome() const { return outcome_; }
  const std::string& error() const { return error_; }
  Json take_summary() { return std::move(summary_); }

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool v) override { return value(Json(v)); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
  bool string(string_t& v) override { return value(Json(std::move(v))); }
  bool binary(binary_t&) override { return value(Json(nullptr)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (depth_ == 1) {
      if (stop_at_transcript_ && key == kStopKey) {
        outcome_ = Outcome::kPrefix;
        return false;
      }
      capturing_ = is_summary_key(key);
      if (capturing_) key_ = std::move(key);
      return true;
    }
    if (building()) pending_key_ = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    outcome_ = Outcome::kInvalid;
    error_ = json_error_text(error);
    return false;
  }

  // A stop of our own for a value nested too deeply carries no parser message; give it one.
  void finish() {
    if (outcome_ == Outcome::kInvalid && error_.empty()) error_ = json_too_deep_text();
  }

 private:
  bool building() const { return depth_ > 1 && capturing_; }

  // A finished value: the top level itself, a summary key's value, or a part of one.
  bool value(Json v) {
    if (depth_ == 0) {
      outcome_ = Outcome::kNotObject;
      return false;
    }
    if (depth_ == 1) {
      if (capturing_) summary_[key_] = std::move(v);
      return true;
    }
    if (building()) insert(std::move(v));
    return true;
  }

  bool open(Json container) {
    if (depth_ == 0 && !container.is_object()) {
      outcome_ = Outcome::kNotObject;
      return false;
    }
    ++depth_;
    if (depth_ > kMaxJsonDepth) {
      // Deeper values could not be written back without risking the stack.
      outcome_ = Outcome::kInvalid;
      return false;
    }
    if (depth_ == 1) return true;
    if (building()) {
      if (stack_.empty()) {
        building_ = std::move(container);
        stack_.push_back(&building_);
      } else {
        stack_.push_back(insert(std::move(container)));
      }
    }
    return true;
  }

  bool close() {
    if (building() && !stack_.empty()) {
      stack_.pop_back();
      if (stack_.empty()) summary_[key_] = std::move(building_);
    }
    --depth_;
    if (depth_ == 0) outcome_ = Outcome::kComplete;
    return true;
  }

  Json* insert(Json v) {
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }

  bool stop_at_transcript_;
  Outcome outcome_ = Outcome::kInvalid;
  std::string error_;
  std::size_t depth_ = 0;
  bool capturing_ = false;
  std::string key_;
  std::string pending_key_;
  Json building_;
  std::vector<Json*> stack_;
  Json summary_ = Json::object();
};

// One pass over a file: the summary, or the reason the file is unreadable.
struct Pass {
  SummaryReader::Outcome outcome;
  Json summary;
  std::string error;
};

Result<Pass> read_pass(const std::filesystem::path& path, bool stop_at_transcript) {
  auto file = open_buffered(path);
  if (!file) return Failure{file.error()};
  // The library would skip a byte-order mark, which neither the pages nor the tool server read.
  std::array<char, kUtf8ByteOrderMark.size()> start{};
  const std::size_t got = std::fread(start.data(), 1, start.size(), file.value().get());
  if (std::string_view(start.data(), got) == kUtf8ByteOrderMark) {
    return Pass{SummaryReader::Outcome::kInvalid, Json::object(), json_byte_order_mark_text()};
  }
  std::rewind(file.value().get());
  SummaryReader reader(stop_at_transcript);
  Json::sax_parse(file.value().get(), &reader, Json::input_format_t::json, /*strict=*/true);
  reader.finish();
  return Pass{reader.outcome(), reader.take_summary(), reader.error()};
}

bool has_usable_id(const Json& summary) {
  const auto id = summary.find("id");
  return id != summary.end() && id->is_string() && !id->get_ref<const std::string&>().empty();
}

using Candidate = std::pair<std::filesystem::path, std::string>;

std::vector<ProjectMetadata> read_all(const std::vector<Candidate>& files, std::size_t first,
                                      std::size_t count, const MetadataWarn& warn) {
  std::vector<ProjectMetadata> entries;
  for (std::size_t i = first; i < first + count; ++i) {
    if (auto entry = read_project_metadata(files[i].first, files[i].second, warn)) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

}  // namespace

nlohmann::json to_json(const ProjectMetadata& entry) {
  if (entry.error) return {{"error", *entry.error}, {"fileId", entry.file_id}};
  return {{"fileId", entry.file_id}, {"meta", entry.meta}};
}

MetadataReadPlan metadata_read_plan(std::size_t files, unsigned processors) {
  if (processors <= 1 || files < kMinFilesForWorkers)
    return {.on_workers = false, .chunks = {files}};
  const std::size_t workers = std::min(processors, kMaxWorkers);
  const std::size_t chunk = (files + workers - 1) / workers;
  MetadataReadPlan plan{.on_workers = true, .chunks = {}};
  for (std::size_t start = 0; start < files; start += chunk) {
    plan.chunks.push_back(std::min(chunk, files - start));
  }
  return plan;
}

std::optional<ProjectMetadata> read_project_metadata(const std::filesystem::path& path,
                                                     const std::string& file_id,
                                                     const MetadataWarn& warn) {
  const auto unopened = [&](const std::string& error) {
    warn("[project-metadata] skipping unreadable project " + path.string() + ": " + error);
    return std::nullopt;
  };
  const auto unreadable = [&](const std::string& error) {
    warn("[project-metadata] unreadable project " + path.string() + ": " + error);
    return ProjectMetadata{.file_id = file_id, .meta = Json::object(), .error = error};
  };
  auto fast = read_pass(path, /*stop_at_transcript=*/true);
  if (!fast) return unopened(fast.error());
  Json summary;
  const Pass& prefix = fast.value();
  const bool prefix_ok = prefix.outcome == SummaryReader::Outcome::kPrefix ||
                         prefix.outcome == SummaryReader::Outcome::kComplete;
  if (prefix_ok && has_usable_id(prefix.summary)) {
    summary = prefix.summary;
  } else {
    auto full = read_pass(path, /*stop_at_transcript=*/false);
    if (!full) return unopened(full.error());
    const Pass& whole = full.value();
    if (whole.outcome == SummaryReader::Outcome::kNotObject) {
      return unreadable("project JSON is not an object");
    }
    if (whole.outcome != SummaryReader::Outcome::kComplete) return unreadable(whole.error);
    summary = whole.summary;
  }
  const auto id = summary.find("id");
  if (id == summary.end() || !id->is_string() || id->get_ref<const std::string&>() != file_id) {
    warn("[project-metadata] skipping id mismatch: " + path.string());
    return std::nullopt;
  }
  return ProjectMetadata{.file_id = file_id, .meta = std::move(summary)};
}

Result<std::vector<ProjectMetadata>> scan_projects_folder(const std::filesystem::path& folder,
                                                          unsigned processors,
                                                          const MetadataWarn& warn) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return std::vector<ProjectMetadata>{};
    return Failure{os_error_text(ec.value())};
  }
  std::vector<Candidate> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    std::error_code status_error;
    const auto status = entry.symlink_status(status_error);
    if (status_error) {
      warn("[project-metadata] skipping directory entry: " + os_error_text(status_error.value()));
      continue;
    }
    // Links are not followed: a project file is a regular file inside the folder.
    if (!std::filesystem::is_regular_file(status)) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() < kProjectFileSuffix.size() || !name.ends_with(kProjectFileSuffix)) continue;
    const std::string_view raw =
        std::string_view(name).substr(0, name.size() - kProjectFileSuffix.size());
    std::string id = lossy_utf8(raw);
    if (!is_safe_project_id(id)) {
      warn("[project-metadata] skipping unsafe project id: " + id);
      continue;
    }
    // A stored id holding U+FFFD would match the lossy id, yet the pages could not open the file
    // under that id: an ill-formed name never names a project.
    if (id != raw) {
      warn("[project-metadata] skipping id mismatch: " + entry.path().string());
      continue;
    }
    files.emplace_back(entry.path(), std::move(id));
  }
  if (ec) warn("[project-metadata] skipping directory entry: " + os_error_text(ec.value()));

  const MetadataReadPlan plan = metadata_read_plan(files.size(), processors);
  if (!plan.on_workers) return read_all(files, 0, files.size(), warn);

  // Each worker fills only its own slot, so the slots need no lock; they are joined in order.
  std::vector<std::optional<std::vector<ProjectMetadata>>> slots(plan.chunks.size());
  {
    std::vector<std::jthread> workers;
    std::size_t first = 0;
    for (std::size_t w = 0; w < plan.chunks.size(); ++w) {
      workers.emplace_back([&files, &slots, &warn, w, first, count = plan.chunks[w]] {
        try {
          slots[w] = read_all(files, first, count, warn);
        } catch (...) {
          // Only this chunk is lost; the warning follows once all are joined.
          slots[w].reset();
        }
      });
      first += plan.chunks[w];
    }
  }
  std::vector<ProjectMetadata> entries;
  for (auto& slot : slots) {
    if (!slot) {
      warn("[project-metadata] a metadata reader panicked");
      continue;
    }
    for (auto& entry : *slot) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace lq
