#!/usr/bin/env python3
"""brelk-admin run as a sysop runs it, on door directories written here byte by byte: the exports
compared with text written by hand and parsed back by Python's csv, json and html.parser, and the
SyncTERM dialing directory by a reader written here from SyncTERM's rules; the CP437 lists on a
UTF-8 pseudo-terminal and redirected; an export, import and
export again; imports of a telnet list and of hostile files; set and convert-phone-addresses;
import refusals; check and repair on damaged files; probe against listeners of this test on
127.0.0.1 and prune, with the day fixed by libfaketime.

Usage: admin_cli_test.py PATH_TO_BRELK_ADMIN
"""

import csv
import datetime
import html.parser
import io
import json
import os
import pty
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import unittest
import zlib

ADMIN = None
ENTRY_SIZE = 481


def entry(entry_id, name, location, sysop, software, phone1, phone2="", net="", hd=0, cds=0, baud=0,
          comments=(b"", b"", b""), flags=0, entered_by=b"", updated=0, reserved=bytes(60)):
    """One BBS entry record; texts are CP437 bytes (str is taken as ASCII)."""
    def text(value, width):
        raw = value if isinstance(value, bytes) else value.encode("ascii")
        return raw[:width].ljust(width, b" ")
    rec = struct.pack("<h", entry_id) + text(entered_by, 25) + struct.pack("<i", updated)
    rec += text(name, 40) + text(location, 40) + text(sysop, 30) + text(software, 20)
    rec += text(phone1, 20) + text(phone2, 20) + text(net, 30)
    rec += struct.pack("<hhi", hd, cds, baud)
    rec += b"".join(text(c, 60) for c in comments) + struct.pack("<h", flags) + reserved
    assert len(rec) == ENTRY_SIZE
    return rec


def day(y, m, d):
    """The day number of a date: days since 30 December 1899."""
    return (datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days


def address(entry_id, host, telnet=0, ssh=0, rlogin=0, answered=0, checked=0, outcome=0):
    """The 60 reserved bytes holding an internet address, as the README's table lays them out,
    sealed to entry_id with zlib's CRC-32."""
    body = b"V\x01" + struct.pack("<HHHiiB", telnet, ssh, rlogin, answered, checked, outcome)
    body += host.encode("ascii").ljust(39, b"\0")
    return body + struct.pack("<I", zlib.crc32(struct.pack("<h", entry_id) + body))


# 35431 is 1997-01-01, 35430 1996-12-31.
OWL = entry(2, "Night Owl", "Duluth, MN", "Hoot", "Wildcat! 4", "+1-212-555-0187", net="1:282/1",
            hd=1100, cds=1, baud=28800, comments=(b'Says "hi", <b>bold</b> & more', b'=HYPERLINK("x")', b""),
            flags=137, entered_by=b"Mary Ann", updated=35431)
# Box characters and accents of the PC character set: "╔═╗ Café München ╚═╝".
CAFE_NAME = b"\xc9\xcd\xbb Caf\x82 M\x81nchen \xc8\xcd\xbc"
CAFE = entry(1, CAFE_NAME, b"Z\x81rich", "Gr\x81n".encode("latin-1"), "Mystic", "555-0100", "555-0101",
             baud=115200, entered_by=b"Sysop", updated=35430)
APPLE = entry(3, "apple", "Reno, NV", "Core", "Synchronet", "-5", baud=2400, flags=255,
              entered_by=b"Mary Ann", updated=35431)

CAFE_TEXT = "╔═╗ Café München ╚═╝"
HEADER = ("entry_id,bbs_name,location,sysop,software,node1_phone,node2_phone,net_address,host,telnet_port,ssh_port,"
          "rlogin_port,max_baud,hd_megs,cd_roms,comment1,comment2,comment3,callback,free_access,visiting_sysop,rip,v32,"
          "hst,zyxel,v34,entered_by,updated,last_answered,last_checked,last_outcome")
# By name: "Night Owl", "apple", then the box characters (bytes above 127 sort last).
EXPECTED_CSV = "\r\n".join([
    HEADER,
    '2,Night Owl,"Duluth, MN",Hoot,Wildcat! 4,+1-212-555-0187,,1:282/1,,,,,28800,1100,1,'
    '"Says ""hi"", <b>bold</b> & more","\'=HYPERLINK(""x"")",,yes,no,no,yes,no,no,no,yes,Mary Ann,1997-01-01,,,',
    "3,apple,\"Reno, NV\",Core,Synchronet,-5,,,,,,,2400,0,0,,,,yes,yes,yes,yes,yes,yes,yes,yes,Mary Ann,1997-01-01,,,",
    f"1,{CAFE_TEXT},Zürich,Grün,Mystic,555-0100,555-0101,,,,,,115200,0,0,,,,no,no,no,no,no,no,no,no,Sysop,1996-12-31,,,",
    "",
])


def settings(board=b"", pause=b"", order=1):
    rec = bytearray(540)
    rec[0:len(board)] = board
    rec[430:430 + len(pause)] = pause
    struct.pack_into("<h", rec, 328, order)
    return bytes(rec)


def run(*args, cwd=None, check_rc=None):
    done = subprocess.run([ADMIN, *args], cwd=cwd, capture_output=True)
    if check_rc is not None and done.returncode != check_rc:
        raise AssertionError(f"{args}: exit {done.returncode}, wanted {check_rc}\n{done.stdout!r}\n{done.stderr!r}")
    return done


_SCRATCH = tempfile.TemporaryDirectory()


class DoorDirectory:
    def __init__(self, records, board=b"Quay Street", pause=b"@PAUSE@"):
        self.path = tempfile.mkdtemp(dir=_SCRATCH.name)
        self.write("QOVCFG.DAT", settings(board, pause))
        self.write("QOVNODE.DAT", bytes(158))
        if records is not None:
            self.write("BRELK.DAT", b"".join(records))

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def files(self):
        return {n: self.read(n) for n in sorted(os.listdir(self.path))}

    def admin(self, *args, rc=0):
        return run("--dir", self.path, *args, check_rc=rc)


class TableParser(html.parser.HTMLParser):
    """The cells of every body row, and whether any script or external resource appears."""

    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.in_body, self.external, self.charset = [], None, False, False, None
        self.row_classes = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.rows.append([])
            self.row_classes.append(attrs.get("class", ""))
        elif tag == "td":
            self.cell = ""
        elif tag in ("script", "link", "img", "iframe") or "src" in attrs:
            self.external = True
        elif tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None
        elif tag == "tbody":
            self.in_body = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


class ExportTest(unittest.TestCase):
    def setUp(self):
        self.door = DoorDirectory([OWL, CAFE, APPLE])

    def test_csv_is_the_hand_written_file_and_parses_back(self):
        out = self.door.admin("list", "--format", "csv").stdout
        self.assertEqual(out.decode("utf-8"), EXPECTED_CSV)
        rows = list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))
        self.assertEqual([r["bbs_name"] for r in rows], ["Night Owl", "apple", CAFE_TEXT])
        self.assertEqual(rows[0]["node1_phone"], "+1-212-555-0187")  # no formula guard on a phone
        self.assertEqual(rows[0]["comment2"], "'=HYPERLINK(\"x\")")  # guarded
        self.assertEqual(rows[0]["comment1"], 'Says "hi", <b>bold</b> & more')

    def test_orders(self):
        def names(order):
            out = self.door.admin("list", "--format", "csv", "--order", order).stdout.decode("utf-8")
            return [r["bbs_name"] for r in csv.DictReader(io.StringIO(out, newline=""))]
        self.assertEqual(names("phone"), ["Night Owl", "apple", CAFE_TEXT])  # "+", "-", "5"
        self.assertEqual(names("speed"), ["Night Owl", CAFE_TEXT, "apple"])  # keys 28800, 15200, 02400
        self.assertEqual(names("updated"), ["Night Owl", "apple", CAFE_TEXT])

    def test_default_order_is_the_settings_list_order(self):
        zed = entry(4, "Zed", "Reno, NV", "Z", "WWIV", "+0-555-0100", baud=9600, updated=35431)
        door = DoorDirectory([OWL, zed])
        def first_entry_line():
            return door.admin("list").stdout.split(b"\r\n")[2][:10]
        self.assertEqual(first_entry_line(), b"Night Owl ")  # by name
        door.write("QOVCFG.DAT", settings(order=2))
        self.assertEqual(first_entry_line(), b"Zed       ")  # by phone: "+0" before "+1"
        door.write("QOVCFG.DAT", settings(order=0))  # never edited: by name
        self.assertEqual(first_entry_line(), b"Night Owl ")

    def test_json_has_typed_fields(self):
        items = json.loads(self.door.admin("list", "--format", "json").stdout.decode("utf-8"))
        self.assertEqual(items[0], {
            "entry_id": 2, "bbs_name": "Night Owl", "location": "Duluth, MN", "sysop": "Hoot",
            "software": "Wildcat! 4", "node1_phone": "+1-212-555-0187", "node2_phone": "",
            "net_address": "1:282/1", "host": None, "telnet_port": None, "ssh_port": None, "rlogin_port": None,
            "max_baud": 28800, "hd_megs": 1100, "cd_roms": 1,
            "comment1": 'Says "hi", <b>bold</b> & more', "comment2": '=HYPERLINK("x")', "comment3": "",
            "callback": True, "free_access": False, "visiting_sysop": False, "rip": True, "v32": False,
            "hst": False, "zyxel": False, "v34": True, "entered_by": "Mary Ann", "updated": "1997-01-01",
            "last_answered": None, "last_checked": None, "last_outcome": None})
        self.assertEqual(items[2]["bbs_name"], CAFE_TEXT)
        self.assertEqual(items[2]["max_baud"], 115200)
        self.assertEqual(len(items), 3)

    def test_html_is_one_escaped_page(self):
        page = self.door.admin("list", "--format", "html").stdout.decode("utf-8")
        self.assertNotIn("<b>bold", page)  # the comment's markup is text, not markup
        parser = TableParser()
        parser.feed(page)
        self.assertEqual(parser.charset, "utf-8")
        self.assertFalse(parser.external)
        self.assertIn('name="viewport"', page)
        self.assertIn("<title>BBS List of Quay Street</title>", page)
        self.assertEqual(parser.rows[0], ["Night Owl", "Duluth, MN", "Hoot", "Wildcat! 4", "+1-212-555-0187", "",
                                          "1:282/1", "", "28800", "B--R---4",
                                          'Says "hi", <b>bold</b> & more =HYPERLINK("x")', "", "1997-01-01"])
        self.assertEqual(parser.rows[2][0], CAFE_TEXT)
        self.assertEqual(len(parser.rows), 3)

    def test_text_and_ansi_are_the_door_list_files(self):
        text = self.door.admin("list").stdout
        lines = text.split(b"\r\n")
        self.assertEqual(lines[0], b"BBS Name                        Node1 Phone           Baud   Flags")
        self.assertEqual(lines[2], b"Night Owl                       +1-212-555-0187       28800  B--R---4")
        self.assertEqual(lines[4], CAFE_NAME[:30].ljust(30) + b"  555-0100              15200  --------")
        self.assertEqual(lines[-3:], [b"@PAUSE@", b"", b""])
        self.assertNotIn(b"\x1b", text)
        ansi = self.door.admin("list", "--format", "ansi").stdout
        self.assertTrue(ansi.startswith(b"\x1b[1m\x1b[33mBBS Name"))
        self.assertTrue(ansi.endswith(b"@PAUSE@\r\n\x1b[0m\r\n"))

    def test_output_file_is_replaced_whole(self):
        target = os.path.join(self.door.path, "web", "list.html")
        os.mkdir(os.path.dirname(target))
        with open(target, "w") as f:
            f.write("old")
        self.door.admin("list", "--format", "html", "--output", target)
        with open(target, encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("<!DOCTYPE html>"))
        self.assertEqual(os.listdir(os.path.dirname(target)), ["list.html"])


