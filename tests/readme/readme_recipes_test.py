#!/usr/bin/env python3
"""Runs the shell blocks of README.md's "Try it", "Installing" and "Running it from your BBS"
sections as a sysop would type them, so a README change that breaks a recipe fails the suite.

Every command of those blocks is either run or named below as one this machine cannot run
(with the reason); a command the test does not know fails it, so a new recipe cannot go
untested by accident. The only changes made to what a block says: /tmp/door becomes a scratch
directory, and the placeholder board your.bbs.example is the door the DOOR32.SYS example runs.
Calls are driven on pseudo-terminals: the caller's own terminal for option S and the local test
call, Debian's telnet client for the DOOR32.SYS socket.

Usage: readme_recipes_test.py ROOT   (ROOT: the source tree whose README.md and scripts are run;
brelk must be on PATH after the Installing block, which installs the package with apt)
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SECTIONS = ("Try it", "Installing", "Running it from your BBS")
# Generous: a door on a loaded machine still draws its menu in well under this.
WAIT = 60


def readme_blocks():
    """The ```sh blocks of the asked sections (their ### subsections included), in order."""
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    blocks, section = [], None
    for part in re.split(r"^(##+ .*)$", text, flags=re.M):
        heading = re.match(r"^(#+) (.*)$", part)
        if heading:
            if len(heading.group(1)) == 2:
                section = heading.group(2).strip()
            continue
        if section in SECTIONS:
            blocks += [(section, b) for b in re.findall(r"^```sh\n(.*?)^```", part, flags=re.S | re.M)]
    return blocks


class Terminal:
    """A program on a pseudo-terminal of 80 x 25: what it writes is kept, keys are typed to it."""

    def __init__(self, argv, cwd, env=None):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = b""

    def pump(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the slave side is closed: the program is gone
            data = b""
        if not data:
            return False
        self.output += data
        return True

    def expect(self, text, seconds=WAIT):
        """Waits until the program has written text; fails with what it wrote otherwise."""
        want = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + seconds
        while want not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or (not self.pump(min(left, 0.5)) and self.proc.poll() is not None and not self.pump(0)):
                raise AssertionError(f"never saw {want!r}; the terminal shows:\n{self.output[-3000:]!r}")
        return self.output

    def type(self, keys):
        os.write(self.master, keys.encode() if isinstance(keys, str) else keys)

    def wait(self, seconds=WAIT):
        deadline = time.monotonic() + seconds
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.pump(0.2)
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            raise AssertionError(f"{self.proc.args} did not end; the terminal shows:\n{self.output[-3000:]!r}")
        while self.pump(0):
            pass
        return self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        os.close(self.master)


def package_installed():
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "brelk"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout
    return status == "install ok installed"


def listening(port):
    """Whether a TCP socket of this machine listens on port (state 0A in /proc/net/tcp)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[1].endswith(f":{port:04X}") and fields[3] == "0A":
                return True
    return False


def commands(block):
    """The block's command lines, comments taken off (a quoted multi-line argument stays one)."""
    out, pending = [], ""
    for line in block.splitlines():
        pending = pending + "\n" + line if pending else line
        if pending.count("'") % 2:  # inside a single-quoted argument
            continue
        stripped = re.sub(r"(^|\s)#[^'\"]*$", "", pending).strip()
        if stripped:
            out.append(stripped)
        pending = ""
    return out


# In the README's order (unittest runs methods by name): the calls use the brelk that the
# Installing block put on PATH.
class ReadmeRecipes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.blocks = readme_blocks()
        cls.scratch = tempfile.mkdtemp(prefix="readme-recipes.")
        # The package's brelk, even where an older one was installed into /usr/local by hand.
        path = "/usr/bin:" + os.environ.get("PATH", "/bin")
        cls.env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", PATH=path)
        cls.installed_before = package_installed()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)
        # The machine is left as it was found: a package this run installed goes again.
        if not cls.installed_before and package_installed():
            subprocess.run(["apt-get", "remove", "-y", "-qq", "brelk"] if os.getuid() == 0 else
                           ["sudo", "apt-get", "remove", "-y", "-qq", "brelk"],
                           stdout=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

    def door_dir(self, name):
        path = os.path.join(self.scratch, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def block_with(self, needle):
        found = [b for _, b in self.blocks if needle in b]
        self.assertEqual(len(found), 1, f"README.md should have one block holding {needle!r}")
        return found[0]

    def shell(self, script, cwd):
        return subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=cwd, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def test_0_every_command_is_known(self):
        # What each recipe test below runs, and what this machine cannot.
        known = [r"^bash scripts/demo\.sh$", r"^bash scripts/test\.sh$", r"^bash scripts/package\.sh --install$",
                 r"^python3 demo/make_demo\.py /tmp/door && cd /tmp/door$", r"^brelk 1/S$", r"^brelk 1$",
                 r"^python3 -c 'f = open\(\"QOVCFG\.DAT\"", r"^printf .* > DOOR32\.SYS$", r"^python3 -c '\nimport os, socket",
                 r"^telnet 127\.0\.0\.1 2323$", r"^telnet your\.bbs\.example 23$", r"^sed -i '4s/\.\*/COM1/"]
        for section, block in self.blocks:
            for command in commands(block):
                self.assertTrue(any(re.search(k, command) for k in known),
                                f"{section}: the recipe test does not know how to run {command!r}")

    def test_1_try_it_demo_call(self):
        block = self.block_with("bash scripts/demo.sh")
        # scripts/test.sh is the command that runs this test: it is not started again from here.
        self.assertIn("bash scripts/demo.sh", commands(block))
        call = Terminal(["bash", "scripts/demo.sh"], ROOT, self.env)
        try:
            call.expect("Main Menu", 600)  # the first run builds the door
            call.type("q")
            self.assertEqual(call.wait(), 0, call.output[-2000:])
        finally:
            call.close()

    def test_2_installing(self):
        block = self.block_with("bash scripts/package.sh")
        for command in commands(block):
            done = self.shell(command, ROOT)
            self.assertEqual(done.returncode, 0, done.stdout)
        self.assertTrue(package_installed())
        files = subprocess.run(["dpkg", "-L", "brelk"], stdout=subprocess.PIPE, text=True).stdout.split()
        for path in ("/usr/bin/brelk", "/usr/bin/brelk-admin", "/usr/share/man/man1/brelk.1.gz"):
            self.assertIn(path, files)
        version = subprocess.run(["/usr/bin/brelk", "--version"], stdout=subprocess.PIPE, text=True)
        self.assertEqual(version.returncode, 0)
        self.assertTrue(version.stdout.startswith("brelk (Vantrell) "), version.stdout)

    def test_3_option_s_call_on_the_callers_terminal(self):
        block = self.block_with("brelk 1/S")
        door = self.door_dir("option-s")
        setup, call_command = commands(block)
        done = self.shell(setup.replace("/tmp/door", door), ROOT)
        self.assertEqual(done.returncode, 0, done.stdout)
        call = Terminal(["bash", "-c", call_command], door, self.env)
        try:
            call.expect("uit back to the BBS")
            call.type("q")
            self.assertEqual(call.wait(), 0, call.output[-2000:])
        finally:
            call.close()

    def run_door32_example(self, client_command):
        block = self.block_with("DOOR32.SYS")
        server_part, client_part = block.split("# in the other terminal")
        self.assertIn("telnet 127.0.0.1 2323", client_part)
        door = self.door_dir("door32")
        server = Terminal(["bash", "-euo", "pipefail", "-c", server_part.replace("/tmp/door", door)], ROOT, self.env)
        client = None
        try:
            deadline = time.monotonic() + WAIT
            while not listening(2323):
                self.assertLess(time.monotonic(), deadline, f"the example never listened: {server.output!r}")
                self.assertIsNone(server.proc.poll(), f"the example ended: {server.output!r}")
                server.pump(0.1)
            client = Terminal(["bash", "-c", client_command], door, self.env)
            client.expect("uit back to the BBS")
            # One key, no Enter: the telnet client sends it at once (it left line mode on the
            # server's WILL ECHO and WILL SGA) and does not echo it over the menu.
            client.type("v")
            client.expect("Sort Options")
            client.type("~")  # the menu's leave key
            shown = len(client.output)
            while client.output.count(b"uit back to the BBS") < 2 or len(client.output) == shown:
                self.assertTrue(client.pump(WAIT), "the main menu never came back")
            client.type("q")
            self.assertEqual(server.wait(), 0, server.output[-2000:])
            client.expect("Connection closed by foreign host")
        finally:
            if client:
                client.close()
            server.close()

    def test_4_door32_socket_with_debians_telnet(self):
        self.run_door32_example("telnet 127.0.0.1 2323")

    def test_5_callers_terminal_recipe(self):
        block = self.block_with("telnet your.bbs.example 23")
        (command,) = commands(block)
        self.run_door32_example(command.replace("your.bbs.example 23", "127.0.0.1 2323"))

    def test_6_serial_port_recipe_is_not_run_here(self):
        block = self.block_with("/dev/ttyS0")
        # A serial call needs a null-modem cable and a terminal at its other end; this machine has
        # neither, so only the block's shape is held: the port and speed lines of DORINFO1.DEF.
        self.assertIn("sed -i '4s/.*/COM1/; 5s/.*/38400 BAUD,N,8,1/' DORINFO1.DEF", block)


if __name__ == "__main__":
    unittest.main(verbosity=2)
