#include "usage_stats/snapshot.h"

#include <array>
#include <limits>
#include <span>
#include <string_view>

#include "usage_stats/usage_error.h"

namespace lq::usage {
namespace {

using Json = nlohmann::json;

// How the JSON reader names a value it did not expect.
std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

[[noreturn]] void invalid_type(const Json& value, std::string_view expected) {
  throw UsageError("invalid type: " + unexpected(value) + ", expected " + std::string(expected));
}

std::string read_text(const Json& value) {
  if (!value.is_string()) invalid_type(value, "a string");
  return value.get<std::string>();
}

std::optional<std::string> read_optional_text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return read_text(value);
}

double read_f64(const Json& value) {
  if (!value.is_number()) invalid_type(value, "f64");
  return value.get<double>();
}

// A value the pages sent as text reads as unsigned; one built in the core may be a signed integer
// holding the same whole number.
bool is_negative_integer(const Json& value) {
  return value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
}

std::uint64_t read_u64(const Json& value) {
  if (is_negative_integer(value)) {
    throw UsageError("invalid value: integer `" + value.dump() + "`, expected u64");
  }
  if (!value.is_number_integer()) invalid_type(value, "u64");
  return value.get<std::uint64_t>();
}

std::optional<std::uint32_t> read_count(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const bool too_large = value.is_number_integer() && !is_negative_integer(value) &&
                         value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max();
  if (too_large || is_negative_integer(value)) {
    throw UsageError("invalid value: integer `" + value.dump() + "`, expected u32");
  }
  if (!value.is_number_integer()) invalid_type(value, "u32");
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// Reads a record from its object form (keys visited in byte order, other keys skipped, then the
// first absent field in declared order reported) or its array form (fields in declared order).
// `read_field(index, value)` reads one field; every field is required.
template <typename ReadField>
void read_record(const Json& value, std::span<const char* const> fields, std::string_view name,
                 ReadField read_field) {
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : value.items()) {  // the object keeps its keys in byte order
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (key == fields[i]) {
          read_field(i, member);
          seen[i] = true;
        }
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i]) throw UsageError("missing field `" + std::string(fields[i]) + "`");
    }
    return;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        throw UsageError("invalid length " + std::to_string(value.size()) + ", expected struct " +
                         std::string(name) + " with " + std::to_string(fields.size()) +
                         " elements");
      }
      read_field(i, value[i]);
    }
    if (value.size() > fields.size()) {
      throw UsageError("invalid length " + std::to_string(value.size()) +
                       ", expected fewer elements in array");
    }
    return;
  }
  invalid_type(value, "struct " + std::string(name));
}

template <typename Item, typename ReadItem>
std::vector<Item> read_list(const Json& value, ReadItem read_item) {
  if (!value.is_array()) invalid_type(value, "a sequence");
  std::vector<Item> items;
  items.reserve(value.size());
  for (const auto& element : value) items.push_back(read_item(element));
  return items;
}

Event read_event(const Json& value) {
  static constexpr std::array<const char*, 5> kFields = {"name", "item", "detail", "value",
                                                         "count"};
  Event event;
  const auto read_field = [&](std::size_t field, const Json& member) {
    switch (field) {
      case 0:
        event.name = read_text(member);
        break;
      case 1:
        event.item = read_optional_text(member);
        break;
      case 2:
        event.detail = read_optional_text(member);
        break;
      case 3:
        event.value = member.is_null() ? std::nullopt : std::optional(read_f64(member));
        break;
      default:
        event.count = read_count(member);
    }
  };
  if (value.is_object()) {
    // Only the name is required: the optional fields stay unset without a member.
    for (const auto& [key, member] : value.items()) {
      for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (key == kFields[i]) read_field(i, member);
      }
    }
    if (!value.contains("name")) throw UsageError("missing field `name`");
    return event;
  }
  read_record(value, kFields, "Event", read_field);
  return event;
}

Context read_context(const Json& value) {
  static constexpr std::array<const char*, 4> kFields = {"plan", "installMonth", "daysSinceInstall",
                                                         "locale"};
  if (!value.is_object()) invalid_type(value, "struct Context");
  Context context;
  read_record(value, kFields, "Context", [&](std::size_t field, const Json& member) {
    std::string text = read_text(member);
    if (field == 0) {
      context.plan = std::move(text);
    } else if (field == 1) {
      context.install_month = std::move(text);
    } else if (field == 2) {
      context.days_since_install = std::move(text);
    } else {
      context.locale = std::move(text);
    }
  });
  return context;
}

Bucket read_bucket(const Json& value) {
  static constexpr std::array<const char*, 3> kFields = {"recordedAt", "context", "events"};
  Bucket bucket;
  read_record(value, kFields, "Bucket", [&](std::size_t field, const Json& member) {
    if (field == 0) {
      bucket.recorded_at = read_u64(member);
    } else if (field == 1) {
      bucket.context = read_context(member);
    } else {
      bucket.events = read_event_list(member);
    }
  });
  return bucket;
}

}  // namespace

std::vector<Event> read_event_list(const Json& events) {
  return read_list<Event>(events, read_event);
}

Snapshot read_snapshot(const Json& value) {
  static constexpr std::array<const char*, 5> kFields = {"id", "startedAt", "updatedAt",
                                                         "elapsedSeconds", "buckets"};
  Snapshot snapshot;
  read_record(value, kFields, "Snapshot", [&](std::size_t field, const Json& member) {
    switch (field) {
      case 0:
        snapshot.id = read_text(member);
        break;
      case 1:
        snapshot.started_at = read_u64(member);
        break;
      case 2:
        snapshot.updated_at = read_u64(member);
        break;
      case 3:
        snapshot.elapsed_seconds = read_f64(member);
        break;
      default:
        snapshot.buckets = read_list<Bucket>(member, read_bucket);
    }
  });
  return snapshot;
}

}  // namespace lq::usage
