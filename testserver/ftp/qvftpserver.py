#!/usr/bin/python3
"""The file server of the local test service: plain FTP (pyftpdlib) on 127.0.0.1.

One account, "qvsuser", read-only over the root folder. Its password is read from the password
file, or generated there (mode 0600) when the file is missing; it is never printed or logged.

The backup areas of the users' registered documents live in <state>/backup:
    user/<name>/   area 1, read and write, one per user named in <state>/backup-users (one name a
                   line, re-read at every login); its password is the user name with the lowest
                   bit of every character inverted, as the service derives it
    initial/       area 2, read only, seeded with a catalogue (QVback.dat) and its files
    sample/        area 3, read only, seeded with the caption file, the sample catalogue
                   (QVback2.DAT) and its files in folders named by kind and group (Shift-JIS)
The accounts of areas 2 and 3 and their passwords are in <state>/backup-accounts (deployment-file
lines, mode 0600, generated when missing). Paths travel as Shift-JIS; LIST gives local times.

Faults are read from <state>/ftp-faults before every download, one rule a line:
    throttle=<bytes per second>   send slowly
    drop=<bytes>                  close the data connection after that many bytes (426)
    stall=<bytes>                 stop sending after that many bytes, keeping the connection
    match=<text>                  the rule applies only to paths containing the text
    nogreeting                    new connections get no 220 greeting
    login530                      every login is refused with 530
    dele550                       every DELE is refused with 550
    pasvbad                       PASV answers name an unreachable address (10.255.255.1)
Every download and failed login is appended to <state>/ftp.log ("RETR /path", "LOGIN-FAILED user").

Files still being made: <state>/files-being-made lists (one path a line) the files the test server
is still building, such as the screening archives it is asked for at the start of a run. A RETR,
SIZE or MDTM of such a file that is not there yet waits until it is written (at most WAIT_LIMIT
seconds, then the usual 550), as the commands after it do; the log says "WAIT <command> /path".

Usage: qvftpserver.py --root DIR --state-dir DIR [--port N] [--ports-file F] [--password-file F]
Port 0 takes a free port; "READY ftp=<port>" goes to stdout and, when given, the ports file.
"""

import argparse
import os
import secrets
import string
import sys

import struct
import time
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import asynchat

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

USER = "qvsuser"
BEING_MADE = "files-being-made"
WAIT_LIMIT = 120.0  # seconds; below the control connection's idle time-out (300)
WAIT_STEP = 0.1


def read_or_make_password(path):
    try:
        with open(path, "r", encoding="ascii") as f:
            pw = f.read().strip()
            if pw:
                return pw
    except FileNotFoundError:
        pass
    pw = make_password()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w", encoding="ascii") as f:
        f.write(pw + "\n")
    return pw


def make_password():
    # Three letters, three digits, three letters, as the deployed accounts' form.
    letters = string.ascii_letters
    return ("".join(secrets.choice(letters) for _ in range(3)) +
            "".join(secrets.choice(string.digits) for _ in range(3)) +
            "".join(secrets.choice(letters) for _ in range(3)))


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


def has_rule(state_dir, word):
    return any(word in rule for rule in read_faults(state_dir))


