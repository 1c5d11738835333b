// Starts tests/support/https_test_server.mjs as a child process over a folder of the test's own,
// with a certificate authority made for the run: clients trust ca_file() and nothing else.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace lq::test {

class HttpsTestServer {
 public:
  // `folder` must exist and be the test's own; the server's files and request log live in it.
  explicit HttpsTestServer(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_ / "www");
    make_certificates();
    start();
  }
  ~HttpsTestServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }
  std::filesystem::path www() const { return folder_ / "www"; }

  // Writes a file served by GET at "/<name>".
  void serve_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(www() / name, std::ios::binary) << bytes;
  }
  // Replaces the scripted answers (see the script's header); takes effect with the next request.
  void set_routes(const nlohmann::json& routes) const {
    const auto part = folder_ / "routes.json.part";
    std::ofstream(part, std::ios::binary) << routes.dump();
    std::filesystem::rename(part, folder_ / "routes.json");
  }
  // Every request received so far, oldest first: {"method", "path", "headers", "body",
  // "connection"} (the client's port: equal for requests over one kept-alive connection).
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(folder_ / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

 private:
  void run(const std::string& command) const {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("test certificate step failed: " + command);
    }
  }

  void make_certificates() const {
    const std::string d = "'" + folder_.string() + "'";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=lumenquill-test-ca -keyout " +
        d + "/ca-key.pem -out " + d + "/ca.pem");
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1"
        " -keyout " +
        d + "/key.pem -out " + d + "/server.csr");
    std::ofstream(folder_ / "server.ext") << "subjectAltName=IP:127.0.0.1\n";
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca-key.pem -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + d +
        "/cert.pem");
  }

  void start() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("node", "node", LQ_HTTPS_TEST_SERVER_SCRIPT, folder_.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    char line[128] = {};
    const bool ready = stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr &&
                       std::sscanf(line, "listening %d", &port_) == 1;
    if (stream != nullptr) std::fclose(stream);
    if (!ready) throw std::runtime_error("the test HTTPS server did not start");
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace lq::test
