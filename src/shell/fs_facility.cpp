// "fs": the pages' file system. Every path is absolute and inside the window's scope; every failure
// is one sentence, "failed to <action> at path: <path> with error: <OS text> (os error <errno>)".
// The work runs on the blocking pool and answers from there. Binary data crosses as base64.
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "file_io.h"
#include "os/files.h"
#include "platform/atomic_write.h"
#include "platform/path_error.h"
#include "shell/capabilities.h"
#include "shell/facility.h"
#include "shell/shell_facilities.h"
#include "text/unicode_text.h"

namespace lq::shell {
namespace {

namespace stdfs = std::filesystem;

[[noreturn]] void fail(std::string_view action, const std::string& path, int error) {
  throw CommandError{path_error_text(action, path, error)};
}

void write_file_bytes(const lq::FileDescriptor& file, const QByteArray& bytes,
                      const std::string& path) {
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (const int error = lq::write_all(file.get(), view)) fail("write file", path, error);
}

// An open file of the pages ("open" gives its rid; "write" writes through it).
class OpenFile {
 public:
  OpenFile(lq::FileDescriptor file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  std::size_t write(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    write_file_bytes(file_, bytes, path_);
    return static_cast<std::size_t>(bytes.size());
  }

 private:
  lq::FileDescriptor file_;
  std::string path_;
  std::mutex mutex_;
};

QByteArray decode_base64(const std::string& text, const Args& args) {
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) args.invalid("data", "the data is not base64 text");
  return *decoded;
}

std::string read_whole(const std::string& path) {
  FileRead file = read_whole_file(path);
  if (!file.ok()) {
    fail(file.failed == FileRead::Step::open ? "open file" : "read file", path, file.error);
  }
  return std::move(file.bytes);
}

double ms(const os::FileTime& t) {
  return static_cast<double>(t.seconds) * 1000.0 + static_cast<double>(t.nanoseconds / 1000000);
}

// The operations, with the table of the files they opened. Shared with the tasks on the pool, so a
// task that is still running when the facility goes keeps what it works on.
class FileOps {
 public:
  explicit FileOps(std::shared_ptr<Resources> resources) : resources_(std::move(resources)) {}

  void serve(const FacilityCall& call) {
    answer_call(call, "fs", [&](const Args& args) { return run(args, call.operation); });
  }

 private:
  // The path argument, refused unless absolute and inside the window's scope.
  std::string path_arg(const Args& args, std::string_view key, std::string_view operation) const {
    auto path = args.required<std::string>(key);
    if (!path.starts_with('/')) {
      throw CommandError{"the path " + path +
                         " is not absolute; the file system takes only "
                         "absolute paths"};
    }
    if (!CapabilityTable::app().path_in_scope(args.window_label(), "fs", path)) {
      throw CommandError{CapabilityTable::refusal_text("fs", operation) + ": " + path};
    }
    return path;
  }

  static bool option(const Args& args, const char* name, bool fallback) {
    const auto options = args.optional<Json>("options").value_or(Json::object());
    const auto it = options.find(name);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) args.invalid("options", "`" + std::string(name) + "` must be a boolean");
    return it->get<bool>();
  }

  Json run(const Args& args, const std::string& op) {
    if (op == "exists") return exists(path_arg(args, "path", op));
    if (op == "mkdir") return mkdir(path_arg(args, "path", op), option(args, "recursive", false));
    if (op == "open") return open(args, path_arg(args, "path", op));
    if (op == "write") return write(args);
    if (op == "read_dir") return read_dir(path_arg(args, "path", op));
    if (op == "read_file") {
      const auto bytes = read_whole(path_arg(args, "path", op));
      return QByteArray::fromStdString(bytes).toBase64().toStdString();
    }
    if (op == "read_text_file") {
      // Text crosses as JSON, so bytes that are not UTF-8 become U+FFFD rather than breaking it.
      return lossy_utf8(read_whole(path_arg(args, "path", op)));
    }
    if (op == "remove") return remove(path_arg(args, "path", op), option(args, "recursive", false));
    if (op == "rename") return rename(path_arg(args, "oldPath", op), path_arg(args, "newPath", op));
    if (op == "stat") return stat(path_arg(args, "path", op));
    if (op == "write_file" || op == "write_text_file") {
      const auto path = path_arg(args, "path", op);
      const auto data = args.required<std::string>("data");
      return write_file(
          path, op == "write_file" ? decode_base64(data, args) : QByteArray::fromStdString(data),
          option(args, "append", false), option(args, "create", true));
    }
    throw UnknownOperation{};
  }

  static Json exists(const std::string& path) {
    const os::FileFacts facts = os::file_facts(path);
    if (facts.ok()) return true;
    if (facts.error == ENOENT || facts.error == ENOTDIR) return false;
    fail("check existence", path, facts.error);
  }

  static Json mkdir(const std::string& path, bool recursive) {
    if (recursive) {
      std::error_code ec;
      stdfs::create_directories(path, ec);
      if (ec) fail("create directory", path, ec.value());
    } else if (const int error = os::make_directory(path, 0777)) {
      fail("create directory", path, error);
    }
    return nullptr;
  }

