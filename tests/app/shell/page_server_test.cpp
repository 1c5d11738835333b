// The application context's policy and settings, and what the page server answers for a key.
#include "shell/page_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_fixture.h"
#include "shell/app_context.h"
#include "shell/content_types.h"

namespace lq::shell {
namespace {

constexpr std::string_view kPolicy =
    "connect-src 'self' ipc: http://ipc.localhost https://generativelanguage.googleapis.com "
    "https://api.elevenlabs.io https://openrouter.ai asset: asset://localhost file:; "
    "default-src 'self'; "
    "img-src 'self' asset: asset://localhost data: blob:; "
    "media-src 'self' asset: asset://localhost blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "worker-src 'self' blob:";

class UpdaterEnvironment {
 public:
  UpdaterEnvironment(const char* endpoint, const char* key) {
    set("LUMENQUILL_UPDATE_ENDPOINT", endpoint);
    set("LUMENQUILL_UPDATE_PUBKEY", key);
  }
  ~UpdaterEnvironment() {
    unsetenv("LUMENQUILL_UPDATE_ENDPOINT");
    unsetenv("LUMENQUILL_UPDATE_PUBKEY");
  }

 private:
  static void set(const char* name, const char* value) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
};

TEST(AppContext, PolicyDirectivesInOrder) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.content_security_policy(), kPolicy);
}

TEST(AppContext, OtherTranscriptionServiceOriginsAreAllowedOnlyAsPlainHttpsOrigins) {
  setenv("LUMENQUILL_TRANSCRIPTION_ORIGINS",
         "https://127.0.0.1:8443  http://plain.example https://a.example;script-src * "
         "'unsafe-eval' https://gw.example.com https://x.example:99999 https://:80",
         1);
  const std::string policy = build_app_context().content_security_policy();
  unsetenv("LUMENQUILL_TRANSCRIPTION_ORIGINS");
  EXPECT_EQ(
      policy.substr(0, policy.find(';')),
      "connect-src 'self' ipc: http://ipc.localhost https://generativelanguage.googleapis.com "
      "https://api.elevenlabs.io https://openrouter.ai https://127.0.0.1:8443 "
      "https://gw.example.com asset: asset://localhost file:");
  EXPECT_EQ(policy.substr(policy.find(';')), std::string(kPolicy).substr(kPolicy.find(';')));
}

TEST(AppContext, ServedPolicyAddsOwnOriginScriptsAndHashesAndLeavesStylesAlone) {
  AppContext context = build_app_context();
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  context.script_hashes = hashes;
  EXPECT_EQ(context.page_security_policy(),
            std::string(kPolicy) + "; script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
  context.script_hashes = {};
  EXPECT_EQ(context.page_security_policy(), std::string(kPolicy) + "; script-src 'self'");
}

TEST(AppContext, IdentityAndTheMainWindow) {
  const AppContext context = build_app_context();
  EXPECT_EQ(context.product_name, "Lumenquill");
  EXPECT_EQ(context.version, "1.9.0");
  EXPECT_EQ(context.identifier, "com.harrowmint.lumenquill");
  EXPECT_EQ(context.package_name, "lumen-quill");
  const WindowConfig* main = context.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->page, "index.html");
  EXPECT_EQ(main->title, "Lumenquill");
  EXPECT_EQ((std::array{main->width, main->height, main->min_width, main->min_height}),
            (std::array{1280, 820, 900, 600}));
  EXPECT_EQ(context.window("recorder"), nullptr);
  EXPECT_EQ(context.window("Main"), nullptr);
}

TEST(AppContext, UpdaterSettingsComeFromTheEnvironment) {
  const std::string key(152, 'A');
  const std::string padded = std::string(150, 'z') + "==";
  struct Case {
    const char* endpoint;
    const char* key;
    std::string want_endpoint;
    std::string want_key;
  } cases[] = {
      {nullptr, nullptr, "https://download.harrowmint.com/updates/latest.json", ""},
      {"https://127.0.0.1:8443/updates/latest.json", key.c_str(),
       "https://127.0.0.1:8443/updates/latest.json", key},
      {"", padded.c_str(), "https://download.harrowmint.com/updates/latest.json", padded},
      // Not a key: too short, or a character outside Base64.
      {nullptr, "c2hvcnQ=", "https://download.harrowmint.com/updates/latest.json", ""},
      {nullptr, (std::string(151, 'A') + "!").c_str(),
       "https://download.harrowmint.com/updates/latest.json", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? c.key : "(no key)");
    UpdaterEnvironment environment(c.endpoint, c.key);
    const UpdaterConfig updater = build_app_context().updater;
    EXPECT_EQ(updater.endpoints, std::vector<std::string>{c.want_endpoint});
    EXPECT_EQ(updater.pubkey, c.want_key);
    EXPECT_EQ(updater.configured(), !c.want_key.empty());
    EXPECT_EQ(updater.windows_install_mode, "passive");
  }
}

