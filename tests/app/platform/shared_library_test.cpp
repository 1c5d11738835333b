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

TEST(SharedLibrary, BindsATableOfFunctionsAndNamesTheFirstOneMissing) {
  const auto library = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(library);
  const SharedLibrary& libc = library.value();
  decltype(&std::strlen) strlen_of = nullptr;
  decltype(&std::strlen) first_missing = nullptr;
  decltype(&std::strlen) second_missing = nullptr;
  const auto bound = SharedLibrary::all({
      libc.bind(strlen_of, "strlen"),
      libc.bind(first_missing, "lumenquill_first_missing"),
      libc.bind(second_missing, "lumenquill_second_missing"),
  });
  ASSERT_FALSE(bound);
  EXPECT_NE(bound.error().find("lumenquill_first_missing"), std::string::npos) << bound.error();
  EXPECT_EQ(bound.error().find("lumenquill_second_missing"), std::string::npos) << bound.error();
  ASSERT_NE(strlen_of, nullptr);
  EXPECT_EQ(strlen_of("seven"), 5u);

  EXPECT_TRUE(SharedLibrary::all({libc.bind(strlen_of, "strlen")}));
}

}  // namespace
}  // namespace lq::platform
