// The entry of the test programs that run the real page engine on a display: the schemes must be
// registered before the application object exists, and the shell's scripts and a window icon (the
// tray needs one) must be there before the first window opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "shell/page_server.h"

int main(int argc, char** argv) {
  // Chromium's sandbox cannot start as root (containers, CI).
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  lq::shell::register_schemes();
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(shell_scripts);
  QPixmap icon(32, 32);
  icon.fill(Qt::darkCyan);
  QApplication::setWindowIcon(QIcon(icon));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
