// The guarded file calls over real files: the bounded reader against links, FIFOs, devices and
// oversized files; temporaries that never open a planted name; the sweep of a dead writer's
// temporaries; the replacing write; the private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "folder_fixtures.h"
#include "os/files.h"
#include "os/process.h"
#include "temp_dir.h"

namespace lq::os {
namespace {

namespace fs = std::filesystem;
using test::dead_process_id;
using test::names_in;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ReadRegularFile, OnlyARegularFileWithinTheCap) {
  test::TempDir dir;
  write_text(dir / "small", "12345");
  write_text(dir / "big", std::string(1000, 'x'));
  fs::create_symlink(dir / "small", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");

  struct Case {
    std::string name;
    Links links;
    FileRead::Step failed;
    std::string text;  // what file_read_error_text says of a failure
  };
  const std::vector<Case> cases = {
      {"small", Links::no_follow, FileRead::Step::none, ""},
      {"link", Links::follow, FileRead::Step::none, ""},
      {"link", Links::no_follow, FileRead::Step::not_regular, "a link, which is not followed here"},
      {"zero", Links::follow, FileRead::Step::not_regular, "not a regular file"},
      {"zero", Links::no_follow, FileRead::Step::not_regular, "a link, which is not followed here"},
      {"fifo", Links::no_follow, FileRead::Step::not_regular, "not a regular file"},
      {"folder", Links::no_follow, FileRead::Step::not_regular, "Is a directory (os error 21)"},
      {"big", Links::no_follow, FileRead::Step::too_large, "file too large"},
      {"missing", Links::no_follow, FileRead::Step::open, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    const FileRead read = read_regular_file(dir.path() / c.name, 999, c.links);
    EXPECT_EQ(read.failed, c.failed) << c.name;
    if (c.failed == FileRead::Step::none) {
      EXPECT_EQ(read.bytes, "12345") << c.name;
    } else {
      EXPECT_EQ(file_read_error_text(read), c.text) << c.name;
      EXPECT_TRUE(read.bytes.empty()) << c.name;
    }
  }
  EXPECT_TRUE(read_regular_file(dir.path() / "missing", 10).missing());
  EXPECT_EQ(read_regular_file(dir.path() / "big", 1000).bytes.size(), 1000u);
}

TEST(TemporaryFiles, NeverOpenAPlantedNameAndEachIsNew) {
  test::TempDir dir;
  write_text(dir / "victim", "keep");
  const TemporaryFile first = create_temporary_file(dir.path(), "store.json", 0600);
  ASSERT_EQ(first.error, 0);
  const TemporaryFile second = create_temporary_file(dir.path(), "store.json", 0600);
  ASSERT_EQ(second.error, 0);
  EXPECT_NE(first.path, second.path);
  const std::string prefix = "store.json." + std::to_string(own_process_id()) + ".";
  for (const fs::path& path : {first.path, second.path}) {
    const std::string name = path.filename().string();
    EXPECT_TRUE(name.starts_with(prefix) && name.ends_with(".part")) << name;
    EXPECT_EQ(file_facts(path).mode, 0600u);
  }
  // A write through a link planted at the guessed name of the old form lands nowhere.
  fs::create_symlink(dir / "victim", dir / ("store." + std::to_string(own_process_id()) + ".part"));
  EXPECT_TRUE(replace_file(dir.path() / "store.json", "new").ok());
  EXPECT_EQ(read_text(dir / "victim"), "keep");
  EXPECT_EQ(read_text(dir / "store.json"), "new");
}

TEST(SweepStaleTemporaries, RemovesOnlyThoseOfEndedProcesses) {
  test::TempDir dir;
  const std::string dead = std::to_string(dead_process_id());
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(own_process_id());
  write_text(dir / "victim", "keep");
  for (const std::string& name :
       {"analysis.json." + dead + ".0123abcd.part", "analysis." + dead + ".part",
        "analysis.json." + alive + ".0123abcd.part", "analysis.json." + own + ".0123abcd.part",
        "analysis.json.x" + dead + ".part", "analysis.json." + dead + "x.part",
        "inspection.json." + dead + ".00.part", std::string("analysis.json")}) {
    write_text(dir / name, "x");
  }
  fs::create_symlink(dir / "victim", dir / ("analysis.json." + dead + ".ff.part"));
  fs::create_directory(dir / ("analysis.json." + dead + ".dir.part"));

  sweep_stale_temporaries(dir.path(), "analysis.json");
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{
                "victim", "analysis.json." + alive + ".0123abcd.part",
                "analysis.json." + own + ".0123abcd.part", "analysis.json.x" + dead + ".part",
                "analysis.json." + dead + "x.part", "inspection.json." + dead + ".00.part",
                "analysis.json", "analysis.json." + dead + ".dir.part"}));
  EXPECT_EQ(read_text(dir / "victim"), "keep");

  // Several names in one listing: a dead writer's temporaries of each, and only of those.
  for (const std::string& name : {"a.jpg." + dead + ".01.part", "b.jpg." + dead + ".02.part",
                                  "c.jpg." + dead + ".03.part", "b.jpg." + alive + ".04.part"}) {
    write_text(dir / name, "x");
  }
  sweep_stale_temporaries(dir.path(), std::vector<std::string>{"a.jpg", "b.jpg"});
  const std::set<std::string> left = names_in(dir.path());
  EXPECT_FALSE(left.contains("a.jpg." + dead + ".01.part"));
  EXPECT_FALSE(left.contains("b.jpg." + dead + ".02.part"));
  EXPECT_TRUE(left.contains("c.jpg." + dead + ".03.part"));
  EXPECT_TRUE(left.contains("b.jpg." + alive + ".04.part"));
  EXPECT_TRUE(left.contains("inspection.json." + dead + ".00.part"));
}

TEST(ReplaceFile, SweepsADeadWritersTemporaryUnlessToldNot) {
  test::TempDir dir;
  const std::string left = "picture.jpg." + std::to_string(dead_process_id()) + ".0123abcd.part";
  write_text(dir / left, "x");
  ASSERT_TRUE(replace_file(dir.path() / "picture.jpg", "one", Replace::existing, 0644, Flush::none,
                           Sweep::none)
                  .ok());
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{left, "picture.jpg"}));
  ASSERT_TRUE(
      replace_file(dir.path() / "picture.jpg", "two", Replace::existing, 0644, Flush::none).ok());
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"picture.jpg"}));
  EXPECT_EQ(read_text(dir / "picture.jpg"), "two");
}