def on_terminal(*args, codeset_locale="C.UTF-8"):
    """(exit code, terminal bytes, standard error) of brelk-admin with its standard output on a
    pseudo-terminal in the given locale. Output processing is off, so the bytes are the ones
    written (a CR LF is not made CR CR LF)."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    env = dict(os.environ, LC_ALL=codeset_locale)
    child = subprocess.Popen([ADMIN, *args], stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE, env=env)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO once the child's end is closed
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    err = child.stderr.read()
    child.stderr.close()
    child.wait()
    return child.returncode, shown, err


class ListCharsetTest(unittest.TestCase):
    """The CP437 lists shown on a UTF-8 terminal as their glyphs, and the door's bytes wherever
    they go to a file or a pipe."""

    def setUp(self):
        cafe = entry(1, CAFE_NAME, b"Z\x81rich", "Gr\x81n".encode("latin-1"), "Mystic", "555-0100",
                     baud=115200, updated=35430, reserved=address(1, "cafe.example.org", telnet=23))
        self.door = DoorDirectory([OWL, cafe])
        self.listed = {f: self.door.admin("list", "--format", f).stdout for f in ("text", "ansi", "syncterm", "csv")}

    def test_a_utf8_terminal_gets_each_cp437_byte_as_its_glyph(self):
        for fmt in ("text", "ansi", "syncterm"):
            rc, shown, err = on_terminal("--dir", self.door.path, "list", "--format", fmt)
            self.assertEqual((rc, err), (0, b""))
            # Python's cp437 codec leaves bytes 0-127 as they are, as the door's terminal output does.
            self.assertEqual(shown, self.listed[fmt].decode("cp437").encode("utf-8"), fmt)
            self.assertIn(CAFE_TEXT.encode("utf-8"), shown)
        _, shown, _ = on_terminal("--dir", self.door.path, "list", "--format", "ansi")
        self.assertTrue(shown.startswith(b"\x1b[1m\x1b[33mBBS Name"))
        self.assertIn("Flags\r\n\x1b[30m══".encode("utf-8"), shown)

    def test_files_pipes_and_other_terminals_get_the_door_bytes(self):
        self.assertIn(CAFE_NAME, self.listed["text"])  # the pipe of setUp
        self.assertEqual(on_terminal("--dir", self.door.path, "list", codeset_locale="C"),
                         (0, self.listed["text"], b""))
        self.assertEqual(on_terminal("--dir", self.door.path, "list", "--charset", "cp437"),
                         (0, self.listed["text"], b""))
        self.assertEqual(on_terminal("--dir", self.door.path, "list", "--format", "csv"),
                         (0, self.listed["csv"], b""))  # UTF-8 already
        target = os.path.join(self.door.path, "list.ans")
        self.assertEqual(on_terminal("--dir", self.door.path, "list", "--format", "ansi", "--output", target),
                         (0, b"", b""))
        self.assertEqual(self.door.read("list.ans"), self.listed["ansi"])
        with open(os.path.join(self.door.path, "redirected"), "wb") as f:
            subprocess.run([ADMIN, "--dir", self.door.path, "list"], stdout=f, check=True,
                           env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(self.door.read("redirected"), self.listed["text"])

    def test_charset_chooses_either_way(self):
        as_utf8 = self.listed["syncterm"].decode("cp437").encode("utf-8")
        self.assertEqual(self.door.admin("list", "--format", "syncterm", "--charset", "utf-8").stdout, as_utf8)
        target = os.path.join(self.door.path, "syncterm.lst")
        self.door.admin("list", "--format", "syncterm", "--charset", "utf-8", "--output", target)
        self.assertEqual(self.door.read("syncterm.lst"), as_utf8)
        refused = self.door.admin("list", "--format", "csv", "--charset", "cp437", "--output", target, rc=2)
        self.assertEqual(refused.stderr, b"brelk-admin: --charset: the csv format is always UTF-8\n")
        self.assertEqual(self.door.read("syncterm.lst"), as_utf8)
        self.assertEqual(self.door.admin("list", "--charset", "latin1", rc=2).stdout, b"")


class RoundTripTest(unittest.TestCase):
    def test_export_import_export_gives_the_same_entries(self):
        source = DoorDirectory([OWL, CAFE, APPLE])
        exported = source.admin("list", "--format", "csv").stdout
        source.write("export.csv", exported)
        target = DoorDirectory(None)
        done = target.admin("import", os.path.join(source.path, "export.csv"))
        self.assertEqual(done.stdout, b"added 3 entries, refused 0 rows\n")
        again = target.admin("list", "--format", "csv").stdout
        strip_id = lambda data: [r[1:] for r in csv.reader(io.StringIO(data.decode("utf-8"), newline=""))]
        self.assertEqual(strip_id(again), strip_id(exported))
        # The box characters and accents are the same CP437 bytes again.
        self.assertEqual(target.read("BRELK.DAT")[2 * ENTRY_SIZE + 31:][:len(CAFE_NAME)], CAFE_NAME)
        self.assertEqual(target.admin("check").stdout, b"no problems found\n")

    def test_texts_that_look_guarded_survive_export_and_import(self):
        # Each text as a stored comment, the cell the export writes, and the text read back.
        cells = {"'=1+1": "''=1+1", "''=x": "'''=x", "'plain": "'plain", "=1": "'=1", "-5": "-5",
                 "@a": "'@a", "+": "'+", "'": "'", "": ""}
        records = [entry(i + 1, f"Board {i}", "Here", "Me", "Maximus", f"555-{7000 + i}", baud=2400,
                         comments=(text.encode(), b"", b""), updated=35431)
                   for i, text in enumerate(cells)]
        source = DoorDirectory(records)
        exported = source.admin("list", "--format", "csv", "--order", "phone").stdout
        rows = list(csv.DictReader(io.StringIO(exported.decode("utf-8"), newline="")))
        self.assertEqual([r["comment1"] for r in rows], list(cells.values()))
        source.write("export.csv", exported)
        target = DoorDirectory(None)
        target.admin("import", os.path.join(source.path, "export.csv"))
        items = json.loads(target.admin("list", "--format", "json", "--order", "phone").stdout)
        self.assertEqual([i["comment1"] for i in items], list(cells))


class ImportRefusalTest(unittest.TestCase):
    def setUp(self):
        self.door = DoorDirectory([OWL, CAFE])
        self.door.admin("repair")  # indexes written
        self.before = self.door.files()

    def import_text(self, text, *extra, rc):
        path = os.path.join(self.door.path, "in.csv")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        self.before["in.csv"] = text.encode("utf-8")
        return self.door.admin("import", *extra, path, rc=rc)

    def test_each_rule_refuses_its_row_with_its_line(self):
        head = "bbs_name,location,sysop,software,node1_phone,node2_phone,max_baud,hd_megs,rip,updated\n"
        rows = [
            'Two Lines,"Multi\nLine",Me,Maximus,555-0208,,14400,,,',              # 2-3: a control byte
            '"Good, One",Here,Me,Maximus,555-0200,,14400,,yes,2023-05-01',          # 4
            "No Sysop,Here,,Maximus,555-0201,,14400,,,",                            # 5
            "N" * 41 + ",Here,Me,Maximus,555-0202,,14400,,,",                       # 6
            "名前,Here,Me,Maximus,555-0203,,14400,,,",                                # 7
            "Dup List,Here,Me,Maximus,555-0101,,14400,,,",                          # 8: CAFE's node 2
            "Dup Row,Here,Me,Maximus,555-0300,555-0200,14400,,,",                   # 9: line 4's node 1
            "Big Disk,Here,Me,Maximus,555-0204,,14400,40000,,",                     # 10
            "Odd Flag,Here,Me,Maximus,555-0205,,14400,,maybe,",                     # 11
            "Odd Date,Here,Me,Maximus,555-0206,,14400,,,2023-02-30",                # 12
            "No Speed,Here,Me,Maximus,555-0207,,,,,",                               # 13
        ]
        done = self.import_text(head + "\n".join(rows) + "\n", rc=3)  # some added, some refused
        lines = done.stdout.decode("utf-8").splitlines()
        self.assertEqual([l.split(": refused: ")[0].rsplit(":", 1)[1] for l in lines[:-1]],
                         ["2", "5", "6", "7", "8", "9", "10", "11", "12", "13"])
        self.assertIn("location is not text the PC character set (CP437) can hold", lines.pop(0))
        self.assertIn("sysop is required", lines[0])
        self.assertIn("bbs_name is 41 characters long, at most 40", lines[1])
        self.assertIn("CP437", lines[2])
        self.assertIn("555-0101 is already in the list", lines[3])
        self.assertIn("phone number 555-0200 duplicates the phone number of line 4", lines[4])
        self.assertIn("hd_megs", lines[5])
        self.assertIn("rip", lines[6])
        self.assertIn("updated", lines[7])
        self.assertIn("max_baud is required", lines[8])
        self.assertEqual(lines[-1], "added 1 entry, refused 10 rows")
        items = json.loads(self.door.admin("list", "--format", "json").stdout)
        good = [i for i in items if i["bbs_name"] == "Good, One"][0]
        # Blank settings alias: the entry is the sysop's; the next id after OWL's 2.
        self.assertEqual((good["entry_id"], good["rip"], good["updated"], good["entered_by"], good["hd_megs"]),
                         (3, True, "2023-05-01", "Sysop", 0))
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")

    def test_a_refused_import_changes_nothing(self):
        cases = [
            ("bbs_name,location,sysop,software,node1_phone,max_baud\nX,Y,Z,W,555-0100,2400\n", 1),  # dup
            ("bbs_name,colour\nX,red\n", 2),              # unknown column
            ('bbs_name\n"open quote\n', 2),               # not CSV
            ("bbs_name,\x1b[2J\nX,Y\n", 2),             # unknown column, shown without its escape
        ]
        for text, rc in cases:
            with self.subTest(text=text):
                done = self.import_text(text, rc=rc)
                self.assertEqual(self.door.files(), self.before)
                self.assertNotIn(b"\x1b", done.stdout + done.stderr)

    def test_dry_run_writes_nothing(self):
        done = self.import_text("bbs_name,location,sysop,software,node1_phone,max_baud\nX,Y,Z,W,555-0999,2400\n",
                                "--dry-run", rc=0)
        self.assertEqual(done.stdout, b"dry run: would add 1 entry, refused 0 rows; nothing written\n")
        self.assertEqual(self.door.files(), self.before)


class EscapedMessageTest(unittest.TestCase):
    """Whatever a file, a value or a path holds, brelk-admin's messages are printable ASCII: each
    other byte is written as \\xNN, as the door's own start-up messages write it."""

    def assertPrintable(self, done):
        for stream in (done.stdout, done.stderr):
            self.assertTrue(all(32 <= b < 127 or b == 10 for b in stream), stream)

    def setUp(self):
        self.door = DoorDirectory([OWL])

    def test_a_binary_first_line_is_quoted_escaped_and_cut(self):
        # No comma, quote or line end in the first 100 bytes: one unknown "column" of them all.
        binary = b"\x7fELF\x02\x01\x01\x00\x1b[2J\x9b31m" + bytes(range(0x80, 0xd4)) + b"\n\x00\xff"
        self.door.write("a.out", binary)
        done = self.door.admin("import", os.path.join(self.door.path, "a.out"), rc=2)
        self.assertPrintable(done)
        shown = "".join(chr(b) if 32 <= b < 127 else f"\\x{b:02x}" for b in binary[:80])
        self.assertEqual(done.stderr.decode(), f'brelk-admin: {self.door.path}/a.out: line 1: unknown column "{shown}"; '
                                               "nothing imported\n")
        self.assertTrue(shown.startswith("\\x7fELF\\x02\\x01\\x01\\x00\\x1b[2J\\x9b31m\\x80"), shown)
        self.assertEqual(done.stdout, b"")

    def test_refusals_quote_values_and_paths_escaped(self):
        # The file's own name carries an escape sequence and a Latin-1 byte; each row a bad value.
        path = os.path.join(self.door.path.encode(), b"in\x1b[31m\xe9.csv")
        with open(path, "wb") as f:
            f.write(b"bbs_name,location,sysop,software,node1_phone,max_baud,hd_megs,rip\n"
                    b"A,B,C,D,555-7001,2400,\x1b]0;owned\x07\xc3\xa9,\n"
                    b"A,B,C,D,555-7002,2400,,\xe9\x1b[2J\n"
                    b"A,B,C,D,+1-212-555-0187,2400,,\n")  # OWL's phone
        done = self.door.admin("import", path, rc=1)
        self.assertPrintable(done)
        where = self.door.path + "/in\\x1b[31m\\xe9.csv"
        self.assertEqual(done.stdout.decode().splitlines(), [
            where + ':2: refused: hd_megs "\\x1b]0;owned\\x07\\xc3\\xa9" is not a whole number from 0 to 32767',
            where + ':3: refused: rip "\\xe9\\x1b[2J" is neither yes nor no',
            where + ":4: refused: phone number +1-212-555-0187 is already in the list",
            "added 0 entries, refused 3 rows",
        ])  # exit 1: nothing could be added

    def test_command_line_values_are_escaped(self):
        for args in (["list", "--format", "\x1b[2Jcsv\xff"], ["import", "/nonexistent\x1b[2J.csv"],
                     ["--dir", "/nonexistent\x1b[2J", "check"]):
            with self.subTest(args=args):
                done = run(*[a.encode("latin-1") for a in args])
                self.assertEqual(done.returncode, 2)
                self.assertPrintable(done)
                self.assertIn(b"\\x1b[2J", done.stderr)


