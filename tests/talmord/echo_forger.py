"""A liar for the ping tests, run inside the network namespace of the
talmord under test: it answers every echo request sent to TARGET with an
echo reply of the same id and sequence that comes from FORGED (another
address of the namespace) instead, as a host speaking up for a silent one
would. It creates the file READY once it listens, and prints a line
"forged SEQUENCE" for each reply it sent.

usage: echo_forger.py TARGET FORGED READY
"""
import ctypes
import signal
import socket
import struct
import sys

ECHO_REPLY, ECHO_REQUEST = 0, 8
PR_SET_PDEATHSIG = 1


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def main():
    target, forged, ready = sys.argv[1:4]
    # It ends with the talmord beside it (its parent once the shell execs
    # it), as nothing else stops it: it would outlive the test, holding its
    # namespace.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    # A raw ICMP socket sees every ICMP packet the namespace receives; the
    # one that sends is bound to the forged address, which makes it the
    # source of what it sends (and the only destination it would read).
    listener = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    sender = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    sender.bind((forged, 0))
    open(ready, "w").close()
    while True:
        packet, (asker, _) = listener.recvfrom(65535)
        icmp = packet[(packet[0] & 0x0F) * 4 :]
        if len(icmp) < 8 or icmp[0] != ECHO_REQUEST or socket.inet_ntoa(packet[16:20]) != target:
            continue
        reply = bytearray(bytes([ECHO_REPLY, 0, 0, 0]) + icmp[4:])
        struct.pack_into("!H", reply, 2, checksum(bytes(reply)))
        sender.sendto(bytes(reply), (asker, 0))
        print("forged %d" % struct.unpack("!H", icmp[6:8])[0], flush=True)


if __name__ == "__main__":
    main()
