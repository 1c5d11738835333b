// Footage for the footage tools' tests, made at run time by ffmpeg (small and short), a client
// that waits as long as picture work takes, and the size of a JPEG read from its frame header.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "agent_process.h"

namespace lq::test {

// Runs ffmpeg quietly with the arguments (a shell word list the test writes itself) to make
// `output`; fails the test when ffmpeg fails.
inline void make_clip(const std::filesystem::path& output, const std::string& args) {
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y " + args + " '" + output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A small test-pattern video: `seconds` long, one keyframe a second.
inline void make_test_clip(const std::filesystem::path& output, double seconds,
                           const std::string& size = "160x90", const std::string& extra = "") {
  make_clip(output, "-f lavfi -i testsrc=size=" + size +
                        ":rate=10:duration=" + std::to_string(seconds) +
                        " -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p " + extra);
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Width and height from a baseline or progressive JPEG's frame header.
inline std::optional<std::pair<int, int>> jpeg_size(const std::string& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    const std::size_t length =
        static_cast<unsigned char>(jpeg[i + 2]) * 256u + static_cast<unsigned char>(jpeg[i + 3]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      const int height =
          static_cast<unsigned char>(jpeg[i + 5]) * 256 + static_cast<unsigned char>(jpeg[i + 6]);
      const int width =
          static_cast<unsigned char>(jpeg[i + 7]) * 256 + static_cast<unsigned char>(jpeg[i + 8]);
      return std::pair{width, height};
    }
    i += 2 + length;
  }
  return std::nullopt;
}

inline std::string base64_decode(const std::string& text) {
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (v < 0) continue;
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

// The size of a tool result's image part.
inline std::optional<std::pair<int, int>> result_image_size(const nlohmann::json& result) {
  for (const auto& part : result.value("content", nlohmann::json::array())) {
    if (part.value("type", "") == "image") return jpeg_size(base64_decode(part.value("data", "")));
  }
  return std::nullopt;
}

// tools/call over a real tool server, waiting as long as picture work under load takes.
class FootageAgent {
 public:
  FootageAgent(const std::filesystem::path& program, const std::filesystem::path& data_dir)
      : process_(program, data_dir) {}

  nlohmann::json call(const std::string& tool, const nlohmann::json& arguments) {
    const nlohmann::json message{{"id", ++next_id_},
                                 {"jsonrpc", "2.0"},
                                 {"method", "tools/call"},
                                 {"params", {{"arguments", arguments}, {"name", tool}}}};
    process_.send_line(message.dump());
    const auto line = process_.read_line(std::chrono::seconds(180));
    if (!line) {
      ADD_FAILURE() << "no reply to " << tool;
      return nullptr;
    }
    return nlohmann::json::parse(*line)["result"];
  }

 private:
  AgentProcess process_;
  int next_id_ = 0;
};

inline std::string first_text(const nlohmann::json& result) {
  if (!result.contains("content") || result["content"].empty()) return {};
  return result["content"][0].value("text", std::string());
}

}  // namespace lq::test