class CheckRepairTest(unittest.TestCase):
    def test_damage_is_found_and_mended_without_losing_a_byte(self):
        door = DoorDirectory([OWL, CAFE, APPLE])
        door.admin("repair")
        sound = door.files()
        self.assertEqual(door.admin("check").stdout, b"no problems found\n")

        dup = bytearray(APPLE)
        struct.pack_into("<h", dup, 0, 2)  # OWL's id
        partial = OWL[:100]
        door.write("BRELK.DAT", OWL + CAFE + bytes(dup) + partial)
        door.write("PHONE.NDX", b"\x01\x00\x02\x00\x03\x00")
        door.write("QOVNODE.DAT", bytes(200))
        door.write("BRELK.BAD", b"saved by an earlier repair")
        problems = door.admin("check", rc=1).stdout.decode().splitlines()
        self.assertEqual(problems, [
            "BRELK.DAT is 1543 bytes: 3 whole records and a partial one of 100 bytes",
            "BRELK.DAT record 3: entry id 2 is already record 1's",
            "PHONE.NDX is not what a rebuild writes (6 bytes, a rebuild writes 6)",
            "QOVNODE.DAT is 200 bytes, not a whole number of 158-byte node records",
        ])
        report = door.admin("repair").stdout.decode().splitlines()
        self.assertEqual(report, [
            "mended: moved the partial last record of BRELK.DAT (100 bytes) to the end of BRELK.BAD",
            "mended: BRELK.DAT record 3: entry id 2 is already record 1's; it is now 3",
            "mended: rebuilt NAMES.NDX, PHONE.NDX, UPDAT.NDX and MBAUD.NDX",
            "mended: moved the 42 bytes past 158 of QOVNODE.DAT to QOVNODE.BAD",
        ])
        self.assertEqual(door.admin("check").stdout, b"no problems found\n")
        self.assertEqual(door.read("BRELK.BAD"), b"saved by an earlier repair" + partial)  # appended
        self.assertEqual(door.read("QOVNODE.BAD"), bytes(42))
        self.assertEqual(door.read("BRELK.DAT"), OWL + CAFE + APPLE)  # id 3 again: APPLE's bytes
        self.assertEqual(door.read("PHONE.NDX"), sound["PHONE.NDX"])

    def test_what_a_killed_door_leaves(self):
        door = DoorDirectory([OWL, CAFE])
        door.admin("repair")
        sound = door.files()
        # A door killed between an edit's data write and its rebuild: the indexes happen to be
        # right, but only a rebuild knows that.
        door.write("REINDEX.FLG", b"")
        self.assertEqual(door.admin("check", rc=1).stdout.decode().splitlines(), [
            "REINDEX.FLG marks the index files stale: BRELK.DAT changed and no rebuild finished since",
        ])
        self.assertEqual(door.admin("repair").stdout.decode().splitlines(), [
            "mended: rebuilt NAMES.NDX, PHONE.NDX, UPDAT.NDX and MBAUD.NDX",
        ])
        self.assertEqual(door.files(), sound)

        # An older version's kill stopped between its delete of BRELK.DAT and its rename.
        door.write("BRELK.NEW", OWL + CAFE)
        door.write("BRELK.DAT", b"")
        kept = ("BRELK.NEW holds 962 bytes and BRELK.DAT none: left by an older version's kill, it may be the "
                "only copy of the list; rename it to BRELK.DAT while no door runs")
        self.assertIn(kept, door.admin("check", rc=1).stdout.decode().splitlines())
        report = door.admin("repair", rc=1).stdout.decode().splitlines()
        self.assertEqual(report[-1], "not mended: " + kept)
        self.assertEqual(door.read("BRELK.NEW"), OWL + CAFE)

    def test_settings_sizes_and_what_repair_leaves(self):
        door = DoorDirectory([OWL])
        door.write("QOVCFG.DAT", settings()[:500])
        bad = bytearray(OWL)
        struct.pack_into("<h", bad, 0, 0)
        struct.pack_into("<i", bad, 27, 5)  # updated 1900-01-04
        door.write("BRELK.DAT", bytes(bad))
        problems = door.admin("check", rc=1).stdout.decode().splitlines()
        self.assertEqual(problems, [
            "BRELK.DAT record 1: entry id 0 is out of range (1 to 32767)",
            "BRELK.DAT record 1: updated day 5 (1900-01-04) is not a plausible date",
            "NAMES.NDX is missing", "PHONE.NDX is missing", "UPDAT.NDX is missing", "MBAUD.NDX is missing",
            "QOVCFG.DAT is 500 bytes, not 540",
        ])
        report = door.admin("repair", rc=1).stdout.decode().splitlines()
        self.assertIn("mended: BRELK.DAT record 1: entry id 0 is out of range (1 to 32767); it is now 1", report)
        self.assertIn("mended: padded QOVCFG.DAT from 500 to 540 bytes with zero bytes (blank settings)", report)
        self.assertEqual(report[-1], "not mended: BRELK.DAT record 1: updated day 5 (1900-01-04) is not a plausible "
                                     "date (edit the entry at the door)")
        self.assertEqual(door.read("QOVCFG.DAT"), settings()[:500] + bytes(40))
        self.assertEqual(door.admin("check", rc=1).stdout.decode().splitlines(),
                         ["BRELK.DAT record 1: updated day 5 (1900-01-04) is not a plausible date"])

    def test_control_bytes_are_reported_and_blanked_only_when_asked(self):
        def planted(name, location, sysop, software, by):
            # A zero byte in comment 1 is never-written padding: no finding, and it stays.
            return entry(4, name, location, sysop, software, "555-0400", baud=2400, comments=(b"ok\x00", b"", b""),
                         entered_by=by, updated=35431)
        door = DoorDirectory([OWL, planted(b"X\x1b[2J\x07\x1b[6n", b"\x1b]0;t\x07City", b"Pat\x05", b"Soft\x7f",
                                           b"Mary\x1bAnn")])
        door.admin("repair", rc=1)  # the indexes written; the control bytes left
        before = door.files()
        where = 'BRELK.DAT record 2 ("X?[2J??[6n"): '
        findings = [where + "bbs_name holds control bytes 0x07 0x1B",
                    where + "location holds control bytes 0x07 0x1B",
                    where + "sysop holds control bytes 0x05",
                    where + "software holds control bytes 0x7F",
                    where + "entered_by holds control bytes 0x1B"]
        self.assertEqual(door.admin("check", rc=1).stdout.decode().splitlines(), findings)

        report = door.admin("repair", rc=1).stdout.decode().splitlines()
        self.assertEqual(report, ["not mended: " + f + ' (the door shows them as "?"; repair --blank-controls blanks them)'
                                  for f in findings])
        self.assertEqual(door.files(), before)

        report = door.admin("repair", "--blank-controls").stdout.decode().splitlines()
        # The blanked texts changed BRELK.DAT, so the indexes are rebuilt from it (to the same bytes here).
        self.assertEqual(report, ["mended: " + f + "; each is a blank now" for f in findings] +
                         ["mended: rebuilt NAMES.NDX, PHONE.NDX, UPDAT.NDX and MBAUD.NDX"])
        blanked = planted(b"X [2J  [6n", b" ]0;t City", b"Pat ", b"Soft ", b"Mary Ann")
        self.assertEqual(door.read("BRELK.DAT"), OWL + blanked)
        self.assertEqual(door.read("NAMES.NDX"), before["NAMES.NDX"])
        self.assertEqual(door.admin("check").stdout, b"no problems found\n")
        self.assertEqual(door.admin("repair", "--blank-controls").stdout, b"nothing to mend\n")


