#!/usr/bin/env python3
"""The syslog benchmark's reference: a plain Python receiver.

Binds a UDP socket on 127.0.0.1 (a free high port) for datagrams and one for
questions, prints both ports on one line, then for every datagram builds the
text a rule sees ("a.b.c.d: " and the bytes) and searches it with each
pattern given, compiled once by Python's own re. A datagram "count" on the
question socket is answered with "<datagrams handled> <patterns matched>";
"quit" ends the receiver.

usage: syslog_receiver.py PATTERN...
"""
import re
import select
import socket
import sys


def main(patterns):
    compiled = [re.compile(p.encode()) for p in patterns]
    data = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    data.bind(("127.0.0.1", 0))
    data.setblocking(False)
    questions = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    questions.bind(("127.0.0.1", 0))
    print(data.getsockname()[1], questions.getsockname()[1], flush=True)
    handled = matched = 0
    while True:
        ready, _, _ = select.select([data, questions], [], [])
        if data in ready:
            for _ in range(64):
                try:
                    datagram, (host, _port) = data.recvfrom(4096)
                except BlockingIOError:
                    break
                if not datagram:
                    continue
                text = host.encode() + b": " + datagram
                handled += 1
                for pattern in compiled:
                    if pattern.search(text):
                        matched += 1
        if questions in ready:
            question, sender = questions.recvfrom(64)
            if question == b"quit":
                return 0
            questions.sendto(b"%d %d" % (handled, matched), sender)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
