#include "shell/capabilities.h"

#include <gtest/gtest.h>

#include <string>

namespace lq::shell {
namespace {

const CapabilityTable& table() {
  return CapabilityTable::app();
}

struct GrantCase {
  std::string label;
  std::string facility;
  std::string operation;
  bool granted;
};

TEST(Capabilities, GrantsFollowTheWindowLabel) {
  const GrantCase cases[] = {
      // dialogs: only "main" may save
      {"recorder", "dialog", "save", false},
      {"recorder", "dialog", "open", true},
      {"recorder-settings", "dialog", "open", true},
      {"export-mini", "dialog", "open", false},
      {"main", "dialog", "save", true},
      // dragging: every window but the draw overlay
      {"draw-overlay", "window", "start_dragging", false},
      {"export-mini", "window", "start_dragging", true},
      {"recorder-settings", "window", "start_dragging", true},
      {"recorder", "window", "set_ignore_cursor_events", true},
      {"recorder-settings", "window", "close", false},
      {"main", "window", "set_fullscreen", true},
      // file system, processes, store, updater
      {"main", "fs", "read_file", true},
      {"main", "fs", "write_text_file", true},
      {"recorder", "fs", "mkdir", true},
      {"recorder", "fs", "read_file", false},
      {"recorder", "process", "spawn", true},
      {"recorder", "process", "open", false},
      {"export-mini", "process", "spawn", false},
      {"main", "store", "get_store", true},
      {"recorder", "store", "get", false},
      {"main", "updater", "download_and_install", true},
      {"recorder-settings", "updater", "check", false},
      {"main", "opener", "reveal_item_in_dir", true},
      {"recorder", "opener", "open_url", false},
      {"main", "webview", "set_webview_background_color", true},
      {"draw-overlay", "webview", "set_webview_background_color", false},
      // the default set reaches all five windows
      {"draw-overlay", "event", "emit_to", true},
      {"export-mini", "window", "internal_toggle_maximize", true},
      {"recorder-settings", "path", "resolve_directory", true},
      {"main", "resources", "close", true},
      {"draw-overlay", "app", "bundle_type", true},
      // no facility serves menus, tray icons or images from the pages, so none is granted
      {"main", "menu", "set_as_window_menu", false},
      {"recorder", "menu", "new", false},
      {"main", "tray", "set_show_menu_on_left_click", false},
      {"draw-overlay", "tray", "new", false},
      {"main", "image", "from_path", false},
      {"export-mini", "image", "from_bytes", false},
      // exact names only
      {"Main", "dialog", "open", false},
      {"main ", "event", "emit", false},
      {"main", "Dialog", "open", false},
      {"main", "dialog", "open ", false},
      {"main", "fs", "", false},
      {"main", "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table().granted(c.label, c.facility, c.operation), c.granted)
        << c.label << " " << c.facility << ":" << c.operation;
  }
}

TEST(Capabilities, WindowsWithoutGrantsMayCallNothing) {
  const std::pair<std::string, std::string> operations[] = {
      {"event", "emit"},   {"event", "listen"},    {"app", "name"},
      {"window", "title"}, {"resources", "close"}, {"path", "join"},
      {"fs", "read_file"}, {"process", "spawn"},   {"dialog", "open"}};
  for (const std::string label : {"recording-countdown", "recording-display", "draw-hint", ""}) {
    for (const auto& [facility, operation] : operations) {
      EXPECT_FALSE(table().granted(label, facility, operation)) << label << " " << facility;
    }
    EXPECT_FALSE(table().path_in_scope(label, "fs", "/tmp/x")) << label;
    EXPECT_FALSE(table().sidecar_in_scope(label, "binaries/ffmpeg")) << label;
    EXPECT_FALSE(table().url_in_scope(label, "https://example.com")) << label;
  }
}

TEST(Capabilities, SpawnScopeHoldsOnlyTheMediaSidecars) {
  for (const std::string label : {"main", "recorder"}) {
    EXPECT_TRUE(table().sidecar_in_scope(label, "binaries/ffmpeg")) << label;
    EXPECT_TRUE(table().sidecar_in_scope(label, "binaries/ffprobe")) << label;
    for (const std::string program :
         {"binaries/lumenquill-agent", "/usr/bin/ffmpeg", "ffmpeg", "binaries/ffmpeg2",
          "binaries/ffmpeg ", "binaries/../binaries/ffmpeg", "/bin/sh", ""}) {
      EXPECT_FALSE(table().sidecar_in_scope(label, program)) << label << " " << program;
    }
  }
  EXPECT_FALSE(table().sidecar_in_scope("recorder-settings", "binaries/ffmpeg"));
}

TEST(Capabilities, FileSystemScopeCoversEveryPathForWindowsWithFileGrants) {
  for (const std::string path : {"/home/u/footage/.lumenquill/notes/clip1.json", "/etc/hosts", "/",
                                 "relative/file.txt", "/home/u/../other/x"}) {
    EXPECT_TRUE(table().path_in_scope("main", "fs", path)) << path;
    EXPECT_TRUE(table().path_in_scope("recorder", "fs", path)) << path;
    EXPECT_FALSE(table().path_in_scope("export-mini", "fs", path)) << path;
    // Files shown through the local-file protocol: any folder, for every page.
    EXPECT_TRUE(table().path_in_scope("main", kLocalFileFacility, path)) << path;
  }
  EXPECT_FALSE(table().path_in_scope("main", "dialog", "/etc/hosts"));
}

TEST(Capabilities, OpenerScopeTakesOnlyMailPhoneAndWebUrls) {
  for (const std::string url : {"https://example.com/docs?q=1#a", "http://localhost:8080/",
                                "mailto:help@example.com", "tel:+15550100"}) {
    EXPECT_TRUE(table().url_in_scope("main", url)) << url;
    EXPECT_FALSE(table().url_in_scope("recorder", url)) << url;
  }
  for (const std::string url :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "HTTPS://example.com",
        "https:/example.com", " https://x", "/usr/bin/xterm", ""}) {
    EXPECT_FALSE(table().url_in_scope("main", url)) << url;
  }
}

TEST(GlobMatch, StarStaysInAComponentAndDoubleStarCrossesThem) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {"**", "/a/b/c", true},
      {"**", "", true},
      {"/data/**", "/data", true},
      {"/data/**", "/data/", true},
      {"/data/**", "/data/x/y.json", true},
      {"/data/**", "/database/x", false},
      {"/data/**", "/dat", false},
      {"**/.lumenquill/**", "/f/.lumenquill/notes.json", true},
      {"**/.lumenquill/**", ".lumenquill/notes.json", true},
      {"**/.lumenquill/**", "/f/x.lumenquill/notes.json", false},
      {"**/.lumenquill/live/*.jpg", "/f/.lumenquill/live/frame.jpg", true},
      {"**/.lumenquill/live/*.jpg", "/f/.lumenquill/live/sub/frame.jpg", false},
      {"**/.lumenquill/live/*.jpg", "/f/.lumenquill/live/frame.png", false},
      {"**/.lumenquill/live/*.jpg", "/f/.lumenquill/live/.jpg", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"*.jpg", "x/a.jpg", false},
      {"*", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY/c", false},
      {"/we\\*rd/**", "/we*rd/x", true},
      {"/we\\*rd/**", "/weXrd/x", false},
      {"/back\\\\slash/**", "/back\\slash/x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(GlobMatch, WithoutLiteralSeparatorAStarCrossesSlashes) {
  EXPECT_TRUE(glob_match("https://*", "https://example.com/a/b", false));
  EXPECT_FALSE(glob_match("https://*", "https://example.com/a/b", true));
  EXPECT_FALSE(glob_match("https://*", "http://example.com", false));
}

}  // namespace
}  // namespace lq::shell
