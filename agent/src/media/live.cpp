#include "media/live.h"

#include <algorithm>
#include <system_error>

#include "analysis/notes.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "file_io.h"
#include "media/frames.h"
#include "media/inspection.h"
#include "media/media.h"
#include "os/files.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

std::uint64_t entry_index(const Json& entry) {
  const Json& index = json_member(entry, "index");
  return is_unsigned_integer(index) ? index.get<std::uint64_t>() : 0;
}

// Only the form this program writes (the clock in Unix ms): the token becomes part of file names.
bool is_live_token(const Json& token) {
  if (!token.is_string()) return false;
  const std::string& text = token.get_ref<const std::string&>();
  return !text.empty() && text.size() <= 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file of the live view, put in place whole by a rename. The view shows what an assistant looks
// at right now, and the next page replaces it, so nothing of it is flushed to the disk: after a
// power cut the panel shows nothing, or an older page, until the next one. What a killed writer
// left is swept, as other processes write in the folder too (a page's pictures are swept all at
// once before them).
bool write_live_file(const fs::path& target, std::string_view bytes, os::Sweep sweep) {
  return os::replace_file(target, bytes, os::Replace::existing, 0644, os::Flush::none, sweep).ok();
}

}  // namespace

void publish_live_view(const std::string& source_path, double duration_sec, double interval_sec,
                       std::uint64_t frame_count, const std::vector<LiveFrame>& frames) {
  const std::uint64_t now = now_unix_ms();
  const auto split = split_folder_and_file(source_path);
  if (!split) return;
  const auto& [folder, file] = *split;
  std::error_code ec;
  const auto size = fs::file_size(folder / file, ec);
  if (ec) return;
  const auto live_folder = footage_store_folder(folder, kLiveFolder);
  if (!live_folder) return;
  const fs::path& live = live_folder.value();
  const auto lock = StoreLock::acquire(folder);
  if (!lock) return;

  std::string token = std::to_string(now);
  Json list = Json::array();
  if (FileRead earlier = read_store_file(live / kLiveFile, kMaxLiveBytes); earlier.ok()) {
    if (const auto record = read_json(earlier.bytes)) {
      const Json& earlier_size = json_member(*record, "sizeBytes");
      if (json_member(*record, "file") == Json(file) && is_unsigned_integer(earlier_size) &&
          earlier_size.get<std::uint64_t>() == size) {
        if (const Json& t = json_member(*record, "token"); is_live_token(t)) token = t;
        if (const Json& f = json_member(*record, "frames"); f.is_array()) list = f;
      }
    }
  }
  std::vector<std::string> names;
  for (const auto& frame : frames)
    names.push_back(token + "-" + three_digits(frame.index) + ".jpg");
  os::sweep_stale_temporaries(live, names);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const LiveFrame& frame = frames[k];
    const std::string& name = names[k];
    if (!write_live_file(live / name, frame.jpeg, os::Sweep::none)) continue;
    Json kept = Json::array();
    for (auto& entry : list) {
      const Json& index = json_member(entry, "index");
      if (!(is_unsigned_integer(index) && index.get<std::uint64_t>() == frame.index)) {
        kept.push_back(std::move(entry));
      }
    }
    kept.push_back({{"image", name}, {"index", frame.index}, {"second", frame.second}});
    list = std::move(kept);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Json& a, const Json& b) { return entry_index(a) < entry_index(b); });
  const Json record{{"durationSec", duration_sec},
                    {"file", file},
                    {"frameCount", frame_count},
                    {"frames", list},
                    {"intervalSec", interval_sec},
                    {"sizeBytes", static_cast<std::uint64_t>(size)},
                    {"token", token},
                    {"updatedAt", now},
                    {"version", 1}};
  if (!write_live_file(live / kLiveFile, write_json(record), os::Sweep::stale)) return;
  // Only the pictures of the view just published stay.
  const std::string own = token + "-";
  for (fs::directory_iterator it(live, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".jpg") && !name.starts_with(own)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace lq::agent
