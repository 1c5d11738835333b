#include "net/curl_library.h"

#include <string>

#include "net/download_helpers.h"
#include "platform/shared_library.h"

namespace lq {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

Failure unloadable(const std::string& why) {
  return Failure{"The HTTP library could not be loaded: " + why};
}

Result<CurlLibrary> load() {
  auto loaded = platform::SharedLibrary::table<CurlLibrary>(
      kLibraryName, [](const platform::SharedLibrary& library, CurlLibrary& c) {
        return platform::SharedLibrary::all({
            library.bind(c.easy_init, "curl_easy_init"),
            library.bind(c.easy_cleanup, "curl_easy_cleanup"),
            library.bind(c.easy_setopt, "curl_easy_setopt"),
            library.bind(c.easy_perform, "curl_easy_perform"),
            library.bind(c.easy_getinfo, "curl_easy_getinfo"),
            library.bind(c.easy_strerror, "curl_easy_strerror"),
            library.bind(c.slist_append, "curl_slist_append"),
            library.bind(c.slist_free_all, "curl_slist_free_all"),
            library.bind(c.free, "curl_free"),
            library.bind(c.url, "curl_url"),
            library.bind(c.url_cleanup, "curl_url_cleanup"),
            library.bind(c.url_set, "curl_url_set"),
            library.bind(c.url_get, "curl_url_get"),
            library.bind(c.url_strerror, "curl_url_strerror"),
            library.bind(c.global_init, "curl_global_init"),
        });
      });
  if (!loaded) return unloadable(loaded.error());
  if (loaded.value().global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Failure{"The HTTP library could not be set up"};
  }
  return loaded;
}

}  // namespace

const Result<CurlLibrary>& loaded_curl_library() {
  static const Result<CurlLibrary> loaded = load();
  return loaded;
}

const CurlLibrary& curl_library() {
  const Result<CurlLibrary>& loaded = loaded_curl_library();
  if (!loaded) throw HttpError(CURLE_FAILED_INIT, loaded.error());
  return loaded.value();
}

}  // namespace lq
