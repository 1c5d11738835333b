// Wakes the pages' bridge loops as soon as the tool server publishes a request or a visual plan in
// the bridge folder, so that it is taken at once instead of at the loop's next poll. The loops keep
// polling at their own pace: a wake only brings one poll forward, and where the folder cannot be
// watched nothing is sent and the loops find their requests as before.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "os/folder_watch.h"

namespace lq::shell {

class AppShell;

// {"name": the published file's name}, to every page that listens.
inline constexpr char kBridgeArrivalEvent[] = "visual-agent://arrival";

class BridgeWake final : public QObject {
  Q_OBJECT

 public:
  // Watches `folder`, making it (for this user only, as the tool server does) when it is missing;
  // a folder that cannot be made or watched is logged and left to the polls. Main thread.
  explicit BridgeWake(const std::filesystem::path& folder, QObject* parent = nullptr);
  ~BridgeWake() override;

  bool watching() const { return watch_ && watch_->watching(); }
  // Why the folder is not watched; empty while it is.
  const std::string& problem() const { return problem_; }

 signals:
  // A request or a visual plan was published under `name`.
  void published(const QString& name);

 private:
  void read_arrivals();
  void give_up(std::string problem);

  std::filesystem::path folder_;
  std::optional<os::FolderWatch> watch_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::string problem_;
};

// Watches the application's bridge folder for as long as the shell lives and sends
// kBridgeArrivalEvent to the pages for every request published there.
void wake_bridge_loops(AppShell& shell);

}  // namespace lq::shell
