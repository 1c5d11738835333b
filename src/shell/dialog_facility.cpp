// "dialog": the file dialogs of the pages, window-modal over the calling window. The answer comes
// when the user closes the dialog; the window keeps running meanwhile.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_window.h"
#include "shell/facility.h"

namespace lq::shell {
namespace {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

void from_json(const Json& json, Filter& filter) {
  json.at("name").get_to(filter.name);
  json.at("extensions").get_to(filter.extensions);
}

// "Video (*.mp4 *.mov)"; an extension "*" (or none) means every file.
QStringList name_filters(const std::vector<Filter>& filters) {
  QStringList out;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& extension : filter.extensions) {
      patterns << (extension == "*" ? QStringLiteral("*")
                                    : "*." + QString::fromStdString(extension));
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    out << QString::fromStdString(filter.name) + " (" + patterns.join(' ') + ")";
  }
  return out;
}

struct Request {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::vector<Filter> filters;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

Request read_request(const Args& args, const std::string& operation) {
  if (operation != "open" && operation != "save") {
    throw CommandError{CommandRouter::not_found_text(args.command())};
  }
  Request request;
  request.save = operation == "save";
  request.directory = !request.save && args.optional<bool>("directory").value_or(false);
  request.multiple = !request.save && args.optional<bool>("multiple").value_or(false);
  request.filters = args.optional<std::vector<Filter>>("filters").value_or(std::vector<Filter>{});
  request.title = args.optional<std::string>("title");
  request.default_path = args.optional<std::string>("defaultPath");
  return request;
}

class DialogFacility final : public Facility {
 public:
  std::string name() const override { return "dialog"; }

  void call(FacilityCall call) override {
    Request request;
    try {
      request = read_request(Args(Invocation{"dialog:" + call.operation, call.args,
                                             call.window_label, call.responder, call.open_channel}),
                             call.operation);
    } catch (const CommandError& e) {
      call.responder->reject(e.message);
      return;
    }

    // Deletes itself on close; until then it belongs to the calling window (or stands alone).
    auto* dialog = new QFileDialog(call.window.data());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(call.window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save        ? QFileDialog::AnyFile
                        : request.directory ? QFileDialog::Directory
                        : request.multiple  ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    if (request.directory) dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!request.filters.empty() && !request.directory) {
      const QStringList names = name_filters(request.filters);
      dialog->setNameFilters(names);
      if (request.save) {
        // As the platforms' own save dialogs do, a name typed without an extension takes the chosen
        // filter's: a package saved as "Trip" is then "Trip.lumenquill" and shows where packages
        // are opened, and the question about replacing a file asks about that name.
        std::vector<QString> suffixes;
        for (const auto& filter : request.filters) {
          const bool any = filter.extensions.empty() || filter.extensions.front() == "*";
          suffixes.push_back(any ? QString() : QString::fromStdString(filter.extensions.front()));
        }
        dialog->setDefaultSuffix(suffixes.front());
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                         [dialog, names, suffixes](const QString& chosen) {
                           const auto at = names.indexOf(chosen);
                           if (at >= 0) dialog->setDefaultSuffix(suffixes[at]);
                         });
      }
    }
    if (request.title) dialog->setWindowTitle(QString::fromStdString(*request.title));
    if (request.default_path) {
      const QFileInfo info(QString::fromStdString(*request.default_path));
      if (info.isDir()) {
        dialog->setDirectory(info.absoluteFilePath());
      } else {
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
      }
    }
    QObject::connect(dialog, &QFileDialog::finished,
                     [dialog, multiple = request.multiple, responder = call.responder](int result) {
                       const auto files = dialog->selectedFiles();
                       if (result != QDialog::Accepted || files.isEmpty()) {
                         responder->resolve(nullptr);
                         return;
                       }
                       Json paths = Json::array();
                       for (const auto& file : files) {
                         paths.push_back(QDir::cleanPath(file).toStdString());
                       }
                       responder->resolve(multiple ? paths : paths.front());
                     });
    dialog->open();
  }
};

}  // namespace

std::unique_ptr<Facility> make_dialog_facility() {
  return std::make_unique<DialogFacility>();
}

}  // namespace lq::shell
