// Jobs of the speech worker that take their work on the command line (noise removal, background
// removal): the worker is started with the job's arguments, reports "progress", "error" and "done"
// lines on its standard output, and exits. One registry per kind of job holds the running workers
// by job id and remembers cancels that came before their job.
//
// A cancel never waits for a worker: it kills the worker (or its whole process group) and returns,
// and the job's own thread, which never holds a lock while it waits, reaps it. The worker is reaped
// only under its job lock, after it was seen to end, so a cancel can never signal a reused id.
//
// Lock order: `jobs_mutex` before `canceled_mutex`, and `jobs_mutex` before a job's own lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "result.h"

namespace lq::cutout {

using Json = nlohmann::json;

// One worker output line.
struct ProgressLine {
  double fraction = 0;
};
struct ErrorLine {
  std::string message;
};
struct DoneLine {};
using JobLine = std::variant<ProgressLine, ErrorLine, DoneLine>;

// A line of one JSON object with "type" "progress" (a numeric "fraction"), "error" (a string
// "message") or "done"; none for anything else.
std::optional<JobLine> parse_job_line(std::string_view line);

// 1 to 128 bytes of ASCII letters, digits, "-", "." and "_", without "..".
bool is_valid_job_id(std::string_view id);

// What differs between the kinds of job.
struct JobKind {
  std::string canceled;        // "Noise removal was canceled"
  std::string start_failed;    // "noise removal could not start: "
  std::string unfinished;      // "Noise removal stopped before it finished"
  std::string progress_event;  // "speech-denoise-progress"
  std::string log_prefix;      // "[speech-denoise]"
  // A cancel ends the worker's whole process group (the programs it started) rather than the
  // worker alone.
  bool stop_group = false;
};

struct RunningJob {
  std::mutex lock;
  std::int64_t pid = -1;
  bool ended = false;  // reaped: the id is no longer the worker's
};

struct JobRegistry {
  std::mutex jobs_mutex;
  std::unordered_map<std::string, std::shared_ptr<RunningJob>> jobs;
  std::mutex canceled_mutex;
  std::set<std::string> canceled;

  // Ends every running worker; the jobs' threads then finish as after a cancel.
  void stop_all();
  ~JobRegistry() { stop_all(); }
};

struct JobHost {
  // To every window; a failure is the error's text.
  std::function<Result<void>(const std::string& event, const Json& payload)> send_event;
  std::function<void(std::string_view line)> warn;
};

// Starts the worker with `args`, relays its progress and returns when it has ended: success when it
// wrote "done" and exited with 0, else its last "error" message or the kind's unfinished sentence.
// The caller has checked the job id.
Result<void> run_local_job(JobRegistry& registry, const JobKind& kind, const JobHost& host,
                           const std::string& job_id, const std::filesystem::path& worker,
                           const std::vector<std::string>& args);

// Stops the job's worker when it runs, else remembers a valid id for a job still to come.
void cancel_local_job(JobRegistry& registry, const JobKind& kind, const std::string& job_id);

bool has_running_jobs(JobRegistry& registry);

}  // namespace lq::cutout