TEST(AppContext, TheManifestLivesOnTheDownloadServerAndTestsMayTrustTheirOwnAuthority) {
  UpdaterEnvironment environment(nullptr, nullptr);
  setenv("LUMENQUILL_DOWNLOAD_SERVER", "https://127.0.0.1:9443/", 1);
  setenv("LUMENQUILL_UPDATE_CA_FILE", "/tmp/test-ca.pem", 1);
  UpdaterConfig updater = build_app_context().updater;
  EXPECT_EQ(updater.endpoints,
            std::vector<std::string>{"https://127.0.0.1:9443/updates/latest.json"});
  EXPECT_EQ(updater.ca_file, std::filesystem::path("/tmp/test-ca.pem"));
  unsetenv("LUMENQUILL_DOWNLOAD_SERVER");
  unsetenv("LUMENQUILL_UPDATE_CA_FILE");
  updater = build_app_context().updater;
  EXPECT_EQ(updater.ca_file, std::nullopt);
}

std::size_t first(const std::string& text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle << " in " << text;
  return at;
}

TEST(PolicyMeta, WrittenAtTheStartOfTheHeadBeforeAnyScript) {
  const std::string meta =
      R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'">)";
  struct Case {
    std::string html;
    std::string want;
  } cases[] = {
      // What the page build writes: module script and style sheet in the head.
      {R"(<!doctype html><html lang="en"><head><meta charset="UTF-8"><script type="module" crossorigin src="/assets/index-1.js"></script></head><body></body></html>)",
       R"(<!doctype html><html lang="en"><head>)" + meta +
           R"(<meta charset="UTF-8"><script type="module" crossorigin src="/assets/index-1.js"></script></head><body></body></html>)"},
      {"<HTML><HEAD data-x=\"1\">\n<SCRIPT>1</SCRIPT></HEAD></HTML>",
       "<HTML><HEAD data-x=\"1\">" + meta + "\n<SCRIPT>1</SCRIPT></HEAD></HTML>"},
      // A <header> is no head; a script before any head still comes after the policy.
      {"<html><body><header>h</header><script src=a.js></script></body></html>",
       "<html><body><header>h</header>" + meta + "<script src=a.js></script></body></html>"},
      {"<script>1</script><head></head>", meta + "<script>1</script><head></head>"},
      // Neither head nor script: after the doctype, which must stay first.
      {"<!DOCTYPE html><img src=x.png>", "<!DOCTYPE html>" + meta + "<img src=x.png>"},
      {"<img src=x.png>", meta + "<img src=x.png>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_policy_meta(c.html, "default-src 'self'"), c.want);
  }
}

TEST(PolicyMeta, PolicyTextIsEscapedForTheAttribute) {
  const std::string page = with_policy_meta("<head></head>", "a \"b\" & c");
  EXPECT_EQ(
      page,
      R"(<head><meta http-equiv="Content-Security-Policy" content="a &quot;b&quot; &amp; c"></head>)");
}

TEST(PageSchemeHandler, AnswersKeysWithTheirBytesAndPagesWithThePolicy) {
  const std::string html =
      "<!doctype html><html><head><script type=\"module\" src=\"/assets/app.js\"></script></head>"
      "<body><div id=\"root\"></div></body></html>";
  const std::string script = "export const answer = 42;\n";
  std::string binary = "\x89PNG\r\n";
  binary += std::string(1, '\0') + "tail";
  const testing::AssetTable table({{"/index.html", html},
                                   {"/assets/app.js", script},
                                   {"/brand/icon.png", binary},
                                   {"/assets/empty.css", ""}});
  PageSchemeHandler handler(table.assets(), "default-src 'self'");

  const auto page = handler.body("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->toStdString(), with_policy_meta(html, "default-src 'self'"));
  EXPECT_LT(first(page->toStdString(), "Content-Security-Policy"),
            first(page->toStdString(), "<script"));
  EXPECT_EQ(handler.body("/index.html"), page);  // served again from the made page

  const auto code = handler.body("/assets/app.js");
  EXPECT_EQ(code, QByteArray::fromStdString(script));
  // Asked again, the script is the reply made the first time rather than decompressed anew.
  EXPECT_EQ(handler.body("/assets/app.js")->constData(), code->constData());
  EXPECT_EQ(handler.body("/brand/icon.png"), QByteArray::fromStdString(binary));
  EXPECT_EQ(handler.body("/assets/empty.css"), QByteArray());
  for (const char* unknown : {"/missing.html", "/index", "index.html", "/assets/", "", "/"}) {
    EXPECT_EQ(handler.body(unknown), std::nullopt) << unknown;
  }
}

TEST(PageSchemeHandler, CorruptEmbeddedBytesAreAnErrorNotAShortPage) {
  const std::string packed = testing::brotli("body{}");
  const EmbeddedAsset assets[] = {
      {"/a.css", packed, 7},                               // recorded longer than it is
      {"/b.css", packed.substr(0, packed.size() / 2), 6},  // cut short
  };
  PageSchemeHandler handler(assets, "");
  EXPECT_THROW(handler.body("/a.css"), std::runtime_error);
  EXPECT_THROW(handler.body("/b.css"), std::runtime_error);
  // A failed reply is not kept: asked again, it is the same error rather than an empty answer.
  EXPECT_THROW(handler.body("/a.css"), std::runtime_error);
}

TEST(PageReferences, TheAddressesAPageNamesInItsOrderQueriesDropped) {
  const std::string html =
      "<head><script type=\"module\" crossorigin src=\"/assets/main-1.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/main-1.css\">"
      "<link rel=\"icon\" href=\"/brand/icon.png?v=abc\">"
      "<template id=\"later\"><link rel=\"preload\" as=\"script\" HREF=\"/assets/next.js#x\">"
      "</template></head><body><img data-src=\"/assets/not-asked.png\">"
      "<a href=\"//elsewhere.example/x.js\">x</a><img src=\"/assets/main-1.js\">"
      "<img src=\"relative.png\"><img src=\"/assets/unterminated";
  EXPECT_EQ(page_references(html),
            (std::vector<std::string>{"/assets/main-1.js", "/assets/main-1.css", "/brand/icon.png",
                                      "/assets/next.js"}));
  EXPECT_TRUE(page_references("").empty());
}

TEST(PageSchemeHandler, TheFirstPageAndWhatItNamesAreTheSameRepliesMadeAhead) {
  const std::string html =
      "<!doctype html><html><head><script type=\"module\" src=\"/assets/app.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/app.css\"><link rel=\"preload\" "
      "href=\"/assets/broken.js\"><link rel=\"preload\" href=\"/assets/absent.js\"></head>"
      "<body></body></html>";
  const std::string script(200'000, 'x');  // long enough that the thread is likely still at it
  const testing::AssetTable table({{"/index.html", html},
                                   {"/assets/app.js", script},
                                   {"/assets/app.css", "body{}"},
                                   {"/assets/other.js", "other"}});
  std::vector<EmbeddedAsset> assets(table.assets().begin(), table.assets().end());
  const std::string packed = testing::brotli("broken");
  assets.push_back({"/assets/broken.js", packed.substr(0, packed.size() / 2), 6});
  std::sort(assets.begin(), assets.end(),
            [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; });

  PageSchemeHandler ahead(assets, "default-src 'self'", "/index.html");
  PageSchemeHandler asked(assets, "default-src 'self'");
  for (const char* key : {"/assets/app.js", "/index.html", "/assets/app.css", "/assets/other.js"}) {
    const auto made = ahead.body(key);
    ASSERT_TRUE(made) << key;
    EXPECT_EQ(made, asked.body(key)) << key;
    EXPECT_EQ(ahead.body(key)->constData(), made->constData()) << key;  // kept once taken
  }
  // A file the page names that does not decompress is the error of its own request, every time.
  EXPECT_THROW(ahead.body("/assets/broken.js"), std::runtime_error);
  EXPECT_THROW(ahead.body("/assets/broken.js"), std::runtime_error);
  EXPECT_EQ(ahead.body("/assets/absent.js"), std::nullopt);

  // A first page that is not in the table, or no first page, leaves the handler as it was.
  PageSchemeHandler missing(assets, "", "/missing.html");
  EXPECT_EQ(missing.body("/missing.html"), std::nullopt);
  EXPECT_EQ(missing.body("/assets/other.js"), QByteArray("other"));
}

TEST(ContentTypes, ByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/assets/x.woff2", "font/woff2"},
      {"/assets/x.woff", "font/woff"},
      {"/elements/star.svg", "image/svg+xml"},
      {"/assets/x.wasm", "application/wasm"},
      {"/assets/x.js.map", "application/json"},
      {"/home/u/Videos/Take 1.MP4", "video/mp4"},
      {"/home/u/a.webm", "video/webm"},
      {"/home/u/voice.m4a", "audio/mp4"},
      {"/home/u/frame.JPG", "image/jpeg"},
      {"/home/u/v1.2/noextension", "application/octet-stream"},
      {"/home/u/file.unknownext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

TEST(PageUrl, PagesLiveUnderTheAppOrigin) {
  EXPECT_EQ(page_url("index.html").toString().toStdString(), "lumenquill://app/index.html");
  EXPECT_EQ(page_url("recorder-window.html").path().toStdString(), "/recorder-window.html");
}

}  // namespace
}  // namespace lq::shell
