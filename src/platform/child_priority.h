// Lowering the scheduling priority of long background work (encoder runs, worker processes) that
// the application started. Only direct children of this process qualify, so that a page or a job
// cannot lower an unrelated process of the user.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"

namespace lq {

// The nice value of "below normal": one step below the default, well above idle.
inline constexpr int kBelowNormalNice = 10;

// Lowers process `pid` to below normal (a process already lower keeps its priority). Fails with
// this text when it does not: "process <pid> was not started by Lumenquill" for 0, this process,
// a process whose parent is not this process, and one that has ended; the system's error text when
// the change is refused. Nothing changes on failure.
Result<void> lower_child_priority(std::uint32_t pid);

}  // namespace lq