TEST(ReplaceFile, ReplacesALinkRatherThanWritingThroughIt) {
  test::TempDir dir;
  write_text(dir / "outside", "keep");
  fs::create_symlink(dir / "outside", dir / "target");
  ASSERT_TRUE(replace_file(dir.path() / "target", "new").ok());
  EXPECT_FALSE(fs::is_symlink(dir.path() / "target"));
  EXPECT_EQ(read_text(dir / "target"), "new");
  EXPECT_EQ(read_text(dir / "outside"), "keep");

  const FileReplace refused = replace_file(dir.path() / "target", "other", Replace::only_missing);
  EXPECT_EQ(refused.failed, FileReplace::Step::rename);
  EXPECT_EQ(refused.error, EEXIST);
  EXPECT_EQ(read_text(dir / "target"), "new");
  EXPECT_TRUE(replace_file(dir.path() / "fresh", "made", Replace::only_missing).ok());
  EXPECT_EQ(read_text(dir / "fresh"), "made");

  const FileReplace missing_folder = replace_file(dir.path() / "none" / "f", "x");
  EXPECT_EQ(missing_folder.failed, FileReplace::Step::create);
  EXPECT_EQ(missing_folder.error, ENOENT);
  // Nothing but the files themselves is left behind.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"outside", "target", "fresh"}));
}

