#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lq::platform {
namespace {

TEST(SharedLibrary, FindsAFunctionOfASystemLibraryAndCallsIt) {
  const auto library = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(library) << library.error();
  const auto length = library.value().symbol("strlen");
  ASSERT_TRUE(length) << length.error();
  const auto strlen_of = reinterpret_cast<decltype(&std::strlen)>(length.value());
  EXPECT_EQ(strlen_of("four"), 4u);
}

TEST(SharedLibrary, SaysWhatIsMissing) {
  const auto missing = SharedLibrary::open("liblumenquill-none.so.9");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("liblumenquill-none.so.9"), std::string::npos) << missing.error();

  const auto library = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(library);
  const auto symbol = library.value().symbol("lumenquill_no_such_function");
  ASSERT_FALSE(symbol);
  EXPECT_NE(symbol.error().find("lumenquill_no_such_function"), std::string::npos)
      << symbol.error();
}

}  // namespace
}  // namespace lq::platform
