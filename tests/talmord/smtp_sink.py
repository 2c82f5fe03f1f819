"""An SMTP sink for the mail tests: aiosmtpd on 127.0.0.1:PORT that keeps
every mail it takes as OUTDIR/mail-N.eml (the message as it arrived) and
OUTDIR/mail-N.env (the envelope sender, then one recipient a line).
Logins are offered without TLS; "monitor" with the password "letmein" is
accepted and shows as a "login: monitor" line. Each connection shows in the log as a "Peer:" line after "ready".
Recipients whose local part is "refused" get a 550 with a text of its own,
so that a test can see the server's words in the error reply.

usage: smtp_sink.py PORT OUTDIR
"""
import logging
import os
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Sink:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0] == "refused":
            return "550 5.1.1 refused is not a mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, "mail-%d" % self.count)
        with open(base + ".env.tmp", "w") as f:
            f.write(envelope.mail_from + "\n")
            for to in envelope.rcpt_tos:
                f.write(to + "\n")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        # The test waits for the .eml file: it appears whole, after the envelope.
        os.rename(base + ".env.tmp", base + ".env")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    if (isinstance(auth_data, LoginPassword) and auth_data.login == b"monitor"
            and auth_data.password == b"letmein"):
        print("login: monitor", flush=True)
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


def main():
    port, outdir = int(sys.argv[1]), sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    logging.basicConfig(stream=sys.stdout, level=logging.INFO, format="%(message)s")
    controller = Controller(Sink(outdir), hostname="127.0.0.1", port=port,
                            authenticator=authenticate, auth_require_tls=False)
    controller.start()
    print("ready", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
