#!/usr/bin/env python3
"""An RFC 3161 time-stamp server on the loopback address, for checking the
signing step without the network: each POSTed time-stamp query is answered by
`openssl ts -reply` with the given TSA certificate and key.

  timestamp-server.py CONFIG CERT KEY PORT_FILE

It listens on 127.0.0.1 at a free port, which it writes to PORT_FILE, and
stops by itself after 20 requests or 10 minutes, whichever comes first.
"""
import http.server
import subprocess
import sys
import tempfile
import time

MAX_REQUESTS = 20
LIFETIME_SECONDS = 600


class TimeStampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.server.served += 1
        config, cert, key = self.server.tsa
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.NamedTemporaryFile() as query_file, tempfile.NamedTemporaryFile() as reply_file:
            query_file.write(query)
            query_file.flush()
            result = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file.name,
                 "-signer", cert, "-inkey", key, "-out", reply_file.name],
                capture_output=True)
            reply = reply_file.read()
        if result.returncode != 0 or not reply:
            sys.stderr.write(result.stderr.decode(errors="replace"))
            self.send_error(500, "openssl ts -reply failed")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    config, cert, key, port_file = sys.argv[1:5]
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampHandler)
    server.tsa = (config, cert, key)
    server.served = 0
    server.timeout = 5  # handle_request() returns after it, to check the deadline
    with open(port_file, "w") as out:
        out.write(f"{server.server_address[1]}\n")
    deadline = time.monotonic() + LIFETIME_SECONDS
    while server.served < MAX_REQUESTS and time.monotonic() < deadline:
        server.handle_request()
    server.server_close()


if __name__ == "__main__":
    main()
