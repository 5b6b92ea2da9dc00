#!/usr/bin/python3
"""A local SMTP server for the e-mail test (Debian's python3-aiosmtpd).

smtp_server.py DIR USER PASSWORD [--starttls CERT KEY]
Listens on a free loopback port, prints the port on the first line of standard output, then
accepts logins of USER/PASSWORD only and writes each message it accepts to DIR/N.eml.
Every login tried is written to DIR/logins.txt (the user name) and every recipient given
(RCPT TO) to DIR/rcpt.txt, one a line, whether a message follows or not.
Runs until standard input closes.
"""
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Keep:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def log(self, name, text):
        with open(os.path.join(self.folder, name), "ab") as f:
            f.write(text + b"\n")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.log("rcpt.txt", address.encode())
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%d.eml" % self.count)
        with open(path, "wb") as f:
            f.write(b"X-Envelope-From: " + envelope.mail_from.encode() + b"\r\n")
            f.write(b"X-Envelope-To: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            f.write(envelope.original_content)
        return "250 OK"


def main():
    folder, user, password = sys.argv[1], sys.argv[2], sys.argv[3]

    keep = Keep(folder)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword):
            keep.log("logins.txt", auth_data.login)
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
            and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False)

    tls = None
    if len(sys.argv) > 4 and sys.argv[4] == "--starttls":
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(sys.argv[5], sys.argv[6])
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(keep, hostname="127.0.0.1", port=port, authenticator=authenticator,
                            auth_required=True, auth_require_tls=tls is not None, tls_context=tls,
                            require_starttls=tls is not None)
    controller.start()
    print(port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
