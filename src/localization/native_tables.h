// The native string tables built into the program: one JSON document per supported language, kept
// as text and parsed on each lookup (lookups are rare). Generated from
// localization/native_strings/*.json.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lq {

struct NativeTable {
  std::string_view code;
  std::string_view json;
};

inline constexpr std::size_t kNativeTableCount = 10;

extern const std::array<NativeTable, kNativeTableCount> kNativeTables;

}  // namespace lq
