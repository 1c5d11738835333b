// A system library opened when the program first needs it instead of being linked: a linked
// library is loaded before main runs, with every library it needs in turn, on every start. An
// opened library stays loaded until the process ends, so what was found in it stays valid.
#pragma once

#include <string>

#include "result.h"

namespace lq::platform {

class SharedLibrary {
 public:
  // The library by the file name the system's loader looks up (a soname such as
  // "libcurl.so.4"), with its symbols bound at once; the failure is the loader's sentence.
  static Result<SharedLibrary> open(const std::string& name);

  // The address of a function or object of the library; the failure names what is missing.
  Result<void*> symbol(const std::string& name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  // Not owned: the library is never closed (see the top of this file).
  void* handle_;
};

}  // namespace lq::platform
