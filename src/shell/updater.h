// The shell's updater: the "updater" facility whose "check" reads the update manifest and hands
// the page a handle of the offered update, and the update commands' environment (the shared
// `UpdateCache`, the same check, the key, the platform's processes and install step). Also starts
// the start-up check of the update cache on a thread of its own.
#pragma once

#include <memory>

#include "shell/facility.h"
#include <functional>
#include <vector>

#include "updates/update_cache.h"

namespace lq::shell {

class AppShell;
struct AppContext;

// Adds the facility and registers the update commands on `shell`; `context` outlives both.
// `background_work` holds one busy check per kind of local AI job, asked before an install.
void install_updater(AppShell& shell, const AppContext& context,
                     std::shared_ptr<UpdateCache> cache,
                     std::vector<std::function<bool()>> background_work = {});

// Cleans or keeps what an earlier run left in the update cache, on a detached thread.
void start_update_cache_check(const AppContext& context, std::shared_ptr<UpdateCache> cache);

}  // namespace lq::shell
