"""A server on loopback that answers every request with a hostile answer:
"huge", a multistatus that goes on for 500 MiB; "bomb", a gzip-compressed
answer of 1.5 MiB that unpacks to 1.5 GiB. It writes its port to the file
given by --ready once it listens."""
import argparse
import http.server
import os
import struct
import zlib

MIB = 1 << 20


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready", required=True)
    parser.add_argument("--mode", choices=("huge", "bomb"), required=True)
    args = parser.parse_args()

    card = (b"<d:response><d:href>/anna/contacts/%08d.vcf</d:href><d:propstat><d:prop>"
            b"<d:getetag>\"1\"</d:getetag><c:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n"
            b"END:VCARD\r\n</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
            b"</d:response>\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        # Without a length the answer ends when the connection closes.
        protocol_version = "HTTP/1.0"

        def log_message(self, *unused):
            pass

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            self.send_response(207)
            self.send_header("Content-Type", "application/xml; charset=utf-8")
            if args.mode == "bomb":
                self.send_header("Content-Encoding", "gzip")
            self.end_headers()
            try:
                if args.mode == "huge":
                    self.huge()
                else:
                    self.bomb()
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client stopped reading, as it should

        def huge(self):
            self.wfile.write(b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" '
                             b'xmlns:c="urn:ietf:params:xml:ns:carddav">\n')
            block = b"".join(card % i for i in range(MIB // len(card)))
            for _ in range(500):
                self.wfile.write(block)
            self.wfile.write(b"<d:sync-token>1</d:sync-token></d:multistatus>\n")

        def bomb(self):
            # One MiB of zeros packed once; after a full flush each further
            # MiB packs to the same bytes, so the stream is that piece repeated.
            zeros = bytes(MIB)
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            piece = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
            self.wfile.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff")
            crc = 0
            for _ in range(1536):
                self.wfile.write(piece)
                crc = zlib.crc32(zeros, crc)
            self.wfile.write(zlib.compressobj(9, zlib.DEFLATED, -15).flush())
            self.wfile.write(struct.pack("<II", crc, (1536 * MIB) & 0xFFFFFFFF))

        do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = answer

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(args.ready + ".tmp", "w") as ready:
        ready.write(str(server.server_address[1]))
    os.rename(args.ready + ".tmp", args.ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
