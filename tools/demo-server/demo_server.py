#!/usr/bin/env python3
"""Demo ERP server for running and testing the desktop application on one machine.

Listens on loopback only, on a port chosen at start (or --port), and prints
the port as the first line of standard output. After that it prints one line
per request, "<METHOD> <path> <status>", so scripts and tests can follow what
the application's window asked for.

Routes live in ROUTES: a (method, path) pair mapped to a handler that returns
(status, headers, body). The update manifest and packages join the same way.
"""

import argparse
import json
import mimetypes
import pathlib
import secrets
import sys
import threading
from http.cookies import CookieError, SimpleCookie
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

SITE = pathlib.Path(__file__).resolve().parent / "site"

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
    args = parser.parse_args()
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