def being_made(state_dir, path):
    """True while the test server lists the file at path as still being made."""
    try:
        with open(os.path.join(state_dir, BEING_MADE), "r", encoding="utf-8") as f:
            listed = {os.path.realpath(line.rstrip("\n")) for line in f if line.strip()}
    except FileNotFoundError:
        return False
    return os.path.realpath(path) in listed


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
        self.stall_after = int(rule.get("stall", "0") or 0)
        if self.write_limit:
            self.ac_out_buffer_size = max(512, min(8192, self.write_limit // 4))

    def send(self, data):
        if getattr(self, "stall_after", 0) and self.tot_bytes_sent + len(data) > self.stall_after:
            data = data[: max(0, self.stall_after - self.tot_bytes_sent)]
            sent = super().send(data) if data else 0
            if self.tot_bytes_sent >= self.stall_after:
                # No more write events: the connection stays open and silent.
                self.modify_ioloop_events(self.ioloop.READ)
            return sent
        if self.drop_after and self.tot_bytes_sent + len(data) > self.drop_after:
            data = data[: max(0, self.drop_after - self.tot_bytes_sent)]
            sent = super().send(data) if data else 0
            if self.tot_bytes_sent >= self.drop_after:
                self.transfer_finished = False
                self._resp = ("426 Connection closed; transfer aborted.", lambda *a: None)
                self.close()
            return sent
        return super().send(data)


class SjisFS(AbstractedFS):
    """Listings in Shift-JIS, the clients' encoding of names."""

    def format_list(self, basedir, listing, ignore_err=True):
        for line in super().format_list(basedir, listing, ignore_err):
            yield line.decode("utf8", "replace").encode("cp932", "replace")

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        for line in super().format_mlsx(basedir, listing, perms, facts, ignore_err):
            yield line.decode("utf8", "replace").encode("cp932", "replace")


class Handler(FTPHandler):
    dtp_handler = FaultDTPHandler
    abstracted_fs = SjisFS
    state_dir = "."
    fault_rule = {}
    waiting = None  # the check of a command that waits for its file
    backlog = None  # commands that came while one waits, in order

    def process_command(self, cmd, *args, **kwargs):
        # A file still being made: the command waits for it (and so do the ones after it, so
        # the replies keep their order).
        if cmd in ("RETR", "SIZE", "MDTM") and args and not os.path.exists(args[0]) and \
                being_made(self.state_dir, args[0]):
            deadline = time.monotonic() + WAIT_LIMIT

            def check():
                self.waiting = None
                if self._closed:
                    return
                if os.path.exists(args[0]) or not being_made(self.state_dir, args[0]) or \
                        time.monotonic() >= deadline:
                    super(Handler, self).process_command(cmd, *args, **kwargs)
                    self.run_backlog()
                else:
                    self.waiting = self.ioloop.call_later(WAIT_STEP, check, _errback=self.handle_error)

            append_log(self.state_dir, "WAIT %s %s" % (cmd, self.fs.fs2ftp(args[0])))
            self.backlog = []
            self.waiting = self.ioloop.call_later(WAIT_STEP, check, _errback=self.handle_error)
            return
        return super().process_command(cmd, *args, **kwargs)

    def pre_process_command(self, line, cmd, arg):
        if self.backlog is not None:
            self.backlog.append((line, cmd, arg))
            return
        return super().pre_process_command(line, cmd, arg)

    def run_backlog(self):
        backlog, self.backlog = self.backlog or [], None
        while backlog and self.backlog is None and not self._closed:
            self.pre_process_command(*backlog.pop(0))
        if self.backlog is not None:
            # A later command waits in its turn; the rest follow it.
            self.backlog.extend(backlog)

    def close(self):
        if self.waiting is not None and not self.waiting.cancelled:
            self.waiting.cancel()
        self.waiting = None
        super().close()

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

    def decode(self, data):
        return data.decode("cp932", self.unicode_errors)

    def push(self, s):
        asynchat.async_chat.push(self, s.encode("cp932", "replace"))

    def handle(self):
        if has_rule(self.state_dir, "nogreeting"):
            self.on_connect()
            return
        super().handle()

    def ftp_PASV(self, line):
        self.masquerade_address = "10.255.255.1" if has_rule(self.state_dir, "pasvbad") else None
        return super().ftp_PASV(line)

    def ftp_DELE(self, path):
        append_log(self.state_dir, "DELE " + self.fs.fs2ftp(path))
        if has_rule(self.state_dir, "dele550"):
            self.respond("550 Delete refused.")
            return
        return super().ftp_DELE(path)

    def ftp_STOR(self, file, mode="w"):
        append_log(self.state_dir, "STOR " + self.fs.fs2ftp(file))
        return super().ftp_STOR(file, mode)


def flip_low_bits(name):
    return "".join(chr(ord(c) ^ 1) for c in name)


class BackupAuthorizer(DummyAuthorizer):
    """The fixed accounts, plus the users' own areas, added at their first login."""

    def __init__(self, state_dir, backup_root):
        super().__init__()
        self.state_dir = state_dir
        self.backup_root = backup_root

    def backup_users(self):
        try:
            with open(os.path.join(self.state_dir, "backup-users"), "r", encoding="utf-8") as f:
                return {line.strip() for line in f if line.strip()}
        except FileNotFoundError:
            return set()

    def validate_authentication(self, username, password, handler):
        if has_rule(self.state_dir, "login530"):
            raise AuthenticationFailed("Authentication failed.")
        if not self.has_user(username) and username in self.backup_users() and username.isalnum():
            if password != flip_low_bits(username):
                raise AuthenticationFailed("Authentication failed.")
            home = os.path.join(self.backup_root, "user", username)
            os.makedirs(home, exist_ok=True)
            self.add_user(username, password, home, perm="elradfmw")
        return super().validate_authentication(username, password, handler)


KINDS = ["ボード・一覧表示", "チャートティック", "チャート分足", "チャート日足", "チャート週足",
         "チャート月足", "225ボード", "スクリーニング条件登録", "スクリーニング銘柄登録"]


def sjis_field(text, width):
    b = text.encode("cp932")[:width]
    return b + b" " * (width - len(b))


def catalogue_entry(kind, name, title, time_text, size):
    return (bytes([kind]) + sjis_field(name, 32) + sjis_field(title, 32) + sjis_field(time_text, 16) +
            struct.pack("<i", size))


def list_file(title, codes):
    lines = [title] + ["%s1,           ,           , ,        , " % c for c in codes]
    return ("\r\n".join(lines) + "\r\n").encode("cp932")


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (1704844800, 1704844800))  # 2024-01-10 00:00 UTC


def seed_backup_areas(root):
    """The service's initial and sample areas, written once."""
    marker = os.path.join(root, ".seeded")
    if os.path.exists(marker):
        return
    stamp = "2024/01/10 09:00"
    # Area 2: two documents and their catalogue.
    initial = os.path.join(root, "initial")
    files = [(0, "QVLIST01.COD", list_file("初期リスト 主力株", ["7203", "6758", "8306"])),
             (3, "QVTECH01.DAY", "初期 日足セット\r\n".encode("cp932"))]
    counts = [0] * 9
    body = b""
    for kind, name, data in files:
        write_file(os.path.join(initial, name), data)
        counts[kind] += 1
        body += catalogue_entry(kind, name, data.split(b"\r\n")[0].decode("cp932"), stamp, len(data))
    write_file(os.path.join(initial, "QVback.dat"), struct.pack("<i9i", 114, *counts) + body)
    os.makedirs(os.path.join(root, "user"), exist_ok=True)
    # Area 3: groups of kind 0 (two) and kind 3 (one).
    sample = os.path.join(root, "sample")
    write_file(os.path.join(sample, "QVFILE_CAPTION.DAT"),
               "ユーザーファイル（保存用）\r\n初期ファイル（配布）\r\nサンプルファイル（見本）\r\n".encode("cp932"))
    groups = {0: [("業種別", [("QVLIST01.COD", list_file("自動車", ["7203", "7267"])),
                              ("QVLIST02.COD", list_file("銀行", ["8306", "8316"]))]),
                  ("テーマ別", [("QVLIST03.COD", list_file("半導体", ["8035", "6857"]))])],
              3: [("基本セット", [("QVTECH01.DAY", "基本 日足セット\r\n".encode("cp932"))])]}
    counts = [len(groups.get(k, [])) for k in range(9)]
    body = b""
    for kind in range(9):
        for group, entries in groups.get(kind, []):
            body += bytes([kind]) + sjis_field(group, 32) + struct.pack("<i", len(entries))
            for name, data in entries:
                write_file(os.path.join(sample, KINDS[kind], group, name), data)
                body += catalogue_entry(kind, name, data.split(b"\r\n")[0].decode("cp932"), stamp, len(data))
    write_file(os.path.join(sample, "QVback2.DAT"), struct.pack("<i9i", 114, *counts) + body)
    with open(marker, "w", encoding="ascii") as f:
        f.write("1\n")


def read_or_make_backup_accounts(path):
    """Deployment-file lines of the accounts of areas 2 and 3."""
    values = {}
    try:
        with open(path, "r", encoding="ascii") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key:
                    values[key] = value
    except FileNotFoundError:
        pass
    if all(values.get(k) for k in ("QVFileInitialUser", "QVFileInitialPassword", "QVFileSampleUser",
                                    "QVFileSamplePassword")):
        return values
    values = {"QVFileInitialUser": "snmbtwxcm", "QVFileInitialPassword": make_password(),
              "QVFileSampleUser": "taafpakfl", "QVFileSamplePassword": make_password()}
    fd = os.open(path + ".tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="ascii") as f:
        for key, value in values.items():
            f.write("%s=%s\n" % (key, value))
    os.replace(path + ".tmp", path)
    return values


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

    backup_root = os.path.join(os.path.abspath(a.state_dir), "backup")
    seed_backup_areas(backup_root)
    accounts = read_or_make_backup_accounts(os.path.join(a.state_dir, "backup-accounts"))
    authorizer = BackupAuthorizer(a.state_dir, backup_root)
    authorizer.add_user(USER, password, os.path.abspath(a.root), perm="elr")
    authorizer.add_user(accounts["QVFileInitialUser"], accounts["QVFileInitialPassword"],
                        os.path.join(backup_root, "initial"), perm="elr")
    authorizer.add_user(accounts["QVFileSampleUser"], accounts["QVFileSamplePassword"],
                        os.path.join(backup_root, "sample"), perm="elr")
    Handler.authorizer = authorizer
    Handler.state_dir = a.state_dir
    Handler.banner = "qvtestserver file server ready."
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False
    Handler.use_gmt_times = False
    Handler.auth_failed_timeout = 0.3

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
