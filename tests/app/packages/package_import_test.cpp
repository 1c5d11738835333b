#include "packages/package_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "crypto/sha256.h"
#include "dispatch_test_support.h"
#include "file_io.h"
#include "file_text.h"
#include "fonts/custom_fonts.h"
#include "outcome.h"
#include "packages/package_export.h"
#include "packages/package_fonts.h"
#include "temp_dir.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

struct RawEntry {
  std::string name;
  std::string bytes;
};

// An archive written entry by entry, so a test can craft what no export would write.
void write_archive(const fs::path& path, const std::vector<RawEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr) << error;
  for (const RawEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_CP437);
    ASSERT_GE(index, 0) << zip_strerror(zip);
    ASSERT_EQ(zip_set_file_compression(zip, index, ZIP_CM_STORE, 0), 0);
  }
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// Rewrites the uncompressed size that the archive records for each entry under "media/", in its
// local header and in the central directory alike, so that the archive stays consistent but
// declares what its bytes are not.
void declare_media_sizes(const fs::path& path, std::uint32_t size) {
  std::string zip = test::read_file_text(path);
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                    static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
  };
  const std::size_t end = zip.size() - 22;  // the end record, written without a comment
  ASSERT_EQ(u32(end), 0x06054b50u);
  std::size_t at = u32(end + 16);
  for (std::size_t n = u16(end + 10); n > 0; --n) {
    ASSERT_EQ(u32(at), 0x02014b50u);
    const std::string name = zip.substr(at + 46, u16(at + 28));
    if (name.starts_with("media/")) {
      put32(at + 24, size);
      put32(u32(at + 42) + 22, size);
    }
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
}

// The import's sentence, or "imported".
std::string outcome_of(const Result<ImportResult>& imported) {
  return imported ? std::string("imported") : imported.error();
}

std::string manifest_of(const std::vector<PackageEntry>& assets) {
  return manifest_text("complete", assets, {});
}

class PackageImport : public ::testing::Test {
 protected:
  Result<ImportResult> unpack(const fs::path& package) {
    return unpack_package(package, root_, canceled_, nullptr);
  }
  bool root_is_empty() const { return !fs::exists(root_) || fs::is_empty(root_); }

  test::TempDir dir_;
  fs::path root_ = dir_.path() / "imported-projects";
  fs::path fonts_ = dir_.path() / "fonts";
  std::atomic<bool> canceled_ = false;
};

TEST_F(PackageImport, AnExportedPackageComesBackWithItsMediaAndFonts) {
  std::ofstream(dir_.path() / "clip.mp4", std::ios::binary) << "0123456789";
  const std::string font = std::string("\x00\x01\x00\x00", 4) + std::string(20, 'f');
  const auto stored = store_custom_font(fonts_, "Brand.ttf", font);
  ASSERT_TRUE(stored);
  const std::string id = stored.value().id;
  const PackageExportRequest request{
      .target = (dir_.path() / "p.lumenquill").string(),
      .kind = "complete",
      .project_json = R"({"transcript":{"sources":[{"sourcePath":"media/1/clip.mp4"}]}})",
      .assets = {{(dir_.path() / "clip.mp4").string(), "media/1/clip.mp4"}},
      .font_ids = {id}};
  ASSERT_EQ(test::error_of(pack_package(request, fonts_, canceled_, nullptr)), std::nullopt);

  const auto imported = unpack(request.target);
  ASSERT_TRUE(imported) << imported.error();
  const ImportResult& result = imported.value();
  EXPECT_EQ(result.project_json, request.project_json);
  EXPECT_EQ(result.kind, "complete");
  EXPECT_EQ(fs::path(result.directory).parent_path(), root_);
  ASSERT_EQ(result.paths.size(), 2u);
  EXPECT_EQ(result.paths.at("media/1/clip.mp4"), result.directory + "/media/1/clip.mp4");
  EXPECT_EQ(test::read_file_text(result.paths.at("media/1/clip.mp4")), "0123456789");

  // The fonts go into another user's store under the project's label.
  const fs::path other_fonts = dir_.path() / "other-fonts";
  EXPECT_EQ(test::error_of(
                restore_package_fonts(result.directory, {{id, "Brand Bold"}}, root_, other_fonts)),
            std::nullopt);
  const auto listed = scan_custom_fonts(other_fonts);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].label, "Brand Bold");
  EXPECT_EQ(test::error_of(restore_package_fonts(result.directory, {{std::string(64, 'A'), "x"}},
                                                 root_, other_fonts)),
            "Invalid font id.");
  EXPECT_EQ(test::error_of(restore_package_fonts(result.directory, {{std::string(64, 'a'), "x"}},
                                                 root_, other_fonts)),
            "The package is missing a custom font.");
  EXPECT_EQ(test::error_of(restore_package_fonts(root_.string(), {}, root_, other_fonts)),
            "Invalid import directory.");
}

