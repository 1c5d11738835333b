// The update commands through the command table, with a real cache folder, a local HTTPS server
// for the installer and the manifest, and real child processes for the install step.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/command_table.h"
#include "dispatch_test_support.h"
#include "https_test_server.h"
#include "platform/installer.h"
#include "platform/processes.h"
#include "temp_dir.h"
#include "update_signing.h"
#include "updates/update_check.h"
#include "updates/update_prep.h"

namespace lq {
namespace {

using test_support::Answer;
using test_support::error;
using test_support::invocation;
using test_support::RecordingChannel;
using test_support::RecordingResponder;
using test_support::result;
using test_support::ThreadRunner;

class UpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve_file("setup.exe", installer_);
    offered_ = UpdateHandle{.version = "1.9.1",
                            .url = server_.url("/setup.exe"),
                            .signature = test::update_signer().sign(
                                installer_, test::UpdateSigner::comment_for("1.9.1")),
                            .notes = "Faster exports",
                            .date = std::nullopt};
    env_->cache = cache_;
    env_->cache_dir = [this] { return folder_; };
    env_->pubkey = test::update_signer().public_key();
    env_->check = [this] { return offered_; };
    env_->download.ca_file = server_.ca_file();
    env_->stop_install_folder_processes = [this] {
      ++stops_;
      return std::size_t{0};
    };
    env_->install = [this](const UpdateHandle& update, const std::string& bytes, bool restart) {
      installs_.push_back({update.version, bytes, restart});
      if (install_failure_) throw UpdateError(*install_failure_);
    };
    register_update_commands(router_, env_);
  }

  Answer call(const std::string& command, Json args, const std::string& label = "main") {
    auto responder = std::make_shared<RecordingResponder>();
    auto call = invocation(command, std::move(args), responder, label);
    call.open_channel = [this](const Json&) { return channel_; };
    EXPECT_TRUE(router_.handle_invoke(std::move(call)));
    return responder->wait(std::chrono::seconds(30)).value_or(error("no answer"));
  }
  Answer download(const std::string& version = "1.9.1") {
    return call("update_download", {{"version", version}, {"onProgress", {{"__lqChannel", 1}}}});
  }
  Answer install(const std::string& version, bool restart = true,
                 const std::string& label = "main") {
    return call("update_install", {{"version", version}, {"restart", restart}}, label);
  }
  std::optional<std::string> ready_version() {
    const std::lock_guard lock(cache_->ready_mutex);
    return cache_->ready ? std::optional(cache_->ready->version) : std::nullopt;
  }

  struct Install {
    std::string version, bytes;
    bool restart;
  };
  test::TempDir dir_;
  test::HttpsTestServer server_{dir_.path() / "server"};
  std::filesystem::path folder_ = dir_.path() / "updates";
  std::string installer_ = std::string(300'000, 'i') + "end";
  std::optional<UpdateHandle> offered_;
  std::shared_ptr<UpdateCache> cache_ = std::make_shared<UpdateCache>();
  std::shared_ptr<UpdateEnvironment> env_ = std::make_shared<UpdateEnvironment>();
  std::shared_ptr<RecordingChannel> channel_ = std::make_shared<RecordingChannel>();
  CommandRouter router_{std::make_shared<ThreadRunner>()};
  int stops_ = 0;
  std::vector<Install> installs_;
  std::optional<std::string> install_failure_;
};

TEST_F(UpdateCommands, ADownloadReportsProgressAndMakesTheUpdateReady) {
  EXPECT_EQ(download(), result(nullptr));
  EXPECT_EQ(ready_version(), "1.9.1");
  const auto messages = channel_->messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), (Json{{"downloaded", 0}, {"total", installer_.size()}}));
  EXPECT_EQ(messages.back(),
            (Json{{"downloaded", installer_.size()}, {"total", installer_.size()}}));
  EXPECT_FALSE(cache_->downloading);
}

