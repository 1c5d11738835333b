#include "project/project_timeline.h"

#include "common/helpers.h"

namespace lq::agent {

namespace {

// Any JSON number as a float of the same value, so it is written with its ".0".
double as_float(const Json& value) {
  return value.is_number() ? value.get<double>() : 0.0;
}

Json timeline_source_entry(const Json& source) {
  return Json{{"duration", json_member(json_member(source, "info"), "duration")},
              {"id", json_member(source, "id")},
              {"sourcePath", json_member(source, "sourcePath")}};
}

// The editor's snapshot holds no speed or freeze length, so neither goes into the base: a clip that
// stores them must still compare equal.
Json clip_entry(const Json& clip) {
  return Json{{"gapAfterSec", as_float(json_member(clip, "gapAfterSec"))},
              {"id", json_member(clip, "id")},
              {"in", json_member(clip, "in")},
              {"out", json_member(clip, "out")},
              {"sourceId", json_member(clip, "sourceId")}};
}

Json entries(const Json& list, Json (*entry)(const Json&)) {
  Json out = Json::array();
  if (list.is_array()) {
    for (const Json& element : list) out.push_back(entry(element));
  }
  return out;
}

}  // namespace

Json project_timeline(const Json& project) {
  const Json& transcript = json_member(project, "transcript");
  return Json{{"clips", entries(json_member(transcript, "clips"), clip_entry)},
              {"headGapSec", as_float(json_member(transcript, "headGapSec"))},
              {"sources", entries(json_member(transcript, "sources"), timeline_source_entry)}};
}

}  // namespace lq::agent
