// The one error style of the usage statistics: an exception whose text is the sentence the pages
// receive unchanged ("Usage lock unavailable", "No such file or directory (os error 2)", ...).
#pragma once

#include <stdexcept>

namespace lq::usage {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace lq::usage
