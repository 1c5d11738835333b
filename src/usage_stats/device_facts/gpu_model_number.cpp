#include "usage_stats/device_facts/gpu_model_number.h"

#include <algorithm>
#include <vector>

#include "usage_stats/device_facts/text_rules.h"

namespace lq::usage {
namespace {

using namespace text_rules;

struct SuffixRow {
  std::string_view suffix;
  std::vector<std::vector<std::string_view>> word_lists;
};

const std::vector<SuffixRow>& suffix_table() {
  static const std::vector<SuffixRow> table = {
      {"", {{}}},
      {"-ti", {{"ti"}}},
      {"-xt", {{"xt"}}},
      {"-xtx", {{"xtx"}}},
      {"-gre", {{"gre"}}},
      {"-super", {{"super"}}},
      {"-laptop", {{"laptop"}, {"laptop", "gpu"}}},
      {"-ti-super", {{"ti", "super"}, {"tisuper"}}},
      {"-ti-laptop",
       {{"ti", "laptop"}, {"ti", "laptop", "gpu"}, {"tilaptop"}, {"tilaptop", "gpu"}}},
      {"-super-laptop",
       {{"super", "laptop"}, {"super", "laptop", "gpu"}, {"superlaptop"}, {"superlaptop", "gpu"}}},
      {"-ti-super-laptop",
       {{"ti", "super", "laptop"},
        {"ti", "super", "laptop", "gpu"},
        {"tisuperlaptop"},
        {"tisuperlaptop", "gpu"}}},
  };
  return table;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> normalize_gpu_model_number(
    std::string_view text) {
  const std::string_view number = digit_run(text);
  if (number.size() < 3 || number.size() > 4) return std::nullopt;
  std::string_view rest = text.substr(number.size());
  std::vector<std::string> words;
  std::size_t attached = 0;
  while (attached < rest.size() && is_ascii_alnum(rest[attached])) ++attached;
  if (attached > 0) words.push_back(ascii_lower(rest.substr(0, attached)));
  rest = skip_separators(rest.substr(attached));
  const std::string lowered = ascii_lower(rest);
  std::string_view remaining = lowered;
  while (true) {
    remaining = skip_spaces(remaining);
    if (remaining.empty()) break;
    std::size_t end = 0;
    while (end < remaining.size() && !is_space(remaining[end])) ++end;
    words.emplace_back(remaining.substr(0, end));
    remaining.remove_prefix(end);
  }
  for (const SuffixRow& row : suffix_table()) {
    for (const auto& list : row.word_lists) {
      if (std::equal(list.begin(), list.end(), words.begin(), words.end())) {
        return std::pair(std::string(number), std::string(row.suffix));
      }
    }
  }
  return std::nullopt;
}

}  // namespace lq::usage
