#!/usr/bin/python3
"""Serves the built page on 127.0.0.1, each file as its precompressed
twin (NAME.br, NAME.gz, made by scripts/web) when the browser takes that
encoding, with the type of the file itself.

    tools/web/serve.py FOLDER [PORT]

PORT 0 picks a free one. The first line on stdout names the address.
"""
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}
# Best first: what a twin's suffix is and how its encoding is named.
ENCODINGS = [(".br", "br"), (".gz", "gzip")]


def accepted(header):
    """The encodings an Accept-Encoding header takes (q=0 refuses)."""
    taken = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = params.strip()
        if q.startswith("q=") and float(q[2:] or 0) == 0:
            continue
        taken.add(name.strip().lower())
    return taken


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = urllib.parse.urlsplit(self.path).path
        name = urllib.parse.unquote(path).lstrip("/") or "index.html"
        root = os.path.realpath(self.directory)
        file = os.path.realpath(os.path.join(root, name))
        if not file.startswith(root + os.sep) or not os.path.isfile(file):
            self.send_error(404)
            return None
        taken = accepted(self.headers.get("Accept-Encoding"))
        chosen, encoding = file, None
        for suffix, code in ENCODINGS:
            if code in taken and os.path.isfile(file + suffix):
                chosen, encoding = file + suffix, code
                break
        body = open(chosen, "rb")
        size = os.fstat(body.fileno()).st_size
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(file)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        # Cross-origin isolated: the page's clock is then as fine as the
        # browser has (Firefox's is whole milliseconds otherwise, too
        # coarse to pace 41 passes a second). The page loads nothing from
        # elsewhere.
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        # Checked again on every load, so a new build shows at once.
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return body

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: tools/web/serve.py FOLDER [PORT]")
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000

    def handler(*args, **kwargs):
        return Handler(*args, directory=folder, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
