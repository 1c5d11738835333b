#include "platform/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "temp_dir.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// Points HOME and the XDG variables at a fresh folder of the test's own and puts the previous
// values back afterwards.
class AppPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
    fs::create_directories(root_ / "home");
    home_ = root_ / "home";
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  void write_user_dirs(const fs::path& config, const std::string& text) {
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << text;
  }

  std::map<std::string, std::optional<std::string>> saved_;
  test::TempDir temp_{"lq-app-paths-"};
  const fs::path& root_ = temp_.path();
  fs::path home_;
};

TEST_F(AppPathsTest, DataAndCacheFoldersFollowXdgVariables) {
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  EXPECT_EQ(app_data_dir(), root_ / "data" / "com.harrowmint.lumenquill");
  EXPECT_EQ(app_local_data_dir(), app_data_dir());
  EXPECT_EQ(app_log_dir(), root_ / "data" / "com.harrowmint.lumenquill" / "logs");
  EXPECT_EQ(app_cache_dir(), root_ / "cache" / "com.harrowmint.lumenquill");
}

TEST_F(AppPathsTest, UnsetEmptyOrRelativeXdgVariablesFallBackUnderHome) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    if (value) {
      setenv("XDG_DATA_HOME", value, 1);
      setenv("XDG_CACHE_HOME", value, 1);
    }
    EXPECT_EQ(app_data_dir(), home_ / ".local/share/com.harrowmint.lumenquill");
    EXPECT_EQ(app_cache_dir(), home_ / ".cache/com.harrowmint.lumenquill");
  }
}

TEST_F(AppPathsTest, TempFolderIsTmpdirElseTmp) {
  EXPECT_EQ(temp_dir(), fs::path("/tmp"));
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_dir(), fs::path("/tmp"));
  setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  EXPECT_EQ(temp_dir(), root_ / "tmp");
}

TEST_F(AppPathsTest, UserFoldersDefaultUnderHomeWithoutUserDirsFile) {
  EXPECT_EQ(user_folder(UserFolder::kVideos), home_ / "Videos");
  EXPECT_EQ(user_folder(UserFolder::kMusic), home_ / "Music");
  EXPECT_EQ(user_folder(UserFolder::kPictures), home_ / "Pictures");
  EXPECT_EQ(user_folder(UserFolder::kDesktop), home_ / "Desktop");
  EXPECT_EQ(user_folder(UserFolder::kDocuments), home_ / "Documents");
  EXPECT_EQ(user_folder(UserFolder::kDownloads), home_ / "Downloads");
}

TEST_F(AppPathsTest, UserDirsFileNamesTheFolders) {
  const fs::path config = root_ / "config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  write_user_dirs(config,
                  "# written by the user's desktop\n"
                  "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                  "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n"
                  "XDG_MUSIC_DIR=\"relative/Music\"\n"  // not allowed: default
                  "XDG_DESKTOP_DIR=\"$HOME/\"\n"        // home itself
                  "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/Old\"\n"
                  "  XDG_PICTURES_DIR = \"$HOME/Bilder\"\n"  // a later line wins
                  "XDG_VIDEOS_DIRX=\"/wrong\"\n"
                  "#XDG_VIDEOS_DIR=\"/commented\"\n");
  EXPECT_EQ(user_folder(UserFolder::kVideos), home_ / "Filme");
  EXPECT_EQ(user_folder(UserFolder::kDownloads), fs::path("/srv/downloads"));
  EXPECT_EQ(user_folder(UserFolder::kMusic), home_ / "Music");
  EXPECT_EQ(user_folder(UserFolder::kDesktop), home_);
  EXPECT_EQ(user_folder(UserFolder::kDocuments), home_ / "My \"Docs\"");
  EXPECT_EQ(user_folder(UserFolder::kPictures), home_ / "Bilder");
}

TEST_F(AppPathsTest, UserDirsFileIsFoundUnderHomeConfigByDefault) {
  write_user_dirs(home_ / ".config", "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n");
  EXPECT_EQ(user_folder(UserFolder::kVideos), home_ / "Clips");
  setenv("XDG_CONFIG_HOME", (root_ / "elsewhere").c_str(), 1);
  EXPECT_EQ(user_folder(UserFolder::kVideos), home_ / "Videos");
}

}  // namespace
}  // namespace lq
