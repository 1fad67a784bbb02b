"""The browsers of the page's tests, each driving one page over a WebSocket (the standard
library's sockets; no packages): headless Chromium through the Chrome DevTools protocol,
headless Firefox through WebDriver BiDi. The page they open is served as `./run --web` serves
it (tools/fontedit-web/serve.py).

Both give the same few calls: navigate, reload, press (key events), evaluate (a JavaScript
expression's value), wait_for, viewport, choose_files and close."""

import base64
import json
import os
import socket
import struct
import subprocess
import tempfile
import time
import urllib.request


class WebSocket:
    """The client side of RFC 6455, text frames only, enough for the DevTools protocol."""

    def __init__(self, url, timeout):
        assert url.startswith("ws://")
        host_port, _, path = url[5:].partition("/")
        host, _, port = host_port.partition(":")
        self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((
            "GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host_port, key)
        ).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the connection during the handshake")
            head += chunk
        head, _, self.buffer = head.partition(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise ConnectionError("no WebSocket: " + head.split(b"\r\n")[0].decode())

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        if n < 126:
            header = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            payload = self._read(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise ConnectionError("the browser closed the connection")
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        self.sock.close()


def chromium_flags(user_data_dir):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + user_data_dir, "--remote-debugging-port=0",
             "--window-size=1280,900"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return flags


def stop(process, log, profile):
    """Ends a browser that this module started, and removes its profile."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    log.close()
    profile.cleanup()


class Driver:
    """What both browsers share: waiting for a condition in the page."""

    timeout = 15

    def wait_for(self, expression, what, timeout=None):
        deadline = time.time() + (timeout or self.timeout)
        while time.time() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.02)
        state = self.evaluate("JSON.stringify(window.fonteditStats)")
        raise TimeoutError("waited in vain for %s (page: %s)\n%s" % (what, state,
                                                                    self.console_messages()))

    def console_messages(self):
        return ""


class Chromium(Driver):
    """Headless Chromium with a new, empty profile, and its one page."""

    def __init__(self, chromium):
        self.profile = tempfile.TemporaryDirectory(prefix="fontedit-web-profile-",
                                                   ignore_cleanup_errors=True)
        self.log = open(os.path.join(self.profile.name, "chromium.log"), "wb")
        self.process = subprocess.Popen([chromium] + chromium_flags(self.profile.name) +
                                        ["about:blank"], stdout=self.log, stderr=self.log,
                                        stdin=subprocess.DEVNULL)
        try:
            self._connect()
        except BaseException:
            stop(self.process, self.log, self.profile)  # no browser left behind
            raise

    def _connect(self):
        port_file = os.path.join(self.profile.name, "DevToolsActivePort")
        deadline = time.time() + self.timeout
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError("Chromium did not start: " + self.chromium_log())
            time.sleep(0.05)
        port = int(open(port_file).read().split()[0])
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=self.timeout) as r:
            pages = [t for t in json.load(r) if t["type"] == "page"]
        self.ws = WebSocket(pages[0]["webSocketDebuggerUrl"], self.timeout)
        self.next_id = 0
        self.events = []
        self.call("Runtime.enable")
        self.call("Page.enable")

    def chromium_log(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == my_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression[:80], result["exceptionDetails"]))
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def reload(self, ignore_cache=True):
        """ignore_cache as Shift+reload: past the browser's cache and the service worker."""
        self.call("Page.reload", ignoreCache=ignore_cache)

    def viewport(self, width, height, touch=False):
        """The window's size in CSS pixels (one device pixel each); with touch, a touch screen."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=touch)
        self.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=1)

    def reset_viewport(self):
        self.call("Emulation.clearDeviceMetricsOverride")
        self.call("Emulation.setTouchEmulationEnabled", enabled=False)

    def touch(self, kind, x, y):
        """A finger put down, moved or lifted at CSS point x, y."""
        kinds = {"press": "touchStart", "move": "touchMove", "release": "touchEnd"}
        points = [] if kind == "release" else [dict(x=x, y=y, id=1)]
        self.call("Input.dispatchTouchEvent", type=kinds[kind], touchPoints=points)

    def press(self, events):
        """Key presses: (key, code, Windows key code, text, Ctrl held) each."""
        for key, code, vk, text, ctrl in events:
            params = dict(key=key, code=code, windowsVirtualKeyCode=vk, modifiers=2 if ctrl else 0)
            self.call("Input.dispatchKeyEvent", type="keyDown", text=text, **params)
            self.call("Input.dispatchKeyEvent", type="keyUp", **params)

    def mouse(self, kind, x, y):
        """The left button pressed, moved with it held, or released at CSS point x, y."""
        kinds = {"press": "mousePressed", "move": "mouseMoved", "release": "mouseReleased"}
        self.call("Input.dispatchMouseEvent", type=kinds[kind], x=x, y=y, button="left",
                  buttons=0 if kind == "release" else 1, clickCount=1)

    def choose_files(self, selector, paths):
        doc = self.call("DOM.getDocument")
        node = self.call("DOM.querySelector", nodeId=doc["root"]["nodeId"], selector=selector)
        self.call("DOM.setFileInputFiles", files=paths, nodeId=node["nodeId"])

    def console_messages(self):
        out = []
        for e in self.events:
            if e.get("method") == "Runtime.consoleAPICalled":
                out.append(" ".join(str(a.get("value", a.get("description", "")))
                                    for a in e["params"]["args"]))
            elif e.get("method") == "Runtime.exceptionThrown":
                out.append(json.dumps(e["params"]["exceptionDetails"])[:1000])
        return "\n".join(out)

    def close(self):
        try:
            self.ws.close()
        finally:
            stop(self.process, self.log, self.profile)


# WebDriver's codes of the keys that type nothing.
WEBDRIVER_KEYS = {
    "Enter": "\uE007", "Escape": "\uE00C", "Tab": "\uE004", "Backspace": "\uE003",
    "ArrowLeft": "\uE012", "ArrowUp": "\uE013", "ArrowRight": "\uE014", "ArrowDown": "\uE015",
    "PageUp": "\uE00E", "PageDown": "\uE00F", "End": "\uE010", "Home": "\uE011",
    "Insert": "\uE016", "Delete": "\uE017", "Pause": "\uE00B",
}
WEBDRIVER_KEYS.update({"F%d" % n: chr(0xE030 + n) for n in range(1, 11)})
WEBDRIVER_CONTROL = "\uE009"


class Firefox(Driver):
    """Headless Firefox with a new, empty profile, driven through WebDriver BiDi."""

    def __init__(self, firefox):
        self.profile = tempfile.TemporaryDirectory(prefix="fontedit-web-firefox-",
                                                   ignore_cleanup_errors=True)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.log = open(os.path.join(self.profile.name, "firefox.log"), "wb")
        self.process = subprocess.Popen(
            [firefox, "--headless", "--no-remote", "-profile", self.profile.name,
             "--remote-debugging-port", str(port), "about:blank"],
            stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        try:
            self._connect(port)
        except BaseException:
            stop(self.process, self.log, self.profile)  # no browser left behind
            raise

    def _connect(self, port):
        deadline = time.time() + 30
        while True:
            try:
                self.ws = WebSocket("ws://127.0.0.1:%d/session" % port, self.timeout)
                break
            except OSError:
                if self.process.poll() is not None or time.time() > deadline:
                    raise RuntimeError("Firefox did not start")
                time.sleep(0.1)
        self.next_id = 0
        self.call("session.new", capabilities={})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == my_id:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s" % (method, message))
                return message.get("result", {})

    def evaluate(self, expression, await_promise=False):
        # The value crosses as JSON text, so that it arrives as Chromium's does.
        text = ("(async () => JSON.stringify(await (%s)))()" if await_promise else
                "JSON.stringify(%s)") % expression
        result = self.call("script.evaluate", expression=text,
                           target={"context": self.context}, awaitPromise=await_promise)
        if result.get("type") == "exception":
            raise RuntimeError("%s: %s" % (expression[:80], result.get("exceptionDetails")))
        value = result["result"].get("value")
        return None if value is None else json.loads(value)

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def reload(self, ignore_cache=True):
        # Firefox's driver reloads as a user does (its ignoreCache is not there yet).
        self.call("browsingContext.reload", context=self.context, wait="complete")

    def viewport(self, width, height, touch=False):
        """The viewport's size in CSS pixels (touch is Chromium's only)."""
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=1)

    def reset_viewport(self):
        self.call("browsingContext.setViewport", context=self.context, viewport=None,
                  devicePixelRatio=None)

    def mouse(self, kind, x, y):
        """The left button pressed, moved with it held, or released at CSS point x, y."""
        move = {"type": "pointerMove", "x": int(x), "y": int(y)}
        steps = {"press": [move, {"type": "pointerDown", "button": 0}], "move": [move],
                 "release": [move, {"type": "pointerUp", "button": 0}]}[kind]
        self.call("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": steps}])

    def choose_files(self, selector, paths):
        result = self.call("script.evaluate", expression="document.querySelector(%s)" %
                           json.dumps(selector), target={"context": self.context},
                           awaitPromise=False, resultOwnership="root")
        self.call("input.setFiles", context=self.context,
                  element={"sharedId": result["result"]["sharedId"]}, files=paths)

    def press(self, events):
        actions = []
        for key, _code, _vk, _text, ctrl in events:
            value = WEBDRIVER_KEYS.get(key, key)
            if ctrl:
                actions.append({"type": "keyDown", "value": WEBDRIVER_CONTROL})
            actions += [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
            if ctrl:
                actions.append({"type": "keyUp", "value": WEBDRIVER_CONTROL})
        self.call("input.performActions", context=self.context,
                  actions=[{"type": "key", "id": "keyboard", "actions": actions}])

    def close(self):
        try:
            self.ws.close()
        finally:
            stop(self.process, self.log, self.profile)
