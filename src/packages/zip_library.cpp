#include "packages/zip_library.h"

#include "platform/shared_library.h"

namespace lq {
namespace {

Result<ZipLibrary> load() {
  const auto library = platform::SharedLibrary::open("libzip.so.4");
  if (!library) return Failure{"The package library could not be loaded: " + library.error()};
  ZipLibrary z{};
#define LQ_ZIP_BIND(name) library.value().bind(z.name, "zip_" #name),
  if (auto bound = platform::SharedLibrary::all({LQ_ZIP_FUNCTIONS(LQ_ZIP_BIND)}); !bound) {
    return Failure{"The package library could not be loaded: " + bound.error()};
  }
#undef LQ_ZIP_BIND
  return z;
}

}  // namespace

const Result<ZipLibrary>& loaded_zip_library() {
  static const Result<ZipLibrary> loaded = load();
  return loaded;
}

const ZipLibrary& libzip() {
  return loaded_zip_library().value();
}

}  // namespace lq
