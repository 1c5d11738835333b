#include "updates/update_check.h"

#include <nlohmann/json.hpp>

#include "json_reading.h"
#include "net/download_helpers.h"

namespace lq {
namespace {

// A manifest is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kManifestLimit = 1024 * 1024;

std::string text_field(const nlohmann::json& manifest, const char* key, bool required) {
  const auto it = manifest.find(key);
  if (it != manifest.end() && it->is_string()) return it->get<std::string>();
  if (required) throw UpdateError(std::string("the update manifest has no text \"") + key + "\"");
  return {};
}

}  // namespace

std::optional<UpdateHandle> check_for_update(const UpdateCheckSettings& settings) {
  // The manifest names the installer and its signature: read off an unprotected address it could
  // point anywhere.
  if (const auto https =
          require_https(settings.endpoint, "the update manifest must be read over HTTPS");
      !https) {
    throw UpdateError(https.error());
  }
  std::string body;
  bool too_large = false;
  HttpGet request;
  request.url = settings.endpoint;
  request.user_agent = "Lumenquill updater";
  request.redirect_policy = download_redirect_policy;
  request.ca_file = settings.ca_file;
  request.connect_timeout_seconds = settings.timeout_seconds;
  request.idle_timeout_seconds = settings.timeout_seconds;
  request.on_body = [&](std::string_view bytes) {
    if (body.size() + bytes.size() > kManifestLimit) {
      too_large = true;
      return false;
    }
    body.append(bytes);
    return true;
  };
  HttpAnswer answer;
  try {
    answer = http_get(request);
  } catch (const HttpError& error) {
    if (too_large) throw UpdateError("the update manifest is too large");
    throw UpdateError(error.what());
  }
  if (answer.status < 200 || answer.status > 299) {
    throw UpdateError("the update server answered " + std::to_string(answer.status));
  }
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    throw UpdateError("the update manifest is not JSON: " + json_error_text(error));
  }
  if (!manifest.is_object()) throw UpdateError("the update manifest is not a JSON object");
  UpdateHandle handle{.version = text_field(manifest, "version", true),
                      .url = text_field(manifest, "url", true),
                      .signature = text_field(manifest, "signature", true),
                      .notes = text_field(manifest, "notes", false),
                      .date = std::nullopt};
  if (const auto date = manifest.find("pub_date"); date != manifest.end() && date->is_string()) {
    handle.date = date->get<std::string>();
  }
  if (version_numbers(handle.version) <= version_numbers(settings.running_version)) {
    return std::nullopt;
  }
  return handle;
}

}  // namespace lq