TEST_F(PackageImport, MediaNamedInAnyScriptComeBackUnderTheirNames) {
  const std::string entry = "media/1/café 🎬.mp4";
  std::ofstream(dir_.path() / "café 🎬.mp4", std::ios::binary) << "0123456789";
  const PackageExportRequest request{
      .target = (dir_.path() / "p.lumenquill").string(),
      .kind = "complete",
      .project_json = R"({"transcript":{"sources":[{"sourcePath":"media/1/café 🎬.mp4"}]}})",
      .assets = {{(dir_.path() / "café 🎬.mp4").string(), entry}},
      .font_ids = {}};
  ASSERT_EQ(test::error_of(pack_package(request, fonts_, canceled_, nullptr)), std::nullopt);

  const auto imported = unpack(request.target);
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported.value().paths.at(entry), imported.value().directory + "/" + entry);
  EXPECT_EQ(test::read_file_text(imported.value().paths.at(entry)), "0123456789");
}

TEST_F(PackageImport, CraftedArchivesAreRefusedBeforeAnythingStays) {
  const std::string bytes = "media bytes";
  const std::string digest = sha256_hex(bytes);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto package = [&](std::vector<PackageEntry> assets, std::vector<RawEntry> media) {
    std::vector<RawEntry> entries = {{"project.json", "{}"}};
    for (RawEntry& entry : media) entries.push_back(std::move(entry));
    entries.push_back({"manifest.json", manifest_of(assets)});
    return entries;
  };
  struct Case {
    std::string what;
    std::vector<RawEntry> entries;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"an entry the manifest does not list",
       package({{"media/1/a", bytes.size(), digest}}, {{"media/1/a", bytes}, {"extra", "x"}}),
       "The package contains unexpected files."},
      {"a name that leaves the folder",
       package({{"media/../x", bytes.size(), digest}}, {{"media/../x", bytes}}),
       "Invalid or duplicate package media name."},
      {"a size that lies", package({{"media/1/a", 99, digest}}, {{"media/1/a", bytes}}),
       "Invalid package media file."},
      {"an upper-case digest",
       package({{"media/1/a", bytes.size(), upper}}, {{"media/1/a", bytes}}),
       "Damaged media in the package: media/1/a"},
      {"a damaged byte",
       package({{"media/1/a", bytes.size(), digest}}, {{"media/1/a", "media bytez"}}),
       "Damaged media in the package: media/1/a"},
      {"two entries on one file",
       package({{"media/1/a", bytes.size(), digest}, {"media/1/A", bytes.size(), digest}},
               {{"media/1/a", bytes}, {"media/1/A", bytes}}),
       "Two files of this package would be unpacked to the same place."},
      {"a newer format",
       {{"project.json", "{}"},
        {"manifest.json",
         R"({"format":"lumenquill","version":2,"kind":"complete","assets":[],"fontIds":[]})"}},
       "This project package requires a newer version of Lumenquill."},
      {"a repeated manifest member",
       {{"project.json", "{}"},
        {"manifest.json",
         R"({"format":"lumenquill","version":1,"kind":"complete","kind":"complete","assets":[],"fontIds":[]})"}},
       "Invalid package manifest."},
      {"no manifest", {{"project.json", "{}"}}, "The package is missing manifest.json."},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_.path() / "crafted.lumenquill";
    write_archive(path, c.entries);
    const auto imported = unpack(path);
    EXPECT_EQ(imported ? std::string("imported") : imported.error(), c.sentence) << c.what;
    EXPECT_TRUE(root_is_empty()) << c.what;
  }
  std::ofstream(dir_.path() / "not.zip") << "plain text";
  EXPECT_EQ(unpack(dir_.path() / "not.zip").error(), "This is not a Lumenquill project package.");
}

// A byte changed in the archive after it was written (a bad copy, a failing disk) breaks the
// entry's checksum before its digest is ever compared: it is still damaged media, and nothing
// stays.
TEST_F(PackageImport, BytesDamagedAfterPackingAreDamagedMedia) {
  const std::string bytes = "media bytes";
  const fs::path path = dir_.path() / "copied.lumenquill";
  write_archive(path,
                {{"project.json", "{}"},
                 {"media/1/a", bytes},
                 {"manifest.json", manifest_of({{"media/1/a", bytes.size(), sha256_hex(bytes)}})}});
  std::string zip = test::read_file_text(path);
  const auto at = zip.find(bytes);
  ASSERT_NE(at, std::string::npos);
  zip[at + 6] = 'z';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
  EXPECT_EQ(outcome_of(unpack(path)), "Damaged media in the package: media/1/a");
  EXPECT_TRUE(root_is_empty());
}

