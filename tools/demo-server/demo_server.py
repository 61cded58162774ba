#!/usr/bin/env python3
"""Demo ERP server for running and testing the desktop application on one machine.

Listens on loopback only, on a port chosen at start (or --port), and prints
the port as the first line of standard output. After that it prints one line
per request, "<METHOD> <path> <status>", so scripts and tests can follow what
the application's window asked for.

Routes live in ROUTES: a (method, path) pair mapped to a handler that returns
(status, headers, body).

It is the demo's update server as well: the manifest path the application
asks first offers version 1.0.4 (newer than the 1.0.3 it is built as), with
a demonstration package signed at start by the development key of
tests/keys (test-only, like the key). The package is a small zip archive
that installs nothing: a Windows build refuses it for holding no installer,
a Linux build refuses every package, so answering Yes in the demo ends in
an "ERROR" update status and the application keeps running. --no-update
answers the manifest with 204 No Content instead, the update server's way
of saying that no release is offered: the check ends up to date.
"""

import argparse
import base64
import io
import json
import mimetypes
import pathlib
import secrets
import subprocess
import sys
import tempfile
import threading
import zipfile
from http.cookies import CookieError, SimpleCookie
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

SITE = pathlib.Path(__file__).resolve().parent / "site"
# The development signing key: test-only, never for anything shipped.
DEV_SECRET_KEY = pathlib.Path(__file__).resolve().parents[2] / "tests" / "keys" / "update-dev.key"

OFFERED_VERSION = "1.0.4"
MANIFEST_PATH = "/download/erp/win/version.json"
PACKAGE_PATH = f"/download/erp/packages/erp-tirvon-{OFFERED_VERSION}-demo.zip"
RELEASE_NOTES = (
    "Demonstration release of the bundled demo server.\n"
    "- \"Lembrar-me\" keeps the session for a day\n"
    "- This package installs nothing"
)

# Accounts of the demo; passwords are for a demonstration only.
DEMO_USERS = {"demo": "demo123"}

# Signed-in sessions, by the token in the "sessao" cookie, for as long as
# the server runs.
SESSION_COOKIE = "sessao"
REMEMBER_SECONDS = 24 * 60 * 60
sessions = {}
sessions_lock = threading.Lock()


def static_file(name, content_type=None):
    """A handler serving one file of the site folder."""
    path = SITE / name
    kind = content_type or mimetypes.guess_type(name)[0] or "application/octet-stream"
    if kind.startswith("text/") or kind in ("application/javascript", "image/svg+xml"):
        kind += "; charset=utf-8"

    def handler(_request):
        return HTTPStatus.OK, {"Content-Type": kind, "Cache-Control": "no-store"}, path.read_bytes()

    return handler


def json_response(status, value):
    body = json.dumps(value, ensure_ascii=False).encode("utf-8")
    return status, {"Content-Type": "application/json; charset=utf-8", "Cache-Control": "no-store"}, body


def redirect(location):
    def handler(_request):
        return HTTPStatus.FOUND, {"Location": location}, b""

    return handler


def signed_in_user(request):
    try:
        cookie = SimpleCookie(request.headers.get("Cookie") or "")
    except CookieError:
        return None
    token = cookie.get(SESSION_COOKIE)
    with sessions_lock:
        return sessions.get(token.value) if token else None


def session(request):
    # The login page asks once it has been drawn.
    user = signed_in_user(request)
    if user is None:
        return json_response(HTTPStatus.OK, {"autenticado": False})
    return json_response(HTTPStatus.OK, {"autenticado": True, "usuario": user})


def login(request):
    try:
        form = json.loads(request.body or b"{}")
    except json.JSONDecodeError:
        return json_response(HTTPStatus.BAD_REQUEST, {"erro": "Requisição inválida."})
    user = str(form.get("usuario", "")).strip()
    password = str(form.get("senha", ""))
    if DEMO_USERS.get(user) == password:
        token = secrets.token_urlsafe(24)
        with sessions_lock:
            sessions[token] = user
        # "Lembrar-me" keeps the session for a day, across restarts of the
        # browser; without it the cookie lasts as long as the browser runs.
        cookie = f"{SESSION_COOKIE}={token}; Path=/; HttpOnly; SameSite=Lax"
        if form.get("lembrar") is True:
            cookie += f"; Max-Age={REMEMBER_SECONDS}"
        status, headers, body = json_response(HTTPStatus.OK, {"autenticado": True, "usuario": user})
        headers["Set-Cookie"] = cookie
        return status, headers, body
    return json_response(HTTPStatus.UNAUTHORIZED, {"erro": "Usuário ou senha inválidos."})


