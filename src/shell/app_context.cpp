#include "shell/app_context.h"

#include <algorithm>
#include <cstdlib>

#include "shell/local_file_protocol.h"
#include "shell/logging.h"
#include "text/ascii.h"

namespace lq::shell {
namespace {

constexpr std::string_view kUpdateEndpointVariable = "LUMENQUILL_UPDATE_ENDPOINT";
constexpr std::string_view kUpdatePubkeyVariable = "LUMENQUILL_UPDATE_PUBKEY";
constexpr std::string_view kDownloadServerVariable = "LUMENQUILL_DOWNLOAD_SERVER";
constexpr std::string_view kUpdateCaFileVariable = "LUMENQUILL_UPDATE_CA_FILE";
constexpr std::string_view kDefaultDownloadServer = "https://download.harrowmint.com";
constexpr std::string_view kUpdateManifestPath = "/updates/latest.json";
// Base64 of the two-line minisign public key file.
constexpr std::size_t kPubkeyLength = 152;

// The command channel is a web channel here, not a network origin; connect-src still lists its
// http form as the configuration does.
constexpr std::string_view kCommandChannelOrigin = "http://ipc.localhost";
// The cloud speech-to-text services the transcription pages call with the user's own keys.
constexpr std::string_view kCloudApiOrigins[] = {
    "https://generativelanguage.googleapis.com",
    "https://api.elevenlabs.io",
    "https://openrouter.ai",
};
// Origins of other addresses of those services (a private gateway, a test's own server), space
// separated; the pages' own service addresses must lie on one of them to be reachable.
constexpr std::string_view kTranscriptionOriginsVariable = "LUMENQUILL_TRANSCRIPTION_ORIGINS";

std::string environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

bool is_base64_key(std::string_view text) {
  if (text.size() != kPubkeyLength) return false;
  const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  if (padding > 2) return false;
  return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                     [](char c) { return is_ascii_alnum(c) || c == '+' || c == '/'; });
}

UpdaterConfig updater_settings() {
  UpdaterConfig updater;
  std::string endpoint = environment(kUpdateEndpointVariable);
  if (endpoint.empty()) {
    std::string server = environment(kDownloadServerVariable);
    if (server.empty()) server = kDefaultDownloadServer;
    while (server.ends_with('/')) server.pop_back();
    endpoint = server + std::string(kUpdateManifestPath);
  }
  updater.endpoints.push_back(endpoint);
  if (const std::string ca_file = environment(kUpdateCaFileVariable); !ca_file.empty()) {
    updater.ca_file = ca_file;
  }
  updater.pubkey = environment(kUpdatePubkeyVariable);
  if (!updater.pubkey.empty() && !is_base64_key(updater.pubkey)) {
    warn(app_log(), "[updater] " + std::string(kUpdatePubkeyVariable) + " is not a " +
                        std::to_string(kPubkeyLength) +
                        "-character Base64 key; updates are not configured");
    updater.pubkey.clear();
  }
  updater.windows_install_mode = "passive";
  return updater;
}

// "https://host" or "https://host:port" and nothing else, so that no text of the variable can add
// a source list or a directive of its own to the policy.
bool is_https_origin(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return false;
  std::string_view rest = text.substr(scheme.size());
  const std::size_t colon = rest.find(':');
  const std::string_view host = rest.substr(0, colon);
  const bool host_ok = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return is_ascii_alnum(c) || c == '.' || c == '-';
  });
  if (!host_ok) return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view port = rest.substr(colon + 1);
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), is_ascii_digit)) {
    return false;
  }
  const int number = std::stoi(std::string(port));
  return number > 0 && number <= 65535;
}

std::vector<std::string> transcription_origins() {
  std::vector<std::string> origins;
  const std::string listed = environment(kTranscriptionOriginsVariable);
  std::size_t at = 0;
  while (at < listed.size()) {
    const std::size_t end = std::min(listed.find(' ', at), listed.size());
    const std::string_view origin = std::string_view(listed).substr(at, end - at);
    if (is_https_origin(origin)) {
      origins.emplace_back(origin);
    } else if (!origin.empty()) {
      warn(app_log(), "[transcription] " + std::string(kTranscriptionOriginsVariable) +
                          " names something that is not an https origin; it is left out");
    }
    at = end + 1;
  }
  return origins;
}

std::vector<PolicyDirective> security_policy() {
  const std::string local_files(local_file_origin());
  std::vector<std::string> connect = {"'self'", "ipc:", std::string(kCommandChannelOrigin)};
  connect.insert(connect.end(), std::begin(kCloudApiOrigins), std::end(kCloudApiOrigins));
  for (auto& origin : transcription_origins()) connect.push_back(std::move(origin));
  // The preview's section player reads the bytes of local files with XMLHttpRequest, and whole
  // files are read at file URLs (which the core's file-URL guard narrows to reads of files).
  connect.insert(connect.end(), {"asset:", local_files, "file:"});
  return {
      {"connect-src", connect},
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "asset:", local_files, "data:", "blob:"}},
      {"media-src", {"'self'", "asset:", local_files, "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"worker-src", {"'self'", "blob:"}},
  };
}

void append_directive(std::string& policy, std::string_view name,
                      const std::vector<std::string>& sources) {
  if (!policy.empty()) policy += "; ";
  policy += name;
  for (const auto& source : sources) {
    policy += ' ';
    policy += source;
  }
}

}  // namespace

const WindowConfig* AppContext::window(std::string_view label) const {
  const auto found = std::find_if(windows.begin(), windows.end(),
                                  [label](const WindowConfig& w) { return w.label == label; });
  return found != windows.end() ? &*found : nullptr;
}

std::string AppContext::content_security_policy() const {
  std::string policy;
  for (const auto& directive : security_policy)
    append_directive(policy, directive.name, directive.sources);
  return policy;
}

std::string AppContext::page_security_policy() const {
  std::string policy = content_security_policy();
  std::vector<std::string> scripts = {"'self'"};
  scripts.insert(scripts.end(), script_hashes.begin(), script_hashes.end());
  append_directive(policy, "script-src", scripts);
  return policy;
}

AppContext build_app_context() {
  AppContext context;
  context.product_name = "Lumenquill";
  context.version = "1.9.0";
  context.identifier = "com.harrowmint.lumenquill";
  context.summary = "Edit video by editing its transcript";
  context.package_name = "lumen-quill";
  context.windows.push_back(WindowConfig{.label = "main",
                                         .page = "index.html",
                                         .title = context.product_name,
                                         .width = 1280,
                                         .height = 820,
                                         .min_width = 900,
                                         .min_height = 600});
  context.security_policy = security_policy();
  context.updater = updater_settings();
  context.bundle = BundleConfig{
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .sidecars = {"binaries/ffmpeg", "binaries/ffprobe", "binaries/lumenquill-agent"},
  };
  context.assets = embedded_assets();
  context.script_hashes = embedded_script_hashes();
  return context;
}

}  // namespace lq::shell
