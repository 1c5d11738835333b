// What the core's downloads share, so that their failures read alike: the text of a system error,
// the text of an HTTP client (libcurl) error, the "Download failed: " wording, and the redirect
// rule of the model downloads, which follows only HTTPS redirects and only a few of them.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "result.h"

namespace lq {

// "No such file or directory (os error 2)" for a system error; any other error's own message.
std::string io_error_text(const std::error_code& error);

// An HTTP client error: libcurl's code and the error's full text (what() and http_error_text).
struct HttpError : std::runtime_error {
  HttpError(CURLcode error_code, const std::string& text)
      : std::runtime_error(text), code(error_code) {}
  CURLcode code;
};

// libcurl's wording of the error, followed by ": " and the detail when there is one.
std::string http_error_text(CURLcode code, std::string_view detail);
std::string http_error_text(const HttpError& error);
// "Download failed: " followed by http_error_text.
std::string download_failed_text(const HttpError& error);

// Succeeds when `url` is an address whose scheme is "https"; fails with the address parser's text
// when it is no address, and with `refusal` for any other scheme.
Result<void> require_https(const std::string& url, std::string_view refusal);

inline constexpr std::size_t kMaxRequestsPerChain = 5;

// Decides one redirect: success to follow it, else fails with the refusal ("too many redirects",
// "refusing a redirect off HTTPS"). `requested` holds the addresses requested so far in the chain,
// the first request included; the count is tested before the scheme, so at most four redirects are
// followed.
Result<void> download_redirect_policy(std::string_view next,
                                      std::span<const std::string> requested);

using RedirectPolicy =
    std::function<Result<void>(std::string_view next, std::span<const std::string> requested)>;

// The headers of one answer, names in lower case, in the order received.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// The first value of a header (name in lower case), if the answer has it.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);

struct HttpGet {
  std::string url;
  // Request headers, each "Name: value".
  std::vector<std::string> headers;
  std::string user_agent;
  std::optional<long> connect_timeout_seconds;
  // The transfer fails when no byte arrives for this long, while waiting for the answer or
  // between two reads of its body.
  std::optional<long> idle_timeout_seconds;
  // Bytes handed to on_body at most at a time (the client's default when unset).
  std::optional<long> buffer_size;
  // Called once for the final answer, after its headers and before its body; returning false
  // aborts the transfer. A redirect that is followed never reaches it; one without a target (or
  // any redirect when there is no rule) is the final answer.
  std::function<bool(long status, const HttpHeaders& headers)> on_headers;
  // Every redirect answer is put to the rule; none follows no redirect at all.
  RedirectPolicy redirect_policy;
  // Trusted certificates in place of the system's (a test's own server).
  std::optional<std::filesystem::path> ca_file;
  // Receives the body of the final answer in pieces; returning false aborts the transfer.
  std::function<bool(std::string_view bytes)> on_body;
};

struct HttpAnswer {
  long status = 0;
  std::string final_url;
  std::vector<std::string> requested;  // the chain, first request first
};

// Runs one GET, following redirects only as the rule allows; the bodies of redirect answers are
// not passed on. Throws HttpError when the transfer fails, or when a redirect is refused: then
// "error following redirect (<address>): <the rule's text>". An HTTP error status is an answer.
HttpAnswer http_get(const HttpGet& request);

// The standard reason phrase of an HTTP status ("Not Found"), "<unknown status code>" for others.
std::string_view http_reason_phrase(long status);
// Whether a header value holds only visible ASCII (and tabs), as a byte-range header must.
bool is_visible_header_text(std::string_view text);

}  // namespace lq
