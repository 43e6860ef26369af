#!/usr/bin/python3
"""The careless user at the real program in tmux, outside the test suite.

Each run: monkey_runner makes a world for the seed in a fresh directory and serves its modem; the
program (a sanitizer build) runs there in a tmux window of 80 x 25; keys go in one at a time and in
bursts of type-ahead, mostly toward the printouts and the dialer, with the window resized now and
then (smaller than the program needs, too); once the keys are spent the user leaves by Esc and the
quit question. A run fails when the program ends unasked, leaves with a status other than 0,
writes anything to standard error (a sanitizer report), stops answering, or leaves the address
file damaged.

  tmux_monkey.py PLOVA MONKEY_RUNNER FROM TO [KEYS]
"""

import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

MENU_TITLE = " The Quillfen's Address Book System (PLOVA)  Main Select Menu "
QUIT_TEXT = "ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ?"
PASSWORD_TEXT = " ENTER PASSWORD  (UP TO 6 CHARACTERS)"
SELECT_CONFIRM = "ARE YOU SURE  Y  OR  N?"

TRACE = os.environ.get("TMUX_MONKEY_TRACE")

MOVES = ["Up", "Down", "Left", "Right", "PPage", "NPage", "Home", "End", "Space", "BSpace",
         "Tab", "DC", "IC"]
LETTERS = "YYYNNNQQASSMEPPCRLDHWGXTBYNGQ"


class Tmux:
    def __init__(self, name, directory):
        self.socket = "plova-monkey-" + name
        self.dir = directory

    def run(self, *args, check=False):
        return subprocess.run(["tmux", "-u", "-L", self.socket] + list(args),
                              capture_output=True, text=True, check=check)

    def start(self, command):
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal screen\nset -g escape-time 0\n"
                    "set -g remain-on-exit on\nset -g status off\n")
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        subprocess.run(["tmux", "-u", "-L", self.socket, "-f", conf, "new-session", "-d", "-s",
                        "plova", "-x", "80", "-y", "25", "-c", self.dir, "-e", "LC_ALL=C.UTF-8",
                        "exec " + command], env=env, check=True)

    def record(self, path):
        self.run("pipe-pane", "-O", "-t", "plova", "cat >>" + shlex.quote(path))

    def keys(self, *names):
        self.run("send-keys", "-t", "plova", *names)

    def text(self, text):
        self.run("send-keys", "-t", "plova", "-l", text)

    def resize(self, cols, rows):
        self.run("resize-window", "-t", "plova", "-x", str(cols), "-y", str(rows))

    def capture(self):
        out = self.run("capture-pane", "-p", "-t", "plova").stdout
        return out.split("\n")

    def dead(self):
        return self.run("display-message", "-p", "-t", "plova", "#{pane_dead}").stdout.strip() == "1"

    def kill(self):
        self.run("kill-server")


def at(screen, row, col, text):
    line = screen[row] if row < len(screen) else ""
    line = line.ljust(col + len(text))
    return line[col:col + len(text)] == text


def context(screen):
    if at(screen, 12, 18, QUIT_TEXT):
        return "quit"
    if at(screen, 0, 9, MENU_TITLE):
        return "menu"
    if at(screen, 11, 4, PASSWORD_TEXT):
        return "password"
    if at(screen, 22, 10, SELECT_CONFIRM):
        return "confirm"
    return "other"


def random_key(rng):
    r = rng.randrange(100)
    if r < 18:
        return ["Enter"]
    if r < 24:
        return ["Escape"]
    if r < 40:
        return [rng.choice(MOVES)]
    if r < 70:
        c = rng.choice(LETTERS)
        return ["-l", c.lower() if rng.random() < 0.25 else c]
    if r < 84:
        return ["-l", str(rng.randrange(10))]
    if r < 90:
        return ["-l", chr(ord("a") + rng.randrange(26))]
    if r < 94:
        return ["-l", rng.choice(".!\",\\:")]
    if r < 97:
        return ["M-" + chr(ord("a") + rng.randrange(26))]
    return ["F%d" % (1 + rng.randrange(12))]


