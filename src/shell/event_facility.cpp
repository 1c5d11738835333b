#include "shell/event_hub.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

class EventFacility final : public Facility {
 public:
  explicit EventFacility(EventHub& events) : events_(events) {}

  std::string name() const override { return "event"; }

  void call(FacilityCall call) override {
    answer_call(call, name(), [&](const Args& args) -> Json {
      const auto& op = call.operation;
      if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") {
        throw UnknownOperation{};
      }
      const auto event = args.required<std::string>("event");
      if (event.empty()) throw CommandError{"the event name is empty"};
      if (op == "listen") {
        return events_.listen(call.window_label, event, args.required<int>("handler"));
      }
      if (op == "unlisten") {
        events_.unlisten(call.window_label, event, args.required<std::uint32_t>("eventId"));
        return nullptr;
      }
      if (is_core_event(event)) {
        throw CommandError{"the event " + event + " is sent only by the core"};
      }
      const Json payload = args.optional<Json>("payload").value_or(nullptr);
      if (op == "emit") {
        events_.emit_all(event, payload);
        return nullptr;
      }
      if (op == "emit_to") {
        events_.emit_to(args.required<std::string>("target"), event, payload);
      }
      return nullptr;
    });
  }

 private:
  EventHub& events_;
};

}  // namespace

std::unique_ptr<Facility> make_event_facility(EventHub& events) {
  return std::make_unique<EventFacility>(events);
}

}  // namespace lq::shell
