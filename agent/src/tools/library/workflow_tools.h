// The saved-workflow tools of the library family: "list_workflows", "get_workflow",
// "save_workflow" and "delete_workflow", over "workflows.json" in the shared data folder.
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// The brief records of every saved workflow with the document's "version".
Result<Json> list_workflows(const Json& arguments);
// One saved workflow whole, by its "workflowId".
Result<Json> get_workflow(const Json& arguments);
// Stores the "workflow" argument, refused when "expectedUpdatedAt" is stale.
Result<Json> save_workflow(const Json& arguments);
// Removes the workflow of "workflowId" whose stamp is "expectedUpdatedAt".
Result<Json> delete_workflow(const Json& arguments);

// One brief record per element of a document's "workflows" array, in order: "description", "id",
// "kind", "name" and "updatedAt" copied (null where missing), the long texts and settings left out.
Json workflow_summaries(const Json& workflows);

}  // namespace lq::agent
