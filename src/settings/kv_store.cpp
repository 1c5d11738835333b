#include "settings/kv_store.h"

#include <system_error>

#include "file_io.h"
#include "json_reading.h"
#include "os_error.h"
#include "platform/atomic_write.h"

namespace lq {
namespace {

constexpr std::string_view kDamagedSuffix = ".corrupt";

// A store name stays inside the store folder: relative, and no ".." that climbs out of it.
std::optional<std::filesystem::path> name_inside_folder(const std::string& file_name) {
  const std::filesystem::path name(file_name);
  if (file_name.empty() || name.is_absolute() || name.has_root_name()) return std::nullopt;
  const auto normal = name.lexically_normal();
  if (normal.empty() || normal == "." || !normal.has_filename()) return std::nullopt;
  for (const auto& part : normal) {
    if (part == "..") return std::nullopt;
  }
  return normal;
}

// The file's bytes; none when it does not exist (a store not saved yet).
std::optional<std::string> read_if_present(const std::filesystem::path& path) {
  FileRead file = read_whole_file(path);
  if (file.missing()) return std::nullopt;
  if (!file.ok()) {
    throw StoreError("failed to read the store at " + path.string() + ": " +
                     os_error_text(file.error));
  }
  return std::move(file.bytes);
}

}  // namespace

KvStore::KvStore(std::filesystem::path path, std::function<void(const StoreChange&)> on_change)
    : path_(std::move(path)), on_change_(std::move(on_change)) {}

std::optional<KvStore::Json> KvStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool KvStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void KvStore::set(const std::string& key, Json value) {
  {
    std::lock_guard lock(mutex_);
    values_[key] = value;
  }
  notify(key, std::move(value));
}

bool KvStore::erase(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) return false;
  }
  notify(key, std::nullopt);
  return true;
}

void KvStore::clear() {
  std::map<std::string, Json> removed;
  {
    std::lock_guard lock(mutex_);
    removed.swap(values_);
  }
  for (const auto& [key, value] : removed) notify(key, std::nullopt);
}

void KvStore::reset() {
  clear();
}

std::vector<std::string> KvStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& entry : values_) out.push_back(entry.first);
  return out;
}

std::vector<KvStore::Json> KvStore::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  out.reserve(values_.size());
  for (const auto& entry : values_) out.push_back(entry.second);
  return out;
}

std::vector<std::pair<std::string, KvStore::Json>> KvStore::entries() const {
  std::lock_guard lock(mutex_);
  return {values_.begin(), values_.end()};
}

std::size_t KvStore::length() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

// The lock is held through the write so that two savers never share the part file and the file
// always ends with the latest values.
void KvStore::save() const {
  std::lock_guard lock(mutex_);
  try {
    std::error_code ignored;
    std::filesystem::create_directories(path_.parent_path(), ignored);
    write_file_atomically(path_, Json(values_).dump(2));
  } catch (const std::system_error& e) {
    throw StoreError("failed to save the store at " + path_.string() + ": " +
                     os_error_text(e.code().value()));
  }
}

void KvStore::save_value(const std::string& key, std::optional<Json> value) {
  const auto put = [this, &key](std::optional<Json> v) {
    if (v) {
      set(key, std::move(*v));
    } else {
      erase(key);
    }
  };
  std::optional<Json> before = get(key);
  put(std::move(value));
  try {
    save();
  } catch (const StoreError&) {
    put(std::move(before));
    throw;
  }
}

void KvStore::reload() {
  std::map<std::string, Json> loaded;
  if (const auto text = read_if_present(path_)) {
    Json parsed;
    try {
      parsed = Json::parse(*text);
    } catch (const Json::parse_error& e) {
      throw StoreError("the store at " + path_.string() +
                       " is not valid JSON: " + json_error_text(e));
    }
    if (!parsed.is_object()) {
      throw StoreError("the store at " + path_.string() + " does not hold a JSON object");
    }
    for (auto& [key, value] : parsed.items()) loaded.emplace(key, std::move(value));
  }
  std::lock_guard lock(mutex_);
  values_ = std::move(loaded);
}

void KvStore::set_resource_id(std::optional<std::uint32_t> rid) {
  std::lock_guard lock(mutex_);
  resource_id_ = rid;
}

std::optional<std::string> KvStore::damage() const {
  std::lock_guard lock(mutex_);
  return damage_;
}

std::optional<std::uint32_t> KvStore::resource_id() const {
  std::lock_guard lock(mutex_);
  return resource_id_;
}

// Runs outside the store's lock, so the callback may read the store.
void KvStore::notify(const std::string& key, std::optional<Json> value) const {
  if (!on_change_) return;
  on_change_(StoreChange{path_, resource_id(), key, std::move(value)});
}

KvStores::KvStores(std::filesystem::path base_dir,
                   std::function<void(const StoreChange&)> on_change)
    : base_dir_(std::move(base_dir)), on_change_(std::move(on_change)) {}

std::shared_ptr<KvStore> KvStores::open(const std::string& file_name) {
  const auto name = name_inside_folder(file_name);
  if (!name) {
    throw StoreError("the store name " + file_name + " must be a file name inside " +
                     base_dir_.string());
  }
  std::lock_guard lock(mutex_);
  if (const auto it = open_.find(name->string()); it != open_.end()) return it->second;
  auto store = std::make_shared<KvStore>(base_dir_ / *name, on_change_);
  try {
    store->reload();
  } catch (const StoreError& error) {
    std::string damage = error.what();
    auto kept = store->path();
    kept += kDamagedSuffix;
    std::error_code copy_error;
    std::filesystem::copy_file(store->path(), kept,
                               std::filesystem::copy_options::overwrite_existing, copy_error);
    if (copy_error) {
      damage += "; the damaged file could not be kept: " + os_error_text(copy_error.value());
    } else {
      damage += "; the damaged file is kept as " + kept.string();
    }
    std::lock_guard store_lock(store->mutex_);
    store->damage_ = std::move(damage);
  }
  open_.emplace(name->string(), store);
  return store;
}

std::shared_ptr<KvStore> KvStores::open_intact(const std::string& file_name) {
  auto store = open(file_name);
  if (auto damage = store->damage()) throw StoreError(*damage);
  return store;
}

std::shared_ptr<KvStore> KvStores::find(const std::string& file_name) {
  const auto name = name_inside_folder(file_name);
  if (!name) return nullptr;
  std::lock_guard lock(mutex_);
  const auto it = open_.find(name->string());
  return it == open_.end() ? nullptr : it->second;
}

}  // namespace lq
