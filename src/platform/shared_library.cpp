#include "platform/shared_library.h"

#include <dlfcn.h>

namespace lq::platform {
namespace {

std::string loader_error(const std::string& fallback) {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Failure{loader_error(name + ": cannot be opened")};
  return SharedLibrary(handle);
}

Result<void*> SharedLibrary::symbol(const std::string& name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name.c_str());
  if (address == nullptr) return Failure{loader_error("undefined symbol: " + name)};
  return address;
}

Result<void> SharedLibrary::all(std::initializer_list<Result<void>> bound) {
  for (const Result<void>& each : bound) {
    if (!each) return each;
  }
  return {};
}

}  // namespace lq::platform
