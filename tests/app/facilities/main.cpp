#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // The dialogs need widgets; no display is needed or used.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nothing reaches the user's desktop session: no file manager is asked over the session bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
