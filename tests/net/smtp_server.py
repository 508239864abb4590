#!/usr/bin/python3
"""A loopback SMTP server for the mail tests (Debian's aiosmtpd).

Prints "PORT <n>" once it listens on 127.0.0.1 and writes every received mail
to <dir>/mail-NNN.json (written to a temporary name first, then renamed), and
every HELO and every RCPT reply to <dir>/events.log.

With --low-port the port is below 32768 (for settings that hold it in 16 signed bits);
--port N listens on that port (a server started again where an earlier one was).

Modes:
  normal               accept everything
  refuse-first-mail    answer the first MAIL FROM with 550, then accept
  close-after-mail     close the connection after every accepted mail
  close-on-data        close the connection when DATA is asked for
  multiline-greeting   greet with three "220" lines
  split-replies        send every reply in two pieces, a moment apart
  silent               accept connections, never say anything
  refuse-greeting      greet with 554 and keep the connection open
  refuse-helo          answer HELO with 550 and keep the connection open
"""
import argparse
import asyncio
import base64
import json
import errno
import os
import random
import sys

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, folder, mode):
        self.folder = folder
        self.mode = mode
        self.mails = 0
        self.mail_commands = 0

    def event(self, text):
        with open(os.path.join(self.folder, "events.log"), "a", encoding="utf-8") as log:
            log.write(text + "\n")

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        self.event("HELO " + hostname)
        if self.mode == "refuse-helo":
            return "550 5.7.1 HELO refused by test server"
        return "250 test.invalid"

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.mail_commands += 1
        if self.mode == "refuse-first-mail" and self.mail_commands == 1:
            self.event("MAIL refused " + address)
            return "550 5.7.1 Sender refused by test server"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in ("", "<>"):
            # As real servers do: the null path is no recipient.
            self.event("RCPT refused " + address)
            return "550 5.1.1 Empty recipient refused"
        envelope.rcpt_tos.append(address)
        self.event("RCPT " + address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.mails += 1
        record = {
            "helo": session.host_name,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "peer_port": session.peer[1],
            "content": base64.b64encode(envelope.original_content).decode("ascii"),
        }
        name = os.path.join(self.folder, "mail-%03d.json" % self.mails)
        with open(name + ".tmp", "w", encoding="utf-8") as out:
            json.dump(record, out)
        os.rename(name + ".tmp", name)
        if self.mode == "close-after-mail":
            # After the reply has gone out, as a server that drops idle clients would.
            asyncio.get_running_loop().call_soon(server.transport.close)
        return "250 OK queued"


class TestSMTP(SMTP):
    greeted = False
    multiline = False
    refuse_greeting = False
    split = False
    close_on_data = False

    async def smtp_DATA(self, arg):
        if self.close_on_data:
            self.event_handler.event("DATA closed")
            self.transport.close()
            return
        await super().smtp_DATA(arg)

    async def push(self, status):
        if isinstance(status, str):
            status = status.encode("utf-8")
        if not self.greeted and status.startswith(b"220 ") and self.multiline:
            self.greeted = True
            await self.write(b"220-test.invalid first greeting line\r\n")
            await self.write(b"220-second greeting line\r\n")
        if not self.greeted and status.startswith(b"220 ") and self.refuse_greeting:
            self.greeted = True
            self.event_handler.event("GREETING refused")
            status = b"554 5.3.2 No service for this client"
        await self.write(status + b"\r\n")

    async def write(self, data):
        if self.split and len(data) > 2:
            self._writer.write(data[:2])
            await self._writer.drain()
            await asyncio.sleep(0.02)
            data = data[2:]
        self._writer.write(data)
        await self._writer.drain()


class Silent(asyncio.Protocol):
    pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--low-port", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    recorder = Recorder(args.dir, args.mode)
    loop = asyncio.get_running_loop()

    def factory():
        if args.mode == "silent":
            return Silent()
        smtp = TestSMTP(recorder, hostname="test.invalid", data_size_limit=64 * 1024 * 1024)
        smtp.multiline = args.mode == "multiline-greeting"
        smtp.refuse_greeting = args.mode == "refuse-greeting"
        smtp.split = args.mode == "split-replies"
        smtp.close_on_data = args.mode == "close-on-data"
        return smtp

    server = None
    if args.port:
        server = await loop.create_server(factory, host="127.0.0.1", port=args.port)
    elif args.low_port:
        for _ in range(100):
            try:
                server = await loop.create_server(
                    factory, host="127.0.0.1", port=random.randint(10000, 32000))
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE:
                    raise
    else:
        server = await loop.create_server(factory, host="127.0.0.1", port=0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    # Ends when the test closes standard input (or kills the process).
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    await reader.read()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
