#include "tools/catalog.h"

#include <algorithm>
#include <utility>

namespace lq::agent {

ToolRecord handled_tool(std::string name, std::string description, Json schema,
                        ToolHandler handler) {
  return ToolRecord{.name = std::move(name),
                    .description = std::move(description),
                    .input_schema = std::move(schema),
                    .route = ToolRoute::handler,
                    .handler = handler};
}

ToolRecord connection_tool(std::string name, std::string description, Json schema) {
  return ToolRecord{.name = std::move(name),
                    .description = std::move(description),
                    .input_schema = std::move(schema),
                    .route = ToolRoute::connection};
}

ToolRecord forwarded_tool(std::string name, std::string description, Json schema, ToolRoute route,
                          std::string target, std::uint64_t deadline_seconds) {
  return ToolRecord{.name = std::move(name),
                    .description = std::move(description),
                    .input_schema = std::move(schema),
                    .route = route,
                    .target = std::move(target),
                    .deadline_seconds = deadline_seconds};
}

const ToolRecords& tool_catalog() {
  static const ToolRecords catalog = [] {
    ToolRecords all;
    for (ToolRecords family :
         {library_tool_records(), footage_tool_records(), editor_tool_records(),
          workspace_tool_records(), app_control_tool_records(), media_control_tool_records()}) {
      for (ToolRecord& record : family) all.push_back(std::move(record));
    }
    return all;
  }();
  return catalog;
}

const ToolRecord* find_tool(std::string_view name) {
  const ToolRecords& catalog = tool_catalog();
  const auto it = std::find_if(catalog.begin(), catalog.end(),
                               [&](const ToolRecord& record) { return record.name == name; });
  return it == catalog.end() ? nullptr : &*it;
}

Json list_entries(const ToolRecords& records) {
  Json entries = Json::array();
  for (const ToolRecord& record : records) {
    entries.push_back(Json{{"description", record.description},
                           {"inputSchema", record.input_schema},
                           {"name", record.name}});
  }
  return entries;
}

Json tools_list() {
  return Json{{"tools", list_entries(tool_catalog())}};
}

}  // namespace lq::agent
