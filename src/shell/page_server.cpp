#include "shell/page_server.h"

#include <brotli/decode.h>

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "shell/byte_ranges.h"
#include "shell/content_types.h"
#include "shell/logging.h"
#include "text/ascii.h"

namespace lq::shell {
namespace {

QByteArray bytes_of(std::string_view text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void register_scheme(std::string_view name, QWebEngineUrlScheme::Flags extra = {}) {
  QWebEngineUrlScheme scheme(bytes_of(name));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so the pages are a secure context; CORS-enabled, so module scripts (which always load
  // in CORS mode) and media with crossorigin load, and canvases that draw local files stay
  // readable.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled | extra);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// Where the first start tag of this name begins ("<head" but not "<header"), or npos.
std::size_t find_start_tag(std::string_view html, std::string_view name) {
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::size_t end = at + 1 + name.size();
    if (end > html.size() || !ascii_iequals(html.substr(at + 1, name.size()), name)) continue;
    if (end == html.size() || html[end] == '>' || html[end] == '/' ||
        std::isspace(static_cast<unsigned char>(html[end])))
      return at;
  }
  return std::string_view::npos;
}

std::string attribute_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

QByteArray decompress(const EmbeddedAsset& asset) {
  QByteArray out(static_cast<qsizetype>(asset.size), Qt::Uninitialized);
  std::size_t size = asset.size;
  const auto result = BrotliDecoderDecompress(
      asset.brotli.size(), reinterpret_cast<const std::uint8_t*>(asset.brotli.data()), &size,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size)
    throw std::runtime_error("[pages] the embedded asset " + std::string(asset.path) +
                             " does not decompress");
  return out;
}

// The reply to a request for the asset: its decompressed bytes, a page with the policy.
QByteArray make_reply(const EmbeddedAsset& asset, std::string_view policy) {
  QByteArray reply = decompress(asset);
  if (asset.path.ends_with(".html"))
    reply = bytes_of(with_policy_meta(std::string_view(reply.data(), reply.size()), policy));
  return reply;
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view key) {
  const auto found = std::lower_bound(
      assets.begin(), assets.end(), key,
      [](const EmbeddedAsset& asset, std::string_view k) { return asset.path < k; });
  return found == assets.end() || found->path != key ? nullptr : &*found;
}

}  // namespace

std::vector<std::string> page_references(std::string_view html) {
  // The built pages quote every attribute value; a reference written otherwise is only asked for
  // later, as any other file is.
  constexpr std::string_view opening = "=\"/";
  std::vector<std::string> keys;
  for (std::size_t at = html.find(opening); at != std::string_view::npos;
       at = html.find(opening, at + 1)) {
    std::size_t name = at;
    while (name > 0 && std::isalpha(static_cast<unsigned char>(html[name - 1]))) --name;
    if (name == 0 || !std::isspace(static_cast<unsigned char>(html[name - 1]))) continue;
    const std::string_view attribute = html.substr(name, at - name);
    if (!ascii_iequals(attribute, "src") && !ascii_iequals(attribute, "href")) continue;
    const std::size_t value = at + 2;
    const std::size_t end = html.find_first_of("\"?#", value);
    if (end == std::string_view::npos) break;
    std::string key(html.substr(value, end - value));
    if (key.starts_with("//")) continue;  // another host
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

void register_schemes() {
  // The pages read whole files at file URLs, which only FileUrlGuard lets through.
  register_scheme(kPageScheme, QWebEngineUrlScheme::LocalAccessAllowed);
  register_scheme(kLocalFileScheme);
}

void install_scheme_handlers(QWebEngineProfile& profile, const AppContext& context) {
  const std::string first_page =
      context.windows.empty() ? std::string() : "/" + context.windows.front().page;
  profile.installUrlSchemeHandler(
      bytes_of(kPageScheme),
      new PageSchemeHandler(context.assets, context.page_security_policy(), first_page, &profile));
  profile.installUrlSchemeHandler(bytes_of(kLocalFileScheme), new LocalFileSchemeHandler(&profile));
  profile.setUrlRequestInterceptor(new FileUrlGuard(&profile));
}

QUrl page_url(std::string_view page) {
  return QUrl(QString::fromStdString(std::string(kPageScheme) + "://" + std::string(kPageHost) +
                                     "/" + std::string(page)));
}

std::string with_policy_meta(std::string_view html, std::string_view policy) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attribute_text(policy) + "\">";
  const std::size_t script = find_start_tag(html, "script");
  std::size_t at = std::string_view::npos;
  if (const std::size_t head = find_start_tag(html, "head"); head != std::string_view::npos) {
    const std::size_t head_end = html.find('>', head);
    if (head_end != std::string_view::npos && head_end < script) at = head_end + 1;
  }
  if (at == std::string_view::npos) at = script;
  if (at == std::string_view::npos) {
    // No head and no script: the policy still governs pictures and media, and must come before
    // the content but after a doctype, which has to stay first.
    const std::size_t doctype = find_start_tag(html, "!doctype");
    const std::size_t doctype_end =
        doctype == std::string_view::npos ? std::string_view::npos : html.find('>', doctype);
    at = doctype_end == std::string_view::npos ? 0 : doctype_end + 1;
  }
  std::string out(html.substr(0, at));
  out += meta;
  out += html.substr(at);
  return out;
}

PageSchemeHandler::PageSchemeHandler(std::span<const EmbeddedAsset> assets, std::string policy,
                                     std::string_view first_page, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets), policy_(std::move(policy)) {
  if (first_page.empty()) return;
  std::vector<std::pair<const EmbeddedAsset*, std::promise<QByteArray>>> work;
  try {
    // The page is a few kilobytes: made here, so that what it refers to is known.
    const std::optional<QByteArray> page = body(first_page);
    if (!page) return;
    for (std::string& key : page_references(std::string_view(page->data(), page->size()))) {
      const EmbeddedAsset* asset = find_asset(assets_, key);
      if (!asset || replies_.contains(key)) continue;  // the page itself is made already
      std::promise<QByteArray> made;
      early_.emplace(std::move(key), made.get_future());
      work.emplace_back(asset, std::move(made));
    }
  } catch (const std::exception&) {
    return;  // the page's own request meets the same fault and reports it
  }
  early_maker_ =
      std::jthread([work = std::move(work), policy = policy_](const std::stop_token& stop) mutable {
        for (auto& [asset, made] : work) {
          if (stop.stop_requested()) return;
          try {
            made.set_value(make_reply(*asset, policy));
          } catch (...) {
            made.set_exception(std::current_exception());
          }
        }
      });
}

std::optional<QByteArray> PageSchemeHandler::body(std::string_view key) {
  const EmbeddedAsset* asset = find_asset(assets_, key);
  if (!asset) return std::nullopt;
  if (const auto kept = replies_.find(key); kept != replies_.end()) return kept->second;
  QByteArray reply;
  if (const auto early = early_.find(key); early != early_.end()) {
    std::future<QByteArray> made = std::move(early->second);
    early_.erase(early);
    reply = made.get();  // waits while the thread is at it; throws as its decompression did
  } else {
    reply = make_reply(*asset, policy_);
  }
  replies_.emplace(std::string(key), reply);
  return reply;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host().toStdString() != kPageHost) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const std::string key = url.path().toStdString();
  std::optional<QByteArray> answer;
  try {
    answer = body(key);
  } catch (const std::exception& error) {
    warn(app_log(), error.what());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  if (!answer) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);  // owned by the job
  buffer->setData(*answer);
  buffer->open(QIODevice::ReadOnly);
  reply_in_ranges(*job, bytes_of(content_type(key)), buffer);
}

}  // namespace lq::shell
