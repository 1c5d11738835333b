// A shell facility (file system, dialogs, child processes, events, windows, ...) as the command bridge
// sees it. Pages call "<facility>:<operation>" through invoke; the bridge checks the operation against
// the capability table by the calling window's label, then hands the call to the facility, which
// checks its own scope (path, program, URL) with the same table and answers through the responder.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "lib/command_dispatch.h"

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
  // The facility's name in "<facility>:<operation>" ("fs", "dialog", "process", "opener", "store", ...).
  virtual std::string name() const = 0;
  // Called on the main thread; long work goes to the blocking pool and answers from there.
  virtual void call(FacilityCall call) = 0;
};

}  // namespace lq::shell
