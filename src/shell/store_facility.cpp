// "store": the pages' side of the key-value stores. A page loads a store by its file name in the
// application data folder and then works on it through the rid it got; the store object is the one
// the core uses too, so both see every change.
#include <map>

#include "shell/facility.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

class StoreFacility final : public Facility {
 public:
  StoreFacility(std::shared_ptr<KvStores> stores, std::shared_ptr<Resources> resources)
      : stores_(std::move(stores)), resources_(std::move(resources)) {}

  std::string name() const override { return "store"; }

  void call(FacilityCall call) override {
    answer_call(call, name(), [&](const Args& args) { return run(args, call.operation); });
  }

  void window_closed(const std::string& label) override { handles_.erase(label); }

 private:
  Json run(const Args& args, const std::string& op) {
    if (op == "load") return handle(args, stores_->open(args.required<std::string>("path")));
    if (op == "get_store") {
      const auto store = stores_->find(args.required<std::string>("path"));
      return store ? Json(handle(args, store)) : Json();
    }
    const auto store = by_rid(args);
    if (op == "get") {
      const auto value = store->get(args.required<std::string>("key"));
      return Json::array({value.value_or(Json()), value.has_value()});
    }
    if (op == "set") {
      store->set(args.required<std::string>("key"), args.optional<Json>("value").value_or(Json()));
      return nullptr;
    }
    if (op == "has") return store->has(args.required<std::string>("key"));
    if (op == "delete") return store->erase(args.required<std::string>("key"));
    if (op == "clear" || op == "reset") {
      op == "clear" ? store->clear() : store->reset();
      return nullptr;
    }
    if (op == "keys") return store->keys();
    if (op == "values") return store->values();
    if (op == "entries") {
      Json entries = Json::array();
      for (auto& [key, value] : store->entries()) entries.push_back(Json::array({key, value}));
      return entries;
    }
    if (op == "length") return store->length();
    if (op == "save") {
      store->save();
      return nullptr;
    }
    if (op == "reload") {
      store->reload();
      return nullptr;
    }
    throw UnknownOperation{};
  }

  // The window's rid of the store: the one it holds already, else a new one. The store reports its
  // changes with the newest rid.
  std::uint32_t handle(const Args& args, const std::shared_ptr<KvStore>& store) {
    const auto& label = args.window_label();
    auto& held = handles_[label];
    const auto key = store->path().string();
    if (const auto it = held.find(key); it != held.end()) {
      if (resources_->get<KvStore>(it->second, label) == store) return it->second;
    }
    const auto rid = resources_->add(store, label);
    held[key] = rid;
    store->set_resource_id(rid);
    return rid;
  }

  std::shared_ptr<KvStore> by_rid(const Args& args) const {
    const auto rid = args.required<std::uint32_t>("rid");
    auto store = resources_->get<KvStore>(rid, args.window_label());
    if (!store) throw CommandError{"no store with the resource id " + std::to_string(rid)};
    return store;
  }

  std::shared_ptr<KvStores> stores_;
  std::shared_ptr<Resources> resources_;
  std::map<std::string, std::map<std::string, std::uint32_t>> handles_;  // label -> path -> rid
};

}  // namespace

std::unique_ptr<Facility> make_store_facility(std::shared_ptr<KvStores> stores,
                                              std::shared_ptr<Resources> resources) {
  return std::make_unique<StoreFacility>(std::move(stores), std::move(resources));
}

}  // namespace lq::shell