class SettingsTest(unittest.TestCase):
    """brelk-admin settings: every program setting printed, and the two internet settings set in
    the bytes of QOVCFG.DAT that were reserved at 224, nothing else of the file changed."""

    def setUp(self):
        rec = bytearray(settings(b"Quay Street", b"@PAUSE@", order=2))
        rec[40:54] = b"Mary Ann Smith".ljust(14)
        struct.pack_into("<h", rec, 100, 3)
        rec[102:114] = b"DORINFO#.DEF"
        rec[114:164] = b"Back to the ^BBS^ \x1b[5m".ljust(50)
        struct.pack_into("<i", rec, 324, 250)
        rec[380:430] = b"/srv/bbs/lists/bbslist.asc".ljust(50)
        rec[214:224] = b"KEPT BYTES"
        rec[276:324] = b"\x5a" * 48
        rec[440:540] = b"\x7f" * 100
        self.record = bytes(rec)
        self.door = DoorDirectory([OWL])
        self.door.write("QOVCFG.DAT", self.record)

    def test_prints_every_setting_escaped(self):
        self.assertEqual(self.door.admin("settings").stdout.decode("ascii").splitlines(), [
            "board_name: Quay Street",
            "sysop_real_name: Mary Ann Smith",
            "sysop_alias:",
            "node_count: 3",
            "drop_file_name: DORINFO#.DEF",
            "boot_user_message: Back to the ^BBS^ \\x1b[5m",
            "hang_up_message:",
            "internet_addresses: off",
            "dialing_directory: (blank, so /srv/bbs/lists/SYNCTERM.LST)",
            "sysop_sec_level: 250",
            "list_sort_order: 2 (phone)",
            "ansi_list_file:",
            "ascii_list_file: /srv/bbs/lists/bbslist.asc",
            "list_pause_code: @PAUSE@",
        ])

    def test_sets_the_internet_settings_in_their_bytes_only(self):
        done = self.door.admin("settings", "--internet-addresses", "on", "--dialing-directory", "/srv/files/BBS.LST")
        self.assertEqual(done.stdout, b"internet_addresses: on\ndialing_directory: /srv/files/BBS.LST\n")
        data = self.door.read("QOVCFG.DAT")
        self.assertEqual(len(data), 540)
        self.assertEqual(data[224:226], b"\xff\xff")
        self.assertEqual(data[226:276], b"/srv/files/BBS.LST".ljust(50))
        self.assertEqual(data[:224] + data[276:], self.record[:224] + self.record[276:])
        self.assertIn("internet_addresses: on", self.door.admin("settings").stdout.decode().splitlines())

        # Each option alone changes only its own setting; "" is the default place again.
        self.door.admin("settings", "--dialing-directory", "")
        data = self.door.read("QOVCFG.DAT")
        self.assertEqual(data[224:226], b"\xff\xff")
        self.assertEqual(data[226:276], b" " * 50)
        self.assertIn("dialing_directory: (blank, so /srv/bbs/lists/SYNCTERM.LST)",
                      self.door.admin("settings").stdout.decode().splitlines())
        self.door.admin("settings", "--internet-addresses", "off")
        self.assertEqual(self.door.read("QOVCFG.DAT"), self.record[:226] + b" " * 50 + self.record[276:])

    def test_refusals_change_nothing(self):
        # A refused path keeps the setting given beside it from being written too.
        before = self.door.files()
        for args, message in [
            (["--internet-addresses", "on", "--dialing-directory", "/srv/" + "d" * 46],
             b"51 bytes long; QOVCFG.DAT keeps at most 50"),
            (["--internet-addresses", "on", "--dialing-directory", "/srv/\x1b[2J.lst"],
             b"\\x1b[2J.lst: a path with control bytes is refused"),
            (["--internet-addresses", "yes"], b"not in {on,off}"),
        ]:
            with self.subTest(args=args):
                done = self.door.admin("settings", *args, rc=2)
                self.assertIn(message, done.stderr)
                self.assertNotIn(b"\x1b", done.stderr)
                self.assertEqual(self.door.files(), before)

    def test_without_a_whole_settings_file(self):
        self.door.write("QOVCFG.DAT", self.record[:300])
        done = self.door.admin("settings", "--internet-addresses", "on", rc=2)
        self.assertEqual(done.stderr, b"brelk-admin: QOVCFG.DAT is 300 bytes, not 540 (brelk-admin repair pads it)\n")
        self.assertEqual(self.door.read("QOVCFG.DAT"), self.record[:300])
        os.remove(os.path.join(self.door.path, "QOVCFG.DAT"))
        done = self.door.admin("settings", rc=2)
        self.assertEqual(done.stderr, b"brelk-admin: QOVCFG.DAT: no such file (brelk /C makes it)\n")
        self.assertNotIn("QOVCFG.DAT", os.listdir(self.door.path))


