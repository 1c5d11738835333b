#include "workflows/workflow_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "temp_dir.h"
#include "workflow_fixtures.h"
#include "workflows/builtin_workflows.h"
#include "workflows/workflow_upgrade.h"

namespace lq::workflows {
namespace {

namespace fs = std::filesystem;

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

using test::custom_workflow;

class WorkflowStore : public testing::Test {
 protected:
  // A data folder that does not exist yet, as on a first start.
  fs::path folder() const { return temp_.path() / "data"; }
  fs::path file() const { return folder() / "workflows.json"; }

  std::string file_text() const { return test::file_text(file()); }
  void write_file(const std::string& text) const {
    fs::create_directories(folder());
    std::ofstream(file(), std::ios::binary) << text;
  }
  void write_document(const Json& document) const { write_file(document.dump(2)); }

  std::set<std::string> leftover_temporaries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".part")) names.insert(name);
    }
    return names;
  }

  Json loaded() const {
    Result<Json> document = load_workflows(folder());
    if (!document) ADD_FAILURE() << document.error();
    return document ? document.value() : Json();
  }

  Json stored(const Json& workflow, std::optional<std::uint64_t> stamp) const {
    Result<Json> result = store_workflow(folder(), workflow, stamp);
    if (!result) ADD_FAILURE() << result.error();
    return result ? result.value() : Json();
  }

 private:
  test::TempDir temp_;
};

TEST_F(WorkflowStore, FreshFolderIsSeededWithTheBuiltinsInNameOrderedLayout) {
  const std::uint64_t before = now_ms();
  const Json document = loaded();
  const std::uint64_t after = now_ms();

  ASSERT_EQ(document["workflows"].size(), 2u);
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["workflows"][0]["id"], "nonverbal-highlights");
  EXPECT_EQ(document["workflows"][0]["name"], "Nonverbal video");
  EXPECT_EQ(document["workflows"][1]["id"], "talking-video");
  EXPECT_EQ(document["workflows"][1]["name"], "Talking video");
  const auto stamp = document["workflows"][0]["updatedAt"].get<std::uint64_t>();
  EXPECT_EQ(document["workflows"][1]["updatedAt"], stamp);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);

  const std::string text = file_text();
  EXPECT_EQ(Json::parse(text), document);
  EXPECT_TRUE(
      text.starts_with("{\n  \"version\": 1,\n  \"workflows\": [\n    {\n      "
                       "\"description\": \"Analyze every clip,"))
      << text.substr(0, 120);
  EXPECT_TRUE(text.ends_with("\n    }\n  ]\n}")) << text.substr(text.size() - 40);
  EXPECT_NE(text.find("\"settings\": {\n        \"captureOrder\": \"embedded-then-filename\",\n"
                      "        \"maxFirstPassFrames\": 24,\n        \"sampleIntervalSec\": 1\n"
                      "      },\n      \"updatedAt\": " +
                      std::to_string(stamp) + "\n    },"),
            std::string::npos);
  EXPECT_NE(text.find("\"settings\": {},\n      \"updatedAt\": "), std::string::npos);
  std::size_t at = 0;
  for (const char* key : {"\"description\"", "\"id\"", "\"instructions\"", "\"kind\"", "\"name\"",
                          "\"settings\"", "\"updatedAt\""}) {
    const std::size_t next = text.find(key, at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  EXPECT_TRUE(leftover_temporaries().empty());
}

TEST_F(WorkflowStore, BuiltinsAreCompleteCheckedAndFreshOnEveryCall) {
  Result<Json> first = builtin_workflows();
  Result<Json> second = builtin_workflows();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(parse_workflow_file(first.value()), std::nullopt);
  for (const Json& workflow : first.value()["workflows"]) {
    const auto instructions = workflow["instructions"].get<std::string>();
    EXPECT_TRUE(instructions.starts_with("Use this method")) << workflow["id"];
    EXPECT_TRUE(instructions.ends_with(".")) << workflow["id"];
    EXPECT_EQ(workflow["updatedAt"], 0);
  }
  Json changed = first.value();
  changed["workflows"].erase(0);
  EXPECT_EQ(second.value(), builtin_workflows().value());
  EXPECT_EQ(second.value()["workflows"].size(), 2u);
}

TEST_F(WorkflowStore, SavedWorkflowComesBackWithItsUnknownKeysAndANewStamp) {
  loaded();
  Json workflow = custom_workflow("laughs");
  workflow["origin"] = Json::parse(R"({"by": "assistant", "tags": ["a", "b"]})");
  workflow["settings"]["pace"] = "fast";
  workflow["updatedAt"] = 7;  // never taken from the caller

  const std::uint64_t before = now_ms();
  const Json saved = stored(workflow, std::nullopt);
  EXPECT_GE(saved["updatedAt"].get<std::uint64_t>(), before);

  Result<Json> found = find_workflow(folder(), "laughs");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value(), saved);
  EXPECT_EQ(found.value()["origin"]["tags"][1], "b");
  EXPECT_EQ(found.value()["settings"]["pace"], "fast");
  EXPECT_EQ(loaded()["workflows"].back()["id"], "laughs");
  EXPECT_TRUE(leftover_temporaries().empty());
}

