// A system library opened when the program first needs it instead of being linked: a linked
// library is loaded before main runs, with every library it needs in turn, on every start. An
// opened library stays loaded until the process ends, so what was found in it stays valid.
#pragma once

#include <initializer_list>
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

  // Points `slot` at the library's function `name`.
  template <typename Function>
  Result<void> bind(Function& slot, const char* name) const {
    auto address = symbol(name);
    if (!address) return Failure{address.error()};
    slot = reinterpret_cast<Function>(address.value());
    return {};
  }

  // The first failure among `bound` (calls of bind), so a table of functions reads as a list.
  static Result<void> all(std::initializer_list<Result<void>> bound);

  // A table of the functions of library `name`, filled by `bind_table(library, table)` (which
  // returns `all` of its binds); the failure is the first one met.
  template <typename Table, typename BindTable>
  static Result<Table> table(const std::string& name, BindTable bind_table) {
    const auto library = open(name);
    if (!library) return Failure{library.error()};
    Table functions{};
    if (auto bound = bind_table(library.value(), functions); !bound) return Failure{bound.error()};
    return functions;
  }

  // Nothing when `table` was opened; else that `what` could not be loaded, and why.
  template <typename Table>
  static Result<void> opened(const Result<Table>& table, const std::string& what) {
    if (!table) return Failure{what + " could not be loaded: " + table.error()};
    return {};
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  // Not owned: the library is never closed (see the top of this file).
  void* handle_;
};

}  // namespace lq::platform
