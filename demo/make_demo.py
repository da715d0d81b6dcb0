#!/usr/bin/env python3
"""Lays out a door directory for a local test call: the program settings (QOVCFG.DAT), one node
record (QOVNODE.DAT), a DORINFO1.DEF drop file for a local ANSI caller on node 1, and a BBS list
(BRELK.DAT) of fictional boards. Run `brelk 1` in that directory afterwards.

Usage: make_demo.py DIRECTORY
"""

import datetime
import os
import struct
import sys

# Record sizes and field offsets, as the door reads them (little-endian integers, text padded
# with blanks on the right, no terminators).
PROGRAM_SETTINGS_SIZE = 540
NODE_SETTINGS_SIZE = 158
ENTRY_SIZE = 481

DAY_ZERO = datetime.date(1899, 12, 30)

# Feature bits of an entry's flags.
CALLBACK, FREE, VSYSOP, RIP, V32, HST, ZYXEL, V34 = (1 << b for b in range(8))


class Record:
    """A fixed-size record filled field by field at fixed offsets."""

    def __init__(self, size):
        self.data = bytearray(size)

    def text(self, offset, width, value):
        raw = value.encode("cp437")[:width]
        self.data[offset:offset + width] = raw + b" " * (width - len(raw))

    def int16(self, offset, value):
        struct.pack_into("<h", self.data, offset, value)

    def int32(self, offset, value):
        struct.pack_into("<i", self.data, offset, value)


def program_settings():
    r = Record(PROGRAM_SETTINGS_SIZE)
    r.text(0, 40, "The Lantern Room BBS")      # boardName
    r.text(40, 30, "Dana Whitlock")            # sysopRealName
    r.text(70, 30, "Lamplighter")              # sysopAlias
    r.int16(100, 1)                            # nodeCount
    r.text(102, 12, "DORINFO#.DEF")            # dropFileName
    r.text(114, 50, "The ^SysOp^ needs the line back.  Call again!")  # bootUserMessage
    r.text(164, 50, "Line dropped by the ^SysOp^.  Sorry!")           # hangUpMessage
    # 214..323 reserved, zero
    r.int32(324, 100)                          # sysopSecLevel
    r.int16(328, 1)                            # listSortOrder: by BBS name
    r.text(330, 50, "BBSLIST.ANS")             # ansiListFile
    r.text(380, 50, "BBSLIST.TXT")             # asciiListFile
    r.text(430, 10, "@PAUSE@")                 # listPauseCode
    # 440..539 reserved, zero
    return bytes(r.data)


def node_settings():
    r = Record(NODE_SETTINGS_SIZE)
    r.text(0, 50, "./")                        # dropFilePath: the door directory itself
    r.int16(50, 0)                             # comPort
    r.int16(52, 0)                             # irq
    r.int16(54, 0)                             # useFossil
    r.int16(56, 0)                             # runningNovell
    # 58..157 reserved, zero
    return bytes(r.data)


def drop_file():
    # DORINFO#.DEF: COM0 and a connect rate of 0 make a local call; graphics 1 is ANSI.
    lines = [
        "THE LANTERN ROOM BBS",  # 1 board
        "DANA",                  # 2 sysop first name
        "WHITLOCK",              # 3 sysop last name
        "COM0",                  # 4 port
        "0 BAUD,N,8,1",          # 5 connect rate
        "0",                     # 6 networked
        "DEMO",                  # 7 caller first name
        "CALLER",                # 8 caller last name
        "SPRINGFIELD, OR",       # 9 location
        "1",                     # 10 graphics
        "30",                    # 11 security level
        "45",                    # 12 minutes left
    ]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


