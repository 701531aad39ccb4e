#!/usr/bin/env python3
"""Checks that the code of src/ depends one way, in C++ includes and in QML alike.

Between areas:   host -> app -> features -> platform -> core
  - core includes nothing of ours but core; platform includes core and itself.
  - platform/linux and platform/windows are reached only from their own folder and from host/ of
    the same system; shared platform code and everything above it see only the shared interfaces.
    platform/windows/win32/ builds without Qt and without src/ on the include path: it includes
    only its own folder.
  - host and app may include anything below them.

Inside a feature that has layer folders:
    presentation -> (the feature's root files) -> realtime | outbox -> sync -> api | store | data
    -> domain
  A file may include its own layer and any layer below; never one above, nor a sibling of its own
  rank (outbox and realtime stay apart, so do api and store). The root files of such a feature
  (ChatRepository, SessionFlow) put its jobs together for app/ and its presentation. Every other
  file lives in one of the named layer folders; a folder of another name is refused until it is
  named here. A feature without layer folders (diagnostics, update) is one layer.

Between features: a feature uses another only through that feature's domain/ (plain values such
as auth's Session), and two features never depend on each other both ways.

QML follows the same rules by the types it names (QML files by name, C++ types by their
QML_ELEMENT class), by the QML files it names in strings (pages pushed by address) and by the
folders it imports. Every QML file may use app/components/ (the reusable components and the one
Theme) and the root navigator AppNavigator; no other part of app/ (RootController, HomeScreen) is
reached from a feature's QML.

Includes of our own files are written from src/ ("features/chat/store/ChatStore.h"), so the path
says the layer; both forms are read, "..." and <...>. An include of one of our files by a shorter
path (a bare name that only resolves because the build adds every source folder to the include
path, or a relative one) is refused.

Known exceptions are listed in a file, one "FILE_PATTERN TARGET" pair a line (TARGET is an include
as written or a QML type name; * in the pattern matches across folders), each under a comment
that says why it is there and what removes it. An exception that no longer matches anything is
reported too, so that it goes when its reason goes.

Usage: check-deps.py [--exceptions FILE] SRC_DIR
Prints one line per finding ("FILE:LINE: ...") and exits 1 when there is any, or when SRC_DIR
holds no files to check.
"""
import argparse
import fnmatch
import pathlib
import re
import sys

AREAS = {"core": 0, "platform": 1, "features": 2, "app": 3, "host": 4}
SYSTEMS = {"linux", "windows"}
LAYERS = {
    "domain": 0,
    "api": 1, "store": 1, "data": 1,
    "sync": 2,
    "outbox": 3, "realtime": 3,
    "": 4,  # the root files of a layered feature
    "presentation": 5,
}
# app/ parts that a feature's QML may use.
SHARED_APP_QML = ("app/components/*", "app/AppNavigator.qml")


class Place:
    """Where a file of src/ sits: its area, and inside it its system, feature and layer."""

    def __init__(self, path, area, system=None, feature=None, layer=None, flat=False):
        self.path = path
        self.area = area
        self.system = system
        self.feature = feature
        self.layer = layer
        self.flat = flat

    def name(self):
        if self.area == "features":
            if self.flat:
                return f"{self.feature}"
            return f"{self.feature}/{self.layer}" if self.layer else f"{self.feature} (root)"
        if self.area == "platform" and self.system:
            return "platform/windows/win32" if self.win32() else f"platform/{self.system}"
        if self.area == "host" and self.system:
            return f"host/{self.system}"
        if self.area == "app" and self.path.startswith("app/components/"):
            return "app/components"
        return self.area

    def win32(self):
        return self.path.startswith("platform/windows/win32/")


