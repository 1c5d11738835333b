#include "net/download_helpers.h"

#include <memory>

#include "net/curl_library.h"
#include "os_error.h"
#include "text/ascii.h"

namespace lq {
namespace {

struct EasyFree {
  void operator()(CURL* handle) const { curl_library().easy_cleanup(handle); }
};

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Transfer {
  CURL* handle;
  const HttpGet* request;
  HttpHeaders headers;  // of the answer being received
  // Whether the answer being received is the one the caller gets: anything but a redirect that
  // will be followed. A redirect without a target, or with redirects off, ends the chain.
  bool final_answer = false;
};

bool will_follow(const Transfer& transfer, long status) {
  if (!is_redirect(status) || !transfer.request->redirect_policy) return false;
  const auto location = find_header(transfer.headers, "location");
  return location && !location->empty();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* raw) {
  auto& transfer = *static_cast<Transfer*>(raw);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();
    transfer.final_answer = false;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_library().easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue) is followed by the real one.
    if (status < 200) return bytes;
    transfer.final_answer = !will_follow(transfer, status);
    if (transfer.final_answer && transfer.request->on_headers &&
        !transfer.request->on_headers(status, transfer.headers)) {
      return 0;
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.headers.emplace_back(ascii_lower(line.substr(0, colon)),
                                  trimmed(line.substr(colon + 1)));
  }
  return bytes;
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* raw) {
  auto& transfer = *static_cast<Transfer*>(raw);
  const std::size_t bytes = size * count;
  // The page of a redirect that is followed is not part of the download.
  if (!transfer.final_answer) return bytes;
  if (transfer.request->on_body && !transfer.request->on_body(std::string_view(data, bytes))) {
    return 0;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string io_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

std::string http_error_text(CURLcode code, std::string_view detail) {
  std::string text = curl_library().easy_strerror(code);
  if (!detail.empty()) text += ": " + std::string(detail);
  return text;
}

std::string http_error_text(const HttpError& error) {
  return error.what();
}

std::string download_failed_text(const HttpError& error) {
  return "Download failed: " + http_error_text(error);
}

Result<void> require_https(const std::string& url, std::string_view refusal) {
  const Result<CurlLibrary>& loaded = loaded_curl_library();
  if (!loaded) return Failure{loaded.error()};
  const CurlLibrary& curl = loaded.value();
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl.url(), curl.url_cleanup);
  if (!parsed) return Failure{curl.url_strerror(CURLUE_OUT_OF_MEMORY)};
  if (const CURLUcode code = curl.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
      code != CURLUE_OK) {
    return Failure{curl.url_strerror(code)};
  }
  char* scheme = nullptr;
  const bool https = curl.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                     std::string_view(scheme) == "https";
  curl.free(scheme);
  if (!https) return Failure{std::string(refusal)};
  return {};
}

Result<void> download_redirect_policy(std::string_view next,
                                      std::span<const std::string> requested) {
  if (requested.size() >= kMaxRequestsPerChain) return Failure{"too many redirects"};
  // Schemes compare without case; a relative target was resolved against an HTTPS address before
  // it gets here.
  const std::size_t colon = next.find(':');
  const std::string scheme =
      ascii_lower(next.substr(0, colon == std::string_view::npos ? 0 : colon));
  if (scheme == "https") return {};
  return Failure{"refusing a redirect off HTTPS"};
}

HttpAnswer http_get(const HttpGet& request) {
  const CurlLibrary& curl = curl_library();
  const std::unique_ptr<CURL, EasyFree> handle(curl.easy_init());
  if (!handle) throw HttpError(CURLE_FAILED_INIT, http_error_text(CURLE_FAILED_INIT, ""));
  Transfer transfer{handle.get(), &request};
  char error_buffer[CURL_ERROR_SIZE];
  curl.easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl.easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_body);
  curl.easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer);
  if (request.ca_file) curl.easy_setopt(handle.get(), CURLOPT_CAINFO, request.ca_file->c_str());
  curl.easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, read_header);
  curl.easy_setopt(handle.get(), CURLOPT_HEADERDATA, &transfer);
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(
      [&request, &curl] {
        curl_slist* list = nullptr;
        for (const auto& header : request.headers) list = curl.slist_append(list, header.c_str());
        return list;
      }(),
      curl.slist_free_all);
  if (header_list) curl.easy_setopt(handle.get(), CURLOPT_HTTPHEADER, header_list.get());
  if (!request.user_agent.empty()) {
    curl.easy_setopt(handle.get(), CURLOPT_USERAGENT, request.user_agent.c_str());
  }
  if (request.connect_timeout_seconds) {
    curl.easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, *request.connect_timeout_seconds);
  }
  if (request.buffer_size) curl.easy_setopt(handle.get(), CURLOPT_BUFFERSIZE, *request.buffer_size);
  if (request.idle_timeout_seconds) {
    curl.easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, *request.idle_timeout_seconds);
  }

  HttpAnswer answer;
  std::string url = request.url;
  while (true) {
    answer.requested.push_back(url);
    error_buffer[0] = '\0';
    curl.easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    const CURLcode code = curl.easy_perform(handle.get());
    if (code != CURLE_OK) throw HttpError(code, http_error_text(code, error_buffer));
    curl.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    if (transfer.final_answer) {
      answer.final_url = url;
      return answer;
    }
    const char* location = nullptr;
    curl.easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) {
      throw HttpError(CURLE_WEIRD_SERVER_REPLY,
                      "error following redirect: the target is not an address");
    }
    std::string next = location;
    if (const auto allowed = request.redirect_policy(next, answer.requested); !allowed) {
      throw HttpError(CURLE_TOO_MANY_REDIRECTS,
                      "error following redirect (" + next + "): " + allowed.error());
    }
    url = std::move(next);
  }
}

std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

bool is_visible_header_text(std::string_view text) {
  for (const char c : text) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

}  // namespace lq
