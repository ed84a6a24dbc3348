#!/usr/bin/env python3
"""End-to-end test of tile_link: the real program under its own Xvfb.

Checks the first log lines, the drawn picture against the link rule, that holding Space
changes the layout, and that Escape, closing the window and another client destroying it all
end the run in order (exit code 0, "exit" last on stdout, the log ending "tdl is shut down");
then that without a display the program ends the same way but with exit code 1. Keys are held
until what they do is seen, so a slow machine only makes the test take longer.
Exits 77 (skipped) only when Xvfb is not installed.
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

DEADLINE = time.monotonic() + 420  # the whole test is bounded (a loaded machine takes minutes)
WHITE, RED, BLACK = (255, 255, 255), (255, 0, 0), (0, 0, 0)


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def wait_for(pred, seconds, what):
    end = min(time.monotonic() + seconds, DEADLINE)
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    end = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        xvfb.kill()
        fail("Xvfb did not report a display")
    return xvfb, ":" + number.decode().strip()


class Game:
    def __init__(self, exe, display):
        self.tmp = tempfile.mkdtemp(prefix="tile_link_e2e.")
        self.log = os.path.join(self.tmp, "ErrorLog.txt")
        self.out = open(os.path.join(self.tmp, "stdout.txt"), "w+b")
        env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
        env.update(DISPLAY=display, TMPDIR=self.tmp, SDL_AUDIODRIVER="dummy",
                   TINDREL_NONINTERACTIVE="1")
        self.env = env
        self.proc = subprocess.Popen([exe], env=env, stdout=self.out, stderr=subprocess.DEVNULL,
                                     cwd=self.tmp)
        wait_for(lambda: "Init Finalized\n" in self.log_text() or self.proc.poll() is not None,
                 30, "Init Finalized")
        if self.proc.poll() is not None:
            fail("tile_link ended during start-up: " + repr(self.log_text()))
        self.window = int(wait_for(lambda: self.xdotool("search", "--name", "^tile_link$"),
                                   10, "the window").split()[0])

    def log_text(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=10)
        return r.stdout.decode().strip()

    def capture_once(self):
        data = subprocess.run(["xwd", "-silent", "-id", str(self.window)], env=self.env,
                              capture_output=True, timeout=10, check=True).stdout
        return parse_xwd(data)

    def capture(self):
        """The window once a game frame is shown (until then it holds the cleared frame)."""
        end = min(time.monotonic() + 20, DEADLINE)
        while True:
            picture = self.capture_once()
            if any(RED in row for row in picture[2]) or time.monotonic() > end:
                return picture
            time.sleep(0.1)

    def finish(self, how):
        try:
            code = self.proc.wait(timeout=max(1, min(30, DEADLINE - time.monotonic())))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail(how + ": tile_link did not end")
        check_clean_end(how, code, 0, self.out, self.log_text())
        shutil.rmtree(self.tmp, ignore_errors=True)


def check_clean_end(how, code, expected_code, out, log):
    """The end of a run in order: the exit code, "exit" last on stdout, one shutdown."""
    out.seek(0)
    stdout = out.read().decode("latin-1")
    if code != expected_code:
        fail("%s: exit code %d, not %d" % (how, code, expected_code))
    lines = stdout.splitlines()
    if not lines or lines[-1] != "exit":
        fail("%s: stdout does not end with exit: %r" % (how, stdout[-200:]))
    if not log.endswith("tdl is shut down\n"):
        fail("%s: log does not end with the shutdown line: %r" % (how, log[-300:]))
    if log.count("tdl is shut down\n") != 1:
        fail(how + ": shutdown ran more than once")


def run_without_display(exe):
    """The real program with no display and no video driver chosen: a clean end, code 1."""
    tmp = tempfile.mkdtemp(prefix="tile_link_e2e.")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("SDL_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(TMPDIR=tmp, SDL_AUDIODRIVER="dummy", TINDREL_NONINTERACTIVE="1")
    with open(os.path.join(tmp, "stdout.txt"), "w+b") as out:
        try:
            proc = subprocess.run([exe], env=env, stdout=out, stderr=subprocess.PIPE, cwd=tmp,
                                  timeout=max(1, min(60, DEADLINE - time.monotonic())))
        except subprocess.TimeoutExpired:
            fail("without a display: tile_link did not end")
        with open(os.path.join(tmp, "ErrorLog.txt"), "rb") as f:
            log = f.read().decode("latin-1")
        check_clean_end("without a display", proc.returncode, 1, out, log)
    if "\nno display: " not in log or b"no display: " not in proc.stderr:
        fail("without a display: no \"no display: \" line: %r" % log[-300:])
    shutil.rmtree(tmp, ignore_errors=True)


def parse_xwd(data):
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    masks = h[14:17]
    if bpp != 32:
        fail("unexpected capture depth %d" % bpp)
    pixels = data[header_size + 12 * ncolors:]
    fmt = "<I" if byte_order == 0 else ">I"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = []
    for y in range(height):
        row = []
        base = y * bytes_per_line
        for x in range(width):
            (v,) = struct.unpack_from(fmt, pixels, base + 4 * x)
            row.append(tuple((v & m) >> s for m, s in zip(masks, shifts)))
        rows.append(row)
    return width, height, rows


def nodes_in(picture):
    """Grid cells of the red 8x8 squares; fails on any other colour or red shape."""
    width, height, rows = picture
    red = set()
    for y in range(height):
        for x in range(width):
            p = rows[y][x]
            if p == RED:
                red.add((x, y))
            elif p not in (WHITE, BLACK):
                fail("pixel %s at %d,%d is not black, white or red" % (p, x, y))
    cells = []
    while red:
        x0, y0 = min(red, key=lambda p: (p[1], p[0]))
        square = {(x0 + dx, y0 + dy) for dx in range(8) for dy in range(8)}
        if not square <= red:
            fail("red shape at %d,%d is not an 8x8 square" % (x0, y0))
        red -= square
        for nx, ny in [(x0 - 1, y0), (x0 + 8, y0), (x0, y0 - 1), (x0, y0 + 8)]:
            if (nx, ny) in red:
                fail("red shape at %d,%d is larger than 8x8" % (x0, y0))
        if (x0 - 100) % 32 or (y0 - 98) % 32:
            fail("red square at %d,%d is off the grid" % (x0, y0))
        cells.append(((x0 - 100) // 32, (y0 - 98) // 32))
    return sorted(cells)


def expected_picture(width, height, cells):
    grid = set(cells)
    links = set()
    for (x, y) in cells:
        for d in (1, 2):
            if (x + d, y) in grid:
                links.update((x + s, y, 1) for s in range(d))
            if (x, y + d) in grid:
                links.update((x, y + s, 2) for s in range(d))
    img = [[BLACK] * width for _ in range(height)]

    def fill(x, y, w, h, c):
        for yy in range(max(0, y), min(height, y + h)):
            for xx in range(max(0, x), min(width, x + w)):
                img[yy][xx] = c
    for y in range(2, 7):
        for x in range(2, 9):
            if (x, y, 1) in links:
                fill(100 + 32 * x, 100 + 32 * y, 32, 4, WHITE)
            if (x, y, 2) in links:
                fill(100 + 32 * x, 100 + 32 * y, 4, 32, WHITE)
            if (x, y) in grid:
                fill(100 + 32 * x, 98 + 32 * y, 8, 8, RED)
    return img


def check_layout(picture):
    width, height, rows = picture
    if (width, height) != (640, 480):
        fail("window is %dx%d, not 640x480" % (width, height))
    cells = nodes_in(picture)
    if len(cells) != 14:
        fail("%d red squares, not 14" % len(cells))
    for x, y in cells:
        if not (2 <= x <= 8 and 2 <= y <= 5):
            fail("node at cell %d,%d outside columns 2..8, rows 2..5" % (x, y))
    if rows != expected_picture(width, height, cells):
        fail("the picture differs from the link rule's picture for its nodes")
    return cells


def send_close(display, window):
    """WM_DELETE_WINDOW, as a window manager's close button sends it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        fail("cannot open the display to close the window")
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]
    ev = ClientMessage(type=33, window=window, message_type=protocols, format=32)
    ev.data[0] = delete
    ev.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def main():
    exe = sys.argv[1]
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed: skipped")
        sys.exit(77)
    for tool in ("xdotool", "xwd"):
        if shutil.which(tool) is None:
            fail(tool + " is not installed (tools/deps lists it)")
    xvfb, display = start_xvfb()
    try:
        game = Game(exe, display)
        log = game.log_text()
        if not log.startswith("Start new log...\ntimer\nlumo\nlumo init\n"):
            fail("log does not start with the start-up lines: %r" % log[:200])
        time.sleep(0.3)
        first = check_layout(game.capture())
        # The layout stays while no key is pressed.
        time.sleep(0.4)
        if check_layout(game.capture()) != first:
            fail("the layout changed without Space")
        game.xdotool("windowactivate", "--sync", str(game.window))
        game.xdotool("windowfocus", "--sync", str(game.window))
        # Space is read as state once a layout has been shown 20 frames: held until a new
        # layout shows, however long those frames take.
        game.xdotool("keydown", "space")
        wait_for(lambda: check_layout(game.capture()) != first, 60, "a layout after Space")
        game.xdotool("keyup", "space")
        time.sleep(0.3)
        check_layout(game.capture())
        # Escape too is read once per frame: held until the program has ended.
        game.xdotool("keydown", "Escape")
        try:
            game.proc.wait(timeout=max(1, min(30, DEADLINE - time.monotonic())))
        except subprocess.TimeoutExpired:
            pass
        game.xdotool("keyup", "Escape")
        game.finish("Escape")

        game = Game(exe, display)
        check_layout(game.capture())
        send_close(display, game.window)
        game.finish("closing the window")

        # Another client destroys the window (a window manager's destroy action).
        game = Game(exe, display)
        check_layout(game.capture())
        game.xdotool("windowclose", str(game.window))
        game.finish("destroying the window")
        run_without_display(exe)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    print("tile_link end to end: passed")


if __name__ == "__main__":
    main()