TEST(PrivateFolder, MadeForTheUserAloneAndNeverThroughALink) {
  test::TempDir dir;
  const fs::path made = dir.path() / "a" / "b";
  ASSERT_EQ(make_private_folder(made), 0);
  EXPECT_EQ(file_facts(made).mode, 0700u);
  fs::permissions(made, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  ASSERT_EQ(make_private_folder(made), 0);
  EXPECT_EQ(file_facts(made).mode, 0700u) << "an existing open folder is tightened";

  fs::create_directory(dir.path() / "elsewhere");
  fs::permissions(dir.path() / "elsewhere", fs::perms::all);
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "linked");
  EXPECT_EQ(make_private_folder(dir.path() / "linked"), ENOTDIR);
  EXPECT_EQ(file_facts(dir.path() / "elsewhere").mode, 0777u);
  write_text(dir / "file", "x");
  EXPECT_EQ(make_private_folder(dir.path() / "file"), ENOTDIR);
}

// Whoever owns the folder can fill it: another user's folder is refused, and so is another user's
// file where only the user's own is taken. Changing a file's owner needs root, as the tests run.
TEST(PrivateFolder, AnotherUsersFolderOrFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing an owner needs root";
  test::TempDir dir;
  const fs::path theirs = dir.path() / "theirs";
  fs::create_directory(theirs);
  fs::permissions(theirs, fs::perms::all);
  ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
  EXPECT_EQ(make_private_folder(theirs), EPERM);
  EXPECT_EQ(file_facts(theirs).mode, 0777u) << "another user's folder is left as it is";

  write_text(dir / "forged", "{}");
  ASSERT_EQ(::chown((dir.path() / "forged").c_str(), 4242, 4242), 0);
  EXPECT_TRUE(read_regular_file(dir.path() / "forged", 64).ok());
  const FileRead refused =
      read_regular_file(dir.path() / "forged", 64, Links::no_follow, Owner::self);
  EXPECT_EQ(refused.failed, FileRead::Step::open);
  EXPECT_EQ(refused.error, EPERM);
  write_text(dir / "mine", "{}");
  EXPECT_TRUE(read_regular_file(dir.path() / "mine", 64, Links::no_follow, Owner::self).ok());
}

// An ended process counts as ended before it is reaped, and an id taken by a later process
// is not the process it named.
TEST(ProcessState, TellsARunningProcessFromAnEndedOneAndFromALaterOneWithItsId) {
  const auto own = process_identity(own_process_id());
  ASSERT_TRUE(own);
  EXPECT_EQ(process_state(*own), ProcessState::running);
  ProcessIdentity later = *own;
  later.start += 1;
  EXPECT_EQ(process_state(later), ProcessState::ended);
  ProcessIdentity elsewhere = *own;
  elsewhere.id_space += 1;
  EXPECT_EQ(process_state(elsewhere), ProcessState::unknown);

  const JobChild child = start_job_program("/bin/sleep", {"60"});
  ASSERT_EQ(child.start_error, 0);
  const auto sleeper = process_identity(static_cast<std::uint32_t>(child.pid));
  ASSERT_TRUE(sleeper);
  EXPECT_EQ(process_state(*sleeper), ProcessState::running);
  ASSERT_EQ(kill_process(child.pid), 0);
  // The kill lands at once, but the state shown turns a moment later.
  for (int tries = 0; tries < 200 && process_state(*sleeper) == ProcessState::running; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(process_state(*sleeper), ProcessState::ended) << "killed, not yet reaped";
  EXPECT_EQ(process_identity(static_cast<std::uint32_t>(child.pid)), std::nullopt);
  reap_child(child.pid);
  EXPECT_EQ(process_state(*sleeper), ProcessState::ended) << "reaped";
  EXPECT_EQ(process_state(ProcessIdentity{.id = dead_process_id(), .id_space = own->id_space}),
            ProcessState::ended);
}

TEST(ProcessExists, TellsARunningProcessFromAnEndedOne) {
  EXPECT_TRUE(process_exists(own_process_id()));
  EXPECT_TRUE(process_exists(1));
  EXPECT_FALSE(process_exists(dead_process_id()));
  EXPECT_FALSE(process_exists(0));
  EXPECT_FALSE(process_exists(4'000'000'000u));
}

}  // namespace
}  // namespace lq::os
