#!/usr/bin/env python3
"""Keeps the include layering of the C++ sources true.

Reads every #include of src/, shared/ and agent/src under the given root and fails, naming each
offending line, when an include runs upwards:
  - shared/ includes nothing of src/ or agent/src;
  - src/platform/ includes only shared/ and itself;
  - a subsystem folder of src/ includes shared/, src/platform and subsystems, never src/commands or
    src/shell;
  - src/commands/ never includes src/shell;
  - agent/src includes nothing of src/ (whatever its own folders are);
and when a file of src/ outside src/platform, or of agent/src, includes a POSIX or Linux header;
and when subsystem folders of src/ include each other in a circle (camera -> recording -> camera).
An include is judged by the file it names, whichever way it is written: "a/b.h", <a/b.h> or a
path relative to the including file ("../camera/x.h").
Usage: check_layers.py <repository root>
"""

import os
import pathlib
import re
import sys

from graphs import find_circle, strongly_connected

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
POSIX_HEADER = re.compile(
    r"^(sys/.*|arpa/.*|netinet/.*|linux/.*|unistd\.h|fcntl\.h|sched\.h|pwd\.h|grp\.h|dirent\.h|"
    r"signal\.h|spawn\.h|pthread\.h|poll\.h|termios\.h|dlfcn\.h|netdb\.h|semaphore\.h|syslog\.h|"
    r"glob\.h|fnmatch\.h|wordexp\.h|utime\.h|libgen\.h|aio\.h|mqueue\.h|strings\.h)$"
)

# The layers of src/, bottom up; every other folder of src/ is a subsystem.
RANK = {"shared": 0, "platform": 1, "subsystem": 2, "commands": 3, "shell": 4, "program": 5}
NAMES = {
    "shared": "shared/",
    "platform": "src/platform",
    "subsystem": "a subsystem",
    "commands": "src/commands",
    "shell": "src/shell",
    "program": "the program entry",
}


def sources(folder):
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


def src_layer(relative):
    """The layer of a path inside src/."""
    parts = relative.parts
    if len(parts) == 1:
        return "program"
    if parts[0] in ("platform", "commands", "shell"):
        return parts[0]
    return "subsystem"


class Checker:
    def __init__(self, root):
        self.root = root
        self.src = root / "src"
        self.shared = root / "shared"
        self.agent = root / "agent" / "src"
        self.agent_files = [p.relative_to(self.agent).as_posix() for p in sources(self.agent)]
        self.problems = []
        # Subsystem folder -> {included subsystem folder: (file, line) of its first include}.
        self.subsystem_edges = {}

    def report(self, path, number, text):
        self.problems.append(f"{self.shown(path)}:{number}: {text}")

    def shown(self, path):
        return path.relative_to(self.root).as_posix()

    def beside(self, including, name):
        """The file `name` names relative to the including file, when it is one of the tree's."""
        candidate = pathlib.Path(os.path.normpath(including.parent / name))
        if candidate.is_file() and candidate.is_relative_to(self.root):
            return candidate
        return None

    def in_tree(self, base, name):
        candidate = pathlib.Path(os.path.normpath(base / name))
        return candidate.is_file() and candidate.is_relative_to(base)

    def src_target(self, including, name):
        """The layer (and subsystem folder) of src/ that an include names, or None when it names
        no file of src/ (the file's own folder is searched first, as the compiler does)."""
        found = self.beside(including, name)
        if found is None and self.in_tree(self.src, name):
            found = pathlib.Path(os.path.normpath(self.src / name))
        if found is None or not found.is_relative_to(self.src):
            return None
        relative = found.relative_to(self.src)
        return src_layer(relative), relative.parts[0] if len(relative.parts) > 1 else None

    def agent_owns(self, including, name):
        found = self.beside(including, name)
        if found is not None:
            return found.is_relative_to(self.agent)
        return any(f == name or f.endswith("/" + name) for f in self.agent_files)

    def shared_owns(self, including, name):
        found = self.beside(including, name)
        if found is not None:
            return found.is_relative_to(self.shared)
        return self.in_tree(self.shared, name)

    def report_system_header(self, path, number, name):
        if POSIX_HEADER.match(name):
            self.report(path, number,
                        f"<{name}> is an operating-system header; only src/platform and "
                        "shared/ call the operating system")

    def check_src(self, path):
        relative = path.relative_to(self.src)
        own = src_layer(relative)
        for number, kind, name in includes(path):
            target = self.src_target(path, name)
            if target is None:
                if kind == "<" and own != "platform":
                    self.report_system_header(path, number, name)
                continue  # shared/, a library, or generated
            layer, folder = target
            if own == "subsystem" and layer == "subsystem":
                if folder != relative.parts[0]:
                    self.subsystem_edges.setdefault(relative.parts[0], {}).setdefault(
                        folder, (path, number))
                continue
            if RANK[layer] > RANK[own]:
                self.report(path, number,
                            f'"{name}" is in {NAMES[layer]}, a layer above {NAMES[own]}: '
                            "includes run downwards only")

    def check_shared(self, path):
        for number, kind, name in includes(path):
            if self.shared_owns(path, name):
                continue
            if self.src_target(path, name) is not None or self.agent_owns(path, name):
                self.report(path, number,
                            f'"{name}" is program code; shared/ includes nothing of src/ or agent/')

    def check_agent(self, path):
        for number, kind, name in includes(path):
            if self.agent_owns(path, name) or self.shared_owns(path, name):
                continue
            if self.src_target(path, name) is not None:
                self.report(path, number,
                            f'"{name}" is desktop code; the tool server includes nothing of src/')
            elif kind == "<":
                self.report_system_header(path, number, name)

    def check_subsystem_circles(self):
        """One line for each group of subsystem folders that reach each other through includes,
        naming one circle through them and the include behind each of its steps."""
        for group in strongly_connected(self.subsystem_edges):
            circle = find_circle(self.subsystem_edges, group)
            steps = []
            for here, there in zip(circle, circle[1:]):
                path, number = self.subsystem_edges[here][there]
                steps.append(f"{self.shown(path)}:{number}")
            path, number = self.subsystem_edges[circle[0]][circle[1]]
            self.report(path, number,
                        "subsystems include each other in a circle: "
                        + " -> ".join(f"src/{folder}" for folder in circle)
                        + f" (by {', '.join(steps)}); move what both need into one of them, "
                        "or below both")

    def run(self):
        for path in sources(self.src):
            self.check_src(path)
        self.check_subsystem_circles()
        for path in sources(self.shared):
            self.check_shared(path)
        for path in sources(self.agent):
            self.check_agent(path)
        return self.problems


def includes(path):
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), start=1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1), match.group(2)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    if not (root / "src").is_dir():
        print(f"{root}: no src/ folder", file=sys.stderr)
        return 2
    problems = Checker(root).run()
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