# Fictional boards: every phone number is in the 555 exchange.
ENTRIES = [
    ("The Lantern Room BBS", "Springfield, OR", "Lamplighter", "Wildcat! 4.10", "503-555-0142", "503-555-0143",
     "FidoNet 1:105/990", 2048, 3, 28800, FREE | RIP | V32 | V34,
     ["Home of the Vantrell BBS list.", "Door games, message bases and a friendly crowd.", ""], 1996, 11, 2),
    ("Rusty Anchor", "Portsmouth, NH", "Captain Gray", "PCBoard 15.22", "603-555-0118", "",
     "FidoNet 1:132/410", 1200, 0, 14400, FREE | V32,
     ["Nautical files and a big ham radio area.", "", ""], 1996, 8, 19),
    ("Midnight Express", "Tulsa, OK", "Conductor", "Renegade 04-05", "918-555-0177", "918-555-0178",
     "", 850, 1, 28800, V32 | V34 | HST,
     ["Two lines, no waiting after midnight.", "Trade wars and LORD every night.", ""], 1996, 10, 5),
    ("Glass Onion", "Ann Arbor, MI", "Walrus", "Synchronet 2.20", "313-555-0163", "",
     "FidoNet 1:120/77  RIME 4411", 4096, 6, 33600, FREE | RIP | V34 | ZYXEL,
     ["Six CD-ROMs of shareware on line.", "RIP menus throughout.", "Internet e-mail gateway."], 1996, 12, 1),
    ("Copper Kettle", "Asheville, NC", "Tinker", "Maximus 3.01", "704-555-0109", "",
     "FidoNet 1:3641/12", 540, 0, 14400, FREE | CALLBACK,
     ["Callback verification for new users.", "", ""], 1995, 6, 30),
    ("Data Dungeon", "Lubbock, TX", "Keeper", "Telegard 3.0", "806-555-0155", "806-555-0156",
     "", 1600, 2, 28800, VSYSOP | V32 | V34,
     ["Visiting SysOps get full access.", "Programming echoes and source code.", ""], 1996, 3, 14),
    ("Prairie Wind", "Salina, KS", "Tumbleweed", "Searchlight 4.0", "913-555-0131", "",
     "FidoNet 1:291/19", 320, 0, 9600, FREE,
     ["Small and quiet, all welcome.", "", ""], 1995, 11, 22),
    ("Northern Lights", "Fairbanks, AK", "Aurora", "Wildcat! 5.0", "907-555-0120", "907-555-0121",
     "FidoNet 1:17/38", 3000, 4, 33600, FREE | RIP | V32 | V34,
     ["Long winter nights, long message threads.", "Weather and aviation files.", ""], 1997, 1, 8),
    ("Byte Bazaar", "Fresno, CA", "Merchant", "PCBoard 15.3", "209-555-0187", "",
     "", 2500, 3, 28800, V32 | HST | ZYXEL,
     ["Buy, sell and trade computer parts.", "Classified ads posted daily.", ""], 1996, 9, 27),
    ("Silver Spur", "Cheyenne, WY", "Wrangler", "Spitfire 3.5", "307-555-0146", "",
     "FidoNet 1:303/5", 700, 0, 14400, FREE | V32,
     ["Country living and horse talk.", "", ""], 1996, 4, 2),
    ("Quantum Leap", "Huntsville, AL", "Dr. Beckett", "Synchronet 2.30", "205-555-0199", "205-555-0198",
     "FidoNet 1:373/24 WWIVnet 8812", 5000, 7, 33600, FREE | RIP | VSYSOP | V34,
     ["Science and space echoes, NASA files.", "Seven CD-ROMs on line.", "Three nodes, all 33.6."], 1997, 2, 11),
    ("Harbor Lights", "Duluth, MN", "Lighthouse", "Remote Access 2.50", "218-555-0124", "",
     "FidoNet 1:282/1001", 1100, 1, 28800, FREE | V34,
     ["Lake Superior shipping news.", "", ""], 1996, 7, 16),
]


def entries():
    out = bytearray()
    for number, (name, location, sysop, software, phone1, phone2, net, megs, cds, baud, flags, comments,
                 year, month, day) in enumerate(ENTRIES, start=1):
        r = Record(ENTRY_SIZE)
        r.int16(0, number)                       # entryId
        r.text(2, 25, "Demo Caller")             # enteredBy
        r.int32(27, (datetime.date(year, month, day) - DAY_ZERO).days)  # updated
        r.text(31, 40, name)                     # bbsName
        r.text(71, 40, location)                 # location
        r.text(111, 30, sysop)                   # sysop
        r.text(141, 20, software)                # software
        r.text(161, 20, phone1)                  # node1Phone
        r.text(181, 20, phone2)                  # node2Phone
        r.text(201, 30, net)                     # netAddress
        r.int16(231, megs)                       # hdMegs
        r.int16(233, cds)                        # cdRoms
        r.int32(235, baud)                       # maxBaud
        r.text(239, 60, comments[0])             # comment1
        r.text(299, 60, comments[1])             # comment2
        r.text(359, 60, comments[2])             # comment3
        r.int16(419, flags)                      # flags
        # 421..480 reserved, zero
        out += r.data
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    directory = argv[1]
    os.makedirs(directory, exist_ok=True)
    files = {
        "QOVCFG.DAT": program_settings(),
        "QOVNODE.DAT": node_settings(),
        "DORINFO1.DEF": drop_file(),
        "BRELK.DAT": entries(),
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
