"""Forwards every request to a server on loopback, but once the cards asked
for by addressbook-multiget reports would pass --cards, it stops answering
that report, as a slow server does, and makes the file --stalled; the
requests after it are forwarded again."""
import argparse
import http.client
import http.server
import os
import re
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready", required=True)
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--cards", type=int, required=True)
    parser.add_argument("--stalled", required=True)
    args = parser.parse_args()
    lock = threading.Lock()
    state = {"served": 0, "stalled": False}
    never = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def stalls(self, body):
            if self.command != "REPORT" or b"addressbook-multiget" not in body:
                return False
            asked = len(re.findall(rb"<(?:\w+:)?href>", body))
            with lock:
                if state["stalled"] or state["served"] + asked <= args.cards:
                    state["served"] += asked
                    return False
                state["stalled"] = True
            open(args.stalled, "w").close()
            return True

        def forward(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            if self.stalls(body):
                # No answer until the client gives up; bounded, so the proxy ends by itself.
                never.wait(120)
                self.close_connection = True
                return
            try:
                connection = http.client.HTTPConnection("127.0.0.1", args.target)
                headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
                connection.request(self.command, self.path, body=body, headers=headers)
                reply = connection.getresponse()
                data = reply.read()
                self.send_response(reply.status)
                for key, value in reply.getheaders():
                    if key.lower() not in ("content-length", "connection", "transfer-encoding", "server", "date"):
                        self.send_header(key, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            except ConnectionError:
                # The client gave up on its side.
                self.close_connection = True

        do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_MKCOL = do_OPTIONS = forward

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(args.ready + ".tmp", "w") as ready:
        ready.write(str(server.server_address[1]))
    os.rename(args.ready + ".tmp", args.ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
