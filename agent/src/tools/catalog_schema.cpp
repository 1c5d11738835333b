#include "tools/catalog_schema.h"

#include <utility>

namespace lq::agent {

Json tool_entry(std::string name, std::string description, Json schema) {
  return Json{{"description", std::move(description)},
              {"inputSchema", std::move(schema)},
              {"name", std::move(name)}};
}

Json typed(const char* type) {
  return Json{{"type", type}};
}

Json described(const char* type, const char* description) {
  return Json{{"description", description}, {"type", type}};
}

Json string_enum(Json values) {
  return Json{{"enum", std::move(values)}, {"type", "string"}};
}

Json nullable_string() {
  return Json{{"type", Json::array({"string", "null"})}};
}

Json start_index() {
  return Json{{"minimum", 0}, {"type", "integer"}};
}

}  // namespace lq::agent
