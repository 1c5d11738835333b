// The page server: the built pages are served from the custom scheme "lumenquill://app/" out of the
// embedded page table, each HTML page carrying the application's content security policy as a meta
// element written before any of its scripts (the engine's scheme jobs cannot set headers). Local
// files come from the local-file protocol beside it (shell/local_file_protocol.h).
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app_assets.h"
#include "shell/app_context.h"
#include "shell/local_file_protocol.h"

class QWebEngineProfile;

namespace lq::shell {

inline constexpr std::string_view kPageScheme = "lumenquill";
inline constexpr std::string_view kPageHost = "app";

// Registers every custom scheme of the shell; must run before the application object exists.
void register_schemes();
// Installs the page and local-file handlers and the file-URL guard on the profile; they live as
// long as the profile.
void install_scheme_handlers(QWebEngineProfile& profile, const AppContext& context);
// The URL of a built page: page_url("index.html") is "lumenquill://app/index.html".
QUrl page_url(std::string_view page);

// The table keys a page's markup asks for by address, in the order it names them: the values of
// its src and href attributes that begin with "/" (queries dropped), its inert templates' too.
std::vector<std::string> page_references(std::string_view html);

// The page with <meta http-equiv="Content-Security-Policy" content="policy"> as the first element
// of its head, or, in a page without a head, before its first script.
std::string with_policy_meta(std::string_view html, std::string_view policy);

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // `assets` sorted by path, as the generated table is. `first_page` ("/index.html"), when given,
  // and the files its markup refers to are decompressed on a thread of the handler's own from the
  // moment it is made: the engine takes far longer to start than that, and their requests then
  // find the replies made instead of waiting for them on the main thread, which also presents the
  // window's frames and serves the other requests of the starting page.
  PageSchemeHandler(std::span<const EmbeddedAsset> assets, std::string policy,
                    std::string_view first_page = {}, QObject* parent = nullptr);

  // What a request for the key ("/index.html") is answered with: the decompressed bytes, HTML
  // pages with the policy; nothing for a key outside the table. Throws std::runtime_error when the
  // embedded bytes do not decompress to the recorded size.
  std::optional<QByteArray> body(std::string_view key);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::span<const EmbeddedAsset> assets_;
  std::string policy_;
  // Each reply is made once and shared: a page asks for the same scripts on every load and reload,
  // and decompressing them again on the main thread holds up the page being shown.
  std::map<std::string, QByteArray, std::less<>> replies_;
  // The first page's replies as the thread makes them, each taken into replies_ when asked for.
  std::map<std::string, std::future<QByteArray>, std::less<>> early_;
  std::jthread early_maker_;
};

}  // namespace lq::shell
