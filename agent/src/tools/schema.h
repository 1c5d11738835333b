// The pieces every input schema is built from, so that each family's catalog writes only its own
// tools: the one object schema builder and the small property schemas that recur.
#pragma once

#include <initializer_list>

#include "common/json_text.h"

namespace lq::agent {

// {"properties", "required"?, "type": "object"}: no "required" key when nothing is required, and
// no properties (null or {}) give an empty "properties" object.
Json object_schema(Json properties, std::initializer_list<const char*> required = {});

// object_schema with "additionalProperties": false, for tools whose arguments are closed.
Json closed_object_schema(Json properties, std::initializer_list<const char*> required = {});

// {"type": type}
Json typed(const char* type);
// {"description", "type"}
Json described(const char* type, const char* description);
// The schema with its "description" set.
Json with_description(Json schema, const char* description);
// A string restricted to `values`.
Json string_enum(Json values);
// A string or null.
Json nullable_string();
// The first item of a page: a whole number from 0.
Json start_index();
// A number from `minimum` to `maximum`, the bounds written as integers.
Json min_max(int minimum, int maximum);
// A number of at least `minimum`.
Json min_number(int minimum);
// A whole number of at least `minimum`.
Json min_integer(int minimum);
// An array of strings, with "minItems" and "maxItems" only when they are above 0.
Json string_array(int min_items, int max_items = 0);

}  // namespace lq::agent
