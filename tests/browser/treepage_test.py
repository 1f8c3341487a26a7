#!/usr/bin/env python3
"""The page of `huffdump html` in a real browser.

Debian's chromium, headless, is driven through the DevTools protocol over
--remote-debugging-pipe with nothing but Python's standard library, so the
test needs no package beyond chromium itself.  It loads generated pages,
clicks and taps leaves, types a text, and checks what the page shows (a
leaf's code, the bits of what was typed) against `huffdump table` on the
same text; it also checks that the page asks for nothing over the network,
throws nothing, and fits a phone's width.

    treepage_test.py HUFFDUMP SCRATCH_DIR

Where no chromium is found (on PATH as chromium, chromium-browser,
google-chrome, or named by HUFF_CHROMIUM) the test skips, saying so, with
status 77, unless HUFF_REQUIRE_BROWSER is set (as CI sets it): then that is
a failure.  With HUFF_SCREENSHOTS=DIR the pages are also saved there as PNG,
to be looked at.
"""

import base64
import fcntl
import json
import os
import random
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 60.0

# Chromium's own traffic is turned off: this machine's network may be closed,
# and the page must be shown to need none.
CHROMIUM_FLAGS = [
    "--headless",
    "--remote-debugging-pipe",
    "--disable-gpu",
    "--disable-dev-shm-usage",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
    "--disable-extensions",
    "--hide-scrollbars",
    "--mute-audio",
]


class Failed(Exception):
    pass


def find_chromium():
    named = os.environ.get("HUFF_CHROMIUM")
    for name in ([named] if named else []) + ["chromium", "chromium-browser", "google-chrome"]:
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """Chromium over its debugging pipe: it reads commands on its fd 3 and
    writes replies and events on its fd 4, each a JSON text ended by NUL."""

    def __init__(self, chromium, scratch):
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=scratch)
        self.log_path = os.path.join(scratch, "chromium.log")
        commands_read, commands_write = os.pipe()
        replies_read, replies_write = os.pipe()
        # Out of the way of 3 and 4, so that the moves below cannot clobber each other.
        high_commands = fcntl.fcntl(commands_read, fcntl.F_DUPFD_CLOEXEC, 10)
        high_replies = fcntl.fcntl(replies_write, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(commands_read)
        os.close(replies_write)
        flags = list(CHROMIUM_FLAGS)
        # Chromium does not start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        argv = [chromium] + flags + ["--user-data-dir=" + self.profile, "about:blank"]
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, self.log_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
            (os.POSIX_SPAWN_DUP2, 1, 2),
            (os.POSIX_SPAWN_DUP2, high_commands, 3),
            (os.POSIX_SPAWN_DUP2, high_replies, 4),
        ]
        self.pid = os.posix_spawn(chromium, argv, os.environ, file_actions=actions)
        os.close(high_commands)
        os.close(high_replies)
        self.commands = commands_write
        self.replies = replies_read
        self.pending = b""
        self.events = []
        self.next_id = 0
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=10)
        except (Failed, OSError):
            pass
        deadline = time.time() + 10
        while time.time() < deadline:
            if os.waitpid(self.pid, os.WNOHANG)[0] != 0:
                break
            time.sleep(0.1)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.commands)
        os.close(self.replies)
        shutil.rmtree(self.profile, ignore_errors=True)

    def log(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()[-3000:]
        except OSError:
            return ""

    def _read_message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.time()
            if left <= 0:
                raise Failed("chromium did not answer in time; its log ends:\n" + self.log())
            ready, _, _ = select.select([self.replies], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.replies, 1 << 16)
            if not chunk:
                raise Failed("chromium closed its pipe; its log ends:\n" + self.log())
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=TIMEOUT):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failed("%s failed: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, timeout=TIMEOUT):
        deadline = time.time() + timeout
        while True:
            for k, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(k)
            self.events.append(self._read_message(deadline))

    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Network"):
            self.call(domain + ".enable")
        # Whatever the page's policy refuses is a request it tried to make.
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source":
            "window.__refused = []; document.addEventListener('securitypolicyviolation',"
            " function (e) { window.__refused.push(e.blockedURI + ' ' + e.violatedDirective); });"})

    def load(self, path, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": mobile})
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Page.navigate", {"url": "file://" + path})
        self.wait_for("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise Failed("the page threw on %s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def centre_of(self, selector):
        """Scrolls the element into view and gives its centre in the viewport."""
        box = self.evaluate(
            "(function () { const e = document.querySelector(%s); if (!e) return null;"
            " e.scrollIntoView({block: 'center', inline: 'center'});"
            " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"
            % json.dumps(selector))
        if box is None:
            raise Failed("the page has no " + selector)
        return box

    def click(self, selector):
        x, y = self.centre_of(selector)
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "buttons": 1, "clickCount": 1})

    def tap(self, selector):
        """A finger's touch and lift, from which the browser makes the click a phone makes."""
        x, y = self.centre_of(selector)
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def type_text(self, text):
        self.call("Input.insertText", {"text": text})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def troubles(self):
        """What went wrong on the page: exceptions thrown, requests beyond the page itself."""
        found = []
        for event in self.events:
            method = event.get("method")
            params = event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: %s" % params.get("exceptionDetails"))
            elif method == "Network.requestWillBeSent":
                url = params.get("request", {}).get("url", "")
                if not url.startswith("file://") and not url.startswith("data:"):
                    found.append("request: " + url)
        found += ["refused: " + r for r in self.evaluate("window.__refused") or []]
        return found