def guided_key(rng, screen):
    """A key toward the next screen: a bottom-row word's first letter, seldom QUIT."""
    letters = ""
    for row in (23, 24):
        line = screen[row] if row < len(screen) else ""
        for i, ch in enumerate(line):
            starts = (i == 0 or line[i - 1] == " ") and "A" <= ch <= "Z" and \
                i + 1 < len(line) and "A" <= line[i + 1] <= "Z"
            if starts and (ch != "Q" or rng.random() < 0.1):
                letters += ch
    if at(screen, 7, 22, "       SELECT DESIRED BOOK"):
        return ["-l", rng.choice("12345677")]
    if at(screen, 3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT "):
        return ["-l", "Y"]
    if at(screen, 13, 17, "  ARE YOU SATISFIED THAT THE LABELS ARE  OK?"):
        return ["-l", rng.choice("YYYYYNNQ")]
    if at(screen, 24, 7, " USE CURSOR KEYS TO POSITION"):
        return [rng.choice(["Down", "Up", "NPage", "PPage", "Home", "End", "Enter"])]
    if letters and rng.random() < 0.85:
        return ["-l", rng.choice(letters)]
    return random_key(rng)


def send(tmux, key):
    if key[0] == "-l":
        tmux.text(key[1])
    else:
        tmux.keys(*key)


def last_screen_drawn(path):
    """Which of the screens that may end the program the output showed last."""
    data = open(path, "rb").read() if os.path.exists(path) else b""
    marks = {
        "quit": b"ARE YOU SURE THAT YOU WISH TO QUIT",
        "menu": b"Main Select Menu",
        "password": b"ENTER PASSWORD",
        "personalize": b"Personalize  Your Address Book",
        "function": b"TO CONTINUE  N  TO EXIT",
        "printing": b"PLEASE WAIT!",
        "dialer": b"USE CURSOR KEYS TO POSITION",
    }
    found = {name: data.rfind(mark) for name, mark in marks.items()}
    name, at = max(found.items(), key=lambda item: item[1])
    return name if at >= 0 else "nothing"


def check_table(path):
    """The address file's header and length agree."""
    if not os.path.exists(path):
        return ""
    data = open(path, "rb").read()
    if len(data) < 32 or data[0] != 3:
        return "address file header damaged"
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    record = int.from_bytes(data[10:12], "little")
    want = header + count * record
    if len(data) not in (want, want + 1) or (len(data) == want + 1 and data[-1] != 0x1A):
        return "address file is %d bytes for %d records" % (len(data), count)
    r = subprocess.run(["/usr/bin/python3", "-c",
                        "from dbfread import DBF; t=DBF(%r, encoding='cp437'); "
                        "print(len(list(t)) + len(list(t.deleted)))" % path],
                       capture_output=True, text=True)
    if r.returncode != 0 or int(r.stdout.strip() or -1) != count:
        return "dbfread reads the address file otherwise: " + r.stdout + r.stderr
    return ""


def one_run(plova, runner, seed, keys):
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="plova-monkey-")
    world = subprocess.Popen([runner, "world", work, str(seed)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    label = world.stdout.readline().strip()
    tmux = Tmux(str(os.getpid()) + "-" + str(seed), work)
    fault = ""
    ending = ""
    typed = 0
    trace = open(os.path.join(work, "trace.txt"), "w") if TRACE else None
    try:
        program = shlex.quote(plova)
        if TRACE:
            # What the program read from the terminal, byte for byte.
            # What reached the program's terminal, with the times (script's own pty in between).
            program = "script -q -e -B keys.log -T keys.timing -c " + \
                shlex.quote("exec " + program)
        # The program starts once its output is being recorded.
        tmux.start("sh -c " + shlex.quote(
            "while [ ! -e go ]; do sleep 0.02; done; "
            "ASAN_OPTIONS=detect_leaks=1 " + program + " 2>stderr.txt; "
            "echo $? >status"))
        tmux.record(os.path.join(work, "output.raw"))
        open(os.path.join(work, "go"), "w").close()
        time.sleep(0.3)
        # What the screen showed and the key sent, for the last keys: the window lags behind the
        # keys, so the key that ended the program is one of them.
        recent = []
        history = []
        exit_keys = 0
        while True:
            screen = tmux.capture()
            if os.path.exists(os.path.join(work, "status")) or tmux.dead():
                break
            c = context(screen)
            if typed >= keys:
                exit_keys += 1
                if exit_keys > 400:
                    fault = "no way out after 400 keys:\n" + "\n".join(screen)
                    break
                if c in ("quit", "confirm"):
                    key = ["-l", "Y"]
                elif c in ("menu", "password"):
                    key = ["Escape"]
                else:
                    key = ["Escape"] if exit_keys % 7 else ["-l", rng.choice("QNY ")]
            elif c == "menu":
                key = ["-l", rng.choice("LPRMD" if rng.random() < 0.85 else "NQUE")]
            elif c == "quit":
                key = ["-l", "y" if rng.random() < 0.03 else rng.choice("Nn")]
            elif c == "password":
                key = ["-l", "Abc123"] if rng.random() < 0.8 else ["Escape"]
            elif rng.random() < 0.1:
                # A burst of type-ahead.
                for _ in range(2 + rng.randrange(8)):
                    key = random_key(rng)
                    send(tmux, key)
                    recent.append((c, key))
                    history.append((c, key))
                    typed += 1
                continue
            elif rng.random() < 0.7:
                key = guided_key(rng, screen)
            else:
                key = random_key(rng)
            if c == "password" and key[0] == "-l":
                send(tmux, key)
                key = ["Enter"]
            send(tmux, key)
            if TRACE:
                trace.write("%s %s\n%s\n" % (c, key, "\n".join(screen)))
            recent.append((c, key))
            history.append((c, key))
            del recent[:-40]
            typed += 1
            if rng.random() < 0.04:
                cols, rows = rng.choice([(60, 20), (79, 24), (100, 30), (80, 25), (40, 10)])
                tmux.resize(cols, rows)
                time.sleep(0.05)
                tmux.resize(80, 25)
            # On the way out each key waits for the screen to settle, so that the key answers
            # what the screen shows.
            time.sleep(0.2 if typed >= keys else rng.choice([0.0, 0.01, 0.03, 0.05]))
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(work, "status")) and time.time() < deadline:
            time.sleep(0.05)
        status = open(os.path.join(work, "status")).read().strip() \
            if os.path.exists(os.path.join(work, "status")) else "none"
        err = open(os.path.join(work, "stderr.txt"), errors="replace").read() \
            if os.path.exists(os.path.join(work, "stderr.txt")) else ""
        if not fault:
            # The window lags behind the keys (curses draws nothing while keys are waiting), so
            # what ended the program is told by the last screen it drew.
            last = last_screen_drawn(os.path.join(work, "output.raw"))
            # The program may be keys behind (a sanitizer build on a busy machine): any "Y".
            yes = any(k in (["-l", "Y"], ["-l", "y"]) for _, k in history)
            if last in ("quit", "menu") and yes:
                ending = "quit"
            elif last == "password":
                ending = "password"
            elif label.startswith("empty_dir") and last == "personalize":
                ending = "first setup"
            else:
                fault = "the program ended with no quit typed (last screen drawn %s, keys %s)" % (
                    last, recent)
        if not fault and status != "0":
            fault = "exit status " + status
        if not fault and err:
            fault = "standard error:\n" + err[:4000]
        if not fault:
            fault = check_table(os.path.join(work, "PLOVAFIL.DBF"))
    finally:
        tmux.kill()
        world.stdin.close()
        world.wait()
        if not fault and not TRACE:
            shutil.rmtree(work, ignore_errors=True)
    return label, typed, ending, fault, work


def main():
    plova, runner = sys.argv[1], sys.argv[2]
    first, last = int(sys.argv[3]), int(sys.argv[4])
    keys = int(sys.argv[5]) if len(sys.argv) > 5 else 150
    runs = faults = total = 0
    for seed in range(first, last + 1):
        label, typed, ending, fault, work = one_run(plova, runner, seed, keys)
        runs += 1
        total += typed
        if fault:
            faults += 1
            print("FAULT seed %d world %s keys %d (kept in %s): %s" % (seed, label, typed, work,
                                                                      fault), flush=True)
        else:
            print("seed %d %s keys %d %s" % (seed, label, typed, ending), flush=True)
    print("runs %d keys %d faults %d" % (runs, total, faults))


if __name__ == "__main__":
    main()
