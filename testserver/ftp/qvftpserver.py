#!/usr/bin/python3
"""The file server of the local test service: plain FTP (pyftpdlib) on 127.0.0.1.

One account, "qvsuser", read-only over the root folder. Its password is read from the password
file, or generated there (mode 0600) when the file is missing; it is never printed or logged.

Faults are read from <state>/ftp-faults before every download, one rule a line:
    throttle=<bytes per second>   send slowly
    drop=<bytes>                  close the data connection after that many bytes (426)
    match=<text>                  the rule applies only to paths containing the text
Every download and failed login is appended to <state>/ftp.log ("RETR /path", "LOGIN-FAILED user").

Usage: qvftpserver.py --root DIR --state-dir DIR [--port N] [--ports-file F] [--password-file F]
Port 0 takes a free port; "READY ftp=<port>" goes to stdout and, when given, the ports file.
"""

import argparse
import os
import secrets
import string
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

USER = "qvsuser"


def read_or_make_password(path):
    try:
        with open(path, "r", encoding="ascii") as f:
            pw = f.read().strip()
            if pw:
                return pw
    except FileNotFoundError:
        pass
    # Three letters, three digits, three letters, as the deployed account's form.
    letters = string.ascii_letters
    pw = ("".join(secrets.choice(letters) for _ in range(3)) +
          "".join(secrets.choice(string.digits) for _ in range(3)) +
          "".join(secrets.choice(letters) for _ in range(3)))
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w", encoding="ascii") as f:
        f.write(pw + "\n")
    return pw


def read_faults(state_dir):
    rules = []
    try:
        with open(os.path.join(state_dir, "ftp-faults"), "r", encoding="utf-8") as f:
            for line in f:
                rule = {}
                for word in line.split():
                    key, _, value = word.partition("=")
                    rule[key] = value
                if rule:
                    rules.append(rule)
    except FileNotFoundError:
        pass
    return rules


def append_log(state_dir, line):
    with open(os.path.join(state_dir, "ftp.log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


class FaultDTPHandler(ThrottledDTPHandler):
    """Data channel that applies the fault rule of the download it carries. In passive mode the
    channel may open before or after the RETR command names the file: the command applies the
    rule to a channel already open, a later channel takes it when it opens."""

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        self.drop_after = 0
        self.take_rule(getattr(cmd_channel, "fault_rule", {}))

    def take_rule(self, rule):
        rule = rule or {}
        self.write_limit = int(rule.get("throttle", "0") or 0)
        self.drop_after = int(rule.get("drop", "0") or 0)
        if self.write_limit:
            self.ac_out_buffer_size = max(512, min(8192, self.write_limit // 4))

    def send(self, data):
        if self.drop_after and self.tot_bytes_sent + len(data) > self.drop_after:
            data = data[: max(0, self.drop_after - self.tot_bytes_sent)]
            sent = super().send(data) if data else 0
            if self.tot_bytes_sent >= self.drop_after:
                self.transfer_finished = False
                self._resp = ("426 Connection closed; transfer aborted.", lambda *a: None)
                self.close()
            return sent
        return super().send(data)


class Handler(FTPHandler):
    dtp_handler = FaultDTPHandler
    state_dir = "."
    fault_rule = {}

    def ftp_RETR(self, file):
        virtual = self.fs.fs2ftp(file)
        append_log(self.state_dir, "RETR " + virtual)
        self.fault_rule = {}
        for rule in read_faults(self.state_dir):
            if rule.get("match", "") in virtual:
                self.fault_rule = rule
        if self.data_channel is not None:
            self.data_channel.take_rule(self.fault_rule)
        return super().ftp_RETR(file)

    def on_login_failed(self, username, password):
        append_log(self.state_dir, "LOGIN-FAILED " + username)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--state-dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--ports-file")
    p.add_argument("--password-file")
    a = p.parse_args()

    os.makedirs(a.root, exist_ok=True)
    os.makedirs(a.state_dir, exist_ok=True)
    password = read_or_make_password(a.password_file or os.path.join(a.state_dir, "ftp.password"))

    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, password, os.path.abspath(a.root), perm="elr")
    Handler.authorizer = authorizer
    Handler.state_dir = a.state_dir
    Handler.banner = "qvtestserver file server ready."
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False

    server = FTPServer(("127.0.0.1", a.port), Handler)
    port = server.socket.getsockname()[1]
    line = "READY ftp=%d" % port
    if a.ports_file:
        tmp = a.ports_file + ".tmp"
        with open(tmp, "w", encoding="ascii") as f:
            f.write(line + "\n")
        os.replace(tmp, a.ports_file)
    print(line, flush=True)
    import logging
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
