#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <fstream>

#include "facility_test_support.h"

namespace lq::shell {
namespace {

using testing::Call;
using testing::TempDir;

// The file dialog the facility put on screen.
QFileDialog* shown_dialog() {
  QFileDialog* found = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        for (auto* widget : QApplication::topLevelWidgets()) {
          if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            found = dialog;
          }
        }
        return found != nullptr;
      },
      5000);
  return shown ? found : nullptr;
}

// The user presses the dialog's accept button (QFileDialog checks the choice as the button would).
void accept(QFileDialog* dialog) {
  static_cast<QDialog*>(dialog)->accept();
}

class DialogFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.mp4", "b.mov", "notes.txt"}) std::ofstream(dir_ / name) << "x";
    std::filesystem::create_directory(dir_.path() / "footage");
  }
  TempDir dir_;
  std::unique_ptr<Facility> dialog_ = make_dialog_facility();
};

TEST_F(DialogFacilityTest, OpenShowsFiltersTitleAndFolderAndAnswersThePickedFile) {
  const Call call(*dialog_, "open",
                  {{"filters",
                    {{{"name", "Video"}, {"extensions", {"mp4", "mov"}}},
                     {{"name", "All files"}, {"extensions", {"*"}}}}},
                   {"defaultPath", dir_.path().string()},
                   {"title", "Import media"}});
  auto* dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(call.responder->answered()) << "answered before the user chose";
  EXPECT_EQ(dialog->nameFilters(), (QStringList{"Video (*.mp4 *.mov)", "All files (*)"}));
  EXPECT_EQ(dialog->windowTitle(), "Import media");
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir_.path().string());
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->selectFile(QString::fromStdString(dir_ / "a.mp4"));
  accept(dialog);
  EXPECT_EQ(call.ok(), dir_ / "a.mp4");
}

TEST_F(DialogFacilityTest, MultipleAnswersAListAndDirectoryPicksFolders) {
  const Call many(*dialog_, "open", {{"multiple", true}, {"defaultPath", dir_.path().string()}});
  auto* dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  dialog->selectFile("\"a.mp4\" \"b.mov\"");
  accept(dialog);
  auto picked = many.ok();
  ASSERT_TRUE(picked.is_array()) << picked;
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, Json::array({dir_ / "a.mp4", dir_ / "b.mov"}));

  const Call folder(*dialog_, "open", {{"directory", true}, {"defaultPath", dir_ / "footage"}});
  dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  accept(dialog);
  EXPECT_EQ(folder.ok(), dir_ / "footage");
}

TEST_F(DialogFacilityTest, SaveProposesTheDefaultNameAndCancelAnswersNull) {
  const Call save(*dialog_, "save",
                  {{"defaultPath", dir_ / "Export.mp4"},
                   {"filters", {{{"name", "MP4"}, {"extensions", {"mp4"}}}}}});
  auto* dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  accept(dialog);
  EXPECT_EQ(save.ok(), dir_ / "Export.mp4");

  const Call cancelled(*dialog_, "open", {{"defaultPath", dir_.path().string()}});
  dialog = shown_dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  EXPECT_EQ(cancelled.ok(), nullptr);
}

TEST_F(DialogFacilityTest, MalformedFiltersAreRefusedWithoutADialog) {
  const auto error =
      Call(*dialog_, "open", {{"filters", {{{"name", "Video"}, {"extensions", "mp4"}}}}}).error();
  EXPECT_EQ(error.rfind("invalid args `filters` for command `dialog:open`", 0), 0u) << error;
  for (auto* widget : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QFileDialog*>(widget) && widget->isVisible());
  }
}

}  // namespace
}  // namespace lq::shell
