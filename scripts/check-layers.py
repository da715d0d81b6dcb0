#!/usr/bin/env python3
"""Fails when a file in src/ includes a header from a layer it does not link against, and when a
library links one of the project's libraries that none of its files includes, so the link lines
say no more than the code does. The layers and their order are read from CMakeLists.txt: which
folder builds which library, and the libraries each one links. Usage: check-layers.py [ROOT]
(default: this checkout)."""
import pathlib
import re
import sys

COMMAND = re.compile(r"\b(\w+)\s*\(([^()]*)\)", re.S)
GLOB_FOLDER = re.compile(r"^\$\{CMAKE_SOURCE_DIR\}/src/([\w/]+)/\*\.cpp$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_layers(cmake_text: str):
    """Returns (folder or file under src/ -> library, library -> libraries it links)."""
    text = re.sub(r"#[^\n]*", "", cmake_text)
    owner, links, globs = {}, {}, {}
    for name, args in COMMAND.findall(text):
        words = args.split()
        if not words or any("${ARGN}" in w or "${name}" in w for w in words):
            continue  # the body of brelk_subsystem itself
        if name == "brelk_subsystem":
            owner[words[0]] = "brelk_" + words[0]
            links["brelk_" + words[0]] = [w for w in words[1:] if w.startswith("brelk_")]
        elif name == "file" and words[0] == "GLOB":
            folder = next((m.group(1) for w in words if (m := GLOB_FOLDER.match(w))), None)
            if folder:
                globs["${" + words[1] + "}"] = folder
        elif name in ("add_library", "add_executable"):
            for w in words[1:]:
                if w in globs:
                    owner[globs[w]] = words[0]
                elif w.startswith("src/"):
                    owner[w[len("src/"):]] = words[0]
        elif name == "target_link_libraries":
            links.setdefault(words[0], []).extend(w for w in words[1:] if w.startswith("brelk_"))
    return owner, links


def below(library: str, links) -> set:
    seen, todo = set(), list(links.get(library, []))
    while todo:
        lib = todo.pop()
        if lib not in seen:
            seen.add(lib)
            todo.extend(links.get(lib, []))
    return seen


def layer_of(path: str, owner):
    """The library that owns a path under src/: the file itself, else its folder."""
    if path in owner:
        return owner[path]
    return owner.get(str(pathlib.PurePosixPath(path).parent))


def check(root: pathlib.Path):
    """Returns (files read, faults found)."""
    owner, links = read_layers((root / "CMakeLists.txt").read_text())
    src = root / "src"
    faults, files = [], 0
    used, populated = set(), set()  # (library, library it includes), libraries with files
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        files += 1
        rel = path.relative_to(src).as_posix()
        mine = layer_of(rel, owner)
        if mine is None:
            faults.append(f"src/{rel}: no library in CMakeLists.txt builds this folder")
            continue
        populated.add(mine)
        allowed = below(mine, links) | {mine}
        text = path.read_text(errors="replace")
        for m in INCLUDE.finditer(text):
            header = m.group(1)
            theirs = layer_of(header, owner)
            used.add((mine, theirs))
            if theirs is None or theirs not in allowed:
                line = text.count("\n", 0, m.start()) + 1
                faults.append(f"src/{rel}:{line}: {mine} includes \"{header}\" of "
                              f"{theirs or 'no known library'}, which it does not link")
    # A library with no files yet (an interface library waiting for its sources) is not held to
    # its links.
    for library in sorted(populated):
        for linked in links.get(library, []):
            if linked in owner.values() and (library, linked) not in used:
                faults.append(f"CMakeLists.txt: {library} links {linked}, but none of its files "
                              f"includes a header of it")
    if files == 0:
        faults.append(f"{src}: no sources to check")
    return files, faults


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    files, faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} include(s) or link(s) against the link order")
        return 1
    print(f"layer check: the includes of {files} files in src/ follow the link order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
