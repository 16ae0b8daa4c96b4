#!/usr/bin/env python3
"""A small HTTPS server for the online tests: the answers a real service gives, and the ones it
should never give (stalls, redirects to plain HTTP, a host that never answers).

    scripted_server.py --cert server.pem --key server.key --files DIR
                       [--other-cert other.pem --other-key other.key]
                       [--wrong-name-cert c.pem --wrong-name-key c.key]
                       [--expired-cert c.pem --expired-key c.key]

Listens on free ports of 127.0.0.1 and prints one line once ready:

    PORTS <https> <other-https or 0> <silent> <wrong-name or 0> <expired or 0>

"other-https", "wrong-name" and "expired" serve the same answers with those certificates;
"silent" accepts connections and never says a word. The server ends when its standard input
closes, so it never outlives the test that started it.

    POST /envslist.php          the file envslist.txt from --files, or a catalogue of two entries
    POST /echo                  "<User-Agent>\\n<request body>"
    POST to any other path      answered as GET
    GET|HEAD /official/NAME     the file NAME from --files, with Content-Length; 404 if missing
    GET|HEAD /redirect/NAME     302 to /official/NAME (with a Content-Length of its own)
    GET /to-http                302 to a plain http:// address
    GET /stall                  announces 1 MiB, sends 64 KiB, then nothing
    GET /slow                   announces 100 MiB, sends 16 KiB every 50 ms
    GET /official/stall.env     as /stall
    GET /official/moved.env     302 to /official/big.env
    GET /official/insecure.env  302 to a plain http:// address
    GET /official/steady.env    as /slow
    GET /drip                   announces 100 bytes, sends one every 1.5 s

Packages cut short or damaged on the way, each made of the file big.env from --files:

    GET /official/short.env     announces big.env's size, sends all but its last 4096 bytes
    GET /official/half.env      announces and sends the first half of big.env
    GET /official/nolength.env  no Content-Length, the first half; a HEAD announces all of it
    GET /official/magic.env     the four bytes of a package's magic and nothing else
    GET /official/lower.env     big.env, its header named "content-length", paced as below
    GET /official/slowNAME.env  the file slowNAME.env, 32 KiB every 50 ms

Those that end early close the connection cleanly (TLS close_notify), as a proxy that believes
the answer is over would.
"""
import argparse
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CATALOGUE = b"a.env++2048\\b.env++10\\"
CHUNK = 256 * 1024
PACED = 32 * 1024


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = "."

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=(), send_body=True):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path == "/envslist.php":
            listed = os.path.join(self.files, "envslist.txt")
            catalogue = CATALOGUE
            if os.path.isfile(listed):
                with open(listed, "rb") as f:
                    catalogue = f.read()
            self.answer(200, catalogue, [("Content-Type", "text/plain")])
        elif self.path == "/echo":
            agent = self.headers.get("User-Agent", "").encode()
            self.answer(200, agent + b"\n" + body)
        else:
            self.get(send_body=True)

    def do_HEAD(self):
        self.get(send_body=False)

    def do_GET(self):
        self.get(send_body=True)

    def get(self, send_body):
        path = self.path
        if path == "/official/stall.env":
            path = "/stall"
        elif path == "/official/moved.env":
            path = "/redirect/big.env"
        elif path == "/official/insecure.env":
            path = "/to-http"
        elif path == "/official/steady.env":
            path = "/slow"
        damaged = self.damaged(path[len("/official/"):], send_body) if path.startswith(
            "/official/") else False
        if damaged:
            return
        if path.startswith("/official/slow"):
            self.send_file(path[len("/official/"):], send_body, paced=True)
        elif path.startswith("/official/"):
            self.send_file(path[len("/official/"):], send_body)
        elif path.startswith("/redirect/"):
            target = "/official/" + path[len("/redirect/"):]
            self.answer(302, b"", [("Location", target)], send_body)
        elif path == "/to-http":
            port = self.server.server_address[1]
            self.answer(302, b"", [("Location", f"http://127.0.0.1:{port}/official/x")], send_body)
        elif path == "/stall":
            self.trickle(1 << 20, 64 * 1024, once=True)
        elif path == "/slow":
            self.trickle(100 << 20, 16 * 1024, once=False)
        elif path == "/drip":
            self.trickle(100, 1, once=False, every=1.5)
        else:
            self.answer(404, b"no such page", send_body=send_body)

    def send_file(self, name, send_body, paced=False, length_name="Content-Length"):
        file = os.path.join(self.files, name)
        if "/" in name or name.startswith(".") or not os.path.isfile(file):
            self.answer(404, b"no such file", send_body=send_body)
            return
        self.send_response(200)
        self.send_header(length_name, str(os.path.getsize(file)))
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        if send_body:
            with open(file, "rb") as f:
                while chunk := f.read(PACED if paced else CHUNK):
                    self.wfile.write(chunk)
                    if paced:
                        self.wfile.flush()
                        time.sleep(0.05)

    def damaged(self, name, send_body):
        """Answers the damaged packages; False for any other name."""
        if name not in ("short.env", "half.env", "nolength.env", "magic.env", "lower.env"):
            return False
        if name == "lower.env":
            self.send_file("big.env", send_body, paced=True, length_name="content-length")
            return True
        with open(os.path.join(self.files, "big.env"), "rb") as f:
            whole = f.read()
        body, announced = {
            "short.env": (whole[:-4096], len(whole)),
            "half.env": (whole[:len(whole) // 2], len(whole) // 2),
            "nolength.env": (whole[:len(whole) // 2], None if send_body else len(whole)),
            "magic.env": (b"2zlp", 4),
        }[name]
        self.send_response(200)
        if announced is not None:
            self.send_header("Content-Length", str(announced))
        self.send_header("Connection", "close")
        self.end_headers()
        if send_body:
            self.wfile.write(body)
            self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.unwrap()
        except (OSError, ValueError):
            pass
        return True

    def trickle(self, announced, piece, once, every=0.05):
        self.send_response(200)
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        data = b"s" * piece
        sent = 0
        deadline = time.monotonic() + 120
        while sent < announced and time.monotonic() < deadline:
            if sent == 0 or not once:
                self.wfile.write(data)
                self.wfile.flush()
                sent += piece
            time.sleep(every)
        self.close_connection = True


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, cert, key):
        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake happens in the request's own thread, so a client that never finishes it
        # cannot hold up the others.
        self.socket = context.wrap_socket(self.socket, server_side=True,
                                          do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        pass  # clients hang up on purpose: aborts, refused certificates


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--other-cert")
    parser.add_argument("--other-key")
    parser.add_argument("--wrong-name-cert")
    parser.add_argument("--wrong-name-key")
    parser.add_argument("--expired-cert")
    parser.add_argument("--expired-key")
    args = parser.parse_args()
    Handler.files = args.files

    port = serve(TlsServer(args.cert, args.key))
    other = serve(TlsServer(args.other_cert, args.other_key)) if args.other_cert else 0
    wrong_name = serve(TlsServer(args.wrong_name_cert, args.wrong_name_key)) \
        if args.wrong_name_cert else 0
    expired = serve(TlsServer(args.expired_cert, args.expired_key)) if args.expired_cert else 0
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)

    print(f"PORTS {port} {other} {silent.getsockname()[1]} {wrong_name} {expired}", flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
