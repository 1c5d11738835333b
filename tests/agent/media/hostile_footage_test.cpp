// The real tool server over stdio on footage folders as they arrive from archives and other hands:
// stores planted as FIFOs, links and huge files, a planted live-view token, a linked hidden folder,
// a FIFO named like a video, what killed processes leave behind, two servers recording views in
// one folder at once, and a frame asked for at minus zero.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent_client.h"
#include "file_text.h"
#include "folder_fixtures.h"
#include "footage_fixtures.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What a planted store file is.
enum class Plant { fifo, link_to_zero, huge };

void plant(const fs::path& path, Plant kind) {
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Plant::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Plant::link_to_zero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Plant::huge:
      // Sparse: past every store's cap without taking the disk.
      std::ofstream(path, std::ios::binary).close();
      fs::resize_file(path, std::uint64_t{300} << 20);
      break;
  }
}

const char* plant_name(Plant kind) {
  switch (kind) {
    case Plant::fifo:
      return "FIFO";
    case Plant::link_to_zero:
      return "link to /dev/zero";
    case Plant::huge:
      return "300 MiB file";
  }
  return "";
}

// Every store and record the server reads, planted in turn: each call answers at once, a store of
// its own with its reason and the others as if they were empty.
TEST(HostileStores, PlantedFilesNeverBlockOrExhaustTheServer) {
  struct Case {
    std::string file;  // under the footage folder, or "@" + a name under the data folder
    Plant kind;
    std::string tool;
    std::string error;  // empty: the call succeeds
  };
  const std::vector<Case> cases = {
      {".lumenquill/analysis.json", Plant::fifo, "get_footage_analysis",
       "analysis.json: not a regular file"},
      {".lumenquill/analysis.json", Plant::link_to_zero, "get_footage_analysis",
       "analysis.json: a link, which is not followed here"},
      {".lumenquill/analysis.json", Plant::huge, "get_footage_analysis",
       "analysis.json: file too large"},
      {".lumenquill/inspection.json", Plant::fifo, "get_footage_analysis", ""},
      {".lumenquill/inspection.json", Plant::link_to_zero, "get_footage_analysis", ""},
      {".lumenquill/transcripts.json", Plant::fifo, "get_footage_analysis", ""},
      {".lumenquill/transcripts.json", Plant::huge, "get_footage_analysis", ""},
      {".lumenquill/speech.json", Plant::link_to_zero, "get_footage_analysis", ""},
      {".lumenquill/speech.json", Plant::huge, "get_footage_analysis", ""},
      {"@workflows.json", Plant::fifo, "list_workflows",
       "Could not read saved workflows: not a regular file"},
      {"@workflows.json", Plant::link_to_zero, "list_workflows",
       "Could not read saved workflows: a link, which is not followed here"},
      {"@workflows.json", Plant::huge, "list_workflows",
       "Could not read saved workflows: file too large"},
      {"@visual-agent/app-presence.json", Plant::fifo, "app_status",
       "Ask the user to open the Lumenquill app, then retry."},
      {"@visual-agent/app-presence.json", Plant::link_to_zero, "app_status",
       "Ask the user to open the Lumenquill app, then retry."},
      {"@projects/p1.json", Plant::fifo, "list_projects", ""},
      {"@projects/p1.json", Plant::link_to_zero, "list_projects", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " as " + plant_name(c.kind));
    TempDir footage("lq-footage-");
    TempDir data;
    write_text(footage.path() / "a.mp4", "stand-in");
    plant(c.file.starts_with('@') ? data.path() / c.file.substr(1) : footage.path() / c.file,
          c.kind);
    AgentClient agent(data.path());
    const auto start = Clock::now();
    const Json result = agent.call(c.tool, {{"folder", footage.path().string()}});
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    if (c.error.empty()) {
      EXPECT_FALSE(result.value("isError", false)) << result_text(result);
    } else {
      EXPECT_EQ(result.value("isError", false), true);
      EXPECT_TRUE(result_text(result).ends_with(c.error)) << result_text(result);
    }
    // The server is still there and answering.
    EXPECT_EQ(agent.request("ping")["result"], Json::object());
  }
}

class HostileFootage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clip_ = new TempDir("lq-clip-");
    make_test_clip(clip_->path() / "a.mp4", 2);
  }
  static void TearDownTestSuite() {
    delete clip_;
    clip_ = nullptr;
  }
  void SetUp() override { fs::copy_file(clip_->path() / "a.mp4", footage_.path() / "a.mp4"); }

  fs::path hidden() const { return footage_.path() / ".lumenquill"; }
  Json call(const std::string& tool, Json args) {
    args["folder"] = footage_.path().string();
    return agent_.call(tool, args);
  }

  static TempDir* clip_;
  TempDir footage_{"lq-footage-"};
  TempDir outside_{"lq-outside-"};
  TempDir tmp_{"lq-tmp-"};
  ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
  TempDir data_;
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
};

TempDir* HostileFootage::clip_ = nullptr;

