#include "settings/kv_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "temp_dir.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class KvStoreTest : public ::testing::Test {
 protected:
  KvStores stores() {
    return KvStores(dir_, [this](const StoreChange& change) { changes_.push_back(change); });
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  test::TempDir temp_{"lq-kv-"};
  const fs::path& dir_ = temp_.path();
  std::vector<StoreChange> changes_;
};

TEST_F(KvStoreTest, SavedValuesComeBackInAFreshProcessAndNoPartFileIsLeft) {
  {
    auto s = stores();
    auto store = s.open("window-settings.json");
    store->set("windowBackground", "#336699");
    store->set("minimizeToTray", true);
    store->set("nested", Json{{"a", Json::array({1, 2})}});
    store->save();
  }
  EXPECT_FALSE(fs::exists(dir_ / "window-settings.json.part"));
  EXPECT_EQ(Json::parse(read("window-settings.json")), (Json{{"windowBackground", "#336699"},
                                                             {"minimizeToTray", true},
                                                             {"nested", {{"a", {1, 2}}}}}));

  auto s = stores();
  auto store = s.open("window-settings.json");
  EXPECT_EQ(store->get("windowBackground"), Json("#336699"));
  EXPECT_EQ(store->keys(),
            (std::vector<std::string>{"minimizeToTray", "nested", "windowBackground"}));
  EXPECT_EQ(store->length(), 3u);
  EXPECT_FALSE(store->get("absent").has_value());
}

TEST_F(KvStoreTest, OneStorePerFileNameSharesWritesBetweenWriters) {
  auto s = stores();
  auto core_side = s.open("window-settings.json");
  auto page_side = s.open("./window-settings.json");
  EXPECT_EQ(core_side, page_side);
  core_side->set("minimizeToTray", true);
  page_side->set("windowBackground", "#101010");
  page_side->save();
  const auto saved = Json::parse(read("window-settings.json"));
  EXPECT_EQ(saved.at("minimizeToTray"), true);
  EXPECT_EQ(saved.at("windowBackground"), "#101010");
  EXPECT_EQ(s.find("window-settings.json"), core_side);
  EXPECT_EQ(s.find("other.json"), nullptr);
}

TEST_F(KvStoreTest, MissingFileIsAnEmptyStoreAndCreatesItsFolderOnSave) {
  auto s = KvStores(dir_ / "not" / "yet", nullptr);
  auto store = s.open("usage-stats.json");
  EXPECT_EQ(store->length(), 0u);
  store->set("enabled", false);
  store->save();
  EXPECT_TRUE(fs::exists(dir_ / "not" / "yet" / "usage-stats.json"));
}

TEST_F(KvStoreTest, DamagedFilesOpenEmptyAndAreReplacedOnSave) {
  write("broken.json", "{\"a\": ");
  write("array.json", "[1, 2]");
  for (const std::string name : {"broken.json", "array.json"}) {
    const std::string damaged = read(name);
    auto s = stores();
    auto store = s.open(name);
    EXPECT_EQ(store->length(), 0u) << name;
    ASSERT_TRUE(store->damage()) << name;
    EXPECT_NE(store->damage()->find(name + ".corrupt"), std::string::npos) << *store->damage();
    try {
      s.open_intact(name);
      ADD_FAILURE() << name << " opened as intact";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.what(), *store->damage());
    }
    store->set("enabled", true);
    store->save();
    EXPECT_EQ(Json::parse(read(name)), (Json{{"enabled", true}})) << name;
    // The user's damaged settings are still there to be mended by hand.
    EXPECT_EQ(read(name + ".corrupt"), damaged) << name;
  }
  // Files that read, and files not saved yet, are not damaged.
  write("good.json", "{\"a\": 1}");
  for (const std::string name : {"good.json", "absent.json"}) {
    auto s = stores();
    EXPECT_EQ(s.open_intact(name)->damage(), std::nullopt) << name;
    EXPECT_FALSE(fs::exists(dir_ / (name + ".corrupt"))) << name;
  }
  // A folder in the file's place opens empty too; only saving over it fails.
  fs::create_directory(dir_ / "folder.json");
  auto s = stores();
  auto store = s.open("folder.json");
  EXPECT_EQ(store->length(), 0u);
  store->set("k", 1);
  EXPECT_THROW(store->save(), StoreError);
}

