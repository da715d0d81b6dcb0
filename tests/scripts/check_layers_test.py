#!/usr/bin/env python3
"""Runs scripts/check-layers.py on scratch copies of the tree with includes planted in them: it
must pass the tree as it stands, name each include that reaches a library not linked below, and
name a link that no include uses."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECKER = ROOT / "scripts" / "check-layers.py"

# (what it shows, file under src/ to plant in, include planted, CMakeLists.txt edit, must fail,
#  and optionally a text the report must hold)
CASES = [
    ("tree as it stands", None, None, None, False),
    ("core reaching terminal", "core/text.cpp", "terminal/terminal.h", None, True),
    ("a header reaching startup", "screens/menu_engine.h", "startup/door.h", None, True),
    ("terminal reaching the Linux port", "terminal/comm.cpp", "platform/linux/linux_clock.h", None, True),
    ("the Linux port reaching terminal", "platform/linux/linux_clock.cpp", "terminal/comm.h", None, True),
    ("sideways, database to config", "database/data_file.cpp", "config/settings_files.h", None, True),
    ("the same once CMakeLists.txt links it", "database/data_file.cpp", "config/settings_files.h",
     ("brelk_subsystem(database brelk_platform", "brelk_subsystem(database brelk_platform brelk_config"),
     False),
    ("downward, startup to core", "startup/door.cpp", "core/text.h", None, False),
    # Neither the database nor configuration mode links supervision, and the screens reach the
    # terminal through a link of their own, not through the database.
    ("the database reaching supervision", "database/data_file.cpp", "supervision/supervisor.h", None, True),
    ("config reaching supervision", "config/settings_files.cpp", "supervision/time_keeper.h", None, True),
    ("the screens reaching supervision", "screens/form_engine.h", "supervision/sysop_chat.h", None, True),
    # The attached console is built on the Linux platform and beside the door's layers: neither
    # the platform's bundle nor start-up may reach it.
    ("the Linux platform reaching the console", "platform/linux/linux_platform.cpp", "console/attached_console.h",
     None, True),
    ("start-up reaching the console", "startup/door.cpp", "console/console_watcher.h", None, True),
    ("a link no include uses", None, None,
     ("brelk_subsystem(database brelk_platform", "brelk_subsystem(database brelk_platform brelk_supervision"),
     True, "brelk_database links brelk_supervision"),
]


def run(name, plant_in, header, edit, must_fail, said=None) -> bool:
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
    named = (plant_in is None or f"src/{plant_in}:" in result.stdout) and (said is None or said in result.stdout)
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
