// The core's copy of the pages' browser storage: what a page reports is saved at once, per origin,
// and a report the core cannot take changes nothing.
#include "shell/page_storage.h"

#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace
}  // namespace lq::shell
