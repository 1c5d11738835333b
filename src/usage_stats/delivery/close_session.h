// Closing a stored usage session into uploads. Every checkpoint carries the session's whole counts,
// and a session may be closed again and again, so each counter remembers in the session's queued
// map what uploads already carried and only the increase since then is queued. A session closed as
// interrupted gets, once, an end event of its own. Works on memory only.
#pragma once

#include <string>
#include <vector>

#include "usage_stats/delivery/session_store.h"

namespace lq::usage {

// "0-0m", "1-4m", "5-14m", "15-29m", "30-59m", "60-119m" or "120m+"; a negative or NaN length
// counts as 0.
std::string session_length_class(double elapsed_seconds);

// Appends the increases of every bucket (then, when interrupted and not yet ended, the end event)
// to `pending`, updates the queued totals and marks the session ended. Throws UsageError only when
// the random source fails.
void close_usage_session(Active& session, std::vector<Pending>& pending, bool interrupted);

}  // namespace lq::usage
