// The "app" facility (the application's identity) and the "resources" facility (closing a handle
// that the page holds by number).
#include "shell/app_context.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

class AppFacility final : public Facility {
 public:
  explicit AppFacility(const AppContext& context) : context_(context) {}

  std::string name() const override { return "app"; }

  void call(FacilityCall call) override {
    answer_call(call, name(), [&](const Args&) -> Json {
      const auto& op = call.operation;
      if (op == "name") return context_.product_name;
      if (op == "version") return context_.version;
      if (op == "identifier") return context_.identifier;
      // Run from its build or install folder, not from a system package.
      if (op == "bundle_type") return nullptr;
      throw UnknownOperation{};
    });
  }

 private:
  const AppContext& context_;
};

class ResourcesFacility final : public Facility {
 public:
  explicit ResourcesFacility(std::shared_ptr<Resources> resources)
      : resources_(std::move(resources)) {}

  std::string name() const override { return "resources"; }

  void call(FacilityCall call) override {
    answer_call(call, name(), [&](const Args& args) -> Json {
      if (call.operation != "close") throw UnknownOperation{};
      const auto rid = args.required<std::uint32_t>("rid");
      if (!resources_->close(rid, call.window_label)) {
        throw CommandError{"resource id " + std::to_string(rid) + " is invalid"};
      }
      return nullptr;
    });
  }

 private:
  std::shared_ptr<Resources> resources_;
};

}  // namespace

std::unique_ptr<Facility> make_app_facility(const AppContext& context) {
  return std::make_unique<AppFacility>(context);
}

std::unique_ptr<Facility> make_resources_facility(std::shared_ptr<Resources> resources) {
  return std::make_unique<ResourcesFacility>(std::move(resources));
}

}  // namespace lq::shell
