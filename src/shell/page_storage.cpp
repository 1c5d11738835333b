// The core's copy of the pages' browser storage: each page reports its changes (page_storage.js)
// and the copy is saved at once; the first page of the next run puts it back where the engine lost
// what was changed just before an abrupt end.
#include "shell/page_storage.h"

#include <QFile>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <memory>
#include <utility>

#include "commands/command_dispatch.h"
#include "settings/kv_store.h"
#include "shell/bridge.h"
#include "shell/logging.h"

namespace lq::shell {
namespace {

const Json& member(const Json& report, const char* key, Json::value_t type) {
  const auto it = report.find(key);
  if (it == report.end() || it->type() != type) {
    throw CommandError{std::string("keep_page_storage needs \"") + key + "\" of its kind"};
  }
  return *it;
}

// The copy the script starts from: the kept storage of every origin, or null when the file was
// damaged, so that a copy that was lost never empties the engine's storage.
Json kept_copy(KvStores& stores) {
  try {
    const auto store = stores.open(kPageStorageFile);
    if (store->damage()) return nullptr;
    Json kept = Json::object();
    for (auto& [origin, texts] : store->entries()) {
      if (texts.is_object()) kept[origin] = std::move(texts);
    }
    return kept;
  } catch (const StoreError& error) {
    warn(app_log(),
         std::string("[storage] could not read the kept page settings: ") + error.what());
    return nullptr;
  }
}

// The run's configs, held by the profile: the engine shares one storage between the pages of an
// origin, and a second page that put the copy back too could undo what the first changed meanwhile.
class PageStorageKeeper final : public QObject {
 public:
  PageStorageKeeper(QWebEngineProfile& profile, Json kept)
      : QObject(&profile), run(std::move(kept)) {}

  PageStorageRun run;
};

QWebEngineScript keeper_script(const Json& config) {
  QWebEngineScript script;
  script.setName(QStringLiteral("lq-page-storage"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(page_storage_script(config));
  return script;
}

}  // namespace

const std::vector<std::string>& unkept_storage_keys() {
  static const std::vector<std::string> keys = [] {
    QFile file(QStringLiteral(":/lq/service_key_storage.json"));
    // The list is part of the build; a copy that might hold a secret is never kept without it.
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing the built-in list of service keys");
    std::vector<std::string> names;
    for (const auto& name : Json::parse(file.readAll().toStdString())) {
      names.push_back(name.get<std::string>());
    }
    return names;
  }();
  return keys;
}

PageStorageRun::PageStorageRun(Json kept)
    : run_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()),
      kept_(std::move(kept)) {}

Json PageStorageRun::first_document_config() {
  Json given = config();
  if (!handed_) {
    given["restores"] = true;
    given["kept"] = std::exchange(kept_, nullptr);
  }
  handed_ = true;
  return given;
}

Json PageStorageRun::config() const {
  return {{"run", run_}, {"unkept", unkept_storage_keys()}, {"restores", false}};
}

void keep_page_storage(KvStores& stores, const Json& report) {
  if (!report.is_object()) throw CommandError{"keep_page_storage needs a report"};
  const std::string& origin =
      member(report, "origin", Json::value_t::string).get_ref<const std::string&>();
  if (origin.empty()) throw CommandError{"keep_page_storage needs the page's origin"};
  const bool whole = member(report, "whole", Json::value_t::boolean).get<bool>();
  const Json& set = member(report, "set", Json::value_t::object);
  const Json& removed = member(report, "removed", Json::value_t::array);
  for (const auto& value : set) {
    if (!value.is_string()) throw CommandError{"keep_page_storage keeps texts only"};
  }
  for (const auto& key : removed) {
    if (!key.is_string()) throw CommandError{"keep_page_storage removes keys by name"};
  }

  const auto store = stores.open(kPageStorageFile);
  Json texts = whole ? Json::object() : store->get(origin).value_or(Json::object());
  if (!texts.is_object()) texts = Json::object();
  for (const auto& [key, value] : set.items()) texts[key] = value;
  for (const auto& key : removed) texts.erase(key.get_ref<const std::string&>());
  try {
    store->save_value(origin, std::move(texts));
  } catch (const StoreError& error) {
    warn(app_log(), std::string("[storage] could not keep the page settings: ") + error.what());
    throw CommandError{error.what()};
  }
}

void install_page_storage(QWebEngineProfile& profile, CommandRouter& router,
                          const std::filesystem::path& data_dir) {
  auto stores = std::make_shared<KvStores>(data_dir, [](const StoreChange&) {});
  new PageStorageKeeper(profile, kept_copy(*stores));
  router.add(
      {.name = "keep_page_storage", .arm = Arm::kSync, .body = [stores](const Args& args) -> Json {
         keep_page_storage(*stores, args.required<Json>("report"));
         return nullptr;
       }});
}

void add_page_storage_script(QWebEngineProfile& profile, QWebEnginePage& page) {
  PageStorageKeeper* keeper = nullptr;
  for (QObject* child : profile.children()) {
    if (auto* found = dynamic_cast<PageStorageKeeper*>(child)) keeper = found;
  }
  if (keeper == nullptr) return;
  const Json config = keeper->run.first_document_config();
  page.scripts().insert(keeper_script(config));
  if (!config["restores"].get<bool>()) return;
  // The documents after its first (a reload, a renderer that ended) find the copy put back.
  QObject::connect(
      &page, &QWebEnginePage::loadFinished, keeper,
      [keeper, page = &page] {
        for (const auto& script : page->scripts().find(QStringLiteral("lq-page-storage"))) {
          page->scripts().remove(script);
        }
        page->scripts().insert(keeper_script(keeper->run.config()));
      },
      Qt::SingleShotConnection);
}

}  // namespace lq::shell
