// Runs the core's recording checks on command lines built elsewhere (the pages' builders under
// their tests): reads a JSON list of {ffmpegArgs, outputPath, allowed} on standard input and
// writes a JSON list with, per entry, null when the request passes or the sentence that refuses it.
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "recording/recording_checks.h"

int main() {
  using nlohmann::json;
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  const json requests = json::parse(input, nullptr, false);
  if (!requests.is_array()) {
    std::cerr << "expected a JSON list of requests\n";
    return 2;
  }
  json answers = json::array();
  for (const json& entry : requests) {
    lq::recording::StartRequest request;
    request.ffmpeg_args = entry.at("ffmpegArgs").get<std::vector<std::string>>();
    request.output_path = entry.at("outputPath").get<std::string>();
    const auto allowed = entry.value("allowed", std::vector<std::string>{});
    const auto checked = lq::recording::check_recording_request(request, allowed);
    answers.push_back(checked ? json(nullptr) : json(checked.error()));
  }
  std::cout << answers.dump() << '\n';
  return 0;
}
