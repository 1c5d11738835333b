#include "commands/command_table.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dispatch_test_support.h"
#include "temp_dir.h"

namespace lq {
namespace {

using test_support::Answer;
using test_support::invocation;
using test_support::RecordingResponder;

// The count that coreutils' nproc reports for this process, read from the real program.
int nproc_count() {
  FILE* pipe = popen("nproc", "r");
  if (pipe == nullptr) return -1;
  int count = -1;
  if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
  pclose(pipe);
  return count;
}

Answer logical_cores_answer() {
  CommandRouter router(std::make_shared<test_support::ThreadRunner>());
  register_shell_commands(router);
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_TRUE(router.handle_invoke(invocation("render_logical_cores", Json::object(), responder)));
  const auto answers = responder->answers();
  EXPECT_EQ(answers.size(), 1u);
  return answers.empty() ? Answer(std::in_place_index<1>, "no answer") : answers.front();
}

TEST(RenderLogicalCores, AnswersTheProcessorsThisProcessMayUse) {
  const int expected = nproc_count();
  ASSERT_GT(expected, 0);
  EXPECT_EQ(logical_cores_answer(), Answer(std::in_place_index<0>, Json(expected)));
}

TEST(RenderLogicalCores, FollowsARestrictedAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  int first = 0;
  while (!CPU_ISSET(first, &original)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);

  const Answer answer = logical_cores_answer();
  sched_setaffinity(0, sizeof original, &original);
  EXPECT_EQ(answer, Answer(std::in_place_index<0>, Json(1)));
}

Answer answer_of(const std::string& command, Json args) {
  CommandRouter router(std::make_shared<test_support::ThreadRunner>());
  register_shell_commands(router);
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_TRUE(router.handle_invoke(invocation(command, std::move(args), responder)));
  const auto answers = responder->answers();
  EXPECT_EQ(answers.size(), 1u) << command;
  return answers.empty() ? Answer(std::in_place_index<1>, "no answer") : answers.front();
}

TEST(MacFileAccess, AccessCommandsDoNothingAndPanelsRefuse) {
  const Answer null_result(std::in_place_index<0>, Json(nullptr));
  const Answer panel_only(std::in_place_index<1>,
                          "The macOS file panel is available only in the macOS app.");
  const std::vector<std::tuple<std::string, Json, Answer>> cases = {
      {"macos_file_access_remember_drop", {{"paths", Json::array()}}, null_result},
      {"macos_file_access_activate", {{"paths", {"/a", "/b"}}}, null_result},
      {"macos_file_access_activate", Json::object(),
       Answer(std::in_place_index<1>,
              "command macos_file_access_activate missing required key paths")},
      {"macos_file_access_pick_save", {{"defaultPath", nullptr}}, panel_only},
      {"macos_file_access_pick_save", {{"extensions", {"mp4"}}}, panel_only},
      {"macos_file_access_pick_open",
       {{"multiple", true}, {"directories", false}, {"extensions", nullptr}},
       panel_only},
      {"macos_file_access_pick_open",
       {{"directories", false}},
       Answer(std::in_place_index<1>,
              "command macos_file_access_pick_open missing required key multiple")},
  };
  for (const auto& [command, args, expected] : cases) {
    EXPECT_EQ(answer_of(command, args), expected) << command << " " << args.dump();
  }
}

TEST(LowerRenderPriority, RefusesAProcessThatIsNotAChild) {
  EXPECT_EQ(answer_of("lower_render_priority", {{"pid", 1}}),
            Answer(std::in_place_index<1>, "process 1 was not started by Lumenquill"));
}

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "<mtime in ms>:<size>" as the system's stat gives them.
std::string revision_of(const std::filesystem::path& file) {
  struct stat facts {};
  if (::stat(file.c_str(), &facts) != 0) return "none";
  const long long ms =
      static_cast<long long>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
  return std::to_string(ms) + ":" + std::to_string(facts.st_size);
}

class SaveOnLeave : public ::testing::Test {
 protected:
  SaveOnLeave() {
    std::filesystem::create_directories(projects_);
    register_project_commands(
        router_, [this] { return dir_.path(); }, [](std::string_view) {});
  }

  Answer call(Json args, const std::string& command = "project_save_on_leave") {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router_.handle_invoke(invocation(command, std::move(args), responder)));
    const auto answers = responder->answers();
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Answer(std::in_place_index<1>, "no answer") : answers.front();
  }