// A referenced source whose unpacked path would pass 260 UTF-16 units lands as "source-<i>.<ext>"
// in the folder's "media"; one at the limit, and a long file the project names nowhere as a
// source, keep their own names. A later entry that already holds that short name is refused.
TEST_F(PackageImport, LongSourcePathsAreShortenedWithoutMeetingAnotherEntry) {
  // The import root padded to about 60 characters, so that the entry names below fit the rule.
  const std::size_t plain = (dir_.path() / "imported-projects").string().size();
  const fs::path root =
      dir_.path() / std::string(plain < 59 ? 59 - plain : 1, 'r') / "imported-projects";
  // <root>/.tmpXXXXXX/<entry>: the root, 12 characters, then the entry.
  const auto entry_of_length = [&](std::size_t units, std::string_view dir) {
    const std::size_t entry = units - root.string().size() - 12;
    const std::string head = "media/" + std::string(dir) + "/";
    return head + std::string(entry - head.size() - 4, 'x') + ".mp4";
  };
  const std::string over = entry_of_length(261, "1");
  const std::string at_limit = entry_of_length(260, "2");
  const std::string unreferenced = entry_of_length(261, "3");
  const std::string project = R"({"transcript":{"sources":[{"sourcePath":")" + over +
                              R"("},{"sourcePath":")" + at_limit + R"("}]}})";
  const std::string bytes = "media bytes";
  const auto archive = [&](const std::vector<std::string>& names) {
    std::vector<RawEntry> entries = {{"project.json", project}};
    std::vector<PackageEntry> assets;
    for (const std::string& name : names) {
      entries.push_back({name, bytes});
      assets.push_back({name, bytes.size(), sha256_hex(bytes)});
    }
    entries.push_back({"manifest.json", manifest_of(assets)});
    const fs::path path = dir_.path() / "long.lumenquill";
    write_archive(path, entries);
    return path;
  };

  const auto imported =
      unpack_package(archive({over, at_limit, unreferenced}), root, canceled_, nullptr);
  ASSERT_TRUE(imported) << imported.error();
  const ImportResult& result = imported.value();
  EXPECT_EQ(result.paths.at(over), result.directory + "/media/source-0.mp4");
  EXPECT_EQ(result.paths.at(at_limit), result.directory + "/" + at_limit);
  EXPECT_EQ(result.paths.at(unreferenced), result.directory + "/" + unreferenced);
  for (const auto& [entry, path] : result.paths)
    EXPECT_EQ(test::read_file_text(path), bytes) << entry;
  fs::remove_all(root);

  const auto refused =
      unpack_package(archive({over, "media/source-0.mp4"}), root, canceled_, nullptr);
  EXPECT_EQ(refused ? std::string("imported") : refused.error(),
            "Two files of this package would be unpacked to the same place.");
  EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root));
}

TEST_F(PackageImport, ArchivesThatWouldFillTheDiskAreRefusedBeforeAnythingIsWritten) {
  // Sizes the archive declares honestly are the only ones it can be held to: a thousand entries
  // of nearly 4 GiB each need more room than any test machine has.
  constexpr std::uint32_t kDeclared = 0xF0000000;
  std::vector<RawEntry> entries = {{"project.json", "{}"}};
  std::vector<PackageEntry> assets;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "media/" + std::to_string(i) + "/a.bin";
    entries.push_back({name, "tiny"});
    assets.push_back({name, kDeclared, sha256_hex("tiny")});
  }
  entries.push_back({"manifest.json", manifest_of(assets)});
  const fs::path huge = dir_.path() / "huge.lumenquill";
  write_archive(huge, entries);
  declare_media_sizes(huge, kDeclared);
  EXPECT_EQ(outcome_of(unpack(huge)), "There is not enough free space to import this package.");
  EXPECT_TRUE(root_is_empty());

  // An entry whose bytes run past what it declares ends the copy there.
  const std::string bytes(100'000, 'x');
  const fs::path longer = dir_.path() / "longer.lumenquill";
  write_archive(longer, {{"project.json", "{}"},
                         {"media/1/a", bytes},
                         {"manifest.json", manifest_of({{"media/1/a", 10, sha256_hex(bytes)}})}});
  declare_media_sizes(longer, 10);
  EXPECT_EQ(outcome_of(unpack(longer)), "A media file changed size during transfer.");
  EXPECT_TRUE(root_is_empty());
}

TEST_F(PackageImport, OnlyARegularFileIsReadAsAPackage) {
  // A FIFO nobody writes to would hold the import for ever.
  const fs::path fifo = dir_.path() / "fifo.lumenquill";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto imported = std::async(std::launch::async, [&] { return unpack(fifo); });
  if (imported.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release the import before failing, so the test ends.
    std::ofstream(fifo) << "x";
    FAIL() << "the import waited on a FIFO";
  }
  EXPECT_EQ(outcome_of(imported.get()), "This is not a Lumenquill project package.");
  fs::create_directory(dir_.path() / "folder.lumenquill");
  EXPECT_EQ(outcome_of(unpack(dir_.path() / "folder.lumenquill")),
            "This is not a Lumenquill project package.");
  EXPECT_TRUE(root_is_empty());
}

TEST_F(PackageImport, ACanceledImportLeavesNoFolder) {
  const std::string bytes = "media bytes";
  write_archive(dir_.path() / "p.lumenquill",
                {{"project.json", "{}"},
                 {"media/1/a", bytes},
                 {"manifest.json", manifest_of({{"media/1/a", bytes.size(), sha256_hex(bytes)}})}});
  canceled_ = true;
  EXPECT_EQ(unpack(dir_.path() / "p.lumenquill").error(), "Project transfer canceled.");
  EXPECT_TRUE(root_is_empty());
}

}  // namespace
}  // namespace lq
