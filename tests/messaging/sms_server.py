"""An HTTPS peer standing in for the SMS provider in the messaging tests.

Listens on 127.0.0.1 at a free port and writes that port to --ready once it
listens. Appends every request's path and query, as received, to --out (one
JSON line each). Answers from --answers, a JSON object that maps a "to"
value to a list of answers given in turn (the last one repeats); an answer is
{"status": 200, "body": "...", "headers": {...}}, or {"hang": true} for one
that never comes. Numbers not listed get a result of 1.
"""

import argparse
import json
import os
import signal
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ACCEPTED = {"status": 200, "body": "<?xml version=\"1.0\"?><response><result>1</result></response>"}


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--answers", help="JSON file of answers by number")
    return parser.parse_args()


def make_handler(args, answers):
    lock = threading.Lock()
    served = {}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            query = urllib.parse.urlsplit(self.path).query
            pairs = urllib.parse.parse_qs(query, keep_blank_values=True)
            number = pairs.get("to", [""])[0]
            with lock:
                with open(args.out, "a", encoding="utf-8") as out:
                    out.write(json.dumps({"path": self.path, "host": self.headers.get("Host", "")}) + "\n")
                turn = served.get(number, 0)
                served[number] = turn + 1
            replies = answers.get(number, [ACCEPTED])
            reply = replies[min(turn, len(replies) - 1)]
            if reply.get("hang"):
                time.sleep(3600)
            body = reply.get("body", "").encode("utf-8")
            self.send_response(reply.get("status", 200))
            for name, value in reply.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    return Handler


def main():
    args = parse_args()
    answers = {}
    if args.answers:
        with open(args.answers, encoding="utf-8") as source:
            answers = json.load(source)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args, answers))
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *unused: threading.Thread(target=server.shutdown).start())
    with open(args.ready + ".tmp", "w") as ready:
        ready.write(str(server.server_address[1]))
    os.rename(args.ready + ".tmp", args.ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