  test::TempDir dir_;
  std::filesystem::path projects_ = dir_.path() / "projects";
  CommandRouter router_{std::make_shared<test_support::ThreadRunner>()};
};

TEST_F(SaveOnLeave, WritesTheProjectThenItsHistoryAndAnswersTheNewRevision) {
  const auto file = projects_ / "p1.json";
  { std::ofstream(file) << R"({"id":"p1","old":true})"; }
  const std::string known = revision_of(file);
  const Answer answer = call({{"id", "p1"},
                              {"text", R"({"id":"p1","cut":true})"},
                              {"revision", known},
                              {"history", "undo steps"}});
  EXPECT_EQ(file_text(file), R"({"id":"p1","cut":true})");
  EXPECT_EQ(file_text(projects_ / "p1.history"), "undo steps");
  EXPECT_EQ(answer, Answer(std::in_place_index<0>, Json(revision_of(file))));
  // No temporary file is left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(projects_), {}), 2);

  // Without a known revision (or for a file not there yet) the text is written as it is.
  EXPECT_EQ(call({{"id", "p2"}, {"text", "two"}, {"revision", nullptr}}).index(), 0u);
  EXPECT_EQ(file_text(projects_ / "p2.json"), "two");
  EXPECT_FALSE(std::filesystem::exists(projects_ / "p2.history"));
}

TEST_F(SaveOnLeave, RefusesAnotherProgramsChangeAndUnsafeIds) {
  const auto file = projects_ / "p1.json";
  { std::ofstream(file) << "theirs, a longer text"; }
  const Answer changed = call({{"id", "p1"}, {"text", "mine"}, {"revision", "1:4"}});
  EXPECT_EQ(changed, Answer(std::in_place_index<1>,
                            "Another program changed this project while it was open."));
  EXPECT_EQ(file_text(file), "theirs, a longer text");

  for (const std::string id : {"../p1", "a/b", "..", ""}) {
    EXPECT_EQ(
        call({{"id", id}, {"text", "x"}}),
        Answer(std::in_place_index<1>,
               "invalid args `id` for command `project_save_on_leave`: not a safe project id"))
        << id;
  }
  EXPECT_EQ(
      call({{"id", "p1"}}),
      Answer(std::in_place_index<1>, "command project_save_on_leave missing required key text"));
  EXPECT_EQ(file_text(file), "theirs, a longer text");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "p1.json"));
}

// The last step of a page's save: its part file renamed over the project's file, on the calling
// thread, so that it is done before a write on leave sent after it.
TEST_F(SaveOnLeave, CommitsAPartFileOverTheProjectsFileAtOnce) {
  const auto commit = [this](Json args) { return call(std::move(args), "project_commit_part"); };
  for (const std::string suffix : {".json", ".history", ".ai-history"}) {
    { std::ofstream(projects_ / ("p1" + suffix)) << "old"; }
    { std::ofstream(projects_ / ("p1" + suffix + ".part")) << "new" + suffix; }
    EXPECT_EQ(commit({{"id", "p1"}, {"suffix", suffix}}), Answer(std::in_place_index<0>, nullptr));
    EXPECT_EQ(file_text(projects_ / ("p1" + suffix)), "new" + suffix);
    EXPECT_FALSE(std::filesystem::exists(projects_ / ("p1" + suffix + ".part")));
  }
  // A write on leave then lands over it, in that order.
  { std::ofstream(projects_ / "p1.json.part") << "autosave"; }
  EXPECT_EQ(commit({{"id", "p1"}, {"suffix", ".json"}}).index(), 0u);
  EXPECT_EQ(call({{"id", "p1"}, {"text", "left"}}).index(), 0u);
  EXPECT_EQ(file_text(projects_ / "p1.json"), "left");

  const auto missing = projects_ / "p2.json.part";
  EXPECT_EQ(commit({{"id", "p2"}, {"suffix", ".json"}}),
            Answer(std::in_place_index<1>,
                   "failed to rename to " + (projects_ / "p2.json").string() + " at path: " +
                       missing.string() + " with error: No such file or directory (os error 2)"));
  struct Refused {
    Json args;
    std::string error;
  };
  const Refused refused[] = {
      {{{"id", "../p1"}, {"suffix", ".json"}},
       "invalid args `id` for command `project_commit_part`: not a safe project id"},
      {{{"id", "p1"}, {"suffix", ".json.part"}},
       "invalid args `suffix` for command `project_commit_part`: not a file of a project"},
      {{{"id", "p1"}, {"suffix", "/../../x"}},
       "invalid args `suffix` for command `project_commit_part`: not a file of a project"},
      {{{"id", "p1"}}, "command project_commit_part missing required key suffix"},
  };
  for (const auto& [args, error] : refused) {
    EXPECT_EQ(commit(args), Answer(std::in_place_index<1>, error)) << args.dump();
  }
  EXPECT_EQ(file_text(projects_ / "p1.json"), "left");
}

}  // namespace
}  // namespace lq
