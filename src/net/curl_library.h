// libcurl's functions, found in the library when the first transfer needs them rather than linked:
// linked, the library and the twenty it needs in turn were loaded before main at every start of the
// application (about 9 ms of it here) for transfers that may not come at all.
#pragma once

#include <curl/curl.h>

#include "result.h"

namespace lq {

struct CurlLibrary {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_free) free;
  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_strerror) url_strerror;
  // Called once, as the library is opened.
  decltype(&curl_global_init) global_init;
};

// The library, opened and set up for the process (curl_global_init) by the first call from any
// thread; the failure says why it could not be.
const Result<CurlLibrary>& loaded_curl_library();

// The same for the transfers, which report their failures as HttpError (CURLE_FAILED_INIT).
const CurlLibrary& curl_library();

}  // namespace lq
