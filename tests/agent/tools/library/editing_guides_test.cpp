// The stored guide texts: their form and the headings and steps each must hold, in order.
#include "tools/library/editing_guides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "text/unicode_text.h"

namespace lq::agent {
namespace {

struct Guide {
  const char* part;  // get_editing_guide's part, or "" for the default's halves
  std::string_view text;
  std::vector<std::string> markers;  // each must appear, in this order
};

const std::vector<Guide>& guides() {
  static const std::vector<Guide> all = {
      {"",
       kMakeVideoGuide,
       {"# Make a video with Lumenquill\n", "[enforced]", "\n1. Footage.",
        "\n2. What the footage is [enforced].", "scan_folder", "start_folder_project {folder}",
        "\n3. Orientation [enforced; every kind of footage, talking too].", "record_orientation",
        "\n4. ", "create_talking_project",
        "\n5. Look at every clip [enforced; no talking and mixed].", "\n6. Checkpoint.",
        "confirmed:true", "\n7. Make it [enforced].", "create_edit_project {folder, selections}",
        "apply_visual_plan", "\n8. Next.", "get_export_settings", "\nCoverage:"}},
      {"",
       kCheckpointGuide,
       {"# The checkpoint\n", "\nWhen to skip it.", "\"You choose\"", "\"just make it\"",
        "\"don't ask me\"", "\nThe report:", "\"I'd use all of them.\"",
        "\nAfter the answer:", "order \"story\"", "userRequest", "confirmed:true"}},
      {"help",
       kHelpGuide,
       {"# Help the user get started\n", "\n## Ways to start\n", "**Let me edit it for you.**",
        "**Work on a project you have.**", "**Build it together.**", "**Record something new.**",
        "\n## Ideas, by kind of video\n", "SRT", "\n## Teaching them to do it themselves\n",
        "the Inspector", "the Split button", "the Silence panel", "the Export button"}},
      {"tasks",
       kTasksGuide,
       {"# Work with the user, a step at a time\n", "\n## The size of the job\n",
        "\n## Each step\n", "capture_preview_frame", "\n## Requests and their tools\n",
        "remove_word_gaps", "\n## Offer titles\n", "set_chroma_key", "\n## Make something new\n",
        "duplicate_project", "open_voiceover", "get_editing_guide with no part"}},
      {"titles",
       kTitlesGuide,
       {"# Add text titles to a video\n", "set_captions", "\n## 1. Look first\n",
        "\"a wrong name is worse than none\"", "\n## 2. When and what\n",
        "what viewers need and cannot see", "\n## 3. Where\n", "0.54", "\n## 4. Look\n", "55%",
        "Playfair Display", "#ececec", "\n## 5. How long\n", "÷ 17", "move_clip_to_time",
        "\n## 6. Motion\n", "set_text_animation", "\n## 7. Check and report\n"}},
      {"analysis",
       kAnalysisGuide,
       {"# Analyze the clips\n",
        "get_footage_analysis",
        "\n1. Inventory.",
        "\n2. Watch each clip through to its end.",
        "Filmstrip:",
        "What one frame a second proves:",
        "Edges:",
        "Head cues:",
        "Tail cues:",
        "Sound, as the brief says",
        "\n3. ",
        "save_footage_analysis",
        "\n4. ",
        "find_similar_clips",
        "compare_clips",
        "\n5. Order.",
        "Tier 1",
        "Tier 2",
        "Tier 3",
        "\n6. Go to the checkpoint."}},
  };
  return all;
}

TEST(EditingGuides, EachHoldsItsHeadingsAndStepsInOrder) {
  for (const auto& guide : guides()) {
    std::size_t at = 0;
    for (const auto& marker : guide.markers) {
      const auto found = guide.text.find(marker, at);
      ASSERT_NE(found, std::string_view::npos) << guide.markers[0] << "lacks, in order: " << marker;
      at = found + marker.size();
    }
  }
}

TEST(EditingGuides, FormOfTheStoredTexts) {
  for (const auto& guide : guides()) {
    const std::string_view text = guide.text;
    SCOPED_TRACE(std::string(text.substr(0, text.find('\n'))));
    EXPECT_TRUE(text.ends_with(".\n") || text.ends_with(")\n")) << "one final line feed";
    EXPECT_FALSE(text.ends_with("\n\n"));
    EXPECT_EQ(text.find("\n\n\n"), std::string_view::npos) << "one blank line between blocks";
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_EQ(text.find('\t'), std::string_view::npos);
    EXPECT_TRUE(is_valid_utf8(text));
    const std::size_t extra_bytes = text.size() - char_count(text);
    // Only the titles guide leaves ASCII, for its multiplication and division signs.
    EXPECT_EQ(extra_bytes, text == kTitlesGuide ? 2u : 0u);
  }
}

TEST(EditingGuides, ServedTrimmedAndJoinedByTwoLineFeeds) {
  for (const auto& guide : guides()) {
    if (*guide.part == '\0') continue;
    const std::string_view served = editing_guide_for_part(guide.part);
    EXPECT_EQ(std::string(served) + "\n", guide.text);
  }
  EXPECT_EQ(default_editing_guide(),
            std::string(kMakeVideoGuide) + "\n" +
                std::string(kCheckpointGuide.substr(0, kCheckpointGuide.size() - 1)));
  EXPECT_EQ(join_guides({"  a\n", "\nb \n"}), "a\n\nb");
  for (const std::string part : {"", "Help", "tasks ", "analysi"}) {
    EXPECT_TRUE(editing_guide_for_part(part).empty()) << part;
  }
}

}  // namespace
}  // namespace lq::agent