TEST_F(UpdateCommands, ADownloadNeedsTheOfferThePageWasShown) {
  EXPECT_EQ(download("1.9.0"),
            error("Version 1.9.1 is now on offer instead. Check for updates again."));
  offered_.reset();
  EXPECT_EQ(download(), error("That update is no longer on offer. Check for updates again."));
  env_->check = []() -> std::optional<UpdateHandle> { throw UpdateError("timed out"); };
  EXPECT_EQ(download(), error("Couldn't check for updates: timed out"));
  cache_->downloading = true;
  EXPECT_EQ(download(), error("The update is already downloading"));
  EXPECT_TRUE(cache_->downloading);
  cache_->downloading = false;
  env_->pubkey.clear();
  env_->check = [this] { return offered_; };
  offered_ = UpdateHandle{.version = "1.9.1", .url = server_.url("/setup.exe"), .signature = "s"};
  EXPECT_EQ(download(), error("This build has no update key"));
  EXPECT_FALSE(std::filesystem::exists(folder_));
  EXPECT_FALSE(cache_->downloading);
}

TEST_F(UpdateCommands, InstallHandsTheVerifiedInstallerOverOnlyFromTheMainWindow) {
  ASSERT_EQ(download(), result(nullptr));
  EXPECT_EQ(install("1.9.1", true, "recorder"),
            error("Only the main window can install an update"));
  EXPECT_EQ(call("stop_install_folder_processes", Json::object(), "recorder"),
            error("Only the main window can prepare an update"));
  EXPECT_EQ(install("1.9.2"), error("Download the update first."));
  EXPECT_EQ(ready_version(), "1.9.1");
  EXPECT_EQ(stops_, 0);

  install_failure_ = "could not start the installer";
  EXPECT_EQ(install("1.9.1"), error("could not start the installer"));
  EXPECT_EQ(ready_version(), "1.9.1");
  install_failure_.reset();
  EXPECT_EQ(install("1.9.1", false), result(nullptr));
  EXPECT_EQ(ready_version(), std::nullopt);
  ASSERT_EQ(installs_.size(), 2u);
  EXPECT_EQ(installs_[1].bytes, installer_);
  EXPECT_FALSE(installs_[1].restart);
  EXPECT_EQ(stops_, 2);
  EXPECT_EQ(install("1.9.1"), error("Download the update first."));
}

TEST_F(UpdateCommands, AnInstallerChangedAfterItsDownloadIsRefused) {
  ASSERT_EQ(download(), result(nullptr));
  std::ofstream(folder_ / "installer.exe", std::ios::binary | std::ios::app) << "tampered";
  const Answer refused = install("1.9.1");
  ASSERT_EQ(refused.index(), 1u);
  EXPECT_TRUE(std::get<1>(refused).starts_with("The update failed its signature check: "));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "installer.exe"));
  EXPECT_TRUE(installs_.empty());
  EXPECT_EQ(install("1.9.1"), error("Download the update first."));
}

TEST_F(UpdateCommands, BackgroundWorkHoldsAnInstallBack) {
  EXPECT_EQ(call("update_background_work_running", Json::object()), result(false));
  bool denoise_asked = false;
  env_->background_work = {[] { return true; }, [&] { return denoise_asked = true; }};
  EXPECT_EQ(call("update_background_work_running", Json::object()), result(true));
  EXPECT_FALSE(denoise_asked);
}

TEST(RecordingStatus, AnswersWhetherATakeRuns) {
  CommandRouter router(nullptr);
  const auto active = std::make_shared<std::atomic<bool>>(false);
  register_recording_status_command(router, active);
  const auto status = [&] {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router.handle_invoke(invocation("recording_status", Json::object(), responder)));
    return responder->answers().at(0);
  };
  EXPECT_EQ(status(), result(false));
  *active = true;
  EXPECT_EQ(status(), result(true));
}

