#!/usr/bin/env python3
"""Keeps the import layering of the pages (web/src) true.

Each folder of web/src, and each folder of web/src/editor, sits in one layer of the table in
page_layers.py. The check reads every relative import of the pages' sources (static, type-only,
re-exports and dynamic import(), style sheets too) and fails, naming each offending line, when
  - a folder imports one in a layer above its own;
  - a panel imports another panel (folders of a layer marked "apart" never import each other);
  - a folder of a layer marked "surface" (the assistant's editor surface) imports a panel: it
    stands on the workspace's commands, not on the panels that show them;
  - the folders import each other in a circle (peers of one layer may import each other, but never
    round);
  - files of one folder of the table (its subfolders included) import each other in a circle: a
    piece they share moves into a module of its own that they import (a circle across folders is
    one of folders, above);
  - a source sits in a folder the table does not place;
Test code (*.test.*, *.bench.*, __fixtures__/ and testing/ folders) is not checked.
Usage: check_page_layers.py <repository root> [table.py]
"""

import collections
import pathlib
import re
import runpy
import sys

from graphs import strongly_connected

SOURCE_SUFFIXES = {".ts", ".tsx", ".mts", ".js", ".mjs", ".jsx"}
RESOLVE_SUFFIXES = [".ts", ".tsx", ".mts", ".js", ".mjs", ".jsx", ".d.ts"]
TEST_NAME = re.compile(r"\.(test|bench)\.[cm]?[jt]sx?$")
TEST_FOLDERS = {"__fixtures__", "testing"}
IMPORT = re.compile(
    r"""(?:^|[\s;}])(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]"""
    r"""|(?:^|[\s;}])import\s*['"]([^'"]+)['"]"""
    r"""|\bimport\(\s*['"]([^'"]+)['"]\s*\)""",
    re.M,
)
DEFAULT_TABLE = pathlib.Path(__file__).with_name("page_layers.py")


def is_test_code(relative):
    return TEST_NAME.search(relative.name) is not None or any(
        part in TEST_FOLDERS for part in relative.parts[:-1])


def line_of(text, offset):
    """The line an import statement starts on (a match may begin on the separator before it)."""
    while text[offset] in " \t\r\n;}":
        offset += 1
    return text.count("\n", 0, offset) + 1


def resolve(including, specifier):
    """The file a relative import names, or None when it leaves the tree or names nothing."""
    base = including.parent / specifier.split("?", 1)[0]
    candidates = [base] + [base.with_name(base.name + s) for s in RESOLVE_SUFFIXES]
    candidates += [base / ("index" + s) for s in RESOLVE_SUFFIXES]
    for candidate in candidates:
        if candidate.is_file():
            return candidate.resolve()
    return None


class Table:
    def __init__(self, path):
        values = runpy.run_path(str(path))
        self.rank = {}
        self.layer = {}
        self.kind = {}
        for rank, (name, folders, kind) in enumerate(values["LAYERS"]):
            if kind not in ("peers", "apart", "surface"):
                raise ValueError(f"layer {name}: kind must be peers, apart or surface, not {kind}")
            for folder in folders:
                if folder in self.rank:
                    raise ValueError(f"{folder} is placed twice")
                self.rank[folder] = rank
                self.layer[folder] = name
                self.kind[folder] = kind

    def folder_of(self, relative):
        """The deepest folder of the table that holds a file (a path inside web/src)."""
        parts = relative.parts[:-1]
        for depth in range(len(parts), 0, -1):
            folder = "/".join(parts[:depth])
            if folder in self.rank:
                return folder
        return None


class Checker:
    def __init__(self, root, table):
        self.root = root
        self.pages = (root / "web" / "src").resolve()
        self.table = table
        self.problems = []

    def report(self, relative, number, text):
        self.problems.append(f"web/src/{relative.as_posix()}:{number}: {text}")

    def sources(self):
        for path in sorted(self.pages.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(self.pages)
            if len(relative.parts) == 1 or is_test_code(relative):
                continue  # the pages' own type declarations, and test code
            yield path, relative

    def imports(self, path):
        text = path.read_text(errors="replace")
        for match in IMPORT.finditer(text):
            specifier = match.group(1) or match.group(2) or match.group(3)
            if not specifier.startswith("."):
                continue
            target = resolve(path, specifier)
            if target is None or not target.is_relative_to(self.pages):
                continue
            yield line_of(text, match.start()), target.relative_to(self.pages)

    def judge(self, relative, number, own, target, other):
        table = self.table
        if table.rank[other] > table.rank[own]:
            self.report(relative, number,
                        f'"{target.as_posix()}" is in {other} ({table.layer[other]}), a layer above '
                        f"{own} ({table.layer[own]}): imports run downwards only")
            return False
        if table.rank[other] == table.rank[own] and table.kind[own] == "apart":
            self.report(relative, number,
                        f'"{target.as_posix()}" is in {other}: {own} and {other} are both '
                        f"{table.layer[own]}, and one never imports another; move the shared piece down")
            return False
        if table.kind[own] == "surface" and table.kind[other] == "apart":
            self.report(relative, number,
                        f'"{target.as_posix()}" is in {other}, one of the {table.layer[other]}: {own} '
                        "calls the workspace's commands, never a panel")
            return False
        return True

    def run(self):
        edges = collections.defaultdict(list)  # (folder, folder) -> [(file, line)]
        file_edges = {}  # (file, file) of one folder -> line of the first import
        for path, relative in self.sources():
            own = self.table.folder_of(relative)
            if own is None:
                self.report(relative, 1, f"{relative.parent.as_posix()} is in no layer of the table")
                continue
            for number, target in self.imports(path):
                other = self.table.folder_of(target)
                if other == own:
                    file_edges.setdefault((relative, target), number)
                if other is None or other == own:
                    continue
                if self.judge(relative, number, own, target, other):
                    edges[(own, other)].append((relative, number))
        self.report_circles(edges)
        self.report_file_circles(file_edges)
        return self.problems

    def report_circles(self, edges):
        graph = collections.defaultdict(set)
        for own, other in edges:
            graph[own].add(other)
        for circle in strongly_connected(graph):
            members = set(circle)
            links = sorted((a, b) for (a, b) in edges if a in members and b in members)
            for own, other in links:
                relative, number = edges[(own, other)][0]
                self.report(relative, number,
                            f"{own} imports {other}, and these folders import each other in a "
                            f"circle: {', '.join(sorted(members))}")

    def report_file_circles(self, file_edges):
        graph = collections.defaultdict(set)
        for own, other in file_edges:
            graph[own].add(other)
        for circle in strongly_connected(graph):
            members = set(circle)
            names = ", ".join(sorted(member.as_posix() for member in members))
            for (own, other), number in sorted(file_edges.items()):
                if own in members and other in members:
                    self.report(own, number,
                                f'imports "{other.as_posix()}", and these files import each other in a '
                                f"circle: {names}")


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    if not (root / "web" / "src").is_dir():
        print(f"{root}: no web/src folder", file=sys.stderr)
        return 2
    table = Table(pathlib.Path(argv[2]) if len(argv) == 3 else DEFAULT_TABLE)
    problems = Checker(root, table).run()
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} import(s) break the pages' layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
