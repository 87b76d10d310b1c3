#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Serves the web page (build/web) on localhost, with the headers that make
it cross-origin isolated: the page shares memory with its worker and its
audio worklet, which browsers allow only then. Only regular files inside the
folder are served (a link that leads out of it, a device or a FIFO is not
found), a folder only by its index.html and never listed; text and
WebAssembly go gzip-compressed to a browser that takes it.

    scripts/serve-web.py [DIRECTORY] [PORT]     default build/web, 8080; 0 picks one
The address is printed on the first line."""
import gzip
import http.server
import os
import stat
import sys
import threading
import urllib.parse

TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.json': 'application/json',
         '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
         '.svg': 'image/svg+xml', '.VSL': 'application/octet-stream', '.vsl': 'application/octet-stream'}
COMPRESSED = {'.html', '.js', '.json', '.wasm', '.webmanifest', '.svg'}


class Handler(http.server.BaseHTTPRequestHandler):
    root = ''
    # (path, size, mtime) -> gzip bytes: the page's files change only on a build.
    gzipped = {}
    gzipped_lock = threading.Lock()

    def do_GET(self):
        self.respond(with_body=True)

    def do_HEAD(self):
        self.respond(with_body=False)

    def respond(self, with_body):
        path = self.regular_file()
        if path is None:
            self.send_error(404)
            return
        try:
            # Not blocking on a FIFO, not following a link put there since.
            descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)
        except OSError:
            self.send_error(404)
            return
        with os.fdopen(descriptor, 'rb') as f:
            info = os.fstat(f.fileno())
            if not stat.S_ISREG(info.st_mode):
                self.send_error(404)
                return
            body = f.read()
        extension = os.path.splitext(path)[1]
        encoding = None
        if extension in COMPRESSED and 'gzip' in self.headers.get('Accept-Encoding', ''):
            body, encoding = self.compressed(path, info, body), 'gzip'
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(extension, 'application/octet-stream'))
        self.send_header('Content-Length', str(len(body)))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        if extension in COMPRESSED:
            self.send_header('Vary', 'Accept-Encoding')
        self.end_headers()
        if with_body:
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the browser went on to another page

    # The regular file the request names inside the root, following links
    # only while they stay inside it; None for anything else.
    def regular_file(self):
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if '\0' in name:
            return None
        path = os.path.realpath(os.path.join(self.root, name.lstrip('/')))
        if path != self.root and not path.startswith(self.root + os.sep):
            return None
        if os.path.isdir(path):
            path = os.path.realpath(os.path.join(path, 'index.html'))
            if not path.startswith(self.root + os.sep):
                return None
        try:
            return path if stat.S_ISREG(os.stat(path).st_mode) else None
        except OSError:
            return None

    def compressed(self, path, info, body):
        key = (path, info.st_size, info.st_mtime_ns)
        with self.gzipped_lock:
            if key not in self.gzipped:
                self.gzipped[key] = gzip.compress(body, 9, mtime=0)
            return self.gzipped[key]

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else 'build/web'
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    Handler.root = os.path.realpath(directory)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
    print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
