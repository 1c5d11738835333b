// Our worker fed lines and files that no application sends: every one gets the protocol's error
// line and the worker reads on, and damaged model files give an error line for the load rather
// than a silent exit.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;

const std::filesystem::path kSystemModel = "/usr/share/pocketsphinx/model/en-us";

// A models folder of the worker's layout whose files link to the system's model, but for those
// the test writes itself.
std::filesystem::path models_folder(const std::filesystem::path& root) {
  const auto folder = root / "models" / "pocketsphinx";
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(kSystemModel / "en-us")) {
    std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
  }
  for (const char* name : {"en-us.lm.bin", "cmudict-en-us.dict"}) {
    std::filesystem::create_symlink(kSystemModel / name, folder / name);
  }
  return root / "models";
}

// Runs the worker over `lines` and returns its answers, progress lines left out, and its exit
// status; a worker that waits on anything is ended after 120 s.
std::pair<std::vector<json>, int> run_worker(const lq::test::TempDir& root,
                                             const std::filesystem::path& models,
                                             const std::vector<std::string>& lines) {
  {
    std::ofstream in(root / "in.txt", std::ios::binary);
    for (const auto& line : lines) in << line << '\n';
  }
  const std::string command = "timeout 120 '" LQ_SPEECH_WORKER "' --models '" + models.string() +
                              "' < '" + (root / "in.txt") + "' > '" + (root / "out.txt") + "'";
  const int status = std::system(command.c_str());
  std::vector<json> answers;
  std::ifstream out(root / "out.txt");
  for (std::string line; std::getline(out, line);) {
    auto answer = json::parse(line, nullptr, false);
    if (answer.is_object() && answer.value("type", "") != "progress") answers.push_back(answer);
  }
  return {answers, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
std::string le16(std::uint16_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A 16-bit PCM WAV header of the given rate and channels whose data chunk claims `claimed` bytes,
// followed by `samples` bytes of silence.
std::string wav(std::uint32_t rate, std::uint16_t channels, std::uint32_t claimed,
                std::size_t samples) {
  return "RIFF" + le32(36 + claimed) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) +
         le32(rate) + le32(rate * channels * 2) + le16(channels * 2) + le16(16) + "data" +
         le32(claimed) + std::string(samples, '\0');
}

std::string transcribe(const std::string& id, const std::filesystem::path& audio, double end) {
  return json{{"id", id},   {"method", "transcribe"}, {"audioPath", audio.string()}, {"start", 0},
              {"end", end}, {"duration", end}}
      .dump();
}

TEST(WorkerLines, EveryHostileLineIsAnsweredWithAnErrorAndTheWorkerReadsOn) {
  lq::test::TempDir root("lq-worker-lines-");
  const auto fifo = root.path() / "audio.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_bytes(root.path() / "one-hertz.wav", wav(1, 1, 0x7FFFFFF0, 64));
  write_bytes(root.path() / "stereo.wav", wav(16000, 2, 64, 64));
  // A stream's header that was never filled in: it claims 4 GB, the file holds a second.
  write_bytes(root.path() / "unfinished.wav", wav(16000, 1, 0xFFFFFFF0, 32000));
  std::filesystem::create_directories(root.path() / "folder.wav");

  const std::string deep =
      "{\"id\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"method\":\"load\"}";
  struct Case {
    std::string line;
    json id;  // the id the answer carries
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"id":"m1","method":42})", "m1", "invalid request: \"method\" must be a text"},
      {R"({"id":"m2","method":null})", "m2", "invalid request: \"method\" must be a text"},
      {R"({"id":"m3","method":["load"]})", "m3", "invalid request: \"method\" must be a text"},
      {R"({"id":"m4","method":{"a":1}})", "m4", "invalid request: \"method\" must be a text"},
      {R"({"id":"m5"})", "m5", "invalid request: \"method\" must be a text"},
      {R"({"id":7,"method":"load!"})", nullptr, "unknown method: load!"},
      {deep, nullptr, "invalid request: nested too deep"},
      {"{\"id\":\"big\",\"method\":\"" + std::string(5 << 20, 'a') + "\"}", nullptr,
       "invalid request: line too long"},
      {"not json", nullptr, "invalid request: not JSON"},
      {"{\"id\":\"u\",\"method\":\"\xff\xfe\"}", nullptr, "invalid request: not JSON"},
      {"[1,2]", nullptr, "invalid request: not a JSON object"},
      {R"({"id":"t1","method":"transcribe","audioPath":"x.wav","start":"0","end":1})", "t1",
       "invalid transcribe request"},
      {R"({"id":"t2","method":"transcribe","audioPath":["x.wav"],"start":0,"end":1})", "t2",
       "invalid transcribe request"},
      {transcribe("fifo", fifo, 1), "fifo", "the audio file is not a regular file"},
      {transcribe("folder", root.path() / "folder.wav", 1), "folder",
       "the audio file is not a regular file"},
      {transcribe("missing", root.path() / "missing.wav", 1), "missing",
       "could not open the audio file: No such file or directory (os error 2)"},
      {transcribe("1hz", root.path() / "one-hertz.wav", 1e6), "1hz",
       "the audio file is 1 Hz sound in 1 channel; the recogniser reads prepared 16 kHz mono WAV "
       "files only"},
      {transcribe("stereo", root.path() / "stereo.wav", 1), "stereo",
       "the audio file is 16000 Hz sound in 2 channels; the recogniser reads prepared 16 kHz mono "
       "WAV files only"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  // After all of them the worker still loads its model and transcribes, reading no more than the
  // file holds.
  lines.push_back(transcribe("last", root.path() / "unfinished.wav", 1e6));

  const auto [answers, status] = run_worker(root, models_folder(root.path()), lines);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(answers.size(), cases.size() + 2);
  EXPECT_EQ(answers[0]["type"], "ready");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& answer = answers[i + 1];
    EXPECT_EQ(answer["type"], "error") << "line " << i << ": " << answer.dump();
    EXPECT_EQ(answer["id"], cases[i].id) << "line " << i;
    EXPECT_EQ(answer["message"], cases[i].message) << "line " << i;
  }
  const auto& last = answers.back();
  EXPECT_EQ(last["type"], "result") << last.dump();
  EXPECT_EQ(last["id"], "last");
  EXPECT_EQ(last["words"], json::array());
}

