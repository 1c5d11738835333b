#include "tools/schema.h"

#include <utility>

namespace lq::agent {

Json object_schema(Json properties, std::initializer_list<const char*> required) {
  if (properties.is_null()) properties = Json::object();
  Json schema{{"properties", std::move(properties)}, {"type", "object"}};
  if (required.size() > 0) {
    Json names = Json::array();
    for (const char* name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  return schema;
}

Json closed_object_schema(Json properties, std::initializer_list<const char*> required) {
  Json schema = object_schema(std::move(properties), required);
  schema["additionalProperties"] = false;
  return schema;
}

Json typed(const char* type) {
  return Json{{"type", type}};
}

Json described(const char* type, const char* description) {
  return Json{{"description", description}, {"type", type}};
}

Json with_description(Json schema, const char* description) {
  schema["description"] = description;
  return schema;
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

Json min_max(int minimum, int maximum) {
  return Json{{"maximum", maximum}, {"minimum", minimum}, {"type", "number"}};
}

Json min_number(int minimum) {
  return Json{{"minimum", minimum}, {"type", "number"}};
}

Json min_integer(int minimum) {
  return Json{{"minimum", minimum}, {"type", "integer"}};
}

Json string_array(int min_items, int max_items) {
  Json schema{{"items", typed("string")}, {"type", "array"}};
  if (min_items > 0) schema["minItems"] = min_items;
  if (max_items > 0) schema["maxItems"] = max_items;
  return schema;
}

}  // namespace lq::agent
