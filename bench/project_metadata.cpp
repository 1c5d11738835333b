// The core's project list over a folder of large projects, beside `cat` reading the same files
// whole as the baseline, both in one run on a warm page cache. The list reads only each file's
// summary prefix, so it must stay well under the baseline; the program fails when it does not.
//   project_metadata [google benchmark flags]
// LQ_BENCH_PROJECTS and LQ_BENCH_PROJECT_MB set the folder (default 2,000 files of 2 MB; with
// CI=true a short smoke pass of 20 files).
#include "projects/project_metadata.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseline.h"
#include "commands/command_table.h"
#include "platform/system_facts.h"
#include "rounds.h"
#include "temp_dir.h"

namespace {

using lq::bench::env_count;
using lq::bench::env_is;
using lq::bench::MedianTimes;
using lq::bench::run_program;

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
  std::vector<std::string> args{"cat", "--"};
  args.insert(args.end(), files.begin(), files.end());
  run_program(std::move(args));
}

void BM_CatWholeFiles(benchmark::State& state) {
  for (auto _ : state) cat_all(folder->files());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * folder->files().size()));
}

void BM_ProjectListMetadata(benchmark::State& state) {
  const unsigned processors = lq::platform::available_logical_cores();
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

}  // namespace

int main(int argc, char** argv) {
  const bool ci = env_is("CI", "true");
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
  std::vector<char*> args = lq::bench::interleaved_arguments(argc, argv);
  int arg_count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&arg_count, args.data());
  MedianTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double cat = reporter.of("BM_CatWholeFiles");
  const double list = reporter.of("BM_ProjectListMetadata");
  if (reporter.failed() || cat <= 0 || list <= 0) return 1;
  const double ratio = list / cat;
  std::printf("project_list_metadata over %zu files of %zu MB: %.3f of cat's time\n", count,
              megabytes, ratio);
  // "Well under" the baseline: at most a quarter of the time cat needs to read the files whole.
  return lq::bench::judge(ratio <= 0.25, "the project list at most 0.25x cat's time");
}
