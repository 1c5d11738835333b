// Delivery of the waiting uploads: one POST per upload, at most 16 a call, each removed from the
// store only once the endpoint has answered 204. The usage lock is never held across a request: the
// upload is copied under the lock, sent without it, and removed by its id from a fresh read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "usage_stats/switches.h"

namespace lq::usage {

inline constexpr std::size_t kUploadsPerDelivery = 16;

// Returns at once when another delivery runs (or one was unwound by a fault). Throws UsageError:
// "Usage collection suppressed", "Usage upload deferred" (no answer: address, connection, TLS,
// the 10-second time-out, `stopping`), "Usage upload not acknowledged" (any status but 204), and
// the texts of the usage files. `stopping` becomes true as the application ends: the delivery then
// gives up within about a second, and what it had not sent waits for the next start. `ca_file`
// trusts those certificates in place of the system's (tests).
void deliver_usage_uploads(const UsageEnvironment& env, std::function<bool()> stopping,
                           const std::optional<std::filesystem::path>& ca_file = std::nullopt);

}  // namespace lq::usage
