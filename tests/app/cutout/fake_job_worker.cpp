// A worker of the test's script, for the ways a real one fails: started under any name, it reads
// "script.json" beside the name it was started by: {"lines": [text...], "longLine": bytes,
// "child": true, "hang": true, "exit": code}. It writes its process id to "pid" there, prints the
// lines, then a line of `longLine` bytes, starts a long-running child when asked (its id goes to
// "child-pid"), and hangs or exits.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

int main(int, char** argv) {
  const auto folder = std::filesystem::path(argv[0]).parent_path();
  std::ifstream in(folder / "script.json");
  const auto script = nlohmann::json::parse(in, nullptr, false);
  if (!script.is_object()) return 3;
  std::ofstream(folder / "pid") << ::getpid();
  for (const auto& line : script.value("lines", nlohmann::json::array())) {
    std::fputs((line.get<std::string>() + "\n").c_str(), stdout);
  }
  std::fflush(stdout);
  if (const auto size = script.value("longLine", 0); size > 0) {
    const std::string line(static_cast<std::size_t>(size), 'x');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (script.value("child", false)) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::ofstream(folder / "child-pid") << child;
  }
  if (script.value("hang", false)) {
    for (;;) ::pause();
  }
  return script.value("exit", 0);
}
