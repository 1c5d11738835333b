// Which file a local-file URL names: the page encodes the absolute path as one URL component.
#include <gtest/gtest.h>

#include <QUrl>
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

}  // namespace
}  // namespace lq::shell