TEST(UpdateCheck, OffersOnlyANewerVersion) {
  test::TempDir dir;
  test::HttpsTestServer server(dir.path());
  const auto settings = [&](const std::string& running) {
    return UpdateCheckSettings{.endpoint = server.url("/updates/latest.json"),
                               .running_version = running,
                               .ca_file = server.ca_file()};
  };
  server.set_routes({{"/updates/latest.json",
                      {{{"body", R"({"version":"1.10.0","notes":"n","pub_date":"2026-12-01",
                                    "url":"https://x.test/s.exe","signature":"c2ln"})"}}}}});
  const auto offered = check_for_update(settings("1.9.0"));
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->version, "1.10.0");
  EXPECT_EQ(offered->url, "https://x.test/s.exe");
  EXPECT_EQ(offered->signature, "c2ln");
  EXPECT_EQ(offered->notes, "n");
  EXPECT_EQ(offered->date, "2026-12-01");
  EXPECT_FALSE(check_for_update(settings("1.10.0")));

  const auto failure = [&](const nlohmann::json& answer) -> std::string {
    server.set_routes({{"/updates/latest.json", {answer}}});
    try {
      check_for_update(settings("1.9.0"));
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  };
  EXPECT_EQ(failure({{"status", 503}, {"body", "busy"}}), "the update server answered 503");
  EXPECT_EQ(failure({{"body", "[1]"}}), "the update manifest is not a JSON object");
  EXPECT_EQ(failure({{"body", R"({"version":"2.0.0","url":"u"})"}}),
            "the update manifest has no text \"signature\"");
  EXPECT_EQ(failure({{"body", "{\"version\"\n\"2.0.0\" }"}}),
            "the update manifest is not JSON: syntax error while parsing object separator - "
            "unexpected string literal; expected ':' at line 2 column 7");
}

TEST(UpdateCheck, ReadsTheManifestOnlyOverHttps) {
  test::TempDir dir;
  test::HttpsTestServer server(dir.path());
  server.set_routes(
      {{"/updates/latest.json", {{{"body", R"({"version":"1.10.0","url":"https://x.test/s.exe",
                                    "signature":"c2ln"})"}}}}});
  const auto check = [&](const std::string& endpoint) -> std::string {
    try {
      static_cast<void>(check_for_update(UpdateCheckSettings{
          .endpoint = endpoint, .running_version = "1.9.0", .ca_file = server.ca_file()}));
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  };
  const std::string http =
      "http://127.0.0.1:" + std::to_string(server.port()) + "/updates/latest.json";
  EXPECT_EQ(check(http), "the update manifest must be read over HTTPS");
  EXPECT_EQ(check("ftp://127.0.0.1/updates/latest.json"),
            "the update manifest must be read over HTTPS");
  EXPECT_FALSE(check("not an address").empty());
  // Nothing was asked of the server before the address was refused.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(check(server.url("/updates/latest.json")), "");
}

// A program that the test can find by its path in /proc: a copy of sleep under the given name.
class Sleeper {
 public:
  Sleeper(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file("/bin/sleep", path);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(path.c_str(), path.c_str(), "30", nullptr);
      ::_exit(127);
    }
    // The scan finds a process by the program it runs, so wait until the exec has happened: a busy
    // machine can take far longer than any fixed pause.
    const auto exe = std::filesystem::path("/proc") / std::to_string(pid_) / "exe";
    const auto program = std::filesystem::canonical(path);
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (std::filesystem::read_symlink(exe, ec) == program) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Sleeper() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Whether the process was ended by a signal (and reaped).
  bool killed() {
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return WIFSIGNALED(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool alive() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  pid_t pid_ = -1;
};

TEST(StopInstallFolderProcesses, StopsOnlyTheApplicationsOwnProgramsInItsFolder) {
  test::TempDir dir;
  const auto app = dir.path() / "app";
  Sleeper sidecar(app / "binaries" / "ffmpeg");
  Sleeper worker(app / "offline-speech-host");
  Sleeper self(app / "lumen_quill");
  Sleeper other_instance(app / "old" / "lumen_quill");
  Sleeper unrelated(app / "editor");
  Sleeper sibling(dir.path() / "app2" / "ffmpeg");

  std::vector<std::string> warnings;
  const std::size_t stopped =
      stop_install_folder_processes(app / "lumen_quill", self.pid(), platform::SystemProcesses(),
                                    [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(stopped, 3u);
  EXPECT_TRUE(sidecar.killed());
  EXPECT_TRUE(worker.killed());
  EXPECT_TRUE(other_instance.killed());
  EXPECT_TRUE(self.alive());
  EXPECT_TRUE(unrelated.alive());
  EXPECT_TRUE(sibling.alive());
  EXPECT_EQ(warnings,
            std::vector<std::string>{"[updates] stopped 3 process(es) left in the install folder"});
}

TEST(RunInstaller, RunsTheVerifiedBytesInPassiveMode) {
  test::TempDir dir;
  const auto record = dir.path() / "arguments";
  const std::string script = "#!/bin/sh\necho \"$@\" > '" + record.string() + ".part'\nmv '" +
                             record.string() + ".part' '" + record.string() + "'\n";
  platform::run_installer(dir.path(), script, true);
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(test::read_text(record), "/passive /relaunch\n");
  ::waitpid(-1, nullptr, WNOHANG);
}

}  // namespace
}  // namespace lq
