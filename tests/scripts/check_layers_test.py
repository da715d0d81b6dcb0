#!/usr/bin/env python3
"""Runs scripts/check-layers.py on scratch copies of the tree with includes planted in them: it
must pass the tree as it stands and name each include that reaches a library not linked below."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECKER = ROOT / "scripts" / "check-layers.py"

# (what it shows, file under src/ to plant in, include planted, CMakeLists.txt edit, must fail)
CASES = [
    ("tree as it stands", None, None, None, False),
    ("core reaching terminal", "core/text.cpp", "terminal/terminal.h", None, True),
    ("a header reaching startup", "screens/menu_engine.h", "startup/door.h", None, True),
    ("terminal reaching the Linux port", "terminal/comm.cpp", "platform/linux/linux_clock.h", None, True),
    ("the Linux port reaching terminal", "platform/linux/linux_clock.cpp", "terminal/comm.h", None, True),
    ("sideways, database to config", "database/data_file.cpp", "config/settings_files.h", None, True),
    ("the same once CMakeLists.txt links it", "database/data_file.cpp", "config/settings_files.h",
     ("brelk_subsystem(database brelk_supervision)", "brelk_subsystem(database brelk_supervision brelk_config)"),
     False),
    ("downward, startup to core", "startup/door.cpp", "core/text.h", None, False),
]


def run(name, plant_in, header, edit, must_fail) -> bool:
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch)
        shutil.copytree(ROOT / "src", copy / "src")
        cmake = (ROOT / "CMakeLists.txt").read_text()
        if edit:
            assert edit[0] in cmake, f"{name}: CMakeLists.txt has no {edit[0]!r}"
            cmake = cmake.replace(edit[0], edit[1])
        (copy / "CMakeLists.txt").write_text(cmake)
        if plant_in:
            target = copy / "src" / plant_in
            target.write_text(target.read_text() + f'#include "{header}"\n')
        result = subprocess.run([sys.executable, str(CHECKER), str(copy)], capture_output=True, text=True)
    failed = result.returncode != 0
    named = plant_in is None or f"src/{plant_in}:" in result.stdout
    ok = failed == must_fail and (named or not must_fail)
    print(f"{'ok  ' if ok else 'FAIL'} {name}: exit {result.returncode}")
    if not ok:
        print(result.stdout, end="")
    return ok


def main() -> int:
    results = [run(*case) for case in CASES]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
