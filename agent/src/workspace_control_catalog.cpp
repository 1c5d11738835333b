#include "workspace_control_catalog.h"

namespace lq::agent {

Json schema_number_property() {
  return Json{{"type", "number"}};
}

Json schema_project_id_property() {
  return Json{{"projectId", Json{{"description", "Open project ID."}, {"type", "string"}}}};
}

}  // namespace lq::agent
