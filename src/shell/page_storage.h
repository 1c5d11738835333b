// The core's copy of the pages' browser storage, which survives an abrupt end of the application
// that the engine's own storage, written to disk seconds after each change, does not.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class QWebEngineProfile;
class QWebEnginePage;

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

// The browser-storage keys the core never keeps: the service keys an older version left there,
// named by the pages' own list of them.
const std::vector<std::string>& unkept_storage_keys();

// The configs of the keeper's script (page_storage.js) for the documents of one run: the run's id,
// the keys never kept and, for the first document of the run's first page only, the copy to put
// back. Main thread only.
class PageStorageRun {
 public:
  explicit PageStorageRun(nlohmann::json kept);

  // The config of a new page's first document: the first one asked for is handed the copy.
  nlohmann::json first_document_config();
  // The config of every later document, which only reports its changes.
  nlohmann::json config() const;

 private:
  std::string run_;
  nlohmann::json kept_;
  bool handed_ = false;
};

// Adds the command "keep_page_storage" and, to `profile`, the copy in `data_dir` that the first
// page of the run puts back. Its store is not the pages' shared one: no page listens to its
// changes.
void install_page_storage(QWebEngineProfile& profile, CommandRouter& router,
                          const std::filesystem::path& data_dir);

// Gives a new page of `profile` the script that keeps its storage with the core (none when the
// copy was not installed). Main thread only: the first page given it in the run, and only its first
// document, is handed the copy to put back, so two pages starting together never both put it back.
void add_page_storage_script(QWebEngineProfile& profile, QWebEnginePage& page);

}  // namespace lq::shell
