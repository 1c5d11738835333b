#include "net/download_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "https_test_server.h"
#include "net/curl_library.h"
#include "outcome.h"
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
    EXPECT_EQ(test::error_of(download_redirect_policy(c.next, chain)), c.expected)
        << c.next << " " << c.requested;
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

// Redirect chains against a local HTTPS server of the test's own.
class HttpsServer : public ::testing::Test {
 protected:
  std::string url(const std::string& scheme, const std::string& name) const {
    return scheme + "://127.0.0.1:" + std::to_string(server_.port()) + "/" + name;
  }
  void redirect(const std::string& name, const std::string& location) {
    routes_["/" + name] = {
        {{"status", 302}, {"headers", {{"location", location}}}, {"body", "redirect!"}}};
    server_.set_routes(routes_);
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
                   .ca_file = server_.ca_file(),
                   .on_body = [this](std::string_view bytes) {
                     body_ += bytes;
                     return true;
                   }};
  }

  test::TempDir dir_;
  test::HttpsTestServer server_{dir_.path()};
  nlohmann::json routes_ = nlohmann::json::object();
  std::string body_;
};

TEST_F(HttpsServer, FourHttpsRedirectsAreFollowed) {
  server_.serve_file("done", "payload");
  chain(4);
  const HttpAnswer answer = http_get(get("hop0"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.final_url, url("https", "done"));
  EXPECT_EQ(answer.requested.size(), 5u);
  // The pages of the redirect answers are not part of the download.
  EXPECT_EQ(body_, "payload");
}

TEST_F(HttpsServer, AFifthRedirectFails) {
  server_.serve_file("done", "payload");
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
  server_.serve_file("done", "payload");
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

TEST_F(HttpsServer, ARedirectWithoutATargetIsTheAnswer) {
  routes_["/moved"] = {{{"status", 302}, {"body", "no target"}}};
  server_.set_routes(routes_);
  std::vector<long> seen;
  const auto watched = [&](const std::string& name) {
    HttpGet request = get(name);
    request.on_headers = [&seen](long status, const HttpHeaders&) {
      seen.push_back(status);
      return true;
    };
    return request;
  };
  HttpGet request = watched("moved");
  const HttpAnswer answer = http_get(request);
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(answer.requested.size(), 1u);
  EXPECT_EQ(seen, std::vector<long>{302});
  EXPECT_EQ(body_, "no target");

  // Without a rule no redirect is followed: each is the answer, told like any other.
  redirect("start", url("https", "done"));
  request = watched("start");
  request.redirect_policy = nullptr;
  seen.clear();
  body_.clear();
  EXPECT_EQ(http_get(request).status, 302);
  EXPECT_EQ(seen, std::vector<long>{302});
  EXPECT_EQ(body_, "redirect!");
}

TEST_F(HttpsServer, AnUntrustedServerIsAClientError) {
  server_.serve_file("done", "payload");
  HttpGet request = get("done");
  request.ca_file.reset();
  try {
    http_get(request);
    ADD_FAILURE() << "the download succeeded";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(std::string(error.what())
                  .rfind(curl_library().easy_strerror(CURLE_PEER_FAILED_VERIFICATION), 0),
              0u);
  }
}

}  // namespace
}  // namespace lq
