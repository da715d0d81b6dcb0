#!/usr/bin/env python3
"""Writes CODE-MAP.md: one line per source file, the first sentence of the comment it opens with.
Run after adding, renaming or removing a file."""
import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent
DIRS = ["src", "src/core", "src/platform", "src/platform/linux", "src/platform/fake", "src/console",
        "src/terminal", "src/supervision", "src/database", "src/screens", "src/browse", "src/config",
        "src/startup", "src/admin", "tests/support", "tests/fuzz", "bench", "demo", "scripts"]


def summary(path: pathlib.Path) -> str:
    words = []
    for line in path.read_text(errors="replace").splitlines():
        stripped = line.strip()
        if stripped.startswith("#!") or (not words and not stripped):
            continue
        m = re.match(r'^(//+|#+|""")\s?(.*)$', stripped)
        if not m or (words and not m.group(2)):
            break
        if m.group(2):
            words.append(m.group(2).replace('"""', '').strip())
    text = " ".join(words)
    m = re.match(r"(.+?\.)(\s|$)", text)
    return (m.group(1) if m else text) or "(no opening comment)"


def main() -> None:
    files = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True,
                           check=True).stdout.split()
    out = ["# Code map", "",
           "One line per file, from the comment each file opens with "
           "(regenerate with `python3 scripts/code-map.py`).", "",
           "The operations of the door keep the names of its established vocabulary "
           "(`TerminalWrite`, `ClearScreenWithHeader`, `DoMenu`, `GetBBS`, `PollKey` and the "
           "rest), even where the name alone does not tell all an operation does: `GetBBS` also "
           "sets the error log's procedure label, and `PollKey` hands back text. Every other "
           "name says what its code does, such as `ReadEntryKeepingLabel` beside `GetBBS`."]
    for d in DIRS:
        mine = sorted(f for f in files if str(pathlib.PurePosixPath(f).parent) == d
                      and f.endswith((".h", ".cpp", ".py", ".sh")))
        if not mine:
            continue
        out += ["", f"## {d}", ""]
        out += [f"- `{pathlib.PurePosixPath(f).name}`: {summary(ROOT / f)}" for f in mine]
    out += ["", "## tests", "",
            "Unit tests mirror the folders of src/ (tests/<folder>/, one test program each, on the",
            "fakes of src/platform/fake); tests/e2e/ runs the built brelk as a BBS would, on",
            "pseudo-terminals and sockets rendered by libvterm; tests/fuzz/ holds the libFuzzer drivers."]
    (ROOT / "CODE-MAP.md").write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