def with_address(rec, host, telnet=0, ssh=0, rlogin=0, answered=0, checked=0, outcome=0):
    """The record with an internet address in its reserved bytes, laid out and sealed as the
    README's table says."""
    head = b"V\x01" + struct.pack("<HHHiiB", telnet, ssh, rlogin, answered, checked, outcome)
    body = rec[:421] + head + host.encode("ascii").ljust(39, b"\0")
    return body + struct.pack("<I", zlib.crc32(body[0:2] + body[421:477]))


def address_fields(rec):
    """(last answered, last checked, outcome) of a record's address, once its seal is checked."""
    assert struct.unpack_from("<I", rec, 477)[0] == zlib.crc32(rec[0:2] + rec[421:477]), "seal broken"
    return struct.unpack_from("<iiB", rec, 429)


def day_number(date):
    return (date - datetime.date(1899, 12, 30)).days


# Every run that dates something is run on this day; the monotonic clock the checks' deadlines
# use is left alone.
FAKE_DAY = datetime.date(2024, 5, 6)
FAKETIME = shutil.which("faketime")


def run_on_fake_day(*args):
    env = dict(os.environ, FAKETIME_DONT_FAKE_MONOTONIC="1")
    # libfaketime is preloaded ahead of the sanitizer build's runtime, which refuses to start so
    # unless told that the order is meant.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return subprocess.run([FAKETIME, "-f", f"@{FAKE_DAY.isoformat()} 12:00:00", ADMIN, *args],
                          capture_output=True, env=env)


class Listener:
    """A port on 127.0.0.1: one that greets each connection, one that says nothing, or one bound
    and never listening (connections are refused). Counts the connections it takes."""

    def __init__(self, greeting=None, listening=True):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.connections = 0
        self.threads = []
        if listening:
            self.sock.listen(16)
            self.acceptor = threading.Thread(target=self.accept, args=(greeting,), daemon=True)
            self.acceptor.start()

    def accept(self, greeting):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.connections += 1
            t = threading.Thread(target=self.serve, args=(conn, greeting), daemon=True)
            t.start()
            self.threads.append(t)

    @staticmethod
    def serve(conn, greeting):
        with conn:
            if greeting:
                conn.sendall(greeting)
            while conn.recv(256):
                pass

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # wakes the acceptor; close() alone would not
        except OSError:
            pass  # never listening
        self.sock.close()


@unittest.skipUnless(FAKETIME, "faketime (libfaketime) is not installed")
class ProbeTest(unittest.TestCase):
    def setUp(self):
        self.answers = Listener(b"\x1b[2JHello from Owl\r\n")
        self.silent = Listener()
        self.closed = Listener(listening=False)
        self.owl = with_address(OWL, "127.0.0.1", telnet=self.answers.port, ssh=self.closed.port,
                                answered=45000, checked=45000, outcome=3)
        self.hush = with_address(entry(5, "Hush", "Reno, NV", "Q", "Mystic", "555-0105", baud=2400, updated=35431),
                                 "127.0.0.1", telnet=self.silent.port)
        self.door = DoorDirectory([self.owl, APPLE, self.hush])
        self.door.admin("repair")  # the index files, as the door would have left them

    def tearDown(self):
        for listener in (self.answers, self.silent, self.closed):
            listener.close()

    def probe(self, *args, rc=0):
        done = run_on_fake_day("--dir", self.door.path, "probe", "--timeout", "2", *args)
        self.assertEqual(done.returncode, rc, done.stderr)
        return done

    def test_json_parses_back_and_the_results_are_in_the_list(self):
        before = self.door.files()
        report = json.loads(self.probe("--json", "--jobs", "2").stdout.decode("utf-8"))
        got = [(r["entry_id"], r["bbs_name"], r["port"], r["service"], r["outcome"], r["text"], r["stored"])
               for r in report["results"]]
        self.assertEqual(got, [(2, "Night Owl", self.answers.port, "telnet", "answered", "Hello from Owl", True),
                               (2, "Night Owl", self.closed.port, "ssh", "refused", "", True),
                               (5, "Hush", self.silent.port, "telnet", "silent", "", True)])
        summary = report["summary"]
        self.assertEqual((summary["entries"], summary["services"], summary["stored"], summary["not_stored"]),
                         (2, 3, 2, 0))
        self.assertEqual(summary["outcomes"], {"answered": 1, "silent": 1, "refused": 1, "timed out": 0,
                                               "unreachable": 0, "no such host": 0, "lookup failed": 0})

        data = self.door.read("BRELK.DAT")
        owl, apple, hush = (data[i * ENTRY_SIZE:(i + 1) * ENTRY_SIZE] for i in range(3))
        today = day_number(FAKE_DAY)
        self.assertEqual(address_fields(owl), (today, today, 1))
        self.assertEqual(address_fields(hush), (0, today, 2))  # silent is no answer
        self.assertEqual(apple, APPLE)
        for new, old in ((owl, self.owl), (hush, self.hush)):  # only the check fields and the seal
            self.assertEqual(new[:429] + new[438:477], old[:429] + old[438:477])
        # No index changed, none is marked stale, and the list checks clean.
        for name in ("NAMES.NDX", "PHONE.NDX", "UPDAT.NDX", "MBAUD.NDX"):
            self.assertEqual(self.door.read(name), before[name])
        self.assertNotIn("REINDEX.FLG", self.door.files())
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")

    def test_lines_and_ids(self):
        out = self.probe("--id", "5").stdout.decode("utf-8").splitlines()
        self.assertEqual(out[0], f'entry 5 "Hush" 127.0.0.1:{self.silent.port} telnet: silent')
        self.assertTrue(out[1].startswith("probed 1 service of 1 entry in "), out[1])
        self.assertTrue(out[1].endswith(": 0 answered, 1 silent, 0 refused, 0 timed out, 0 unreachable, "
                                        "0 no such host, 0 lookup failed; results stored in 1 entry, not stored in 0"),
                        out[1])
        self.assertEqual(len(out), 2)
        self.assertEqual(self.answers.connections, 0)
        self.assertEqual(self.door.read("BRELK.DAT")[:ENTRY_SIZE], self.owl)

    def test_what_it_refuses_changes_nothing(self):
        before = self.door.files()
        for args, message in ((["--jobs", "0"], b"--jobs"), (["--timeout", "0"], b"--timeout"),
                              (["--id", "99"], b"--id 99: no entry has this id"),
                              (["--id", "3"], b"--id 3: the entry has no internet address")):
            done = self.probe(*args, rc=2)
            self.assertIn(message, done.stderr)
            self.assertEqual(done.stdout, b"")
        self.assertEqual(self.door.files(), before)
        self.assertEqual(self.answers.connections + self.silent.connections, 0)
        elsewhere = tempfile.mkdtemp(dir=_SCRATCH.name)
        done = run("--dir", elsewhere, "probe", check_rc=2)
        self.assertIn(b"not a door directory", done.stderr)
        self.assertEqual(os.listdir(elsewhere), [])


