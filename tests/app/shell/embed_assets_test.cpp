// The page generator, run as the build runs it: its output is compiled together with a small
// program that decompresses every entry back to disk, and the result is compared with the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "asset_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

int run(const std::string& command) {
  return std::system(command.c_str());
}

// Writes every table entry to <out>/files<path> and the script hashes, one a line, to
// <out>/hashes.txt; fails when an entry does not decompress to its recorded size or the keys are
// not sorted.
constexpr const char* kDumper = R"(
#include <brotli/decode.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "shell/app_assets.h"
int main(int, char** argv) {
  const std::filesystem::path out = argv[1];
  std::string_view previous;
  for (const auto& asset : lq::shell::embedded_assets()) {
    if (!previous.empty() && !(previous < asset.path)) return 3;
    previous = asset.path;
    std::string bytes(asset.size, '\0');
    std::size_t size = bytes.size();
    if (BrotliDecoderDecompress(asset.brotli.size(), reinterpret_cast<const uint8_t*>(asset.brotli.data()),
                                &size, reinterpret_cast<uint8_t*>(bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        size != asset.size) return 4;
    const auto file = out / ("files" + std::string(asset.path));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
  }
  std::ofstream hashes(out / "hashes.txt");
  for (const auto& hash : lq::shell::embedded_script_hashes()) hashes << hash << "\n";
  return 0;
}
)";

class EmbedAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(root_ / "dump.cpp") << kDumper; }

  // Runs the generator on `pages` and the compiled dumper on its output; returns the dump folder.
  fs::path embed_and_dump(const fs::path& pages) {
    const fs::path generated = root_ / "out" / "app_assets.cpp";
    EXPECT_EQ(run(std::string(LQ_EMBED_ASSETS_EXE) + " '" + pages.string() + "' '" +
                  generated.string() + "'"),
              0);
    const fs::path dumper = root_ / "dumper";
    EXPECT_EQ(run(std::string(LQ_CXX_COMPILER) + " -std=c++20 -O0 -w -I'" + LQ_SOURCE_DIR + "' '" +
                  generated.string() + "' '" + (root_ / "dump.cpp").string() +
                  "' -lbrotlidec -o '" + dumper.string() + "'"),
              0);
    const fs::path dump = root_ / "dump";
    fs::create_directories(dump / "files");
    EXPECT_EQ(run("'" + dumper.string() + "' '" + dump.string() + "'"), 0);
    return dump;
  }

  lq::test::TempDir temp_{"lq-embed-"};
  const fs::path& root_ = temp_.path();
};

std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files["/" + entry.path().lexically_relative(folder).generic_string()] = read(entry.path());
  }
  return files;
}

TEST_F(EmbedAssetsTest, EveryFileComesBackByteForByteWithTheHashOfEachScript) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  std::mt19937 random(7);
  std::string noise(3'000'000, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  // Texts that would read as trigraphs or end escapes early if the generator copied them as is.
  const std::string tricky = std::string(2, '?') + "=" + std::string(2, '?') + "/\"\\0\\1234";
  const fs::path pages = root_ / "dist";
  const std::map<std::string, std::string> files = {
      {"/index.html",
       "<!doctype html><html><head></head><body><div id=\"root\"></div></body></html>"},
      {"/assets/index-B3xk.js", "import './chunk.js';\nconsole.log(\"" + tricky + "\");\n"},
      {"/assets/worker-77.mjs", "self.onmessage = () => {};"},
      {"/assets/index-9a.css", "html,body{background:0 0}"},
      {"/assets/bytes.bin", every_byte + tricky + every_byte},
      {"/assets/font-Q1.woff2", noise},
      {"/assets/empty.txt", ""},
      {"/elements/a b \"quoted\".svg", "<svg/>"},
      {"/brand/nested/deep/icon.png", "\x89PNG\r\n\x1a\n"},
  };
  for (const auto& [path, bytes] : files) write(pages / path.substr(1), bytes);

  const fs::path dump = embed_and_dump(pages);

  EXPECT_EQ(tree(dump / "files"), files);
  // Script hashes in the order of the keys; styles and other files carry none.
  EXPECT_EQ(read(dump / "hashes.txt"),
            lq::shell::testing::policy_hash(files.at("/assets/index-B3xk.js")) + "\n" +
                lq::shell::testing::policy_hash(files.at("/assets/worker-77.mjs")) + "\n");
}

TEST_F(EmbedAssetsTest, TheSameFolderGivesTheSameSource) {
  const fs::path pages = root_ / "dist";
  for (int i = 0; i < 30; ++i)
    write(pages / "assets" / ("chunk-" + std::to_string(i) + ".js"),
          std::string(5000 + i, 'a' + i % 26));
  const fs::path first = root_ / "first.cpp";
  const fs::path second = root_ / "second.cpp";
  ASSERT_EQ(
      run(std::string(LQ_EMBED_ASSETS_EXE) + " '" + pages.string() + "' '" + first.string() + "'"),
      0);
  ASSERT_EQ(
      run(std::string(LQ_EMBED_ASSETS_EXE) + " '" + pages.string() + "' '" + second.string() + "'"),
      0);
  EXPECT_FALSE(read(first).empty());
  EXPECT_EQ(read(first), read(second));
}

TEST_F(EmbedAssetsTest, AMissingOrEmptyFolderGivesAnEmptyTable) {
  fs::create_directories(root_ / "empty");
  for (const fs::path& pages : {root_ / "missing", root_ / "empty"}) {
    SCOPED_TRACE(pages.string());
    const fs::path dump = embed_and_dump(pages);
    EXPECT_TRUE(tree(dump / "files").empty());
    EXPECT_EQ(read(dump / "hashes.txt"), "");
    fs::remove_all(dump);
  }
}

}  // namespace
