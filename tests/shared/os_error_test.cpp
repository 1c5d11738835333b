#include "os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lq {
namespace {

TEST(OsErrorText, SystemMessageThenTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace lq
