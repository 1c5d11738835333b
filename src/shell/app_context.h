// The application context: the fixed record of the desktop application that the shell reads once
// at start-up — identity, the window entry of the configuration, the content security policy of the
// pages, the bundle, the updater settings and the embedded page table. Built once by
// `build_app_context` before the event loop and read-only afterwards, so any thread may read it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_assets.h"

namespace lq::shell {

struct WindowConfig {
  std::string label, page, title;
  int width, height, min_width, min_height;
};

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  // The minisign public key as Base64 text of its two-line key file; empty when no key is set, and
  // then updates are not configured.
  std::string pubkey;
  std::string windows_install_mode;
  // Certificates trusted for the updater's requests in place of the system's (tests' own server).
  std::optional<std::filesystem::path> ca_file;

  bool configured() const { return !endpoints.empty() && !pubkey.empty(); }
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> sidecars;  // programs shipped beside the application
};

struct AppContext {
  std::string product_name, version, identifier, summary, package_name;
  std::vector<WindowConfig> windows;
  std::vector<PolicyDirective> security_policy;  // in the order they are written
  UpdaterConfig updater;
  BundleConfig bundle;
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> script_hashes;

  const WindowConfig* window(std::string_view label) const;
  // The configured policy: "name source source; name source ...".
  std::string content_security_policy() const;
  // The policy a served page carries: the configured one plus a script-src of the page's own
  // origin and every script hash. style-src is never extended: a hash or nonce there would switch
  // its 'unsafe-inline' off.
  std::string page_security_policy() const;
};

// Reads the updater settings from the environment and takes the embedded page table:
// LUMENQUILL_UPDATE_ENDPOINT (the manifest's address; else LUMENQUILL_DOWNLOAD_SERVER, by default
// the maker's download server, with "/updates/latest.json"), LUMENQUILL_UPDATE_PUBKEY (no key when
// unset) and LUMENQUILL_UPDATE_CA_FILE (the system's certificates when unset); the pages may also
// reach the https origins listed in LUMENQUILL_TRANSCRIPTION_ORIGINS (space separated).
AppContext build_app_context();

}  // namespace lq::shell
