"""A loopback HTTP server for the transfer benchmarks, fast enough not to be what is measured.

Every GET answers 200 with the body file (application/pdf, exact Content-Length) sent by the kernel (sendfile),
only its first N bytes for a query "bytes=N";
every POST reads its whole body, drops it and answers 201 with a session id.
    body_server.py <body file> <port file>     writes the chosen port to <port file> once it listens
"""

import http.server
import os
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    body_path = ""

    def do_GET(self):
        size = os.path.getsize(self.body_path)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if "bytes" in query:
            size = min(size, int(query["bytes"][0]))
        self.send_response(200)
        self.send_header("Content-Type", "application/pdf")
        self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        with open(self.body_path, "rb") as body:
            self.connection.sendfile(body, 0, size)
        self.close_connection = True

    def do_POST(self):
        remaining = int(self.headers.get("Content-Length", "0"))
        while remaining > 0:
            chunk = self.rfile.read(min(remaining, 1 << 20))
            if not chunk:
                break
            remaining -= len(chunk)
        answer = b'{"session_id":"bench"}'
        self.send_response(201)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(answer)
        self.close_connection = True

    def log_message(self, *args):
        pass


def main():
    Handler.body_path = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[2] + ".tmp", "w") as port_file:
        port_file.write(str(server.server_address[1]))
    os.rename(sys.argv[2] + ".tmp", sys.argv[2])
    server.serve_forever()


if __name__ == "__main__":
    main()