@unittest.skipUnless(FAKETIME, "faketime (libfaketime) is not installed")
class PruneTest(unittest.TestCase):
    def setUp(self):
        today = day_number(FAKE_DAY)
        self.dead = with_address(OWL, "owl.example.org", telnet=23, answered=today - 200, checked=today - 1, outcome=4)
        self.alive = with_address(CAFE, "cafe.example.org", ssh=22, answered=today - 1, checked=today - 1, outcome=1)
        self.unchecked = with_address(APPLE, "apple.example.org", telnet=2323)
        self.door = DoorDirectory([self.alive, self.dead, self.unchecked])
        self.door.admin("repair")

    def prune(self, *args):
        done = run_on_fake_day("--dir", self.door.path, "prune", "--not-answered-for", "30", *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.decode("utf-8").splitlines()

    def test_dry_run_then_prune_then_import_brings_it_back(self):
        exported = self.door.admin("list", "--format", "csv").stdout.decode("utf-8")
        before = self.door.files()
        line = 'entry 2 "Night Owl" owl.example.org: last answered 2023-10-19, last checked 2024-05-05'
        self.assertEqual(self.prune("--dry-run"), ["would prune " + line,
                                                   "dry run: would prune 1 entry; nothing written"])
        self.assertEqual(self.door.files(), before)

        self.assertEqual(self.prune(), ["pruned " + line, "pruned 1 entry, each saved first in BRELK.PRUNED"])
        self.assertEqual(self.door.read("BRELK.DAT"), self.alive + self.unchecked)  # never checked: kept
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")
        saved = self.door.read("BRELK.PRUNED").decode("utf-8")
        rows = list(csv.DictReader(io.StringIO(saved, newline="")))
        self.assertEqual([r["bbs_name"] for r in rows], ["Night Owl"])
        self.assertEqual(saved.splitlines()[0], HEADER)
        self.assertEqual(self.prune(), ["no entry's address has gone unanswered for 30 days; nothing pruned"])

        done = subprocess.run([ADMIN, "import", "BRELK.PRUNED"], cwd=self.door.path, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"added 1 entry, refused 0 rows\n")
        def without_ids(text):
            return sorted(line.split(",", 1)[1] for line in text.split("\r\n")[1:] if line)
        self.assertEqual(without_ids(self.door.admin("list", "--format", "csv").stdout.decode("utf-8")),
                         without_ids(exported))


# Entries with internet addresses: their own (with check results), one typed into a phone field,
# and an IPv6 host whose last check was refused.
QUAY = entry(5, "Quay BBS", "Hull, UK", "Pat", "Mystic", "555-0500", baud=33600, updated=35431, entered_by=b"Pat",
             reserved=address(5, "bbs.example.org", telnet=2323, ssh=22, answered=day(2026, 5, 1),
                              checked=day(2026, 5, 1), outcome=1))
DOWN = entry(6, "Down Under", "Perth, WA", "Kim", "Synchronet", "555-0600", baud=33600, updated=35431, entered_by=b"Kim",
             reserved=address(6, "2001:db8::7", telnet=23, answered=day(2026, 4, 1), checked=day(2026, 5, 3),
                              outcome=3))
TYPED = entry(7, "Typed Phone", "Reno, NV", "Lee", "Maximus", "tel.example.net:2323", baud=2400, updated=35431,
              entered_by=b"Lee")
SECURE = entry(8, "Secure Shell", "Oslo", "Ola", "Enigma", "555-0800", baud=2400, updated=35431,
               reserved=address(8, "ssh.example.com", ssh=2222))


class AddressExportTest(unittest.TestCase):
    def setUp(self):
        self.door = DoorDirectory([OWL, QUAY, DOWN, TYPED])

    def test_csv_and_json_carry_the_address_ports_and_check_results(self):
        rows = {r["bbs_name"]: r for r in csv.DictReader(io.StringIO(
            self.door.admin("list", "--format", "csv").stdout.decode("utf-8"), newline=""))}
        parts = lambda r: [r[k] for k in ("host", "telnet_port", "ssh_port", "rlogin_port", "last_answered",
                                          "last_checked", "last_outcome")]
        self.assertEqual(parts(rows["Quay BBS"]), ["bbs.example.org", "2323", "22", "", "2026-05-01", "2026-05-01",
                                                   "answered"])
        self.assertEqual(parts(rows["Down Under"]), ["2001:db8::7", "23", "", "", "2026-04-01", "2026-05-03",
                                                     "refused"])
        # An address typed in a phone field counts, without check results; the phone stays.
        self.assertEqual(parts(rows["Typed Phone"]), ["tel.example.net", "2323", "", "", "", "", ""])
        self.assertEqual(rows["Typed Phone"]["node1_phone"], "tel.example.net:2323")
        self.assertEqual(parts(rows["Night Owl"]), [""] * 7)
        items = {i["bbs_name"]: i for i in json.loads(self.door.admin("list", "--format", "json").stdout)}
        self.assertEqual({k: items["Quay BBS"][k] for k in ("host", "telnet_port", "ssh_port", "rlogin_port",
                                                            "last_outcome")},
                         {"host": "bbs.example.org", "telnet_port": 2323, "ssh_port": 22, "rlogin_port": None,
                          "last_outcome": "answered"})
        self.assertEqual(items["Night Owl"]["host"], None)

    def test_html_marks_the_systems_that_answered(self):
        page = self.door.admin("list", "--format", "html").stdout.decode("utf-8")
        parser = TableParser()
        parser.feed(page)
        by_name = {row[0]: (row, cls) for row, cls in zip(parser.rows, parser.row_classes)}
        row, cls = by_name["Quay BBS"]
        self.assertEqual((cls, row[7], row[11]), ("answered", "bbs.example.org telnet:2323 ssh:22", "answered 2026-05-01"))
        row, cls = by_name["Down Under"]
        self.assertEqual((cls, row[7], row[11]), ("", "[2001:db8::7]", "refused 2026-05-03; last answered 2026-04-01"))
        row, cls = by_name["Typed Phone"]
        self.assertEqual((cls, row[7], row[11]), ("", "tel.example.net:2323", ""))
        self.assertIn("marks a system that answered at its last check", page)

    def test_html_fits_a_wide_window_with_long_words(self):
        # What keeps the page within 1280 pixels: the comments and addresses, where long unbroken
        # texts come, may break a word anywhere (which, unlike break-word, lets the table narrow
        # the column); the flags, numbers and dates never break. Checked by hand in a headless
        # browser (the page's scroll width at a 1280-pixel window); here the rules themselves.
        word = "x" * 60
        door = DoorDirectory([entry(1, "Wide", "Here", "Me", "Soft", "555-0001", baud=2400, updated=35431,
                                    comments=(word.encode(), b"", b""), flags=0x55)])
        page = door.admin("list", "--format", "html").stdout.decode("utf-8")
        style = page[page.index("<style>"):page.index("</style>")]
        self.assertIn("table{border-collapse:collapse;width:100%}", style)
        self.assertIn("td.c,td.a{overflow-wrap:anywhere}", style)
        self.assertIn(".flags,td.n,.day{white-space:nowrap}", style)
        self.assertIn('<td class="flags">B-V-3-Z-</td>', page)
        self.assertIn(f'<td class="c">{word}</td>', page)  # the word itself is left whole for the browser

    def test_export_import_export_keeps_the_addresses(self):
        exported = self.door.admin("list", "--format", "csv").stdout
        self.door.write("export.csv", exported)
        target = DoorDirectory(None)
        target.admin("import", os.path.join(self.door.path, "export.csv"))
        strip_id = lambda data: [r[1:] for r in csv.reader(io.StringIO(data.decode("utf-8"), newline=""))]
        self.assertEqual(strip_id(target.admin("list", "--format", "csv").stdout), strip_id(exported))


def syncterm_sections(data):
    """A dialing directory as SyncTERM's list reader takes it, written from its rules: lines up to
    2047 bytes with their LF; "[name]" (white space around it ignored, the name up to the last "]")
    starts a section, and a name met again in any letter case is skipped with its keys; ";" starts a
    comment line, "#" does not; a key line splits at its first "=" or ":", key and value trimmed, the
    value ending at 0xFF; the first line of a key counts, its name in any case. Returns (name, keys)
    in file order, names and values as bytes."""
    sections, seen, keys = [], set(), None
    for raw in data.split(b"\n"):
        assert len(raw) + 1 <= 2047, raw[:40]
        text = raw.rstrip(b"\r").lstrip(b" \t\r\v\f")
        if text.startswith(b"["):
            inner = text[1:].rstrip(b" \t\r\v\f")
            if not inner.endswith(b"]"):
                continue
            name = inner[:-1]
            keys = None
            if name.lower() not in seen:
                seen.add(name.lower())
                keys = {}
                sections.append((name, keys))
        elif text and not text.startswith(b";") and keys is not None:
            cuts = [i for i in (text.find(b"="), text.find(b":")) if i >= 0]
            if cuts:
                key, value = text[:min(cuts)].rstrip(), text[min(cuts) + 1:].strip()
                keys.setdefault(key.decode("latin-1").lower(), value.split(b"\xff")[0])
    return sections


class SyncTermExportTest(unittest.TestCase):
    def test_each_addressed_entry_is_one_section_syncterm_reads_as_meant(self):
        records = [
            OWL, QUAY, DOWN, TYPED, SECURE,
            entry(9, "Rlogin Only", "X", "Y", "Z", "555-0900", reserved=address(9, "192.0.2.9", rlogin=513)),
            entry(10, "quay bbs", "X", "Y", "Z", "555-1000", reserved=address(10, "quay.example.net", telnet=23),
                  comments=(b"", b"  ; not a comment # nor = this: ", b"")),
            entry(11, "Pipes|And \x1b[2J Escapes", "X", "Y", "Z", "555-1100",
                  reserved=address(11, "pipes.example.org", telnet=23)),
            entry(12, "A" * 40, "X", "Y", "Z", "555-1200", reserved=address(12, "long.example.org", telnet=23)),
            entry(13, CAFE_NAME, "X", "Y", "Z", "555-1300", reserved=address(13, "cafe.example.com", telnet=23),
                  comments=(b"Caf\x82 \xff", b"", b"")),
        ]
        door = DoorDirectory(records)
        out = door.admin("list", "--format", "syncterm", "--order", "phone").stdout
        sections = syncterm_sections(out)
        got = {name: keys for name, keys in sections}
        self.assertEqual(len(sections), 9)  # all but Night Owl, which has no address
        self.assertEqual(len({n.lower() for n in got}), 9)  # unique whatever the case
        self.assertEqual(got[b"Quay BBS"], {"address": b"bbs.example.org", "port": b"2323",
                                            "connectiontype": b"Telnet"})  # telnet first
        self.assertEqual(got[b"quay bbs (2)"]["comment"], b"; not a comment # nor = this:")
        self.assertEqual(got[b"Down Under"], {"address": b"2001:db8::7", "port": b"23", "connectiontype": b"Telnet"})
        self.assertEqual(got[b"Typed Phone"], {"address": b"tel.example.net", "port": b"2323",
                                               "connectiontype": b"Telnet"})
        self.assertEqual(got[b"Secure Shell"]["connectiontype"] + got[b"Secure Shell"]["port"], b"SSH2222")
        self.assertEqual(got[b"Rlogin Only"]["connectiontype"] + got[b"Rlogin Only"]["port"], b"RLogin513")
        self.assertIn(b"Pipes\xb3And ?[2J Escapes", got)  # "|" as the box line, ESC as "?"
        self.assertIn(b"A" * 30, got)  # the 30 bytes SyncTERM keeps
        self.assertEqual(got[CAFE_NAME[:30]]["comment"], b"Caf\x82")  # CP437 as stored; 0xFF would end it
        # Sections in the list's order; LF line ends as SyncTERM writes its own list.
        self.assertEqual([n for n, _ in sections][:2], [b"Quay BBS", b"Down Under"])
        self.assertNotIn(b"\r", out)

    def test_written_and_read_back(self):
        source = DoorDirectory([OWL, QUAY, DOWN, TYPED, SECURE])
        source.admin("list", "--format", "syncterm", "--output", os.path.join(source.path, "syncterm.lst"))
        target = DoorDirectory(None)
        done = target.admin("import", "--format", "syncterm", os.path.join(source.path, "syncterm.lst"))
        self.assertEqual(done.stdout, b"added 4 entries, refused 0 rows\n")
        rows = {r["bbs_name"]: r for r in csv.DictReader(io.StringIO(
            target.admin("list", "--format", "csv").stdout.decode("utf-8"), newline=""))}
        pick = lambda r: (r["host"], r["telnet_port"], r["ssh_port"], r["node1_phone"], r["location"], r["sysop"],
                          r["software"], r["max_baud"], r["last_outcome"])
        self.assertEqual(pick(rows["Quay BBS"]), ("bbs.example.org", "2323", "", "bbs.example.org:2323", "Internet",
                                                  "Unknown", "Unknown", "0", ""))
        self.assertEqual(pick(rows["Down Under"])[:4], ("2001:db8::7", "23", "", "[2001:db8::7]"))
        self.assertEqual(pick(rows["Secure Shell"])[:4], ("ssh.example.com", "", "2222", "ssh://ssh.example.co"))
        self.assertEqual(target.admin("check").stdout, b"no problems found\n")


class TelnetListImportTest(unittest.TestCase):
    """A list in the shape of a public telnet list (name, host:port, software, a comment): the
    fields the door requires that it lacks come from --default."""

    FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "telnet_list.csv")
    DEFAULTS = ("--default", "location=Internet", "--default", "sysop=Unknown", "--default", "max_baud=0")

    def setUp(self):
        self.door = DoorDirectory([OWL])

    def lines(self, done):
        return [l.replace(self.FIXTURE, "list") for l in done.stdout.decode().splitlines()]

    def test_rows_are_added_and_each_refusal_names_every_fault(self):
        done = self.door.admin("import", *self.DEFAULTS, self.FIXTURE, rc=3)
        self.assertEqual(self.lines(done), [
            "list:21: refused: phone number ironfist.example.com duplicates the phone number of line 4",
            "list:22: refused: software is 25 characters long, at most 20 fit; host \"badport.example.org:99999\": port "
            "99999 is out of range: ports are 1 to 65535",
            "list:23: refused: host \"bad!host.example.org\": \"!\" cannot be part of a host name, which holds letters, "
            "digits, hyphens and dots; bbs_name is required and blank",
            "list:24: refused: comment1 is 73 characters long, at most 60 fit",
            "list:25: refused: host \"averyveryverylongsubdomainname.bbs.example.org\": the host is 46 characters "
            "long; the list keeps hosts of up to 39",
            "added 25 entries, refused 5 rows",
        ])
        listed = list(csv.DictReader(io.StringIO(self.door.admin("list", "--format", "csv").stdout.decode("utf-8"),
                                                 newline="")))
        self.assertEqual(len(listed), 26)
        rows = {r["bbs_name"]: r for r in listed if r["host"]}
        pick = lambda n: (rows[n]["host"], rows[n]["telnet_port"], rows[n]["ssh_port"], rows[n]["node1_phone"])
        self.assertEqual(pick("Dark Realm"), ("darkrealm.example.org", "2323", "", "darkrealm.example.or"))  # cut to 20
        self.assertEqual(pick("Iron Fist"), ("ironfist.example.com", "23", "", "ironfist.example.com"))
        self.assertEqual(pick("Phantom Link"), ("2001:db8::23", "2323", "", "[2001:db8::23]:2323"))
        self.assertEqual(pick("Electric Dungeon"), ("dungeon.example.org", "", "2222", "ssh://dungeon.exampl"))
        self.assertEqual(pick("Crystal Palace Two")[:2], ("bbs.crystalpalace.example.net", "2424"))  # another port
        self.assertEqual((rows["Night Owl"]["location"], rows["Night Owl"]["sysop"], rows["Night Owl"]["max_baud"]),
                         ("Internet", "Unknown", "0"))
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")

    def test_cut_cuts_texts_but_never_a_host(self):
        done = self.door.admin("import", "--cut", *self.DEFAULTS, self.FIXTURE, rc=3)
        lines = self.lines(done)
        self.assertIn("list:22: refused: host \"badport.example.org:99999\": port 99999 is out of range: ports are 1 "
                      "to 65535", lines)  # the software is cut now: the host alone is left
        self.assertIn("list:24: warning: comment1 cut from 73 to 60 characters", lines)
        self.assertTrue(any(l.startswith("list:25: refused: host") for l in lines))
        self.assertEqual(lines[-1], "added 26 entries, refused 4 rows")
        items = {i["bbs_name"]: i for i in json.loads(self.door.admin("list", "--format", "json").stdout)}
        self.assertEqual(items["Long Comment"]["comment1"],
                         "A very long comment that runs well past the sixty characters")

    def test_exit_codes(self):
        before = self.door.files()
        # Without the defaults no row has the location the door requires: nothing is added.
        done = self.door.admin("import", "--dry-run", self.FIXTURE, rc=1)
        self.assertEqual(self.lines(done)[0], "list:2: refused: location is required and blank; sysop is required "
                                              "and blank; max_baud is required and blank")
        self.assertEqual(self.lines(done)[-1], "dry run: would add 0 entries, refused 30 rows; nothing written")
        self.door.admin("import", "--dry-run", *self.DEFAULTS, self.FIXTURE, rc=3)
        self.assertEqual(self.door.files(), before)
        for bad in (["--default", "colour=red"], ["--default", "max_baud=fast"], ["--default", "entry_id=4"]):
            with self.subTest(bad=bad):
                self.assertIn(b"--default", self.door.admin("import", *bad, self.FIXTURE, rc=2).stderr)
        self.assertEqual(self.door.files(), before)
        good = os.path.join(self.door.path, "good.csv")
        with open(good, "w") as f:
            f.write("bbs_name,host\nOne,one.example.org\nTwo,two.example.org:2323\n")
        self.door.admin("import", *self.DEFAULTS, "--default", "software=Mystic", good, rc=0)


