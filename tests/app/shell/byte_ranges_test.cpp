// What a Range header is answered with, for a body of a given size.
#include "shell/byte_ranges.h"

#include <gtest/gtest.h>

#include <QMap>
#include <optional>
#include <string_view>

namespace lq::shell {
namespace {

using Kind = RangeAnswer::Kind;

constexpr RangeAnswer whole{};
constexpr RangeAnswer unsatisfiable{.kind = Kind::kUnsatisfiable};
constexpr RangeAnswer part(std::int64_t first, std::int64_t length) {
  return {.kind = Kind::kPart, .first = first, .length = length};
}

TEST(ByteRanges, AnswersAsHttpDoes) {
  struct Case {
    std::optional<std::string_view> header;
    std::int64_t size;
    RangeAnswer want;
  };
  const Case cases[] = {
      {std::nullopt, 20, whole},
      {"bytes=0-", 20, part(0, 20)},
      {"bytes=5-9", 20, part(5, 5)},
      {"bytes=19-19", 20, part(19, 1)},
      {"bytes=10-99", 20, part(10, 10)},   // the end is cut to the file
      {"Bytes = 2 - 3 ", 20, part(2, 2)},  // unit in any case, blanks around the parts
      {"bytes=-3", 20, part(17, 3)},       // the last three bytes
      {"bytes=-50", 20, part(0, 20)},      // a suffix longer than the file: all of it
      // Starting at or past the end: nothing can be served.
      {"bytes=20-30", 20, unsatisfiable},
      {"bytes=20-", 20, unsatisfiable},
      {"bytes=99999999-", 1000, unsatisfiable},
      {"bytes=-0", 20, unsatisfiable},
      {"bytes=0-", 0, unsatisfiable},
      {"bytes=-5", 0, unsatisfiable},
      // Forms whose meaning the engine might read otherwise are never handed to it.
      {"bytes=+5-", 20, unsatisfiable},
      {"bytes=-+3", 20, unsatisfiable},
      {"bytes=0-99999999999999999999", 20, unsatisfiable},
      {"bytes=a-b", 20, unsatisfiable},
      {"bytes=-", 20, unsatisfiable},
      // Headers HTTP ignores: other units, no range, a last byte before the first, several ranges.
      {"items=0-5", 20, whole},
      {"bytes 0-5", 20, whole},
      {"bytes=5", 20, whole},
      {"bytes=9-5", 20, whole},
      {"bytes=0-1,5-6", 20, whole},
      {"bytes=30-40,50-", 20, whole},
  };
  for (const auto& [header, size, want] : cases) {
    const RangeAnswer got = answer_range(header, size);
    EXPECT_EQ(got, want) << header.value_or("(none)") << " of " << size << " bytes: got kind "
                         << static_cast<int>(got.kind) << " " << got.first << "+" << got.length;
  }
}

TEST(ByteRanges, FindsTheHeaderWhateverTheCaseOfItsName) {
  QMap<QByteArray, QByteArray> headers{{"Accept", "*/*"}, {"RANGE", "bytes=1-2"}};
  EXPECT_EQ(range_header(headers), QByteArray("bytes=1-2"));
  headers.remove("RANGE");
  EXPECT_EQ(range_header(headers), std::nullopt);
}

}  // namespace
}  // namespace lq::shell
