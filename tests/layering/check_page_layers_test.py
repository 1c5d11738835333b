#!/usr/bin/env python3
"""The pages' layering check against small trees made here, with a small table of their own: each
case adds one import to a tree that passes, and the check must name it (or let it through)."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_page_layers.py")

TABLE = '''
LAYERS = [
    ("the bridge", ["core"], "peers"),
    ("the kit", ["ui", "prefs"], "peers"),
    ("the model", ["editor/clip_ops"], "peers"),
    ("the workspace", ["editor/workspace"], "peers"),
    ("panels", ["editor/timeline", "editor/inspector"], "apart"),
    ("the surface", ["editor/agent"], "surface"),
    ("the editor page", ["editor"], "peers"),
]
'''

# A tree that passes: each folder imports its own files and the layers below it.
BASE = {
    "core/invoke.ts": "export const invoke = () => 1;\n",
    "ui/menu.tsx": "import { invoke } from '../core/invoke';\n",
    "prefs/storage.ts": "import '../ui/menu';\n",
    "editor/clip_ops/pieces.ts": "import type { X } from '../../ui/menu';\n",
    "editor/workspace/useWorkspace.ts": "import { split } from '../clip_ops/pieces';\n",
    "editor/timeline/TimelinePane.tsx": "import { useWorkspace } from '../workspace/useWorkspace';\n"
                                        "import { drag } from './drag';\n",
    "editor/timeline/drag.ts": "export const drag = 1;\n",
    "editor/timeline/timeline.css": ".lane {}\n",
    "editor/inspector/InspectorPanel.tsx": "import '../../ui/menu';\n",
    "editor/agent/bridge.ts": "import { useWorkspace } from '../workspace/useWorkspace';\n",
    "editor/TranscriptWorkspace.tsx": "import { TimelinePane } from './timeline/TimelinePane';\n"
                                      "import { InspectorPanel } from './inspector/InspectorPanel';\n"
                                      "import { bridge } from './agent/bridge';\n",
    "vite-env.d.ts": "/// <reference types=\"vite/client\" />\n",
}

CASES = [
    # (what, file, added line, offending text or None when the tree still passes)
    ("the model reaches the workspace", "editor/clip_ops/pieces.ts",
     "import { useWorkspace } from '../workspace/useWorkspace';",
     'web/src/editor/clip_ops/pieces.ts:2: "editor/workspace/useWorkspace.ts" is in editor/workspace'),
    ("a type-only import runs upwards", "core/invoke.ts", "import type { Menu } from '../ui/menu';",
     "a layer above core (the bridge)"),
    ("a dynamic import runs upwards", "editor/workspace/useWorkspace.ts",
     "const pane = () => import('../timeline/TimelinePane');", "web/src/editor/workspace/useWorkspace.ts:2:"),
    ("a style sheet of a panel above", "ui/menu.tsx", "import '../editor/timeline/timeline.css';",
     '"editor/timeline/timeline.css" is in editor/timeline'),
    ("a re-export runs upwards", "editor/workspace/useWorkspace.ts",
     "export { drag } from '../timeline/drag';", "imports run downwards only"),
    ("a panel imports another", "editor/inspector/InspectorPanel.tsx",
     "import { drag } from '../timeline/drag';",
     "editor/inspector and editor/timeline are both panels"),
    ("the assistant's surface reaches a panel", "editor/agent/bridge.ts",
     "import { drag } from '../timeline/drag';",
     "web/src/editor/agent/bridge.ts:2: \"editor/timeline/drag.ts\" is in editor/timeline, one of the panels: "
     "editor/agent calls the workspace's commands, never a panel"),
    ("a panel reaches the assistant's surface", "editor/timeline/drag.ts", "import '../agent/bridge';",
     "a layer above editor/timeline (panels)"),
    ("peers import each other round", "ui/menu.tsx", "import '../prefs/storage';",
     "these folders import each other in a circle: prefs, ui"),
    ("files of one folder import each other round", "editor/timeline/drag.ts",
     "import type { Pane } from './TimelinePane';",
     "web/src/editor/timeline/drag.ts:2: imports \"editor/timeline/TimelinePane.tsx\", and these files import "
     "each other in a circle: editor/timeline/TimelinePane.tsx, editor/timeline/drag.ts"),
    ("a folder the table does not place", "lost/thing.ts", "export const lost = 1;",
     "web/src/lost/thing.ts:1: lost is in no layer of the table"),
    ("the page imports its panels", "editor/TranscriptWorkspace.tsx", "import '../core/invoke';", None),
    ("a folder imports its own files", "editor/timeline/drag.ts", "import './timeline.css';", None),
    ("a test imports from above", "core/invoke.test.ts", "import '../editor/TranscriptWorkspace';", None),
    ("a fixture imports from above", "ui/__fixtures__/big.ts", "import '../../editor/TranscriptWorkspace';",
     None),
    ("a package import", "core/invoke.ts", "import { useState } from 'react';", None),
]


def make_tree(root, extra_file=None, extra_line=None):
    pages = root / "web" / "src"
    files = dict(BASE)
    if extra_file is not None:
        files[extra_file] = files.get(extra_file, "") + extra_line + "\n"
    for name, text in files.items():
        path = pages / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    table = root / "layers.py"
    table.write_text(TABLE)
    return table


def run_check(root, table):
    return subprocess.run([sys.executable, str(CHECK), str(root), str(table)], capture_output=True,
                          text=True)


class PageLayeringCheck(unittest.TestCase):
    def test_the_base_tree_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            table = make_tree(pathlib.Path(folder))
            result = run_check(folder, table)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_each_import_is_judged_by_its_layers(self):
        for what, file, line, offending in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                table = make_tree(pathlib.Path(folder), file, line)
                result = run_check(folder, table)
                if offending is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(offending, result.stdout)

    def test_a_circle_names_each_import_of_it(self):
        with tempfile.TemporaryDirectory() as folder:
            table = make_tree(pathlib.Path(folder), "ui/menu.tsx", "import '../prefs/storage';")
            lines = run_check(folder, table).stdout.splitlines()
            self.assertEqual(len(lines), 2, lines)
            self.assertTrue(lines[0].startswith("web/src/prefs/storage.ts:1: prefs imports ui"), lines)
            self.assertTrue(lines[1].startswith("web/src/ui/menu.tsx:2: ui imports prefs"), lines)

    def test_a_circle_of_files_names_each_of_its_imports_and_only_those(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            table = make_tree(root, "core/invoke.ts", "import './bridge';")
            (root / "web/src/core/bridge.ts").write_text("import './channel';\nimport './extra';\n")
            (root / "web/src/core/channel.ts").write_text("\nexport { invoke } from './invoke';\n")
            # One file the circle imports and one that imports the circle: neither is part of it.
            (root / "web/src/core/extra.ts").write_text("export const extra = 1;\n")
            (root / "web/src/core/user.ts").write_text("import { invoke } from './invoke';\n")
            lines = run_check(folder, table).stdout.splitlines()
            circle = "core/bridge.ts, core/channel.ts, core/invoke.ts"
            self.assertEqual(lines, [
                f'web/src/core/bridge.ts:1: imports "core/channel.ts", and these files import each other in a circle: {circle}',
                f'web/src/core/channel.ts:2: imports "core/invoke.ts", and these files import each other in a circle: {circle}',
                f'web/src/core/invoke.ts:2: imports "core/bridge.ts", and these files import each other in a circle: {circle}',
            ])

    def test_a_tree_without_pages_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(run_check(folder, pathlib.Path(folder) / "layers.py").returncode, 2)


if __name__ == "__main__":
    unittest.main()
