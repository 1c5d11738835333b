// What the tests of the saved-workflow store and of the tool server's workflow tools both start
// from: a valid custom workflow record, and the stored file's bytes as they lie on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace lq::test {

inline nlohmann::json custom_workflow(const std::string& id) {
  nlohmann::json workflow = nlohmann::json::parse(R"({"name": "Mine", "kind": "custom",
    "description": "", "instructions": "Keep the laughs.", "settings": {}})");
  workflow["id"] = id;
  return workflow;
}

// Empty when the file cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace lq::test
