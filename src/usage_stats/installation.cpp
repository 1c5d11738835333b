#include "usage_stats/installation.h"

#include <optional>

#include "json_reading.h"
#include "os/files.h"
#include "usage_stats/switches.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_files.h"

namespace lq::usage {
namespace {

constexpr std::uintmax_t kLargestFile = 1024;

bool valid_origin(const std::string& origin) {
  return origin == "new" || origin == "existing" || origin == "unknown";
}

// A version counts only in its canonical label form: capitals make it invalid.
bool valid_version(const std::string& version) {
  return usage_stats_label(version) == version;
}

bool valid_id(const std::string& id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

[[noreturn]] void invalid_identity() {
  throw UsageError("Invalid usage installation identity");
}

Installation parse_installation(const std::string& text) {
  const auto document = parse_strict(text, kMaxJsonDepth);
  if (!document || !document->value.is_object() || document->repeated_keys.contains("")) {
    invalid_identity();
  }
  const Json& object = document->value;
  const auto text_member = [&](const char* key) -> std::optional<std::string> {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) invalid_identity();
    return it->get<std::string>();
  };
  Installation installation;
  const auto id = text_member("id");
  const auto origin = text_member("origin");
  const auto version = text_member("firstVersion");
  const auto opened = object.find("firstOpenedAtMs");
  if (!id || !origin || opened == object.end() || !opened->is_number_unsigned()) {
    invalid_identity();
  }
  installation.id = *id;
  installation.first_opened_at_ms = opened->get<std::uint64_t>();
  installation.origin = *origin;
  installation.first_version = version.value_or("unknown");
  if (!valid_id(installation.id) || installation.first_opened_at_ms == 0 ||
      !valid_origin(installation.origin) || !valid_version(installation.first_version)) {
    invalid_identity();
  }
  return installation;
}

}  // namespace

std::string installation_to_json(const Installation& installation) {
  return "{\"id\":" + Json(installation.id).dump() +
         ",\"firstOpenedAtMs\":" + std::to_string(installation.first_opened_at_ms) +
         ",\"origin\":" + Json(installation.origin).dump() +
         ",\"firstVersion\":" + Json(installation.first_version).dump() + "}";
}

Json installation_to_value(Installation installation) {
  return {{"id", std::move(installation.id)},
          {"firstOpenedAtMs", installation.first_opened_at_ms},
          {"origin", std::move(installation.origin)},
          {"firstVersion", std::move(installation.first_version)}};
}

Installation load_installation(const std::filesystem::path& path, std::uint64_t first_opened_at_ms,
                               const std::string& origin, const std::string& first_version) {
  if (const os::FileFacts facts = os::file_facts(path); facts.ok()) {
    if (facts.size > kLargestFile) invalid_identity();
    return parse_installation(read_usage_file(path));
  }
  if (first_opened_at_ms == 0 || !valid_origin(origin) || !valid_version(first_version)) {
    throw UsageError("Invalid usage installation origin");
  }
  Installation installation{.id = random_uuid_hex(),
                            .first_opened_at_ms = first_opened_at_ms,
                            .origin = origin,
                            .first_version = first_version};
  persist_usage_file(path, installation_to_json(installation));
  return installation;
}

}  // namespace lq::usage