class HostileSyncTermTest(unittest.TestCase):
    def setUp(self):
        self.door = DoorDirectory([OWL])
        self.door.admin("repair")
        self.before = self.door.files()

    def import_bytes(self, data, rc):
        path = os.path.join(self.door.path, "in.lst")
        self.door.write("in.lst", data)
        self.before["in.lst"] = data
        done = self.door.admin("import", "--format", "syncterm", path, rc=rc)
        for stream in (done.stdout, done.stderr):
            self.assertTrue(all(32 <= b < 127 or b == 10 for b in stream), stream[:200])
        return done

    def test_files_refused_whole(self):
        cases = [
            (b"[A]\nAddress=a.example.org\nComment=" + b"x" * 3_000_000 + b"\n", b"line 3 is 3000009 bytes long"),
            (b"[A]\nAddress=a.example.org\x00\n", b"line 2 holds a zero byte"),
            (b"!include /etc/*\n[A]\nAddress=a.example.org\n", b"line 1 is an !include directive"),
            (bytes(range(256)) * 8, b"holds a zero byte"),
        ]
        for data, said in cases:
            with self.subTest(said=said):
                done = self.import_bytes(data, rc=2)
                self.assertIn(said, done.stderr)
                self.assertIn(b"nothing imported", done.stderr)
                self.assertEqual(self.door.files(), self.before)

    def test_hostile_sections_are_refused_each_with_its_faults(self):
        data = (b"[Huge Host]\r\nAddress=" + b"h" * 1000 + b".example.org\r\n"
                b"[\x1b[2JEscape]\r\nAddress=esc.example.org\r\n"
                b"[Raw One]\r\nAddress=raw.example.org\r\nConnectionType=Raw\r\n"
                b"[Wrapped]\r\nAddress=wrap.example.org\r\nPort=65559\r\nConnectionType=Telnet\r\n"
                b"[huge host]\r\nAddress=again.example.org\r\n"
                + b"".join(b"[Board %d]\nAddress=b%d.example.net\nConnectionType=Telnet\n" % (i, i) for i in range(3000)))
        done = self.import_bytes(data, rc=3)
        lines = [l.split(": refused: ", 1)[1] for l in done.stdout.decode().splitlines()[:-1]]
        self.maxDiff = None
        self.assertEqual(lines, [
            'host "' + "h" * 80 + '": the host is 1012 characters long; the list keeps hosts of up to 39',
            "its name holds control bytes (codes 1 to 31 and 127)",
            "ConnectionType Raw is not a service the list keeps (telnet, SSH or rlogin)",
            'Port "65559" is not a port from 1 to 65535',
            "its name is that of the section of line 1, the only one SyncTERM reads",
        ])
        self.assertEqual(done.stdout.decode().splitlines()[-1], "added 3000 entries, refused 5 rows")
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")