// Only the token form the server writes itself names the pictures; a planted one that is a path
// starts a new view inside the live folder.
TEST_F(HostileFootage, APlantedLiveTokenNeverNamesAPathOutsideTheLiveFolder) {
  const auto size = fs::file_size(footage_.path() / "a.mp4");
  const fs::path live = hidden() / "live";
  fs::create_directories(live);
  fs::create_directories(outside_.path() / "victim");
  const std::vector<std::string> tokens = {
      "../../../" + outside_.path().filename().string() + "/victim/rel",
      (outside_.path() / "abs").string(), "12x", ""};
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    write_text(live / "live.json", Json{{"file", "a.mp4"},
                                        {"frames", Json::array()},
                                        {"sizeBytes", size},
                                        {"token", token},
                                        {"version", 1}}
                                       .dump());
    const Json page = call("clip_filmstrip", {{"file", "a.mp4"}});
    ASSERT_FALSE(page.value("isError", false)) << first_text(page);
    const Json view = Json::parse(read_file_text(live / "live.json"));
    const std::string written = view["token"];
    EXPECT_NE(written, token);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written.find_first_not_of("0123456789"), std::string::npos) << written;
    EXPECT_TRUE(fs::exists(live / (written + "-000.jpg")));
    EXPECT_EQ(names_in(outside_.path()), (std::set<std::string>{"victim"}));
    EXPECT_TRUE(names_in(outside_.path() / "victim").empty());
  }
}

// A hidden "folder" that is a plain file, or a link to one, gets the same text from every tool that
// reads or writes the stores, naming what it is.
TEST_F(HostileFootage, AHiddenFolderThatIsAFileIsNamedSoByEveryStoreTool) {
  const std::string is_file =
      "The footage folder's .lumenquill is a file, not a folder, so Lumenquill saves nothing in "
      "it. Move the file away and retry.";
  const std::string is_link =
      "The footage folder's .lumenquill is a link, not a folder, so Lumenquill saves nothing "
      "through it. Remove the link and retry.";
  write_text(outside_.path() / "victim.json", "keep");
  const std::vector<std::pair<std::function<void()>, std::string>> hidden_kinds = {
      {[&] { write_text(hidden(), ""); }, is_file},
      {[&] { fs::create_symlink(outside_.path() / "victim.json", hidden()); }, is_link}};
  for (const auto& [make_hidden, expected] : hidden_kinds) {
    fs::remove(hidden());
    make_hidden();
    for (const char* tool :
         {"record_brief", "scan_folder", "get_footage_analysis", "transcribe_footage"}) {
      const Json result = call(tool, {{"contentType", "talking"}});
      EXPECT_EQ(result.value("isError", false), true) << tool;
      EXPECT_EQ(first_text(result), expected) << tool;
    }
  }
  EXPECT_EQ(read_file_text(outside_.path() / "victim.json"), "keep");
}

// A hidden folder that is a link, or links planted for the store files, never carry a write to
// where they point.
TEST_F(HostileFootage, LinksInTheHiddenFolderAreNeverWrittenThrough) {
  fs::create_directory_symlink(outside_.path(), hidden());
  const Json saved =
      call("save_footage_analysis", {{"clips", {{{"file", "a.mp4"}, {"scene", "x"}}}}});
  EXPECT_EQ(saved.value("isError", false), true);
  EXPECT_EQ(first_text(saved),
            "The footage folder's .lumenquill is a link, not a folder, so Lumenquill saves "
            "nothing through it. Remove the link and retry.");
  EXPECT_FALSE(call("clip_filmstrip", {{"file", "a.mp4"}}).value("isError", false));
  EXPECT_TRUE(names_in(outside_.path()).empty()) << "nothing was written through the link";

  fs::remove(hidden());
  fs::create_directory(hidden());
  write_text(outside_.path() / "victim.json", "keep");
  fs::create_symlink(outside_.path() / "victim.json", hidden() / "inspection.json");
  fs::create_directory_symlink(outside_.path(), hidden() / "live");
  EXPECT_FALSE(call("clip_filmstrip", {{"file", "a.mp4"}}).value("isError", false));
  EXPECT_EQ(read_file_text(outside_.path() / "victim.json"), "keep");
  EXPECT_EQ(names_in(outside_.path()), (std::set<std::string>{"victim.json"}));
  EXPECT_FALSE(fs::is_symlink(hidden() / "inspection.json")) << "the link itself was replaced";
  EXPECT_TRUE(Json::parse(read_file_text(hidden() / "inspection.json"))["files"].contains("a.mp4"));

  fs::remove(hidden() / "live");
  ASSERT_FALSE(call("clip_filmstrip", {{"file", "a.mp4"}}).value("isError", false));
  const std::string token = Json::parse(read_file_text(hidden() / "live" / "live.json"))["token"];
  const fs::path picture = hidden() / "live" / (token + "-000.jpg");
  fs::remove(picture);
  fs::create_symlink(outside_.path() / "victim.json", picture);
  ASSERT_FALSE(call("clip_filmstrip", {{"file", "a.mp4"}}).value("isError", false));
  EXPECT_EQ(read_file_text(outside_.path() / "victim.json"), "keep");
  EXPECT_FALSE(fs::is_symlink(picture)) << "the view's picture replaced the link";
  EXPECT_EQ(Json::parse(read_file_text(hidden() / "live" / "live.json"))["token"], token);

  fs::remove(hidden() / "analysis.lock");
  fs::create_symlink(outside_.path() / "victim.json", hidden() / "analysis.lock");
  const Json locked =
      call("save_footage_analysis", {{"clips", {{{"file", "a.mp4"}, {"scene", "x"}}}}});
  EXPECT_EQ(locked.value("isError", false), true);
  EXPECT_EQ(read_file_text(outside_.path() / "victim.json"), "keep");
}

