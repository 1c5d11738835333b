#include "net/curl_library.h"

#include <initializer_list>
#include <string>

#include "net/download_helpers.h"
#include "platform/shared_library.h"

namespace lq {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
Result<void> bind(const platform::SharedLibrary& library, Function& slot, const char* name) {
  auto address = library.symbol(name);
  if (!address) return Failure{address.error()};
  slot = reinterpret_cast<Function>(address.value());
  return {};
}

Failure unloadable(const std::string& why) {
  return Failure{"The HTTP library could not be loaded: " + why};
}

Result<CurlLibrary> load() {
  const auto library = platform::SharedLibrary::open(kLibraryName);
  if (!library) return unloadable(library.error());
  const platform::SharedLibrary& l = library.value();
  CurlLibrary c{};
  for (const Result<void>& bound : {
           bind(l, c.easy_init, "curl_easy_init"),
           bind(l, c.easy_cleanup, "curl_easy_cleanup"),
           bind(l, c.easy_setopt, "curl_easy_setopt"),
           bind(l, c.easy_perform, "curl_easy_perform"),
           bind(l, c.easy_getinfo, "curl_easy_getinfo"),
           bind(l, c.easy_strerror, "curl_easy_strerror"),
           bind(l, c.slist_append, "curl_slist_append"),
           bind(l, c.slist_free_all, "curl_slist_free_all"),
           bind(l, c.free, "curl_free"),
           bind(l, c.url, "curl_url"),
           bind(l, c.url_cleanup, "curl_url_cleanup"),
           bind(l, c.url_set, "curl_url_set"),
           bind(l, c.url_get, "curl_url_get"),
           bind(l, c.url_strerror, "curl_url_strerror"),
       }) {
    if (!bound) return unloadable(bound.error());
  }
  decltype(&curl_global_init) global_init = nullptr;
  if (auto bound = bind(l, global_init, "curl_global_init"); !bound)
    return unloadable(bound.error());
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
