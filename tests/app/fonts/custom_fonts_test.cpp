#include "fonts/custom_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "temp_dir.h"
#include "text/unicode_text.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

const std::string kSfnt("\x00\x01\x00\x00", 4);

std::string font(const std::string& head, std::size_t size, char fill = 'x') {
  return head + std::string(size - head.size(), fill);
}

std::size_t file_count(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(CustomFontStore, ChecksSizeKindAndSignature) {
  test::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::string sentence;  // empty when stored
  };
  const std::vector<Case> cases = {
      {"big.ttf", font(kSfnt, 10'485'760), ""},
      {"big.ttf", font(kSfnt, 10'485'761), "Choose a font smaller than 10 MB."},
      {"x.ttf", font("OTTO", 12), ""},
      {"x.otf", font("true", 12), ""},
      {"x.ttf", font("wOFF", 12), "Choose a valid TTF, OTF, WOFF or WOFF2 font file."},
      {"a.woff", font("wOFF", 11), "Choose a valid TTF, OTF, WOFF or WOFF2 font file."},
      {"a.woff", font("wOFF", 12, 'w'), ""},
      {"a.WOFF2", font("wOF2", 12), ""},
      {"a.pdf", font(kSfnt, 12), "Choose a valid TTF, OTF, WOFF or WOFF2 font file."},
  };
  for (const Case& c : cases) {
    const auto stored = store_custom_font(dir.path(), c.name, c.bytes);
    if (c.sentence.empty()) {
      EXPECT_TRUE(stored) << c.name << ": " << stored.error();
    } else {
      EXPECT_EQ(stored ? "stored" : stored.error(), c.sentence) << c.name << " " << c.bytes.size();
    }
  }
}

TEST(CustomFontStore, LabelsComeFromTheFileName) {
  struct Case {
    std::string name;
    std::string label;
  };
  const std::vector<Case> cases = {
      {"Brand.TTF", "Brand"},
      {"C:\\Fonts\\Brand.Bold.woff2", "Brand.Bold"},
      {"/home/u/Serif.otf", "Serif"},
      {".woff", "Custom font"},
      {"   .ttf", "Custom font"},
      {"ttf", "ttf"},
      {"a\tb.ttf", "ab"},
      {std::string(200, 'n') + ".ttf", std::string(160, 'n')},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const auto dot = c.name.rfind('.');
    const std::string ext = dot == std::string::npos ? c.name : c.name.substr(dot + 1);
    const std::string head = ext == "woff2" ? "wOF2" : ext == "woff" ? "wOFF" : kSfnt;
    const auto stored = store_custom_font(dir.path(), c.name, font(head, 16));
    ASSERT_TRUE(stored) << c.name << ": " << stored.error();
    EXPECT_EQ(stored.value().label, c.label) << c.name;
  }
}

TEST(CustomFontStore, TheSameBytesKeepTheFirstLabelAndAreRepaired) {
  test::TempDir dir;
  const std::string bytes = font(kSfnt, 64);
  const auto first = store_custom_font(dir.path(), "a.ttf", bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value().id, font_content_id(bytes));
  EXPECT_EQ(first.value().id.size(), 64u);
  EXPECT_EQ(store_custom_font(dir.path(), "b.ttf", bytes).value().label, "a");
  EXPECT_EQ(file_count(dir.path()), 2u);

  fs::remove(dir.path() / (first.value().id + ".font"));
  EXPECT_EQ(store_custom_font(dir.path(), "c.ttf", bytes).value().label, "a");
  EXPECT_EQ(read_custom_font(dir.path(), first.value().id).value(), bytes);
}

TEST(CustomFontStore, ReadsAreCheckedAgainstTheId) {
  test::TempDir dir;
  const std::string bytes = font(kSfnt, 64);
  const std::string id = store_custom_font(dir.path(), "a.ttf", bytes).value().id;
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(read_custom_font(dir.path(), upper).error(), "Invalid custom font reference.");
  EXPECT_EQ(read_font_for_package(dir.path(), upper).error(), "Invalid custom font id.");

  std::string damaged = bytes;
  damaged[10] ^= 1;
  test::write_file_text(dir.path() / (id + ".font"), damaged);
  EXPECT_EQ(read_custom_font(dir.path(), id).error(),
            "Custom font is damaged. Upload it again in the Text Inspector.");
  EXPECT_EQ(read_font_for_package(dir.path(), id).error(),
            "Custom font is damaged. Upload it again in the Text Inspector.");

  test::write_file_text(dir.path() / (id + ".font"), std::string(10'485'761, 'x'));
  EXPECT_EQ(read_custom_font(dir.path(), id).error(), "Custom font is too large.");
  EXPECT_EQ(read_font_for_package(dir.path(), id).error(), "Project font is too large.");

  fs::remove(dir.path() / (id + ".font"));
  EXPECT_EQ(read_custom_font(dir.path(), id).error(),
            "Custom font is missing. Upload it again in the Text Inspector.");
  EXPECT_EQ(read_font_for_package(dir.path(), id).error(),
            "No such file or directory (os error 2)");
}

TEST(CustomFontStore, ListsOnlySoundRecordsInLabelOrder) {
  test::TempDir dir;
  EXPECT_TRUE(scan_custom_fonts(dir.path() / "absent").value().empty());
  std::vector<CustomFont> stored;
  for (const auto& [name, fill] : std::vector<std::pair<std::string, char>>{
           {"beta.ttf", 'b'}, {"Alpha.ttf", 'A'}, {"alpha.ttf", 'a'}}) {
    stored.push_back(store_custom_font(dir.path(), name, font(kSfnt, 16, fill)).value());
  }
  // Records that must not be listed: too large, capital digits, a foreign id, no font file.
  const std::string lonely(64, 'c');
  test::write_file_text(dir.path() / (lonely + ".json"),
                        R"({"id":")" + lonely + R"(","label":"x"})");
  const std::string large(64, 'd');
  test::write_file_text(dir.path() / (large + ".font"), "f");
  test::write_file_text(dir.path() / (large + ".json"),
                        R"({"id":")" + large + R"(","label":")" + std::string(2100, 'l') + R"("})");
  const std::string foreign(64, 'e');
  test::write_file_text(dir.path() / (foreign + ".font"), "f");
  test::write_file_text(dir.path() / (foreign + ".json"),
                        R"({"id":")" + lonely + R"(","label":"x"})");
  test::write_file_text(dir.path() / (std::string(64, 'F') + ".json"), R"({"id":"F","label":"x"})");

  const auto listed = scan_custom_fonts(dir.path());
  ASSERT_TRUE(listed);
  std::vector<std::string> labels;
  for (const CustomFont& f : listed.value()) labels.push_back(f.label);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[2], "beta");
  // "Alpha" and "alpha" lower-case alike, so the smaller id comes first.
  const std::string& alpha_upper = stored[1].id;
  const std::string& alpha_lower = stored[2].id;
  EXPECT_EQ(listed.value()[0].id, std::min(alpha_upper, alpha_lower));
}

TEST(UnicodeLowerCase, MapsFullyWithTheFinalSigma) {
  EXPECT_EQ(to_lower("ABC \xC3\x89"), "abc \xC3\xA9");  // É
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");                // ΟΔΟΣ
  EXPECT_EQ(to_lower("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");  // ΣΑ
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");                 // İ
}

}  // namespace
}  // namespace lq
