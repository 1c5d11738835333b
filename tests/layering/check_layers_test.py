#!/usr/bin/env python3
"""The layering check against small trees made here: each case adds one include to a tree that
passes, and the check must name it (or let it through)."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_layers.py")

# A tree that passes: each layer includes the one below it.
BASE = {
    "shared/result.h": "#pragma once\n#include <string>\n",
    "shared/text/ascii.h": '#pragma once\n#include "result.h"\n',
    "src/platform/files.h": '#pragma once\n#include "result.h"\n',
    "src/platform/files.cpp": '#include "platform/files.h"\n#include <fcntl.h>\n#include <sys/stat.h>\n',
    "src/settings/kv_store.h": '#pragma once\n#include "platform/files.h"\n#include "text/ascii.h"\n',
    "src/packages/export.cpp": '#include "settings/kv_store.h"\n#include <string>\n',
    "src/commands/command_table.h": '#pragma once\n#include "packages/export.h"\n',
    "src/packages/export.h": "#pragma once\n",
    # The camera's shape: the capture above the platform's camera devices, the recording above both.
    "src/platform/cameras.h": '#pragma once\n#include "platform/files.h"\n',
    "src/platform/cameras.cpp": '#include "platform/cameras.h"\n#include <linux/videodev2.h>\n',
    "src/camera/camera_capture.h": '#pragma once\n#include "platform/cameras.h"\n',
    "src/camera/camera_capture.cpp": '#include "camera/camera_capture.h"\n',
    "src/recording/recorder.h": "#pragma once\n",
    "src/recording/recorder.cpp": '#include "recording/recorder.h"\n#include "camera/camera_capture.h"\n',
    "src/shell/app.cpp": '#include "commands/command_table.h"\n#include <QWidget>\n',
    "src/main.cpp": '#include "shell/app.h"\n',
    "src/shell/app.h": "#pragma once\n",
    "agent/src/server/session.cpp": '#include "tools/catalog.h"\n#include "result.h"\n#include <turbojpeg.h>\n',
    "agent/src/tools/catalog.h": "#pragma once\n",
}

CASES = [
    # (what, file, added line, offending text or None when the tree still passes)
    ("platform reaches a subsystem", "src/platform/files.cpp", '#include "settings/kv_store.h"',
     "src/platform/files.cpp:4:"),
    ("platform reaches the shell", "src/platform/files.h", '#include "shell/app.h"',
     '"shell/app.h" is in src/shell'),
    ("a subsystem reaches the commands", "src/settings/kv_store.h",
     '#include "commands/command_table.h"', "src/settings/kv_store.h:4:"),
    ("a subsystem reaches the shell", "src/packages/export.cpp", '#include "shell/app.h"',
     "a layer above a subsystem"),
    ("the commands reach the shell", "src/commands/command_table.h", '#include "shell/app.h"',
     "src/commands/command_table.h:3:"),
    ("shared reaches the desktop", "shared/text/ascii.h", '#include "platform/files.h"',
     "shared/text/ascii.h:3:"),
    ("shared reaches the tool server", "shared/result.h", '#include "tools/catalog.h"',
     "shared/result.h:3:"),
    ("the tool server reaches the desktop", "agent/src/server/session.cpp",
     '#include "settings/kv_store.h"', "agent/src/server/session.cpp:4:"),
    ("a subsystem calls the system", "src/packages/export.cpp", "#include <unistd.h>",
     "<unistd.h> is an operating-system header"),
    ("the shell calls the system", "src/shell/app.cpp", "#include <sys/socket.h>",
     "src/shell/app.cpp:3:"),
    ("the commands call the system", "src/commands/command_table.h", "#include <sched.h>",
     "<sched.h>"),
    ("the tool server calls the system", "agent/src/server/session.cpp", "#include <fcntl.h>",
     "agent/src/server/session.cpp:4: <fcntl.h> is an operating-system header"),
    ("the tool server reaches Linux", "agent/src/tools/catalog.h", "#include <linux/limits.h>",
     "agent/src/tools/catalog.h:2:"),
    ("the platform reaches back into the camera", "src/platform/cameras.cpp",
     '#include "camera/camera_capture.h"', "src/platform/cameras.cpp:3: \"camera/camera_capture.h\" is in a subsystem"),
    ("the platform reaches the camera by angle brackets", "src/platform/cameras.h",
     "#include <camera/camera_capture.h>", "src/platform/cameras.h:3:"),
    ("the platform climbs to the camera", "src/platform/cameras.cpp",
     '#include "../camera/camera_capture.h"', "src/platform/cameras.cpp:3:"),
    ("the camera and the recording include each other", "src/camera/camera_capture.cpp",
     '#include "recording/recorder.h"',
     "subsystems include each other in a circle: src/camera -> src/recording -> src/camera "
     "(by src/camera/camera_capture.cpp:2, src/recording/recorder.cpp:2)"),
    ("a circle through a climbing include", "src/settings/kv_store.h", '#include "../packages/export.h"',
     "src/packages -> src/settings -> src/packages"),
    ("shared climbs to the desktop", "shared/text/ascii.h", '#include "../../src/platform/files.h"',
     "shared/text/ascii.h:3:"),
    ("the tool server climbs to the desktop", "agent/src/server/session.cpp",
     '#include "../../../src/settings/kv_store.h"', "agent/src/server/session.cpp:4:"),
    ("a subsystem includes another", "src/packages/export.cpp", '#include "settings/kv_store.h"', None),
    ("the camera includes the platform by angle brackets", "src/camera/camera_capture.cpp",
     "#include <platform/cameras.h>", None),
    ("a subsystem reaches a sibling's header by its own path", "src/camera/camera_capture.cpp",
     '#include "camera_capture.h"', None),
    ("the shell includes the platform", "src/shell/app.cpp", '#include "platform/files.h"', None),
    ("shared calls the system", "shared/text/ascii.h", "#include <fcntl.h>", None),
    ("the tool server includes its own folders", "agent/src/tools/catalog.h",
     '#include "server/session.h"', None),
    ("a generated header", "src/shell/app.cpp", '#include "app_test.moc"', None),
]


def make_tree(root, extra_file=None, extra_line=None):
    for name, text in BASE.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if name == extra_file:
            text += extra_line + "\n"
        path.write_text(text)
    (root / "agent/src/server/session.h").write_text("#pragma once\n")


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class LayeringCheck(unittest.TestCase):
    def test_the_base_tree_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(pathlib.Path(folder))
            result = run_check(folder)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_each_include_is_judged_by_its_layers(self):
        for what, file, line, offending in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                make_tree(pathlib.Path(folder), file, line)
                result = run_check(folder)
                if offending is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(offending, result.stdout)
                    self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_a_folder_without_sources_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(run_check(folder).returncode, 2)


if __name__ == "__main__":
    unittest.main()