TEST_F(KvStoreTest, NamesOutsideTheFolderThrowSentences) {
  for (const std::string name :
       {"../escape.json", "sub/../../escape.json", "/etc/passwd", "", "."}) {
    auto s = stores();
    try {
      s.open(name);
      ADD_FAILURE() << name << " opened";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("must be a file name inside"), std::string::npos)
          << name << ": " << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.json"));
}

TEST_F(KvStoreTest, ReloadReadsTheFileAgainAndAFailedReloadKeepsTheValues) {
  auto s = stores();
  auto store = s.open("a.json");
  store->set("k", 1);
  write("a.json", R"({"other": "x"})");
  store->reload();
  EXPECT_FALSE(store->has("k"));
  EXPECT_EQ(store->get("other"), Json("x"));
  write("a.json", "not json");
  EXPECT_THROW(store->reload(), StoreError);
  EXPECT_EQ(store->get("other"), Json("x"));
}

TEST_F(KvStoreTest, FailedSaveKeepsTheOldFileWhole) {
  write("a.json", R"({"old": true})");
  auto s = stores();
  auto store = s.open("a.json");
  store->set("new", 1);
  // A folder in the part file's place makes the write fail before anything is renamed.
  fs::create_directory(dir_ / "a.json.part");
  try {
    store->save();
    ADD_FAILURE() << "save succeeded";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("(os error 21)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Json::parse(read("a.json")), (Json{{"old", true}}));
}

TEST_F(KvStoreTest, AFailedSaveValuePutsTheKeyBack) {
  write("a.json", R"({"kept": 1})");
  auto s = stores();
  auto store = s.open("a.json");
  store->save_value("new", Json(true));
  EXPECT_EQ(Json::parse(read("a.json")), (Json{{"kept", 1}, {"new", true}}));
  store->save_value("new", std::nullopt);
  EXPECT_EQ(Json::parse(read("a.json")), (Json{{"kept", 1}}));

  // A folder in the part file's place makes every save fail.
  fs::create_directory(dir_ / "a.json.part");
  EXPECT_THROW(store->save_value("kept", Json(2)), StoreError);
  EXPECT_EQ(store->get("kept"), Json(1));
  EXPECT_THROW(store->save_value("kept", std::nullopt), StoreError);
  EXPECT_EQ(store->get("kept"), Json(1));
  EXPECT_THROW(store->save_value("absent", Json("x")), StoreError);
  EXPECT_FALSE(store->has("absent"));
  EXPECT_EQ(Json::parse(read("a.json")), (Json{{"kept", 1}}));
}

TEST_F(KvStoreTest, ChangeCallbackCarriesKeyValueAndHandle) {
  auto s = stores();
  auto store = s.open("a.json");
  store->set_resource_id(7);
  store->set("a", 1);
  store->set("b", "two");
  EXPECT_TRUE(store->erase("a"));
  EXPECT_FALSE(store->erase("a"));  // nothing changed: no report
  store->set_resource_id(std::nullopt);
  store->clear();
  ASSERT_EQ(changes_.size(), 4u);
  EXPECT_EQ(changes_[0].path, dir_ / "a.json");
  EXPECT_EQ(changes_[0].resource_id, 7u);
  EXPECT_EQ(changes_[0].key, "a");
  EXPECT_EQ(changes_[0].value, Json(1));
  EXPECT_EQ(changes_[1].value, Json("two"));
  EXPECT_EQ(changes_[2].key, "a");
  EXPECT_FALSE(changes_[2].value.has_value());
  EXPECT_EQ(changes_[3].key, "b");
  EXPECT_FALSE(changes_[3].value.has_value());
  EXPECT_FALSE(changes_[3].resource_id.has_value());
  EXPECT_EQ(store->length(), 0u);
}

TEST_F(KvStoreTest, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  const auto path = dir_ / "project.json";
  write("project.json", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  write_file_atomically(path, "new contents");
  EXPECT_EQ(read("project.json"), "new contents");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THROW(write_file_atomically(dir_ / "no" / "such" / "x", "x"), std::system_error);
}

// Both temporary names replace the file and keep its mode; a failed rename names its step and
// leaves no temporary file behind.
TEST_F(KvStoreTest, AtomicWriteWithEitherTemporaryNameLeavesOnlyTheTarget) {
  for (const auto temporary : {TemporaryFile::part_suffix, TemporaryFile::unique_name}) {
    SCOPED_TRACE(static_cast<int>(temporary));
    const auto path = dir_ / "usage.json";
    write("usage.json", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    write_file_atomically(path, "new contents", temporary);
    EXPECT_EQ(read("usage.json"), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::remove(path);

    fs::create_directories(path / "inside");  // a folder stands where the file goes
    try {
      write_file_atomically(path, "x", temporary);
      ADD_FAILURE() << "renaming over a folder must fail";
    } catch (const AtomicWriteError& error) {
      EXPECT_EQ(error.step(), AtomicWriteError::Step::rename);
      EXPECT_TRUE(std::string(error.what()).starts_with("rename " + dir_.string())) << error.what();
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"usage.json"});
    fs::remove_all(path);
  }
}

}  // namespace
}  // namespace lq
