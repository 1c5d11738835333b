#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <fstream>

#include "facility_test_support.h"

namespace lq::shell {
namespace {

using testing::Call;
using testing::TempDir;

// Stands in for the desktop: receives what would have been handed to the browser, mail program or
// file manager.
class DesktopRecorder : public QObject {
  Q_OBJECT

 public:
  DesktopRecorder() {
    for (const char* scheme : {"http", "https", "mailto", "tel", "file"}) {
      QDesktopServices::setUrlHandler(scheme, this, "open");
    }
  }
  ~DesktopRecorder() override {
    for (const char* scheme : {"http", "https", "mailto", "tel", "file"}) {
      QDesktopServices::unsetUrlHandler(scheme);
    }
  }
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

class OpenerFacilityTest : public ::testing::Test {
 protected:
  DesktopRecorder desktop_;
  std::unique_ptr<Facility> opener_ = make_opener_facility();
};

TEST_F(OpenerFacilityTest, WebMailAndPhoneAddressesReachTheDesktop) {
  for (const std::string url : {"https://example.com/help?q=1", "http://localhost:8080/",
                                "mailto:support@example.com", "tel:+15551234"}) {
    Call(*opener_, "open_url", {{"url", url}}).ok();
    ASSERT_FALSE(desktop_.opened.empty()) << url;
    EXPECT_EQ(desktop_.opened.back().toString().toStdString(), url);
  }
}

TEST_F(OpenerFacilityTest, OtherAddressesAndOtherWindowsAreRefused) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"main", "file:///etc/passwd"},
      {"main", "javascript:alert(1)"},
      {"main", "ftp://example.com/x"},
      {"main", "/usr/bin/xterm"},
      {"main", ""},
      {"recorder", "https://example.com/"},
  };
  for (const auto& [label, url] : refused) {
    const auto error = Call(*opener_, "open_url", {{"url", url}}, label).error();
    EXPECT_NE(error.find("opener.open_url not allowed"), std::string::npos) << url << ": " << error;
  }
  EXPECT_TRUE(desktop_.opened.empty());
}

TEST_F(OpenerFacilityTest, RevealChecksThePathAndOpensTheFolderWithoutAFileManagerService) {
  TempDir dir;
  std::ofstream(dir / "clip.mp4") << "x";
  EXPECT_NE(
      Call(*opener_, "reveal_item_in_dir", {{"path", "clip.mp4"}}).error().find("is not absolute"),
      std::string::npos);
  EXPECT_EQ(Call(*opener_, "reveal_item_in_dir", {{"path", dir / "gone.mp4"}}).error(),
            "failed to reveal at path: " + dir / "gone.mp4" +
                " with error: No such file or directory (os error 2)");
  EXPECT_TRUE(desktop_.opened.empty());

  // The tests run without a session bus (see main), so the folder is opened instead.
  Call(*opener_, "reveal_item_in_dir", {{"path", dir / "clip.mp4"}}).ok();
  ASSERT_EQ(desktop_.opened.size(), 1u);
  EXPECT_EQ(desktop_.opened.front().toLocalFile().toStdString(), dir.path().string());
}

}  // namespace
}  // namespace lq::shell

#include "opener_facility_test.moc"
