// A test's own application data folder with the usage environment over it, and a clean process
// environment: every variable that switches usage statistics off or moves the endpoint is unset for
// the test (CI sets CI=true) and restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include "usage_stats/switches.h"

namespace lq::usage {
using Json = nlohmann::json;
}  // namespace lq::usage

namespace lq::usage::test {

inline constexpr std::array<const char*, 9> kUsageVariables = {"LUMENQUILL_DISABLE_USAGE_STATS",
                                                               "DO_NOT_TRACK",
                                                               "CI",
                                                               "CODEX_CI",
                                                               "CODEX_THREAD_ID",
                                                               "CODEX_SESSION_ID",
                                                               "CLAUDECODE",
                                                               "CURSOR_AGENT",
                                                               "LUMENQUILL_STATS_URL"};

class CleanEnvironment {
 public:
  CleanEnvironment() {
    for (const char* name : kUsageVariables) {
      if (const char* value = ::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  ~CleanEnvironment() {
    for (const char* name : kUsageVariables) {
      const auto it = saved_.find(name);
      if (it == saved_.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, it->second.c_str(), 1);
      }
    }
  }
  CleanEnvironment(const CleanEnvironment&) = delete;
  CleanEnvironment& operator=(const CleanEnvironment&) = delete;

 private:
  std::map<std::string, std::string> saved_;
};

class UsageTest : public ::testing::Test {
 protected:
  UsageTest()
      : env_{.stores = std::make_shared<KvStores>(data_.path(), [](const StoreChange&) {}),
             .data_dir = [folder = data_.path()] { return folder; },
             .arguments = {},
             .version = "1.9.0"} {}

  std::filesystem::path data() const { return data_.path(); }
  std::filesystem::path file(const std::string& name) const { return data_.path() / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A fresh store set over the same folder, as the next process would open it.
  UsageEnvironment next_process() const {
    UsageEnvironment next = env_;
    next.stores = std::make_shared<KvStores>(data_.path(), [](const StoreChange&) {});
    return next;
  }

  CleanEnvironment clean_;
  lq::test::TempDir data_{"lq-usage-"};
  UsageEnvironment env_;
};

}  // namespace lq::usage::test