class SetAddressTest(unittest.TestCase):
    def setUp(self):
        self.door = DoorDirectory([OWL, QUAY, TYPED])
        self.door.admin("repair")

    def address_of(self, name):
        rows = {r["bbs_name"]: r for r in csv.DictReader(io.StringIO(
            self.door.admin("list", "--format", "csv").stdout.decode("utf-8"), newline=""))}
        r = rows[name]
        return tuple(r[k] for k in ("host", "telnet_port", "ssh_port", "rlogin_port", "last_outcome"))

    def test_set_changes_one_entry_by_id(self):
        self.assertEqual(self.door.admin("set", "2", "--host", "owl.example.net").stdout,
                         b"entry 2 (Night Owl): now owl.example.net\n")
        self.assertEqual(self.address_of("Night Owl"), ("owl.example.net", "23", "", "", ""))
        # A port changed: the check results of the old address go.
        self.assertEqual(self.door.admin("set", "5", "--telnet-port", "0", "--rlogin-port", "513").stdout,
                         b"entry 5 (Quay BBS): now bbs.example.org ssh:22 rlogin:513\n")
        self.assertEqual(self.address_of("Quay BBS"), ("bbs.example.org", "", "22", "513", ""))
        self.assertEqual(self.door.admin("set", "5", "--ssh-port", "22").stdout,
                         b"entry 5 (Quay BBS): already bbs.example.org ssh:22 rlogin:513\n")
        self.assertEqual(self.door.admin("set", "5", "--clear-address").stdout, b"entry 5 (Quay BBS): now no address\n")
        self.assertEqual(self.address_of("Quay BBS"), ("", "", "", "", ""))
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")

    def test_refusals_change_nothing(self):
        before = self.door.files()
        cases = [
            (["set", "99", "--host", "x.example.org"], 1, b"no entry has entry id 99\n"),
            (["set", "2", "--ssh-port", "22"], 1, b"entry 2 (Night Owl): not changed: the entry has no address yet: "
                                                  b"give its host with --host\n"),
            (["set", "5", "--host", "bad host"], 1, b"entry 5 (Quay BBS): not changed: --host: a host has no blanks in "
                                                    b"it\n"),
            (["set", "5", "--telnet-port", "0", "--ssh-port", "0"], 1,
             b"entry 5 (Quay BBS): not changed: the address would offer no service; --clear-address removes it\n"),
        ]
        for args, rc, said in cases:
            with self.subTest(args=args):
                self.assertEqual(self.door.admin(*args, rc=rc).stdout, said)
        for args in (["set", "5"], ["set", "5", "--clear-address", "--host", "a.example.org"], ["set", "0", "--host", "a"],
                     ["set", "5", "--telnet-port", "65536"]):
            with self.subTest(args=args):
                self.door.admin(*args, rc=2)
        self.assertEqual(self.door.files(), before)

    def test_convert_phone_addresses(self):
        self.assertEqual(self.door.admin("convert-phone-addresses", "--dry-run").stdout.decode().splitlines(), [
            "entry 7 (Typed Phone), node1_phone tel.example.net:2323: would get the address tel.example.net:2323",
            "dry run: would convert 1 entry; nothing written"])
        self.door.admin("convert-phone-addresses")
        data = self.door.read("BRELK.DAT")
        typed = data[2 * ENTRY_SIZE:3 * ENTRY_SIZE]
        self.assertEqual(typed[:421], TYPED[:421])  # the phone field as it was
        self.assertEqual(typed[421:], address(7, "tel.example.net", telnet=2323))
        self.assertEqual(self.door.admin("convert-phone-addresses").stdout, b"converted 0 entries\n")
        self.assertEqual(self.door.admin("check").stdout, b"no problems found\n")


class UsageTest(unittest.TestCase):
    def test_help_version_and_errors(self):
        self.assertEqual(run("--version", check_rc=0).stdout, b"brelk-admin (Vantrell) 1.30\n")
        self.assertIn(b"import", run("--help", check_rc=0).stdout)
        self.assertEqual(run("list", "--format", "xml").returncode, 2)
        self.assertEqual(run().returncode, 2)
        self.assertEqual(run("import", "/nonexistent.csv").returncode, 2)
        self.assertEqual(run("--dir", "/nonexistent-door", "check").returncode, 2)
        self.assertEqual(run("prune").returncode, 2)  # --not-answered-for is required
        self.assertEqual(run("prune", "--not-answered-for", "0").returncode, 2)


if __name__ == "__main__":
    ADMIN = os.path.abspath(sys.argv.pop(1))
    try:
        unittest.main(verbosity=1)
    finally:
        _SCRATCH.cleanup()
