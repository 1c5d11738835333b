// Cold start of the application beside a bare Qt WebEngine page (bare_webengine_page): the time
// from starting the program until its window is mapped on the X display, each round in fresh
// home, data, config, cache and runtime folders, the two taking turns; the figures are medians.
// Needs an X display (scripts/bench runs it under xvfb-run).
//   cold_start <lumen_quill> <bare_webengine_page> [rounds]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "median.h"
#include "rounds.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The environment of one start: this one with its own folders in place of the user's.
std::vector<std::string> fresh_environment(const fs::path& root) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) env.push_back(text);
  }
  for (const char* name : {"home", "data", "config", "cache", "runtime"}) {
    fs::create_directories(root / name);
    fs::permissions(root / name, fs::perms::owner_all);
  }
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
  return env;
}

bool titled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool same = title == name;
  XFree(name);
  return same;
}

// Seconds from the program's start until a window titled `title` is mapped.
double time_to_window(const fs::path& program, const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("no X display (run under xvfb-run)");
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  lq::test::TempDir folders;
  std::vector<std::string> env = fresh_environment(folders.path());
  std::vector<char*> env_pointers;
  for (auto& entry : env) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  const auto started = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env_pointers.data()) != 0) {
    XCloseDisplay(display);
    throw std::runtime_error("could not start " + path);
  }
  double seconds = -1;
  while (seconds < 0 && Clock::now() - started < std::chrono::seconds(60)) {
    if (XPending(display) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && titled(display, event.xmap.window, title)) {
      seconds = std::chrono::duration<double>(Clock::now() - started).count();
    }
  }
  XCloseDisplay(display);
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  if (seconds < 0) throw std::runtime_error(path + " showed no window titled " + title);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <lumen_quill> <bare_webengine_page> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = lq::bench::rounds_of(argc > 3 ? std::atoi(argv[3]) : 7);
  try {
    std::vector<double> app;
    std::vector<double> bare;
    lq::bench::alternate(
        rounds, [&](int) { app.push_back(time_to_window(argv[1], "Lumenquill")); },
        [&](int) { bare.push_back(time_to_window(argv[2], "bare page")); });
    const double ours = lq::bench::median(app);
    const double baseline = lq::bench::median(bare);
    std::printf("%-34s %12s %12s %8s   (medians of %d alternating rounds)\n", "measure",
                "lumen_quill", "bare page", "ratio", rounds);
    std::printf("%-34s %10.1fms %10.1fms %8.2f\n", "cold start to the window shown", ours * 1e3,
                baseline * 1e3, ours / baseline);
    // The window is mapped at about the page's first paint, whose goal this is.
    return lq::bench::judge(ours / baseline <= 1.15, "window shown within 1.15x of the bare page");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cold_start: %s\n", e.what());
    return 1;
  }
  return 0;
}
