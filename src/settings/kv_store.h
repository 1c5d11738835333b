// The key-value store: JSON settings files ("window-settings.json", ...) in the application data
// folder. One open store per file name for the whole process, shared by the core and the pages, so
// a save writes every writer's latest values. Failures throw StoreError with a user-facing
// sentence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One change of a key, reported to the shell, which emits it to every window as "store://change".
struct StoreChange {
  std::filesystem::path path;
  std::optional<std::uint32_t> resource_id;  // the pages' handle of the store, when they hold one
  std::string key;
  std::optional<nlohmann::json> value;  // none when the key was deleted
};

class KvStore {
 public:
  using Json = nlohmann::json;

  std::optional<Json> get(const std::string& key) const;
  bool has(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool erase(const std::string& key);  // true when the key existed
  void clear();
  void reset();  // back to the store's defaults (none here: the same as clear)
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t length() const;
  void save() const;  // writes the whole store atomically; throws StoreError
  // Sets the key (erases it without a value) and saves. When the save fails the key gets its
  // earlier value back before StoreError propagates: the store is shared, so a value left unsaved
  // would otherwise be written by the next unrelated save.
  void save_value(const std::string& key, std::optional<Json> value);
  void reload();  // rereads the file; throws StoreError
  const std::filesystem::path& path() const { return path_; }
  // Why the file could not be read when the store was opened (it then opened empty); none when it
  // was read, or did not exist yet.
  std::optional<std::string> damage() const;
  // The store's handle on the pages' side, reported with every change; set by the store facility.
  void set_resource_id(std::optional<std::uint32_t> rid);
  std::optional<std::uint32_t> resource_id() const;

  // Use KvStores::open; public only for std::make_shared.
  KvStore(std::filesystem::path path, std::function<void(const StoreChange&)> on_change);

 private:
  void notify(const std::string& key, std::optional<Json> value) const;

  std::filesystem::path path_;
  std::function<void(const StoreChange&)> on_change_;
  mutable std::mutex mutex_;
  std::map<std::string, Json> values_;
  std::optional<std::uint32_t> resource_id_;
  std::optional<std::string> damage_;

  friend class KvStores;
};

class KvStores {
 public:
  KvStores(std::filesystem::path base_dir, std::function<void(const StoreChange&)> on_change);

  // Opens (once per file name) the store "<base_dir>/<file_name>". A missing, unreadable or
  // unparsable file, or one that holds no JSON object, is an empty store, so one bad file never
  // locks the user out of the settings it holds; a damaged file is first copied beside itself as
  // "<file_name>.corrupt", so that the next save loses nothing. A name that leaves the folder
  // throws StoreError.
  std::shared_ptr<KvStore> open(const std::string& file_name);
  // As open, but a store whose file was damaged throws StoreError with the damage: for readers
  // that must not take an emptied store for the user's settings.
  std::shared_ptr<KvStore> open_intact(const std::string& file_name);
  // The store of that file name when it is open already; null otherwise (never reads the file).
  std::shared_ptr<KvStore> find(const std::string& file_name);

 private:
  std::filesystem::path base_dir_;
  std::function<void(const StoreChange&)> on_change_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<KvStore>> open_;
};

}  // namespace lq