class Tree:
    def __init__(self, src):
        self.src = src
        self.files = sorted(
            p.relative_to(src).as_posix()
            for p in src.rglob("*")
            if p.is_file() and p.suffix in (".h", ".cpp", ".qml"))
        self.all_files = {p.relative_to(src).as_posix() for p in src.rglob("*") if p.is_file()}
        # A feature is layered when it has source files in folders of its own.
        self.layered = {
            f.split("/")[1] for f in self.files if f.startswith("features/") and f.count("/") >= 3}

    def place(self, path):
        """The Place of `path`, or a text saying why it has none."""
        parts = path.split("/")
        area = parts[0]
        if area not in AREAS or len(parts) < 2:
            return f"{path} is outside the areas of src/ ({', '.join(AREAS)})"
        if area in ("platform", "host") and len(parts) > 2 and parts[1] in SYSTEMS:
            return Place(path, area, system=parts[1])
        if area != "features":
            return Place(path, area)
        if len(parts) < 3:
            return f"{path} is outside every feature"
        feature = parts[1]
        if feature not in self.layered:
            return Place(path, area, feature=feature, flat=True)
        layer = parts[2] if len(parts) > 3 else ""
        if layer not in LAYERS:
            return f"{path} is in folder {feature}/{layer}, which is not one of the layers"
        return Place(path, area, feature=feature, layer=layer)

    def ours(self, target):
        """Files of src/ that an include by a path other than one from src/ could mean."""
        tail = "/" + target.lstrip("./")
        return sorted(f for f in self.all_files if ("/" + f).endswith(tail))


def direction(a, b):
    """None when code in place `a` may depend on place `b`, else the reason it may not."""
    if AREAS[b.area] > AREAS[a.area]:
        return "against the direction"
    if b.area == "platform" and b.system:
        if a.win32() and not b.win32():
            return "plain Win32 code includes only its own folder"
        if a.area not in ("platform", "host") or a.system != b.system:
            return "reaches into another system's code" if a.system else "reaches into code of one system"
    if a.win32() and not b.win32():
        return "plain Win32 code includes only its own folder"
    if a.area != "features" or b.area != "features":
        return None
    if a.feature != b.feature:
        if b.flat or b.layer != "domain":
            return "features meet only through each other's domain/"
        return None
    if a.flat:
        return None
    if LAYERS[b.layer] > LAYERS[a.layer]:
        return "against the direction"
    if LAYERS[b.layer] == LAYERS[a.layer] and a.layer != b.layer:
        return "two jobs of one rank stay apart"
    return None


def strip_comments(text, keep_strings):
    """Blanks comments (and string literals unless `keep_strings`), keeping line breaks."""
    def blank(match):
        if keep_strings and match.group(0)[0] in "\"'":
            return match.group(0)
        return re.sub(r"[^\n]", " ", match.group(0))
    pattern = r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\''
    return re.sub(pattern, blank, text, flags=re.S)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def cpp_uses(tree, here, text):
    """Yields (line, target as written, path in src/ or None, fault or None) per include of ours."""
    code = strip_comments(text, keep_strings=True)
    folder = pathlib.PurePosixPath(here.path).parent.as_posix()
    for match in re.finditer(r'^[ \t]*#[ \t]*include[ \t]*(["<])([^">\n]+)[">]', code, re.M):
        quoted = match.group(1) == '"'
        target = match.group(2).strip()
        written = f'"{target}"' if quoted else f"<{target}>"
        line = line_of(code, match.start())
        if target in tree.all_files:
            yield line, target, target, None
            continue
        if re.search(r"(\.moc|^moc_[^/]*)$", target):
            continue
        if here.win32() and f"{folder}/{target}" in tree.all_files:
            yield line, target, f"{folder}/{target}", None
            continue
        meant = tree.ours(target)
        if meant:
            yield line, target, None, f"include {written} is not written from src/ ({meant[0]})"
        elif quoted:
            yield line, target, None, f"include {written} is not a file of src/"


class QmlTypes:
    """Each type name QML can use, and the file of src/ that defines it."""

    def __init__(self, tree):
        self.where = {}
        for file in tree.files:
            if file.endswith(".qml"):
                self.where.setdefault(pathlib.PurePosixPath(file).stem, file)
            elif file.endswith(".h"):
                text = strip_comments((tree.src / file).read_text(errors="replace"), True)
                for match in re.finditer(r"\bQML_(?:NAMED_)?ELEMENT\b(?:\s*\(\s*(\w+)\s*\))?", text):
                    name = match.group(1)
                    if not name:
                        owners = re.findall(r"\b(?:class|struct|namespace)\s+(?:\w+_EXPORT\s+)?(\w+)\b",
                                            text[: match.start()])
                        name = owners[-1] if owners else None
                    if name:
                        self.where.setdefault(name, file)