TEST(WorkerLines, DamagedModelFilesAnswerTheLoadWithAnError) {
  struct Case {
    std::string file;
    std::string bytes;  // what the file holds instead
    std::string message;
  };
  const std::string damaged = "the speech model could not be loaded; its files may be damaged";
  std::string noise(5000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
  const std::vector<Case> cases = {
      // The recogniser's library ends the process on these.
      {"mdef", noise, damaged},
      {"transition_matrices", std::string(100, '\1'), damaged},
      {"sendump", "", damaged},
      // It refuses these.
      {"means", std::string(100, '\1'), damaged},
      {"en-us.lm.bin", noise, damaged},
  };
  for (const auto& c : cases) {
    lq::test::TempDir root("lq-worker-model-");
    const auto models = models_folder(root.path());
    const auto file = models / "pocketsphinx" / c.file;
    std::filesystem::remove(file);
    write_bytes(file, c.bytes);
    const auto [answers, status] = run_worker(root, models, {R"({"id":"l1","method":"load"})"});
    ASSERT_EQ(answers.size(), 2u) << c.file;
    EXPECT_EQ(answers[0]["type"], "ready");
    EXPECT_EQ(answers[1], (json{{"type", "error"}, {"id", "l1"}, {"message", c.message}}))
        << c.file;
  }
  lq::test::TempDir root("lq-worker-model-");
  const auto models = models_folder(root.path());
  std::filesystem::remove(models / "pocketsphinx" / "variances");
  const auto [answers, status] = run_worker(root, models, {R"({"id":"l2","method":"load"})"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1]["message"], "model file missing: variances");
  EXPECT_EQ(status, 0);
}

}  // namespace
