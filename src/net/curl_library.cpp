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
  const auto library = platform::SharedLibrary::open(kLibraryName);
  if (!library) return unloadable(library.error());
  const platform::SharedLibrary& l = library.value();
  CurlLibrary c{};
  decltype(&curl_global_init) global_init = nullptr;
  if (auto bound = platform::SharedLibrary::all({
          l.bind(c.easy_init, "curl_easy_init"),
          l.bind(c.easy_cleanup, "curl_easy_cleanup"),
          l.bind(c.easy_setopt, "curl_easy_setopt"),
          l.bind(c.easy_perform, "curl_easy_perform"),
          l.bind(c.easy_getinfo, "curl_easy_getinfo"),
          l.bind(c.easy_strerror, "curl_easy_strerror"),
          l.bind(c.slist_append, "curl_slist_append"),
          l.bind(c.slist_free_all, "curl_slist_free_all"),
          l.bind(c.free, "curl_free"),
          l.bind(c.url, "curl_url"),
          l.bind(c.url_cleanup, "curl_url_cleanup"),
          l.bind(c.url_set, "curl_url_set"),
          l.bind(c.url_get, "curl_url_get"),
          l.bind(c.url_strerror, "curl_url_strerror"),
          l.bind(global_init, "curl_global_init"),
      });
      !bound) {
    return unloadable(bound.error());
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Failure{"The HTTP library could not be set up"};
  }
  return c;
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