def qml_uses(tree, types, file, text):
    """Yields (line, target, path in src/ or None, fault or None) for each type, file and folder
    that a QML file uses, each once, at its first use."""
    seen = set()
    code = strip_comments(text, keep_strings=True)
    folder = pathlib.PurePosixPath(file).parent
    for match in re.finditer(r'^[ \t]*import[ \t]+"([^"]+)"', code, re.M):
        target = match.group(1)
        resolved = (folder / target).as_posix()
        parts = []
        for part in resolved.split("/"):
            if part == "..":
                if parts:
                    parts.pop()
            elif part != ".":
                parts.append(part)
        path = "/".join(parts + ["qmldir"])
        yield line_of(code, match.start()), target, path, None
    for match in re.finditer(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', code):
        named = re.search(r"(\w+)\.qml$", match.group(0)[1:-1])
        if named and named.group(1) in types.where and named.group(1) not in seen:
            seen.add(named.group(1))
            yield line_of(code, match.start()), named.group(1), types.where[named.group(1)], None
    code = strip_comments(text, keep_strings=False)
    for match in re.finditer(r"(?<![\w.])([A-Z]\w*)", code):
        name = match.group(1)
        if name in types.where and name not in seen:
            seen.add(name)
            yield line_of(code, match.start()), name, types.where[name], None


def main():
    parser = argparse.ArgumentParser(description="Checks the direction of dependencies in src/.")
    parser.add_argument("--exceptions", type=pathlib.Path)
    parser.add_argument("src", type=pathlib.Path)
    args = parser.parse_args()

    tree = Tree(args.src)
    if not tree.files:
        print(f"check-deps: no files to check under {args.src}")
        return 1
    exceptions = []
    if args.exceptions:
        for number, raw in enumerate(args.exceptions.read_text().splitlines(), 1):
            line = raw.split("#", 1)[0].split()
            if line:
                exceptions.append([line[0], line[1], number, False])

    def excepted(file, target):
        for exception in exceptions:
            if fnmatch.fnmatchcase(file, exception[0]) and target == exception[1]:
                exception[3] = True
                return True
        return False

    findings = []
    edges = {}  # (feature, feature) -> first (file, line) of a use across features
    types = QmlTypes(tree)
    for file in tree.files:
        here = tree.place(file)
        if not isinstance(here, Place):
            findings.append(f"{file}:1: {here}")
            continue
        text = (tree.src / file).read_text(errors="replace")
        uses = qml_uses(tree, types, file, text) if file.endswith(".qml") else cpp_uses(tree, here, text)
        for line, target, path, fault in uses:
            if path == file:
                continue
            if fault is None:
                there = tree.place(path)
                if not isinstance(there, Place):
                    fault = there
                elif file.endswith(".qml") and any(fnmatch.fnmatchcase(path, p) for p in SHARED_APP_QML):
                    fault = None
                else:
                    reason = direction(here, there)
                    if reason:
                        fault = f"uses {target} against the layering ({here.name()} -> {there.name()}: {reason})"
                    elif here.area == there.area == "features" and here.feature != there.feature:
                        edges.setdefault((here.feature, there.feature), (file, line))
            if fault and not excepted(file, target):
                findings.append(f"{file}:{line}: {fault}")
    for (a, b), (file, line) in sorted(edges.items()):
        if (b, a) in edges and a < b:
            findings.append(f"{file}:{line}: features {a} and {b} depend on each other")
    for pattern, target, number, used in exceptions:
        if not used:
            findings.append(f"{args.exceptions.name}:{number}: exception no longer needed, remove it: "
                            f"{pattern} {target}")

    for finding in findings:
        print(finding)
    if findings:
        print(f"check-deps: {len(findings)} finding(s) in {len(tree.files)} files")
        return 1
    print(f"check-deps: {len(tree.files)} files, dependencies point one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
