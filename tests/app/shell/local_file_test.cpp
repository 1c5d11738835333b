// Which file a local-file URL names: the page encodes the absolute path as one URL component; and
// which file URLs a page may read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QUrl>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/local_file_protocol.h"

namespace lq::shell {
namespace {

TEST(LocalFileProtocol, BaseIsTheOriginWithASlash) {
  EXPECT_EQ(local_file_origin(), "asset://localhost");
  EXPECT_EQ(local_file_base(), "asset://localhost/");
}

TEST(LocalFileProtocol, PathOfAUrl) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      // encodeURIComponent("/home/u/Videos/Take 1.mp4")
      {"asset://localhost/%2Fhome%2Fu%2FVideos%2FTake%201.mp4", "/home/u/Videos/Take 1.mp4"},
      {"asset://localhost/%2Ftmp%2F%C3%A9t%C3%A9%20%23%3F%25.mov", "/tmp/été #?%.mov"},
      // Plain slashes read the same.
      {"asset://localhost//tmp/a.png", "/tmp/a.png"},
      // Dot segments are resolved before the scope is asked.
      {"asset://localhost/%2Fhome%2Fu%2F..%2F..%2Fetc%2Fhostname", "/etc/hostname"},
      {"asset://localhost/%2Fhome%2F.%2Fu%2F%2Fa.png", "/home/u/a.png"},
      // Not an absolute path, not this protocol, or a path with a NUL.
      {"asset://localhost/relative%2Fa.png", std::nullopt},
      {"asset://localhost/", std::nullopt},
      {"asset://otherhost/%2Ftmp%2Fa.png", std::nullopt},
      {"lumenquill://app/%2Ftmp%2Fa.png", std::nullopt},
      {"asset://localhost/%2Ftmp%2Fa%00.png", std::nullopt},
  };
  for (const auto& [url, want] : cases) {
    EXPECT_EQ(local_file_path(QUrl(QString::fromUtf8(url))), want) << url;
  }
}

TEST(LocalFileProtocol, FileUrlsAreReadOnlyForFilesInTheScope) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("lq file urls " + std::to_string(::getpid()));
  const fs::path granted = root / "granted";
  const fs::path outside = root / "outside";
  fs::create_directories(granted / "sub");
  fs::create_directories(outside);
  for (const fs::path& file : {granted / "take #1 100%.bin", outside / "secret.bin"})
    std::ofstream(file) << "bytes";
  const std::string prefix = granted.string() + "/";
  const auto in_scope = [&](std::string_view path) { return path.starts_with(prefix); };
  const auto url_of = [](const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
  };

  struct Case {
    QUrl url;
    bool read_by_script;
    bool allowed;
  };
  const Case cases[] = {
      {url_of(granted / "take #1 100%.bin"), true, true},
      // Only a script's read: not a picture, a frame or a navigation.
      {url_of(granted / "take #1 100%.bin"), false, false},
      {url_of(outside / "secret.bin"), true, false},
      // Dot segments are resolved before the scope is asked.
      {QUrl(QString::fromStdString("file://" + granted.string() + "/../outside/secret.bin")), true,
       false},
      {url_of(granted / "sub"), true, false},  // a folder would be listed
      {url_of(granted / "missing.bin"), true, false},
      {QUrl(QString::fromStdString("file://otherhost" + granted.string() + "/take%20%231.bin")),
       true, false},
      {QUrl(QString::fromStdString("asset://localhost" + granted.string() + "/take%20%231.bin")),
       true, false},
  };
  for (const auto& [url, read_by_script, allowed] : cases) {
    EXPECT_EQ(file_url_allowed(url, read_by_script, in_scope), allowed)
        << url.toString().toStdString() << (read_by_script ? " (read)" : "");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace lq::shell