TEST_F(WorkflowStore, RevisionsAndDeletionsNeedTheCurrentStamp) {
  const Json first = stored(custom_workflow("laughs"), std::nullopt);
  const auto stamp = first["updatedAt"].get<std::uint64_t>();
  const std::string before = file_text();

  struct Case {
    const char* id;
    std::optional<std::uint64_t> stamp;
    std::string message;
  };
  for (const Case& c : {
           Case{"laughs", std::nullopt,
                "Workflow changed since it was read. Reload before saving."},
           Case{"laughs", stamp - 1, "Workflow changed since it was read. Reload before saving."},
           Case{"laughs", stamp + 1, "Workflow changed since it was read. Reload before saving."},
           Case{"brand-new", stamp, "Workflow no longer exists. Reload before saving."},
           Case{"brand-new", 0, "Workflow no longer exists. Reload before saving."},
       }) {
    Result<Json> result = store_workflow(folder(), custom_workflow(c.id), c.stamp);
    ASSERT_FALSE(result) << c.id;
    EXPECT_EQ(result.error(), c.message) << c.id;
  }
  EXPECT_EQ(remove_workflow(folder(), "laughs", stamp - 1),
            "Workflow changed since it was read. Reload before deleting.");
  EXPECT_EQ(remove_workflow(folder(), "Laughs", stamp), "Unknown workflow Laughs");
  EXPECT_EQ(file_text(), before);

  Json revised = custom_workflow("laughs");
  revised["name"] = "Mine, revised";
  const Json second = stored(revised, stamp);
  EXPECT_GT(second["updatedAt"].get<std::uint64_t>(), stamp);
  const Json third = stored(revised, second["updatedAt"].get<std::uint64_t>());
  EXPECT_GT(third["updatedAt"], second["updatedAt"]);
  EXPECT_EQ(loaded()["workflows"][2]["name"], "Mine, revised");
}

TEST_F(WorkflowStore, ARevisionStampRisesAboveAStampAheadOfTheClock) {
  Json document = loaded();
  const std::uint64_t ahead = now_ms() + 3'600'000;
  document["workflows"][0]["updatedAt"] = ahead;
  write_document(document);

  Json revised = document["workflows"][0];
  revised["description"] = "Mine now.";
  const Json saved = stored(revised, ahead);
  EXPECT_EQ(saved["updatedAt"], ahead + 1);
  const Json again = stored(revised, ahead + 1);
  EXPECT_EQ(again["updatedAt"], ahead + 2);
  EXPECT_EQ(loaded()["workflows"][0]["description"], "Mine now.");
}

