// The core's project list over a folder of large projects, beside `cat` reading the same files
// whole as the baseline, both in one run on a warm page cache. The list reads only each file's
// summary prefix, so it must stay well under the baseline; the program fails when it does not.
//   project_metadata [google benchmark flags]
// LQ_BENCH_PROJECTS and LQ_BENCH_PROJECT_MB set the folder (default 2,000 files of 2 MB; with
// CI=true a short smoke pass of 20 files).
#include "lib/project_metadata.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/command_table.h"
#include "temp_dir.h"

extern char** environ;

namespace {

std::size_t env_count(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::stoul(value);
}

// A folder of project files as the pages write them: the summary keys, then a large transcript.
class ProjectFolder {
 public:
  ProjectFolder(std::size_t count, std::size_t bytes) {
    std::string words = "[";
    while (words.size() < bytes) {
      words += R"({"id":"w)" + std::to_string(words.size()) +
               R"(","text":"hello","start":1.25,"end":1.5},)";
    }
    words.back() = ']';
    for (std::size_t i = 0; i < count; ++i) {
      const std::string id = "lq" + std::to_string(i);
      const auto path = dir_.path() / (id + ".json");
      std::ofstream out(path, std::ios::binary);
      out << R"({"id":")" << id << R"(","name":"Project )" << i
          << R"(","createdAt":1700000000000,"updatedAt":1700000000500,"version":5,)"
          << R"("transcript":{"words":)" << words << "}}";
      if (!out) throw std::runtime_error("could not write the bench folder");
      paths_.push_back(path.string());
    }
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  const std::vector<std::string>& files() const { return paths_; }

 private:
  lq::test::TempDir dir_{"lq-bench-projects-"};
  std::vector<std::string> paths_;
};

ProjectFolder* folder = nullptr;

void cat_all(const std::vector<std::string>& files) {
  std::vector<char*> argv{const_cast<char*>("cat")};
  for (const auto& file : files) argv.push_back(const_cast<char*>(file.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("could not start cat");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cat failed");
}

void BM_CatWholeFiles(benchmark::State& state) {
  for (auto _ : state) cat_all(folder->files());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * folder->files().size()));
}

void BM_ProjectListMetadata(benchmark::State& state) {
  const unsigned processors = lq::available_logical_cores();
  for (auto _ : state) {
    auto entries = lq::scan_projects_folder(folder->path(), processors, [](std::string_view) {});
    if (!entries || entries.value().size() != folder->files().size()) {
      state.SkipWithError("the list did not hold every project");
      break;
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * folder->files().size()));
}

// Keeps each benchmark's mean time so the two can be compared after the run.
class Compare : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) failed = true;
      const double seconds = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_CatWholeFiles") cat = seconds;
      if (run.run_name.function_name == "BM_ProjectListMetadata") list = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double cat = 0;
  double list = 0;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool ci = std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true";
  const std::size_t count = env_count("LQ_BENCH_PROJECTS", ci ? 20 : 2000);
  const std::size_t megabytes = env_count("LQ_BENCH_PROJECT_MB", 2);
  ProjectFolder projects(count, megabytes * 1024 * 1024);
  folder = &projects;
  cat_all(projects.files());  // warm the page cache for both

  benchmark::RegisterBenchmark("BM_CatWholeFiles", BM_CatWholeFiles)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_ProjectListMetadata", BM_ProjectListMetadata)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  Compare reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  if (reporter.failed || reporter.cat <= 0 || reporter.list <= 0) return 1;
  const double ratio = reporter.list / reporter.cat;
  std::printf("project_list_metadata over %zu files of %zu MB: %.3f of cat's time\n", count,
              megabytes, ratio);
  // "Well under" the baseline: at most a quarter of the time cat needs to read the files whole.
  return ratio <= 0.25 ? 0 : 1;
}
