// A shell facility (file system, dialogs, child processes, events, windows, ...) as the command
// bridge sees it. Pages call "<facility>:<operation>" through invoke; the bridge checks the
// operation against the capability table by the calling window's label, then hands the call to the
// facility, which checks its own scope (path, program, URL) with the same table and answers through
// the responder.
#pragma once

#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "commands/command_dispatch.h"
#include "settings/kv_store.h"

namespace lq::shell {

class AppWindow;

struct FacilityCall {
  std::string operation;
  Json args = Json::object();
  std::string window_label;
  QPointer<AppWindow> window;  // the calling window; null once it is gone
  std::shared_ptr<Responder> responder;
  std::function<std::shared_ptr<Channel>(const Json&)> open_channel;
};

class Facility {
 public:
  virtual ~Facility() = default;
  // The facility's name in "<facility>:<operation>" ("fs", "dialog", "process", "opener", "store",
  // ...).
  virtual std::string name() const = 0;
  // Called on the main thread; long work goes to the blocking pool and answers from there.
  virtual void call(FacilityCall call) = 0;
  // A window is gone: end what it owned (child processes, handles).
  virtual void window_closed(const std::string& /*label*/) {}
};

// Handles that pages hold by number ("rid"): open files, stores. Owned by the window that opened
// them; "resources:close" and window close drop them. Each remembers its type, so a rid of one kind
// is never read as another. Thread-safe.
class Resources {
 public:
  template <typename T>
  std::uint32_t add(std::shared_ptr<T> resource, const std::string& owner_label) {
    std::lock_guard lock(mutex_);
    const auto rid = next_++;
    entries_.emplace(rid, Entry{std::move(resource), typeid(T), owner_label});
    return rid;
  }
  // The resource when it exists, is a T and belongs to the label; null otherwise.
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid, const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(rid);
    if (it == entries_.end() || it->second.owner != label || it->second.type != typeid(T)) {
      return nullptr;
    }
    return std::static_pointer_cast<T>(it->second.resource);
  }
  bool close(std::uint32_t rid, const std::string& label) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(rid);
    if (it == entries_.end() || it->second.owner != label) return false;
    entries_.erase(it);
    return true;
  }
  void close_all(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) { return e.second.owner == label; });
  }

 private:
  struct Entry {
    std::shared_ptr<void> resource;
    std::type_index type;
    std::string owner;
  };
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, Entry> entries_;
};

// The facilities of the files, dialogs, processes, opener and store (src/shell/*_facility.cpp).
std::unique_ptr<Facility> make_fs_facility(std::shared_ptr<TaskRunner> pool,
                                           std::shared_ptr<Resources> resources);
std::unique_ptr<Facility> make_dialog_facility();
std::unique_ptr<Facility> make_process_facility();
std::unique_ptr<Facility> make_opener_facility();
// Changes reach the pages as "store://change" through the change callback the shell gave `stores`.
std::unique_ptr<Facility> make_store_facility(std::shared_ptr<KvStores> stores,
                                              std::shared_ptr<Resources> resources);

}  // namespace lq::shell
