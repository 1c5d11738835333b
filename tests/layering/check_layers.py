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
and when a file of src/ outside src/platform, or of agent/src, includes a POSIX or Linux header.
Usage: check_layers.py <repository root>
"""

import pathlib
import re
import sys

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

    def report(self, path, number, text):
        self.problems.append(f"{path.relative_to(self.root).as_posix()}:{number}: {text}")

    def in_tree(self, base, name):
        candidate = base / name
        return candidate.is_file()

    def agent_owns(self, including, name):
        if (including.parent / name).is_file():
            return True
        return any(f == name or f.endswith("/" + name) for f in self.agent_files)

    def shared_owns(self, including, name):
        return (including.parent / name).is_file() or self.in_tree(self.shared, name)

    def report_system_header(self, path, number, name):
        if POSIX_HEADER.match(name):
            self.report(path, number,
                        f"<{name}> is an operating-system header; only src/platform and "
                        "shared/ call the operating system")

    def check_src(self, path):
        own = src_layer(path.relative_to(self.src))
        for number, kind, name in includes(path):
            if kind == "<":
                if own != "platform":
                    self.report_system_header(path, number, name)
                continue
            if self.shared_owns(path, name) and not self.in_tree(self.src, name):
                continue
            if not self.in_tree(self.src, name):
                continue  # generated or from another include folder
            target = src_layer(pathlib.PurePosixPath(name))
            if target == own or (own == "subsystem" and target == "subsystem"):
                continue
            if RANK[target] > RANK[own]:
                self.report(path, number,
                            f'"{name}" is in {NAMES[target]}, a layer above {NAMES[own]}: '
                            "includes run downwards only")

    def check_shared(self, path):
        for number, kind, name in includes(path):
            if kind == "<" or self.shared_owns(path, name):
                continue
            if self.in_tree(self.src, name) or any(f.endswith(name) for f in self.agent_files):
                self.report(path, number,
                            f'"{name}" is program code; shared/ includes nothing of src/ or agent/')

    def check_agent(self, path):
        for number, kind, name in includes(path):
            if kind == "<":
                self.report_system_header(path, number, name)
                continue
            if self.agent_owns(path, name) or self.shared_owns(path, name):
                continue
            if self.in_tree(self.src, name):
                self.report(path, number,
                            f'"{name}" is desktop code; the tool server includes nothing of src/')

    def run(self):
        for path in sources(self.src):
            self.check_src(path)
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
