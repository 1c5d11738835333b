// The core's copy of the pages' browser storage, which survives an abrupt end of the application
// that the engine's own storage, written to disk seconds after each change, does not.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

class QWebEngineProfile;

namespace lq {
class CommandRouter;
class KvStores;
}  // namespace lq

namespace lq::shell {

// The store file of the copy in the application data folder: one object of texts per page origin.
inline constexpr const char* kPageStorageFile = "page-storage.json";

// Takes a page's report of its storage into the copy and saves it: {"origin", "whole" (the report
// holds the whole storage), "set" (key to text), "removed" (keys)}. Throws CommandError for a
// malformed report and for a save that failed.
void keep_page_storage(KvStores& stores, const nlohmann::json& report);

// Adds the command "keep_page_storage" and the script that keeps every page's storage with it, the
// copy in `data_dir`. Its store is not the pages' shared one: no page listens to its changes.
void install_page_storage(QWebEngineProfile& profile, CommandRouter& router,
                          const std::filesystem::path& data_dir);

}  // namespace lq::shell
