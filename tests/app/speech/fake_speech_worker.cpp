// A speech worker for the error paths of the worker link: it plays the script "fake-worker.json"
// found beside its models folder. The script holds "ready" (the first line, written as given;
// absent: nothing is written), "answers" (per request method, the lines written for each request,
// with "{id}" replaced by the request's id) and "hugeLine" (a number of bytes written as one line
// without its end after the ready line). Every start appends the worker's process id to
// "starts" beside the script.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  std::filesystem::path models;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--models") models = argv[i + 1];
  }
  const auto folder = models.parent_path();
  std::ofstream(folder / "starts", std::ios::app) << ::getpid() << "\n";
  std::ifstream script_file(folder / "fake-worker.json");
  const auto script = nlohmann::json::parse(script_file, nullptr, false);
  if (script.is_discarded()) return 3;
  if (script.contains("ready"))
    std::cout << script["ready"].get<std::string>() << "\n" << std::flush;
  if (script.contains("hugeLine")) {
    std::cout << std::string(script["hugeLine"].get<std::size_t>(), 'x') << std::flush;
  }
  for (std::string line; std::getline(std::cin, line);) {
    const auto request = nlohmann::json::parse(line, nullptr, false);
    const std::string method = request.value("method", "");
    const std::string id = request.value("id", "");
    if (!script.contains("answers") || !script["answers"].contains(method)) continue;
    for (const auto& answer : script["answers"][method]) {
      std::string text = answer.get<std::string>();
      for (auto at = text.find("{id}"); at != std::string::npos; at = text.find("{id}")) {
        text.replace(at, 4, id);
      }
      std::cout << text << "\n" << std::flush;
    }
  }
  return 0;
}
