#include "project_timeline.h"

namespace lq::agent {

namespace {

const Json kNull = nullptr;

const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// Any JSON number as a float of the same value, so it is written with its ".0".
double as_float(const Json& value) {
  return value.is_number() ? value.get<double>() : 0.0;
}

Json source_entry(const Json& source) {
  return Json{{"duration", member(member(source, "info"), "duration")},
              {"id", member(source, "id")},
              {"sourcePath", member(source, "sourcePath")}};
}

// The editor's snapshot holds no speed or freeze length, so neither goes into the base: a clip that
// stores them must still compare equal.
Json clip_entry(const Json& clip) {
  return Json{{"gapAfterSec", as_float(member(clip, "gapAfterSec"))},
              {"id", member(clip, "id")},
              {"in", member(clip, "in")},
              {"out", member(clip, "out")},
              {"sourceId", member(clip, "sourceId")}};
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
  const Json& transcript = member(project, "transcript");
  return Json{{"clips", entries(member(transcript, "clips"), clip_entry)},
              {"headGapSec", as_float(member(transcript, "headGapSec"))},
              {"sources", entries(member(transcript, "sources"), source_entry)}};
}

}  // namespace lq::agent
