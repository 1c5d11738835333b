#include "cutout/local_jobs.h"

#include <algorithm>
#include <cmath>

#include "os/process.h"
#include "os_error.h"
#include "platform/child_priority.h"
#include "speech/worker_link.h"

namespace lq::cutout {
namespace {

// Kills the worker, or its process group, unless it was already reaped. Under the job's lock.
void stop_worker(RunningJob& job, bool group) {
  if (job.ended || job.pid <= 0) return;
  if (group) os::kill_process_group(job.pid);
  os::kill_process(job.pid);
}

}  // namespace

std::optional<JobLine> parse_job_line(std::string_view line) {
  const Json value = Json::parse(line.begin(), line.end(), nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  const auto& name = type->get_ref<const std::string&>();
  if (name == "progress") {
    const auto fraction = value.find("fraction");
    if (fraction == value.end() || !fraction->is_number()) return std::nullopt;
    return ProgressLine{fraction->get<double>()};
  }
  if (name == "error") {
    const auto message = value.find("message");
    if (message == value.end() || !message->is_string()) return std::nullopt;
    return ErrorLine{message->get<std::string>()};
  }
  if (name == "done") return DoneLine{};
  return std::nullopt;
}

bool is_valid_job_id(std::string_view id) {
  if (id.empty() || id.size() > 128 || id.find("..") != std::string_view::npos) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

void JobRegistry::stop_all() {
  const std::scoped_lock lock(jobs_mutex);
  for (auto& [id, job] : jobs) {
    const std::scoped_lock job_lock(job->lock);
    stop_worker(*job, true);
  }
}

Result<void> run_local_job(JobRegistry& registry, const JobKind& kind, const JobHost& host,
                           const std::string& job_id, const std::filesystem::path& worker,
                           const std::vector<std::string>& args) {
  auto job = std::make_shared<RunningJob>();
  FileDescriptor output{-1};
  {
    const std::scoped_lock lock(registry.jobs_mutex);
    {
      const std::scoped_lock canceled_lock(registry.canceled_mutex);
      if (registry.canceled.erase(job_id) > 0) return Failure{kind.canceled};
    }
    os::JobChild child = os::start_job_program(worker, args);
    if (child.start_error != 0) {
      return Failure{kind.start_failed + os_error_text(child.start_error)};
    }
    if (const auto lowered = lower_child_priority(static_cast<std::uint32_t>(child.pid));
        !lowered) {
      host.warn(kind.log_prefix + " could not lower priority: " + lowered.error());
    }
    job->pid = child.pid;
    output = std::move(child.output);
    registry.jobs[job_id] = job;
  }

  bool done = false;
  bool emit_warned = false;
  std::optional<std::string> last_error;
  bool read_failed = false;
  speech::WorkerLineReader reader(output.get());
  for (;;) {
    auto outcome = reader.read_line();
    if (std::holds_alternative<speech::WorkerLineReader::EndOfStream>(outcome)) break;
    if (std::holds_alternative<speech::WorkerLineReader::ReadError>(outcome)) {
      read_failed = true;
      break;
    }
    const auto line = parse_job_line(std::get<std::string>(outcome));
    if (!line) continue;
    if (const auto* progress = std::get_if<ProgressLine>(&*line)) {
      if (!std::isfinite(progress->fraction)) continue;
      const Json payload{{"jobId", job_id}, {"fraction", std::clamp(progress->fraction, 0.0, 1.0)}};
      if (const auto sent = host.send_event(kind.progress_event, payload); !sent && !emit_warned) {
        emit_warned = true;
        host.warn(kind.log_prefix + " progress emit failed: " + sent.error());
      }
    } else if (const auto* error = std::get_if<ErrorLine>(&*line)) {
      last_error = error->message;
    } else {
      done = true;
    }
  }
  // A worker whose output can no longer be read may go on writing into a pipe nobody drains:
  // end it rather than wait for it without end.
  if (read_failed) {
    const std::scoped_lock job_lock(job->lock);
    stop_worker(*job, kind.stop_group);
  }
  output = FileDescriptor(-1);

  const os::ChildExit exit = os::wait_for_child_exit(job->pid);
  {
    const std::scoped_lock job_lock(job->lock);
    // Whatever the worker started and left behind goes with it.
    if (kind.stop_group) os::kill_process_group(job->pid);
    os::reap_child(job->pid);
    job->ended = true;
  }
  {
    const std::scoped_lock lock(registry.jobs_mutex);
    const auto it = registry.jobs.find(job_id);
    if (it != registry.jobs.end() && it->second == job) registry.jobs.erase(it);
  }
  if (exit.wait_error != 0) {
    return Failure{os_error_text(exit.wait_error)};
  }
  if (exit.exited && exit.exit_code == 0 && done) return {};
  return Failure{last_error.value_or(kind.unfinished)};
}

void cancel_local_job(JobRegistry& registry, const JobKind& kind, const std::string& job_id) {
  const std::scoped_lock lock(registry.jobs_mutex);
  if (const auto it = registry.jobs.find(job_id); it != registry.jobs.end()) {
    const std::scoped_lock job_lock(it->second->lock);
    stop_worker(*it->second, kind.stop_group);
    return;
  }
  if (!is_valid_job_id(job_id)) return;
  const std::scoped_lock canceled_lock(registry.canceled_mutex);
  registry.canceled.insert(job_id);
}

bool has_running_jobs(JobRegistry& registry) {
  const std::scoped_lock lock(registry.jobs_mutex);
  return !registry.jobs.empty();
}

}  // namespace lq::cutout