def table_codes(huffdump, text_path):
    """The code of every byte in `huffdump table TEXT`, which the page must show."""
    listing = subprocess.run([huffdump, "table", "--all", text_path], check=True, capture_output=True).stdout
    codes = {}
    for line in listing.decode().splitlines():
        words = line.split()
        if not words or not words[0].isdigit():
            continue
        codes[int(words[0])] = words[-1]
    return codes


def make_page(huffdump, scratch, name, text, extra=()):
    text_path = os.path.join(scratch, name)
    with open(text_path, "wb") as out:
        out.write(text)
    page_path = text_path + ".html"
    with open(page_path, "wb") as out:
        subprocess.run([huffdump, "html"] + list(extra) + [text_path], check=True, stdout=out)
    return text_path, page_path


def expect(condition, what):
    if not condition:
        raise Failed(what)


def check_leaf_and_typing(browser, codes, byte, typed, act):
    """Chooses the leaf of byte (act: click or tap), then types a text, and
    holds what the page shows to the table's codes."""
    leaf = '#tree g.leaf[data-byte="%d"]' % byte
    act(leaf)
    shown = browser.evaluate("[document.getElementById('leaf-info').dataset.code,"
                             " document.getElementById('leaf-code').textContent,"
                             " document.querySelector(%s).classList.contains('on-path')]" % json.dumps(leaf))
    expect(shown == [codes[byte], codes[byte], True],
           "leaf %d, chosen, shows [its code, the code shown, whether its path is drawn] %s; the table gives %s"
           % (byte, shown, codes[byte]))
    browser.click("#typed")
    browser.type_text(typed)
    bits = sum(len(codes[b]) for b in typed.encode())
    seen = browser.evaluate("[Number(document.getElementById('typed-count').dataset.bits),"
                            " Array.from(document.querySelectorAll('#typed-bits .chip code'), c => c.textContent)]")
    expect(seen[0] == bits, "typing %r shows %s bits, the table's codes make %d" % (typed, seen[0], bits))
    expect(seen[1] == [codes[b] for b in typed.encode()],
           "typing %r shows the codes %s" % (typed, seen[1]))


def drawn_leaves(browser):
    return browser.evaluate("Array.from(document.querySelectorAll('#tree g.leaf'),"
                            " g => [Number(g.dataset.byte), g.dataset.code])")


