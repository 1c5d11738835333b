#include "platform/trash.h"

#include <QFile>
#include <QString>

namespace lq::platform {

Result<void> move_to_trash(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.moveToTrash()) return Failure{file.errorString().toStdString()};
  return {};
}

}  // namespace lq::platform
