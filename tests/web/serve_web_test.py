#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""scripts/serve-web.py serves the regular files inside its folder and
nothing else: no link out of it, no device or FIFO, no directory listing;
text and WebAssembly gzip-compressed when the browser takes it, with the
cross-origin isolation headers on every answer.
    serve_web_test.py SOURCE_DIR"""
import gzip
import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

source_dir = sys.argv[1]
failures = 0


def check(ok, text):
    global failures
    print(('ok: ' if ok else 'FAIL: ') + text)
    failures += 0 if ok else 1


def get(address, name, gzip_ok=False):
    request = urllib.request.Request(address + name, headers={'Accept-Encoding': 'gzip'} if gzip_ok else {})
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, dict(response.headers), response.read()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), b''


with tempfile.TemporaryDirectory() as work:
    root, outside = os.path.join(work, 'page'), os.path.join(work, 'secret.txt')
    os.makedirs(os.path.join(root, 'songs'))
    os.makedirs(os.path.join(root, 'empty'))
    script = b'console.log("the page");\n' * 200
    with open(os.path.join(root, 'index.html'), 'wb') as f:
        f.write(b'<!DOCTYPE html><title>page</title>')
    with open(os.path.join(root, 'page.js'), 'wb') as f:
        f.write(script)
    with open(os.path.join(root, 'songs', 'A.VSL'), 'wb') as f:
        f.write(b'song bytes')
    with open(outside, 'wb') as f:
        f.write(b'not to be served')
    os.symlink(outside, os.path.join(root, 'out.txt'))
    os.symlink(work, os.path.join(root, 'up'))
    os.symlink('page.js', os.path.join(root, 'inside.js'))
    os.mkfifo(os.path.join(root, 'fifo.js'))

    server = subprocess.Popen([os.path.join(source_dir, 'scripts/serve-web.py'), root, '0'], stdout=subprocess.PIPE,
                              text=True)
    try:
        address = server.stdout.readline().strip()
        cases = [
            ('index.html', 200, b'<!DOCTYPE html><title>page</title>', 'a file in the folder'),
            ('', 200, b'<!DOCTYPE html><title>page</title>', 'the folder by its index.html'),
            ('songs/A.VSL', 200, b'song bytes', 'a file in a subfolder'),
            ('inside.js', 200, script, 'a link to a file inside the folder'),
            ('out.txt', 404, b'', 'a link to a file outside the folder'),
            ('up/secret.txt', 404, b'', 'a file through a link to a folder outside'),
            ('../secret.txt', 404, b'', 'a path up out of the folder'),
            ('%2e%2e/secret.txt', 404, b'', 'a path up out of the folder, escaped'),
            ('songs/', 404, b'', 'a folder without index.html (no listing)'),
            ('empty', 404, b'', 'an empty folder (no listing)'),
            ('fifo.js', 404, b'', 'a FIFO'),
            ('missing.js', 404, b'', 'a missing file'),
        ]
        for name, status, body, what in cases:
            got_status, headers, got_body = get(address, name)
            isolated = headers.get('Cross-Origin-Opener-Policy') == 'same-origin' and \
                headers.get('Cross-Origin-Embedder-Policy') == 'require-corp'
            check(got_status == status and got_body == body and isolated,
                  f'{what} ({name or "/"}): {got_status}, {len(got_body)} bytes' +
                  ('' if isolated else ', without the isolation headers'))

        status, headers, body = get(address, 'page.js', gzip_ok=True)
        check(status == 200 and headers.get('Content-Encoding') == 'gzip' and gzip.decompress(body) == script and
              len(body) < len(script) // 10, f'a script gzip-compressed when asked: {len(script)} bytes as {len(body)}')
        status, headers, body = get(address, 'songs/A.VSL', gzip_ok=True)
        check('Content-Encoding' not in headers and body == b'song bytes', 'a song sent as it is')
    finally:
        server.kill()
        server.wait()

print('serve-web: all passed' if failures == 0 else f'serve-web: {failures} failed')
sys.exit(1 if failures else 0)
