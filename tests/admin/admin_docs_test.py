#!/usr/bin/env python3
"""brelk-admin's --help, its man page and the README held against each other, the built program
being the source: every subcommand and option --help lists is in the man page's synopsis and has
its own entry there with its choices, range, default and required mark, and nothing else is; every
import column the CSV header names is in the man page's column table with the width or range the
program's own refusals give and its required mark; and every brelk-admin command line in the man
page's examples and in the README is one the program takes, each subcommand shown in both.

Usage: admin_docs_test.py PATH_TO_BRELK_ADMIN
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ADMIN = None
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
with open(os.path.join(ROOT, "man", "brelk-admin.1"), encoding="utf-8") as f:
    MAN = f.read()
with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
    README = f.read()


def admin(*args, cwd=None):
    return subprocess.run([ADMIN, *args], capture_output=True, check=True, cwd=cwd).stdout.decode("utf-8")


class HelpEntry:
    """One entry of a CLI11 help section: its names, and what CLI11 prints of its type and text."""

    def __init__(self, head):
        self.head, self.text = head, ""
        first = head.split()[0]
        self.longs = re.findall(r"--[\w-]+", first)
        self.name = first

    def choices(self):
        found = re.search(r"\{([^}]*)\}", self.head)
        return found.group(1).split(",") if found else []

    def range(self):
        return re.search(r"in \[([\d.]+) - ([\d.]+)\]", self.head)

    def number_default(self):
        found = re.search(r"\(default: ([\d.]+)\)", self.text)
        return found.group(1) if found else None


def help_sections(*words):
    """{section title: [HelpEntry]} of `brelk-admin WORDS --help`."""
    sections, current = {}, None
    for line in admin(*words, "--help").splitlines():
        if line and not line.startswith(" ") and line.endswith(":"):
            current = sections.setdefault(line[:-1], [])
        elif current is not None and line.startswith("  ") and not line.startswith("    "):
            current.append(HelpEntry(line.strip()))
        elif current and line.strip():
            current[-1].text += " " + line.strip()
    return sections


def man_section(name):
    """The lines of one .Sh section of the man page."""
    lines, inside = [], False
    for line in MAN.splitlines():
        if line.startswith(".Sh "):
            inside = line[4:].strip() == name
        elif inside:
            lines.append(line)
    return lines


def subsections(lines):
    """{.Ss title: lines}; the lines before the first .Ss under the title ''."""
    parts, current = {"": []}, ""
    for line in lines:
        if line.startswith(".Ss "):
            current = line[4:].strip()
            parts[current] = []
        else:
            parts[current].append(line)
    return parts


def option_entries(lines):
    """{--option: its text}: an .It line naming options, and what follows it up to the next one."""
    entries, names = {}, []
    for line in lines:
        found = re.findall(r"Fl (-[\w-]+)", line) if line.startswith(".It ") else []
        if found:
            names = ["-" + name for name in found]
            entries.update((name, line) for name in names)
        else:
            for name in names:
                entries[name] += "\n" + line
    return entries


def synopsis_forms():
    """{subcommand: (options, arguments)} of the synopsis, the forms of one subcommand merged."""
    forms = {}
    for block in "\n".join(man_section("SYNOPSIS")).split(".Nm\n"):
        name = re.search(r"^\.Cm (\S+)", block, re.M)
        if not name:
            continue
        options, arguments = forms.setdefault(name.group(1), (set(), set()))
        options.update("-" + o for o in re.findall(r"Fl (-[\w-]+)", block) if o != "-dir")
        arguments.update(re.findall(r"^\.Ar (\w+)", block, re.M))
    return forms


def command_lines(text):
    """(subcommand, [--options]) of each brelk-admin command in text, as a shell reads it: up to a
    backtick, a comment, a redirection or the next command (\\*(Am, the man page's &)."""
    for found in re.finditer(r"\bbrelk-admin((?:[ \t]+[^\s`#|&;<>\\]+)*)", text):
        words = found.group(1).split()
        if words[:1] == ["--dir"]:
            words = words[2:]
        if words and not words[0].startswith("-"):
            yield words[0], [w.split("=")[0] for w in words[1:] if w.startswith("--")]


class OptionsTest(unittest.TestCase):
    def setUp(self):
        top = help_sections()
        self.subcommands = [e.name for e in top["Subcommands"]]
        self.global_options = {o for e in top["Options"] for o in e.longs}
        self.description = subsections(man_section("DESCRIPTION"))

    def test_global_options(self):
        self.assertEqual(set(option_entries(self.description[""])), self.global_options)

    def test_each_subcommand_and_option_of_help_is_described_with_its_limits(self):
        forms = synopsis_forms()
        self.assertEqual(set(forms), set(self.subcommands))
        for sub in self.subcommands:
            with self.subTest(sub):
                self.assertIn(sub, self.description)
                text = "\n".join(self.description[sub])
                entries = option_entries(self.description[sub])
                sections = help_sections(sub)
                options = [e for e in sections["Options"] if "--help" not in e.longs]
                self.assertEqual({o for e in options for o in e.longs}, set(entries))
                self.assertEqual(set(entries), forms[sub][0])
                for e in sections.get("Positionals", []):
                    self.assertIn(e.name.lower(), forms[sub][1])
                    if e.range():
                        self.assertIn(f"from {e.range().group(1)} to {e.range().group(2)}", " ".join(text.split()))
                for e in options:
                    body = " ".join(entries[e.longs[0]].split())
                    for choice in e.choices():
                        self.assertIn(f"Cm {choice}", body, e.longs[0])
                    if e.range():
                        self.assertIn(f"from {e.range().group(1)} to {e.range().group(2)}", body, e.longs[0])
                    if e.number_default():
                        self.assertIn(f"default {e.number_default()}", body, e.longs[0])
                    if "REQUIRED" in e.head:
                        self.assertIn("required", body, e.longs[0])

    def test_examples_and_readme_use_only_what_the_program_takes(self):
        examples = "\n".join(line for line in man_section("EXAMPLES") if line.startswith(".Dl "))
        for where, text in (("man page examples", examples), ("README", README)):
            with self.subTest(where):
                seen = set()
                for sub, options in command_lines(text):
                    self.assertIn(sub, self.subcommands, where)
                    known = {o for e in help_sections(sub)["Options"] for o in e.longs} | self.global_options
                    self.assertLessEqual(set(options), known, f"{where}: brelk-admin {sub}")
                    seen.add(sub)
                self.assertEqual(seen, set(self.subcommands), where)


class ImportColumnsTest(unittest.TestCase):
    def test_every_column_is_in_the_table_with_what_the_import_takes(self):
        with tempfile.TemporaryDirectory() as door:
            with open(os.path.join(door, "QOVCFG.DAT"), "wb") as f:
                f.write(bytes(540))
            header = admin("--dir", door, "list", "--format", "csv").split("\r\n")[0].split(",")
            # A row that no column takes and a blank one: the refusals give each column's width
            # or range, and name the required columns.
            rows = [header, ["x" * 300] * len(header), [""] * len(header)]
            with open(os.path.join(door, "probe.csv"), "w", encoding="ascii", newline="") as f:
                f.write("".join(",".join(row) + "\r\n" for row in rows))
            said = subprocess.run([ADMIN, "--dir", door, "import", "--dry-run", os.path.join(door, "probe.csv")],
                                  capture_output=True).stdout.decode("utf-8")
        takes = {}
        for name, width in re.findall(r"(\w+) is 300 characters long, at most (\d+) fit", said):
            takes[name] = f"text, {width}"
        for name, width in re.findall(r'(\w+) "x+": the host is 300 characters long; the list keeps hosts of up to (\d+)', said):
            takes[name] = f"host, {width}"
        for name, low, high in re.findall(r'(\w+) "x+" is not a port from (\d+) to (\d+)', said):
            takes[name] = f"port, {low} to {high}"
        for name, low, high in re.findall(r'(\w+) "x+" is not a whole number from (\d+) to (\d+)', said):
            takes[name] = f"{low} to {high}"
        for name in re.findall(r'(\w+) "x+" is neither yes nor no', said):
            takes[name] = "yes or no"
        for name in re.findall(r'(\w+) "x+" is not a date in the form YYYY-MM-DD', said):
            takes[name] = "YYYY-MM-DD"
        outcomes = []
        for name, names in re.findall(r'(\w+) "x+" is none of ([\w, ]+)', said):
            takes[name] = "outcome"
            outcomes = re.split(r", | and ", names)
        required = set(re.findall(r"(\w+) is required and blank", said))
        # Every column but the id, which an import never takes, refused the row.
        self.assertEqual(set(takes), set(header) - {"entry_id"}, said)
        self.assertTrue(required and outcomes)

        table = {name: (what, needed.strip()) for name, what, needed
                 in re.findall(r"^\.It Cm (\w+) Ta (.*?) Ta ?(.*)$", MAN, re.M)}
        self.assertEqual(set(table), set(header))
        for name, what in takes.items():
            self.assertEqual(table[name], (what, "required" if name in required else ""), name)
        columns_text = "\n".join(subsections(man_section("DESCRIPTION"))["Import columns"])
        for outcome in outcomes:
            self.assertIn(f"Cm {outcome}", columns_text)


if __name__ == "__main__":
    ADMIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