TEST_F(WorkflowStore, TheHundredAndFirstWorkflowIsRefusedAndTheFileKept) {
  Json document = Json::parse(R"({"version": 1, "workflows": []})");
  for (int i = 0; i < 100; ++i) {
    Json workflow = custom_workflow("w" + std::to_string(i));
    workflow["updatedAt"] = 1u;
    document["workflows"].push_back(workflow);
  }
  write_document(document);
  const std::string before = file_text();

  Result<Json> result = store_workflow(folder(), custom_workflow("one-too-many"), std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Workflow file has too many profiles");
  EXPECT_EQ(file_text(), before);
  EXPECT_TRUE(leftover_temporaries().empty());
  // A revision of one of the hundred still fits.
  EXPECT_TRUE(store_workflow(folder(), custom_workflow("w99"), 1u));
}

TEST_F(WorkflowStore, AnInvalidRecordIsRefusedBeforeTheFileIsRead) {
  Json workflow = custom_workflow("laughs");
  workflow.erase("instructions");
  Result<Json> result = store_workflow(folder(), workflow, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Workflow instructions are missing");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(WorkflowStore, RefusedFilesFailEveryOperationAlikeAndAreNotReseeded) {
  struct Case {
    const char* label;
    std::string text;
    std::string message_start;
    std::string message_end = "";
  };
  for (const Case& c : {
           Case{"version two", R"({"version": 2, "workflows": []})",
                "Unsupported workflow file version"},
           Case{"not JSON", "{\"version\": 1,", "Could not read saved workflows: syntax error",
                " at line 1 column 15"},
           Case{"empty", "", "Could not read saved workflows: syntax error", " at line 1 column 1"},
           Case{"byte-order mark", "\xEF\xBB\xBF{\"version\": 1, \"workflows\": []}",
                "Could not read saved workflows: unexpected byte-order mark at line 1 column 1"},
           Case{"nested too deep",
                R"({"version": 1, "workflows": [{"id": "a", "name": "A", "kind": "custom",
                   "description": "", "instructions": "Go.", "updatedAt": 1, "settings": )" +
                    std::string(200, '[') + std::string(200, ']') + "}]}",
                "Could not read saved workflows: arrays and objects nest deeper than 128"},
           Case{"two values", "{\"version\": 1, \"workflows\": []} {}",
                "Could not read saved workflows: syntax error"},
       }) {
    write_file(c.text);
    Result<Json> load = load_workflows(folder());
    ASSERT_FALSE(load) << c.label;
    EXPECT_TRUE(load.error().starts_with(c.message_start)) << c.label << ": " << load.error();
    EXPECT_TRUE(load.error().ends_with(c.message_end)) << c.label << ": " << load.error();
    Result<Json> find = find_workflow(folder(), "talking-video");
    Result<Json> store = store_workflow(folder(), custom_workflow("x"), std::nullopt);
    const Problem remove = remove_workflow(folder(), "talking-video", 0);
    ASSERT_FALSE(find);
    ASSERT_FALSE(store);
    EXPECT_EQ(find.error(), load.error()) << c.label;
    EXPECT_EQ(store.error(), load.error()) << c.label;
    EXPECT_EQ(remove, load.error()) << c.label;
    EXPECT_EQ(file_text(), c.text) << c.label;
  }
}

TEST_F(WorkflowStore, AnEmptyListStaysEmpty) {
  write_file(R"({"version": 1, "workflows": [], "note": "kept"})");
  const Json document = loaded();
  EXPECT_TRUE(document["workflows"].empty());
  const Json saved = stored(custom_workflow("only"), std::nullopt);
  EXPECT_EQ(Json::parse(file_text())["note"], "kept");
  EXPECT_EQ(remove_workflow(folder(), "only", saved["updatedAt"].get<std::uint64_t>()),
            std::nullopt);
  EXPECT_TRUE(file_text().ends_with("\"workflows\": []\n}")) << file_text();
}

TEST_F(WorkflowStore, ADeletedBuiltinStaysDeletedUntilTheFileIsRemoved) {
  const Json document = loaded();
  const auto stamp = document["workflows"][1]["updatedAt"].get<std::uint64_t>();
  EXPECT_EQ(remove_workflow(folder(), "talking-video", stamp), std::nullopt);

  for (int call = 0; call < 2; ++call) {
    const Json after = loaded();
    ASSERT_EQ(after["workflows"].size(), 1u);
    EXPECT_EQ(after["workflows"][0]["id"], "nonverbal-highlights");
  }
  Result<Json> gone = find_workflow(folder(), "talking-video");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Unknown workflow talking-video");

  fs::remove(file());
  EXPECT_EQ(loaded()["workflows"].size(), 2u);
}

TEST_F(WorkflowStore, LookingUpAnUnknownIdStillSeedsTheFile) {
  Result<Json> found = find_workflow(folder(), "Talking-Video");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Unknown workflow Talking-Video");
  EXPECT_EQ(Json::parse(file_text())["workflows"].size(), 2u);
}

TEST_F(WorkflowStore, LoadingRenamesAnOldBuiltinNameAndDropsRetiredSettings) {
  Json document = loaded();
  Json& nonverbal = document["workflows"][0];
  nonverbal["name"] = "Nonverbal highlights";
  nonverbal["settings"]["durationExponent"] = 0.5;
  nonverbal["settings"]["referenceKeepSec"] = 3u;
  nonverbal["updatedAt"] = 10u;
  write_document(document);

  const Json upgraded = loaded()["workflows"][0];
  EXPECT_EQ(upgraded["name"], "Nonverbal video");
  EXPECT_FALSE(upgraded["settings"].contains("durationExponent"));
  EXPECT_FALSE(upgraded["settings"].contains("referenceKeepSec"));
  EXPECT_EQ(upgraded["settings"]["maxFirstPassFrames"], 24);
  EXPECT_GT(upgraded["updatedAt"].get<std::uint64_t>(), 10u);
  EXPECT_EQ(Json::parse(file_text())["workflows"][0], upgraded);

  // Up to date now: the next load writes nothing.
  const std::string settled = file_text();
  EXPECT_EQ(loaded()["workflows"][0], upgraded);
  EXPECT_EQ(file_text(), settled);
}

TEST_F(WorkflowStore, LoadingLeavesAReworderedBuiltinAlone) {
  Json document = loaded();
  Json& nonverbal = document["workflows"][0];
  nonverbal["instructions"] = "My own way of cutting holiday footage.";
  nonverbal["name"] = "Nonverbal highlights";
  nonverbal["settings"]["durationExponent"] = 0.5;
  write_document(document);
  const std::string before = file_text();

  EXPECT_EQ(loaded(), document);
  EXPECT_EQ(file_text(), before);
}

// The upgrade rules over earlier releases' texts, given here since this release has none.
class BuiltinUpgrade : public testing::Test {
 protected:
  void SetUp() override {
    Result<Json> builtins = builtin_workflows();
    ASSERT_TRUE(builtins);
    builtins_ = builtins.value()["workflows"];
    document_ = builtins.value();
    for (Json& workflow : document_["workflows"]) workflow["updatedAt"] = 100u;
  }
  Json& stored(std::size_t index) { return document_["workflows"][index]; }

  Json builtins_;
  Json document_;
  const SupersededTexts old_nonverbal_{{"Order sources by embedded capture time first."},
                                       {"A chronological highlights cut for travel."}};
  const SupersededTexts old_talking_{{"Import the talking footage and cut by words."},
                                     {"A transcript-led workflow for talks."}};
};

TEST_F(BuiltinUpgrade, AnEarlierNonverbalTextAndDescriptionTakeTheCurrentOnes) {
  stored(0)["instructions"] = "Order sources by embedded capture time first.";
  stored(0)["description"] = "A chronological highlights cut for travel.";
  ASSERT_TRUE(upgrade_nonverbal_workflow(document_, builtins_[0], old_nonverbal_, 50));
  EXPECT_EQ(stored(0)["instructions"], builtins_[0]["instructions"]);
  EXPECT_EQ(stored(0)["description"], builtins_[0]["description"]);
  EXPECT_EQ(stored(0)["updatedAt"], 101);  // the clock reads earlier than the stamp
}

TEST_F(BuiltinUpgrade, CurrentNonverbalTextWithNothingToReplaceIsUnchanged) {
  const Json before = document_;
  EXPECT_FALSE(upgrade_nonverbal_workflow(document_, builtins_[0], old_nonverbal_, 5000));
  EXPECT_EQ(document_, before);
}

TEST_F(BuiltinUpgrade, AnEarlierTalkingTextIsReplacedAndAUserDescriptionKept) {
  stored(1)["instructions"] = "Import the talking footage and cut by words.";
  stored(1)["description"] = "Mine.";
  stored(1)["name"] = "My talks";
  ASSERT_TRUE(upgrade_talking_workflow(document_, builtins_[1], old_talking_, 5000));
  EXPECT_EQ(stored(1)["instructions"], builtins_[1]["instructions"]);
  EXPECT_EQ(stored(1)["description"], "Mine.");
  EXPECT_EQ(stored(1)["name"], "My talks");
  EXPECT_EQ(stored(1)["updatedAt"], 5000);
}

TEST_F(BuiltinUpgrade, TextsAreComparedExactly) {
  stored(1)["instructions"] = "Import the talking footage and cut by words.\n";
  stored(0)["instructions"] = "Order sources by embedded capture time first. ";
  stored(0)["name"] = "Nonverbal highlights";
  const Json before = document_;
  EXPECT_FALSE(upgrade_talking_workflow(document_, builtins_[1], old_talking_, 5000));
  EXPECT_FALSE(upgrade_nonverbal_workflow(document_, builtins_[0], old_nonverbal_, 5000));
  EXPECT_EQ(document_, before);
}

TEST_F(BuiltinUpgrade, OnlyTheBuiltinIdsAreExamined) {
  stored(1)["id"] = "my-talks";
  stored(1)["instructions"] = "Import the talking footage and cut by words.";
  const Json before = document_;
  EXPECT_FALSE(upgrade_talking_workflow(document_, builtins_[1], old_talking_, 5000));
  EXPECT_EQ(document_, before);
}

// Separate processes saving at the same moment: without a lock across processes, one process's
// replacing rename would drop what the other wrote between its read and its rename.
TEST_F(WorkflowStore, ProcessesSavingAtOnceAllLand) {
  loaded();
  constexpr int kProcesses = 3;
  constexpr int kSavesEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kSavesEach; ++i) {
        const std::string id = "p" + std::to_string(p) + "-w" + std::to_string(i);
        if (!store_workflow(folder(), custom_workflow(id), std::nullopt)) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> ids;
  const Json document = loaded();
  for (const Json& workflow : document["workflows"]) ids.insert(workflow["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 2u + kProcesses * kSavesEach);
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kSavesEach; ++i) {
      EXPECT_TRUE(ids.contains("p" + std::to_string(p) + "-w" + std::to_string(i)));
    }
  }
  EXPECT_TRUE(leftover_temporaries().empty());
}

}  // namespace
}  // namespace lq::workflows
