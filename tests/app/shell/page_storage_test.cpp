// The core's copy of the pages' browser storage: what a page reports is saved at once, per origin,
// and a report the core cannot take changes nothing.
#include "shell/page_storage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "commands/command_dispatch.h"
#include "settings/kv_store.h"
#include "temp_dir.h"

namespace lq::shell {
namespace {

using Json = nlohmann::json;

class PageStorageTest : public ::testing::Test {
 protected:
  // The copy as a later run reads it from disk.
  Json on_disk() {
    std::ifstream in(temp_.path() / kPageStorageFile);
    return Json::parse(in);
  }
  void report(const Json& value) { keep_page_storage(stores_, value); }

  test::TempDir temp_{"lq-page-storage-"};
  KvStores stores_{temp_.path(), [](const StoreChange&) {}};
};

TEST_F(PageStorageTest, ChangesAreSavedAtOnceOverTheOriginsCopyAndAWholeReportReplacesIt) {
  report({{"origin", "lumenquill://app"},
          {"whole", true},
          {"set", {{"ve_transcription_provider", "local"}, {"ve_appearance", "dark"}}},
          {"removed", Json::array()}});
  report({{"origin", "http://127.0.0.1:5173"},
          {"whole", true},
          {"set", {{"ve_appearance", "light"}}},
          {"removed", Json::array()}});
  report({{"origin", "lumenquill://app"},
          {"whole", false},
          {"set", {{"ve_transcription_provider", "scribe"}}},
          {"removed", {"ve_appearance", "never_stored"}}});
  EXPECT_EQ(on_disk(), Json({{"lumenquill://app", {{"ve_transcription_provider", "scribe"}}},
                             {"http://127.0.0.1:5173", {{"ve_appearance", "light"}}}}));

  // A cleared storage reports itself whole and empty.
  report({{"origin", "lumenquill://app"},
          {"whole", true},
          {"set", Json::object()},
          {"removed", Json::array()}});
  EXPECT_EQ(on_disk()["lumenquill://app"], Json::object());
  EXPECT_EQ(on_disk()["http://127.0.0.1:5173"], Json({{"ve_appearance", "light"}}));
}

TEST_F(PageStorageTest, AReportItCannotTakeIsRefusedAndChangesNothing) {
  const Json kept = {{"origin", "lumenquill://app"},
                     {"whole", true},
                     {"set", {{"ve_language", "de"}}},
                     {"removed", Json::array()}};
  report(kept);
  const Json bad[] = {
      Json::array(),
      {{"whole", false}, {"set", Json::object()}, {"removed", Json::array()}},
      {{"origin", ""}, {"whole", true}, {"set", Json::object()}, {"removed", Json::array()}},
      {{"origin", "lumenquill://app"},
       {"whole", "yes"},
       {"set", Json::object()},
       {"removed", Json::array()}},
      {{"origin", "lumenquill://app"},
       {"whole", true},
       {"set", {{"ve_language", 3}}},
       {"removed", Json::array()}},
      {{"origin", "lumenquill://app"}, {"whole", false}, {"set", Json::object()}, {"removed", {7}}},
      {{"origin", "lumenquill://app"}, {"whole", true}, {"set", Json::object()}},
  };
  for (const auto& value : bad) {
    EXPECT_THROW(report(value), CommandError) << value.dump();
  }
  EXPECT_EQ(on_disk(), Json({{"lumenquill://app", {{"ve_language", "de"}}}}));
}

// Pages made together at start share one browser storage: only the first document of the run's
// first page is handed the copy, and the keys the pages move to the keyring are never kept.
TEST(PageStorageRunTest, OnlyTheRunsFirstDocumentIsHandedTheCopyToPutBack) {
  const Json kept = {{"lumenquill://app", {{"ve_transcription_provider", "scribe"}}}};
  PageStorageRun run(kept);
  const Json first = run.first_document_config();
  const auto names = [](const Json& list) { return list.get<std::set<std::string>>(); };
  const std::set<std::string> unkept = {"ve_api_key", "ve_scribe_key", "ve_openrouter_key"};
  EXPECT_EQ(first["restores"], true);
  EXPECT_EQ(first["kept"], kept);
  EXPECT_EQ(names(first["unkept"]), unkept);
  for (const Json& later : {run.first_document_config(), run.config()}) {
    EXPECT_EQ(later["restores"], false) << later.dump();
    EXPECT_FALSE(later.contains("kept")) << later.dump();
    EXPECT_EQ(later["run"], first["run"]);
    EXPECT_EQ(names(later["unkept"]), unkept);
  }
  // A copy that could not be read is handed over as none, so the engine's storage stays.
  PageStorageRun damaged(nullptr);
  EXPECT_TRUE(damaged.first_document_config()["kept"].is_null());
  EXPECT_NE(damaged.config()["run"], first["run"]);
}

}  // namespace
}  // namespace lq::shell
