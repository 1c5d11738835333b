// The project files the creating tools write, read by the pages' project file reader: an edit
// with saved words and a turned clip, a talking project and an import, made by the real tool server
// from real footage, then handed to the reader's test in the web pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "creation_fixtures.h"
#include "footage_fixtures.h"
#include "media/transcripts.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

using namespace creation;

TEST(CreatedProjects, OpenInTheApplicationsProjectModelWithoutARepair) {
  TempDir base("lq-footage-");
  TempDir data;
  const fs::path edit = base.path() / "Trip";
  const fs::path talk = base.path() / "Talks";
  fs::create_directories(edit);
  fs::create_directories(talk);
  make_test_clip(edit / "a.mp4", 2.0);
  make_test_clip(edit / "b.mp4", 2.0);
  make_test_clip(edit / "p.mp4", 2.0, "90x160");
  prepare_folder(edit, {{"a.mp4"}, {"b.mp4", "landscape", 180}, {"p.mp4", "portrait"}});
  ASSERT_FALSE(agent::save_transcription_results(
      edit,
      Json::array({{{"coverage", {{0, 2}}},
                    {"file", "a.mp4"},
                    {"sizeBytes", fs::file_size(edit / "a.mp4")},
                    {"words", {{{"end", 0.9}, {"start", 0.6}, {"text", "hello"}}}}}}),
      {{"a.mp4", 2.0}}));
  make_test_clip(talk / "t.mp4", 1.0, "90x160");
  prepare_folder(talk, {{"t.mp4", "landscape", 90, 1.0}},
                 {{"contentType", "talking"}, {"savedAt", 1}, {"transcribe", false}});

  FootageAgent agent(LQ_AGENT_BINARY, data.path());
  tool_reply(agent, "create_edit_project",
             {{"folder", edit.string()},
              {"selections",
               {{{"file", "b.mp4"}, {"in", 0}, {"out", 1.5}},
                {{"file", "a.mp4"}, {"in", 0.5}, {"out", 2}}}}});
  tool_reply(agent, "create_talking_project", {{"folder", talk.string()}});
  tool_reply(agent, "import_folder", {{"folder", edit.string()}, {"orientation", "portrait"}});

  const fs::path web = fs::path(LQ_AGENT_TEST_DATA) / ".." / ".." / ".." / "web";
  const std::string command = "cd '" + web.string() + "' && LQ_CREATED_PROJECTS='" +
                              (data.path() / "projects").string() +
                              "' npx vitest run src/project/model/createdProjects.test.ts "
                              "> '" +
                              (data.path() / "vitest.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << read_text(data.path() / "vitest.log");
}

}  // namespace
}  // namespace lq::test
