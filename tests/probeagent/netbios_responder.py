#!/usr/bin/env python3
"""A NETBIOS name service stand-in for tests, run inside a network namespace
of the test's own: it listens on port 137 (of 127.0.0.1 unless told), records each query (hex, one
per line) and answers with a given datagram carrying the query's id."""
import argparse
import os
import select
import socket
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--record", required=True, help="file to append each query to, as hex")
    p.add_argument("--reply-hex", required=True, help="the answer; its first two bytes become the query's id")
    p.add_argument("--from-port", type=int, default=0, help="answer from this port instead of 137")
    p.add_argument("--ready", required=True, help="file made once the socket is bound")
    p.add_argument("--bind", default="127.0.0.1", help="the address to listen on")
    a = p.parse_args()

    reply = bytes.fromhex(a.reply_hex)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((a.bind, 137))
    out = s
    if a.from_port:
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        out.bind((a.bind, a.from_port))
    open(a.ready, "w").close()
    parent = os.getppid()
    # Ends with the program that started it (its parent changes when that one exits).
    while os.getppid() == parent:
        ready, _, _ = select.select([s], [], [], 0.2)
        if not ready:
            continue
        query, sender = s.recvfrom(2048)
        with open(a.record, "a") as f:
            f.write(query.hex() + "\n")
        out.sendto(query[:2] + reply[2:], sender)
    return 0


if __name__ == "__main__":
    sys.exit(main())