  Json open(const Args& args, const std::string& path) {
    const bool append = option(args, "append", false);
    const bool truncate = option(args, "truncate", false);
    const bool create = option(args, "create", false);
    const bool create_new = option(args, "createNew", false);
    const bool write = option(args, "write", false) || append;
    const bool read = option(args, "read", !write);
    // Changing or creating a file needs write access, as the OS would refuse it anyway.
    if ((truncate || create || create_new) && !write) fail("open file", path, EINVAL);
    auto opened = os::open_file(path, {.read = read,
                                       .write = write,
                                       .append = append,
                                       .truncate = truncate && !append,
                                       .create = create || create_new,
                                       .exclusive = create_new});
    if (opened.error != 0) fail("open file", path, opened.error);
    return resources_->add(std::make_shared<OpenFile>(std::move(opened.fd), path),
                           args.window_label());
  }

  Json write(const Args& args) {
    const auto rid = args.required<std::uint32_t>("rid");
    const auto file = resources_->get<OpenFile>(rid, args.window_label());
    if (!file) throw CommandError{"no open file with the resource id " + std::to_string(rid)};
    return file->write(decode_base64(args.required<std::string>("data"), args));
  }

  static Json read_dir(const std::string& path) {
    os::DirectoryReader dir(path);
    if (dir.error() != 0) fail("read directory", path, dir.error());
    Json entries = Json::array();
    while (const auto name = dir.next()) {
      const os::FileFacts link = dir.entry_facts(*name, os::Links::no_follow);
      const bool is_link = link.ok() && link.symlink;
      // A link counts as what it points to, so a linked folder can be browsed; a broken one as
      // neither.
      const os::FileFacts target = is_link ? dir.entry_facts(*name, os::Links::follow) : link;
      entries.push_back({{"name", QString::fromLocal8Bit(name->c_str()).toStdString()},
                         {"isDirectory", target.ok() && target.directory},
                         {"isFile", target.ok() && target.regular},
                         {"isSymlink", is_link}});
    }
    if (dir.error() != 0) fail("read directory", path, dir.error());
    return entries;
  }

  static Json remove(const std::string& path, bool recursive) {
    const os::FileFacts facts = os::file_facts(path, os::Links::no_follow);
    if (!facts.ok()) fail("remove", path, facts.error);
    if (recursive && facts.directory) {
      std::error_code ec;
      stdfs::remove_all(path, ec);
      if (ec) fail("remove", path, ec.value());
    } else if (const int error =
                   facts.directory ? os::remove_directory(path) : os::remove_file(path)) {
      fail("remove", path, error);
    }
    return nullptr;
  }

  static Json rename(const std::string& from, const std::string& to) {
    if (const int error = os::rename_file(from, to)) fail("rename to " + to, from, error);
    return nullptr;
  }

  static Json stat(const std::string& path) {
    const os::FileFacts facts = os::file_facts(path);
    if (!facts.ok()) fail("get information", path, facts.error);
    const os::FileFacts link = os::file_facts(path, os::Links::no_follow);
    const bool is_link = link.ok() && link.symlink;
    return Json{{"isFile", facts.regular},
                {"isDirectory", facts.directory},
                {"isSymlink", is_link},
                {"size", facts.size},
                {"mtime", ms(facts.modified)},
                {"atime", ms(facts.accessed)},
                {"birthtime", facts.created ? Json(ms(*facts.created)) : Json()},
                {"readonly", (facts.mode & 0222) == 0}};
  }

  // A whole-file write goes through a part file and a rename, so a project file is never left
  // half written; an append writes in place.
  static Json write_file(const std::string& path, const QByteArray& bytes, bool append,
                         bool create) {
    if (append) {
      const auto opened =
          os::open_file(path, {.read = false, .write = true, .append = true, .create = create});
      if (opened.error != 0) fail("open file", path, opened.error);
      write_file_bytes(opened.fd, bytes, path);
      return nullptr;
    }
    if (const os::FileFacts facts = os::file_facts(path); !facts.ok()) {
      if (facts.error != ENOENT || !create) fail("open file", path, facts.error);
    } else if (facts.directory) {
      fail("open file", path, EISDIR);
    }
    // Through a link, the file it points to is replaced, not the link.
    std::error_code ec;
    const auto target = stdfs::weakly_canonical(path, ec);
    try {
      write_file_atomically(ec ? stdfs::path(path) : target,
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const std::system_error& e) {
      fail("write file", path, e.code().value());
    }
    return nullptr;
  }

  std::shared_ptr<Resources> resources_;
};

class FsFacility final : public Facility {
 public:
  FsFacility(std::shared_ptr<TaskRunner> pool, std::shared_ptr<Resources> resources)
      : pool_(std::move(pool)), ops_(std::make_shared<FileOps>(std::move(resources))) {}

  std::string name() const override { return "fs"; }

  void call(FacilityCall call) override {
    pool_->post([ops = ops_, call = std::move(call)] { ops->serve(call); });
  }

 private:
  std::shared_ptr<TaskRunner> pool_;
  std::shared_ptr<FileOps> ops_;
};

}  // namespace

std::unique_ptr<Facility> make_fs_facility(std::shared_ptr<TaskRunner> pool,
                                           std::shared_ptr<Resources> resources) {
  return std::make_unique<FsFacility>(std::move(pool), std::move(resources));
}

}  // namespace lq::shell