// A FIFO named like a video would hold ffmpeg and ffprobe, and the session with them, until the
// run's limit.
TEST_F(HostileFootage, AFifoNamedLikeAVideoIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((footage_.path() / "pipe.mp4").c_str(), 0600), 0);
  const auto start = Clock::now();
  for (const char* tool : {"sample_frame", "clip_filmstrip"}) {
    const Json refused = call(tool, {{"file", "pipe.mp4"}});
    EXPECT_EQ(refused.value("isError", false), true) << tool;
    EXPECT_TRUE(first_text(refused).ends_with("pipe.mp4 is not a regular file"))
        << first_text(refused);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HostileFootage, AFrameAtMinusZeroIsCaptionedAtZero) {
  for (const Json& second : {Json(-0.0), Json(0), Json(0.0)}) {
    EXPECT_EQ(first_text(call("sample_frame", {{"file", "a.mp4"}, {"second", second}})),
              "a.mp4 at 0.00s")
        << second.dump();
  }
}

// What killed processes leave: temporaries beside the stores and the workflows, and working
// folders in the temporary folder. A write, or the first working folder, clears what belongs to
// ended processes and leaves a running one's alone.
TEST_F(HostileFootage, DebrisOfKilledProcessesIsSweptAndALiveOnesKept) {
  const std::string dead = std::to_string(dead_process_id());
  const std::string alive = std::to_string(::getpid());
  fs::create_directories(hidden());
  for (const std::string& name :
       {"analysis." + dead + ".part", "analysis.json." + dead + ".1a2b.part",
        "analysis.json." + alive + ".1a2b.part"}) {
    write_text(hidden() / name, std::string(1000, 'x'));
  }
  write_text(data_.path() / ("workflows.json." + dead + ".1700000000000.part"), "x");
  for (const std::string& name : {"lumenquill-agent-" + dead, "lumenquill-contact-" + dead + "-17",
                                  "lumenquill-agent-" + alive}) {
    fs::create_directories(tmp_.path() / name / "cells");
  }

  const Json saved =
      call("save_footage_analysis", {{"clips", {{{"file", "a.mp4"}, {"scene", "x"}}}}});
  ASSERT_FALSE(saved.value("isError", false)) << first_text(saved);
  EXPECT_EQ(names_in(hidden()),
            (std::set<std::string>{"analysis.json", "analysis.md", "analysis.lock",
                                   "analysis.json." + alive + ".1a2b.part"}));
  ASSERT_FALSE(call("list_workflows", Json::object()).value("isError", false));
  const Json sheet = call("contact_sheet", Json::object());
  ASSERT_FALSE(sheet.value("isError", false)) << first_text(sheet);
  EXPECT_FALSE(fs::exists(data_.path() / ("workflows.json." + dead + ".1700000000000.part")));
  std::set<std::string> left;
  for (const std::string& name : names_in(tmp_.path())) {
    if (name.starts_with("lumenquill-")) left.insert(name);
  }
  EXPECT_EQ(left, (std::set<std::string>{"lumenquill-agent-" + alive}))
      << "the sheet's own working folder went with the call";
}

// Two servers viewing clips of one folder at once: each view reads, changes and writes the whole
// viewing record, so without the store lock one would drop the other's records.
TEST(HostileConcurrency, TwoServersViewingOneFolderKeepEveryRecord) {
  TempDir footage("lq-footage-");
  make_test_clip(footage.path() / "a0.mp4", 1);
  constexpr int kClips = 8;
  for (const char* side : {"a", "b"}) {
    for (int i = 0; i < kClips; ++i) {
      const fs::path name = footage.path() / (side + std::to_string(i) + ".mp4");
      if (!fs::exists(name)) fs::copy_file(footage.path() / "a0.mp4", name);
    }
  }
  const auto view_all = [&](const std::string& side) {
    TempDir data;
    FootageAgent agent(LQ_AGENT_BINARY, data.path());
    for (int i = 0; i < kClips; ++i) {
      const Json frame = agent.call("clip_filmstrip", {{"file", side + std::to_string(i) + ".mp4"},
                                                       {"folder", footage.path().string()}});
      EXPECT_FALSE(frame.value("isError", false)) << first_text(frame);
    }
  };
  std::thread a(view_all, "a");
  std::thread b(view_all, "b");
  a.join();
  b.join();
  const Json files =
      Json::parse(read_file_text(footage.path() / ".lumenquill" / "inspection.json"))["files"];
  EXPECT_EQ(files.size(), 2u * kClips) << files.dump();
}

}  // namespace
}  // namespace lq::test
