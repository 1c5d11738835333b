#include "packages/zip_library.h"

#include "platform/shared_library.h"

namespace lq {
namespace {

// The library, opened once for the process.
const Result<ZipLibrary>& zip_library() {
#define LQ_ZIP_BIND(name) library.bind(z.name, "zip_" #name),
  static const Result<ZipLibrary> loaded = platform::SharedLibrary::table<ZipLibrary>(
      "libzip.so.4", [](const platform::SharedLibrary& library, ZipLibrary& z) {
        return platform::SharedLibrary::all({LQ_ZIP_FUNCTIONS(LQ_ZIP_BIND)});
      });
#undef LQ_ZIP_BIND
  return loaded;
}

}  // namespace

Result<void> usable_libzip() {
  return platform::SharedLibrary::opened(zip_library(), "The package library");
}

const ZipLibrary& libzip() {
  return zip_library().value();
}

}  // namespace lq
