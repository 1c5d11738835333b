#include "net/http_client.h"

#include <curl/curl.h>

#include "net/curl_library.h"

namespace lq {
namespace {

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

int stop_when_cancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(cancelled))() ? 1 : 0;
}

}  // namespace

struct HttpClient::Handle {
  CURL* curl = nullptr;
  std::function<bool()> cancelled;
  ~Handle() {
    if (curl != nullptr) curl_library().easy_cleanup(curl);
  }
};

HttpClient::HttpClient(HttpClientSettings settings) : handle_(std::make_unique<Handle>()) {
  const CurlLibrary& api = curl_library();
  handle_->curl = api.easy_init();
  if (handle_->curl == nullptr) {
    throw HttpError(CURLE_FAILED_INIT, http_error_text(CURLE_FAILED_INIT, ""));
  }
  CURL* curl = handle_->curl;
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  if (settings.ca_file) api.easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file->c_str());
  if (settings.cancelled) {
    handle_->cancelled = std::move(settings.cancelled);
    api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stop_when_cancelled);
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, &handle_->cancelled);
  }
}

HttpClient::~HttpClient() = default;

long HttpClient::post(const std::string& url, std::string_view content_type,
                      std::string_view body) {
  const CurlLibrary& api = curl_library();
  CURL* curl = handle_->curl;
  char error_buffer[CURL_ERROR_SIZE];
  error_buffer[0] = '\0';
  const std::string header = "Content-Type: " + std::string(content_type);
  curl_slist* headers = api.slist_append(nullptr, header.c_str());
  // The body goes at once; waiting for "100 Continue" only slows a small upload down.
  headers = api.slist_append(headers, "Expect:");
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(headers,
                                                                          api.slist_free_all);
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  api.easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  const CURLcode code = api.easy_perform(curl);
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) throw HttpError(code, http_error_text(code, error_buffer));
  long status = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace lq