def run(huffdump, scratch):
    chromium = find_chromium()
    if chromium is None:
        why = "no chromium found on PATH (chromium, chromium-browser, google-chrome) nor in HUFF_CHROMIUM"
        if os.environ.get("HUFF_REQUIRE_BROWSER"):
            print("FAILED: " + why + ", and HUFF_REQUIRE_BROWSER is set")
            return 1
        print("SKIPPED: " + why + "; bash scripts/install-deps.sh installs it")
        return SKIP
    shots = os.environ.get("HUFF_SCREENSHOTS")

    # A course's example: every leaf drawn.
    course, course_page = make_page(huffdump, scratch, "course.txt", b"this is an example of a huffman tree")
    course_codes = table_codes(huffdump, course)
    # Every byte value, most of them rare: the page starts folded.
    rng = random.Random(20240611)
    weights = [rng.paretovariate(1.2) for _ in range(256)]
    many = bytes(rng.choices(range(256), weights=weights, k=30000))
    wide, wide_page = make_page(huffdump, scratch, "bytes.bin", many)
    wide_codes = table_codes(huffdump, wide)

    browser = Browser(chromium, scratch)
    try:
        browser.open_page()
        browser.load(course_page, 1200, 900, False)
        expect(len(drawn_leaves(browser)) == 16, "the course's tree draws %d leaves, not 16" % len(drawn_leaves(browser)))
        expect(all(course_codes[b] == code for b, code in drawn_leaves(browser)), "a drawn leaf has another code")
        check_leaf_and_typing(browser, course_codes, ord("e"), "the tree", browser.click)
        if shots:
            browser.screenshot(os.path.join(shots, "page-desktop.png"))

        # A phone: the page fits its width (the tree scrolls in its own box), and a tap chooses a leaf.
        browser.load(course_page, 390, 844, True)
        width = browser.evaluate("document.documentElement.scrollWidth")
        expect(width <= 390, "on a phone the page is %d pixels wide, above 390" % width)
        check_leaf_and_typing(browser, course_codes, ord("x"), "a sea of text", browser.tap)
        if shots:
            browser.screenshot(os.path.join(shots, "page-phone.png"))

        # A large tree starts folded; a fold opens on a click and shows leaves of the table's codes.
        browser.load(wide_page, 1200, 900, False)
        before = drawn_leaves(browser)
        folds = browser.evaluate("document.querySelectorAll('#tree g.fold').length")
        expect(0 < len(before) < 256 and folds > 0, "the tree of 256 bytes draws %d leaves and %d folds"
               % (len(before), folds))
        browser.click("#tree g.fold")
        after = drawn_leaves(browser)
        expect(len(after) > len(before) or
               browser.evaluate("document.querySelectorAll('#tree g.fold').length") > folds,
               "opening a fold drew nothing more")
        expect(all(wide_codes[b] == code for b, code in after), "a leaf drawn after a fold opened has another code")
        folded_byte = next(b for b in range(256) if b not in [leaf[0] for leaf in after])
        browser.click("#typed")
        typed = bytes([folded_byte, ord("a")]).decode("latin-1")
        browser.type_text(typed)
        bits = sum(len(wide_codes[b]) for b in typed.encode())
        seen = browser.evaluate("Number(document.getElementById('typed-count').dataset.bits)")
        expect(seen == bits, "typing %r beside the folds shows %s bits, the table's codes make %d" % (typed, seen, bits))
        if shots:
            browser.screenshot(os.path.join(shots, "page-folded.png"))

        troubles = browser.troubles()
        expect(not troubles, "the pages went wrong:\n  " + "\n  ".join(troubles))
    finally:
        browser.close()
    print("the page shows the codes of huffdump table, on a desktop and on a phone")
    return 0


def main():
    if len(sys.argv) != 3:
        print("usage: treepage_test.py HUFFDUMP SCRATCH_DIR", file=sys.stderr)
        return 2
    huffdump = os.path.abspath(sys.argv[1])
    os.makedirs(sys.argv[2], exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="treepage-", dir=os.path.abspath(sys.argv[2]))
    try:
        return run(huffdump, scratch)
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