def demo_package():
    """The demonstration package: a zip archive with one text file."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("LEIA-ME.txt", f"ERP Tirvon+ {OFFERED_VERSION}: demonstration package; it installs nothing.\n")
    return buffer.getvalue()


def sign_with_dev_key(package):
    """The package's minisign signature file, made by the minisign tool."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "package.zip"
        path.write_bytes(package)
        subprocess.run(["minisign", "-S", "-s", str(DEV_SECRET_KEY), "-m", str(path),
                        "-t", f"version:{OFFERED_VERSION} ERP Tirvon+ demo package"],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        return (pathlib.Path(folder) / "package.zip.minisig").read_bytes()


def update_routes():
    """The manifest and the package, both answered from memory."""
    package = demo_package()
    signature = base64.b64encode(sign_with_dev_key(package)).decode("ascii")

    def manifest(request):
        # The package's URL is absolute, on the address the application used.
        host = request.headers.get("Host") or "127.0.0.1"
        entry = {"url": f"http://{host}{PACKAGE_PATH}", "signature": signature}
        return json_response(HTTPStatus.OK, {
            "version": OFFERED_VERSION,
            "notes": RELEASE_NOTES,
            "pub_date": "2026-12-01T12:00:00Z",
            "platforms": {"windows-x86_64": entry, "linux-x86_64": entry},
        })

    def package_file(_request):
        return HTTPStatus.OK, {"Content-Type": "application/zip", "Cache-Control": "no-store"}, package

    return {("GET", MANIFEST_PATH): manifest, ("GET", PACKAGE_PATH): package_file}


ROUTES = {
    ("GET", "/"): redirect("/login"),
    ("GET", "/login"): static_file("login.html", "text/html"),
    ("GET", "/assets/login.css"): static_file("login.css", "text/css"),
    ("GET", "/assets/login.js"): static_file("login.js", "application/javascript"),
    ("GET", "/assets/logo.svg"): static_file("logo.svg", "image/svg+xml"),
    ("GET", "/api/sessao"): session,
    ("POST", "/api/login"): login,
}


class Request:
    def __init__(self, method, path, headers, body):
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body


class Handler(BaseHTTPRequestHandler):
    server_version = "ErpDemo/1.0"
    protocol_version = "HTTP/1.1"

    def handle_any(self, method):
        path = urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        # A HEAD request is answered like the GET of the same path, without the body.
        route = ROUTES.get(("GET" if method == "HEAD" else method, path))
        if route is None:
            known_path = any(p == path for (_, p) in ROUTES)
            status = HTTPStatus.METHOD_NOT_ALLOWED if known_path else HTTPStatus.NOT_FOUND
            headers, payload = {"Content-Type": "text/plain; charset=utf-8"}, status.phrase.encode()
        else:
            status, headers, payload = route(Request(method, path, self.headers, body))
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if status != HTTPStatus.NO_CONTENT:  # which has no body, nor a length of one
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if method != "HEAD":
            self.wfile.write(payload)
        print(f"{method} {path} {int(status)}", flush=True)

    def do_GET(self):
        self.handle_any("GET")

    def do_HEAD(self):
        self.handle_any("HEAD")

    def do_POST(self):
        self.handle_any("POST")

    def log_message(self, format, *args):
        # One line per request goes to standard output instead (handle_any).
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="port to listen on (default: any free port)")
    parser.add_argument("--no-update", action="store_true", help="offer no release (the manifest is 204 No Content)")
    args = parser.parse_args()
    if args.no_update:
        ROUTES[("GET", MANIFEST_PATH)] = lambda _request: (HTTPStatus.NO_CONTENT, {"Cache-Control": "no-store"}, b"")
    else:
        ROUTES.update(update_routes())
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
