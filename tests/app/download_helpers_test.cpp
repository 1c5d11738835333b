#include "lib/download_helpers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace lq {
namespace {

TEST(DownloadRedirectPolicy, CountsBeforeItLooksAtTheScheme) {
  struct Case {
    std::string next;
    std::size_t requested;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://example.test/a", 1, std::nullopt},
      {"HTTPS://example.test/a", 4, std::nullopt},
      {"https://example.test/a", 5, "too many redirects"},
      {"http://example.test/a", 5, "too many redirects"},
      {"http://example.test/a", 1, "refusing a redirect off HTTPS"},
      {"ftp://example.test/a", 2, "refusing a redirect off HTTPS"},
      {"httpsx://example.test/a", 1, "refusing a redirect off HTTPS"},
      {"/relative", 1, "refusing a redirect off HTTPS"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> chain(c.requested, "https://example.test/start");
    EXPECT_EQ(download_redirect_policy(c.next, chain), c.expected) << c.next << " " << c.requested;
  }
}

TEST(ErrorTexts, SystemAndClientErrorsReadAlike) {
  std::error_code missing;
  EXPECT_EQ(std::filesystem::file_size("/nonexistent/lq-download-helpers", missing),
            static_cast<std::uintmax_t>(-1));
  EXPECT_EQ(io_error_text(missing), "No such file or directory (os error 2)");

  const HttpError error(CURLE_COULDNT_CONNECT,
                        http_error_text(CURLE_COULDNT_CONNECT, "Failed to connect to host"));
  EXPECT_EQ(http_error_text(error), "Couldn't connect to server: Failed to connect to host");
  EXPECT_EQ(download_failed_text(error),
            "Download failed: Couldn't connect to server: Failed to connect to host");
  EXPECT_EQ(http_error_text(CURLE_OPERATION_TIMEDOUT, ""), "Timeout was reached");
}

// A local HTTPS server of the test's own: openssl's s_server answers each request with the file
// of that name, which holds a whole HTTP response, so redirect chains are files.
class HttpsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = dir_.path().string();
    const std::string make_cert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make_cert.c_str()), 0);
    std::filesystem::create_directories(dir_.path() / "www");
    const std::string serve = "cd '" + dir + "/www' && echo $$ && exec openssl s_server -HTTP" +
                              " -accept 127.0.0.1:0 -cert ../cert.pem -key ../key.pem 2>&1";
    server_ = popen(serve.c_str(), "r");
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(std::fscanf(server_, "%d", &server_pid_), 1);
    char line[256];
    while (std::fgets(line, sizeof line, server_) != nullptr) {
      if (std::sscanf(line, "ACCEPT 127.0.0.1:%d", &port_) == 1) break;
    }
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    if (server_pid_ > 0) kill(server_pid_, SIGKILL);
    if (server_ != nullptr) pclose(server_);
  }

  std::string url(const std::string& scheme, const std::string& name) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  void serve(const std::string& name, const std::string& response) {
    std::ofstream(dir_.path() / "www" / name, std::ios::binary) << response;
  }
  void redirect(const std::string& name, const std::string& location) {
    serve(name,
          "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 9\r\n\r\nredirect!");
  }
  // A chain of `hops` redirects from "hop0" to "done".
  void chain(int hops) {
    for (int i = 0; i < hops; ++i) {
      redirect("hop" + std::to_string(i),
               i + 1 == hops ? url("https", "done") : url("https", "hop" + std::to_string(i + 1)));
    }
  }
  HttpGet get(const std::string& name) {
    return HttpGet{.url = url("https", name),
                   .redirect_policy = download_redirect_policy,
                   .ca_file = dir_.path() / "cert.pem",
                   .on_body = [this](std::string_view bytes) {
                     body_ += bytes;
                     return true;
                   }};
  }

  test::TempDir dir_;
  FILE* server_ = nullptr;
  int server_pid_ = -1;
  int port_ = 0;
  std::string body_;
};

TEST_F(HttpsServer, FourHttpsRedirectsAreFollowed) {
  serve("done", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\npayload");
  chain(4);
  const HttpAnswer answer = http_get(get("hop0"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.final_url, url("https", "done"));
  EXPECT_EQ(answer.requested.size(), 5u);
  // The pages of the redirect answers are not part of the download.
  EXPECT_EQ(body_, "payload");
}

TEST_F(HttpsServer, AFifthRedirectFails) {
  serve("done", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\npayload");
  chain(5);
  try {
    http_get(get("hop0"));
    ADD_FAILURE() << "the download succeeded";
  } catch (const HttpError& error) {
    EXPECT_EQ(std::string(error.what()),
              "error following redirect (" + url("https", "done") + "): too many redirects");
  }
  EXPECT_EQ(body_, "");
}

TEST_F(HttpsServer, ARedirectFromHttpsToHttpIsRefused) {
  redirect("start", url("http", "done"));
  serve("done", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\npayload");
  try {
    http_get(get("start"));
    ADD_FAILURE() << "the download succeeded";
  } catch (const HttpError& error) {
    EXPECT_EQ(std::string(error.what()), "error following redirect (" + url("http", "done") +
                                             "): refusing a redirect off HTTPS");
    EXPECT_EQ(download_failed_text(error).rfind("Download failed: error following redirect", 0),
              0u);
  }
}

TEST_F(HttpsServer, AnUntrustedServerIsAClientError) {
  serve("done", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\npayload");
  HttpGet request = get("done");
  request.ca_file.reset();
  try {
    http_get(request);
    ADD_FAILURE() << "the download succeeded";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(
        std::string(error.what()).rfind(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), 0), 0u);
  }
}

}  // namespace
}  // namespace lq
