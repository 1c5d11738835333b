// One HTTP client for a series of requests that share its connections: HTTPS only, a time-out for
// each whole request, and no redirects followed (a redirect is an answer like any other).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/download_helpers.h"

namespace lq {

struct HttpClientSettings {
  // Connecting, sending and waiting for the answer together.
  std::chrono::milliseconds timeout{10'000};
  // Trusted certificates in place of the system's (a test's own server).
  std::optional<std::filesystem::path> ca_file;
  // Asked about once a second while a request runs, waiting included; true gives it up as failed.
  std::function<bool()> cancelled;
};

class HttpClient {
 public:
  // Throws HttpError when libcurl cannot make a handle.
  explicit HttpClient(HttpClientSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Posts `body` and gives the answer's status; the answer's body is not read. Throws HttpError
  // when the request cannot be made or fails (address, connection, TLS, time-out, cancelled).
  long post(const std::string& url, std::string_view content_type, std::string_view body);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace lq
