#!/usr/bin/env python3
"""Echoes as the wire saw them, for bench_ping.

  echo_wire.py capture IFACE OUT
      Writes a line for every ICMP echo request leaving IFACE and every echo reply arriving on
      it: "request|reply IDENTIFIER SEQUENCE PAYLOAD4 NANOSECONDS", with the kernel's stamp of
      the frame at the device. Runs until SIGTERM.

  echo_wire.py compare CAPTURE OURS THEIRS
      OURS: "PID RTT_US" per point of the program (its echoes carry the pid's low 16 bits, in
      the machine's byte order, and sequence 0). THEIRS: iputils ping's output, whose echoes
      carry their sequence in network order. Prints, for each side, the median of its reported
      round trips and the median of what it reported beyond the wire's round trip of the same
      echo, and exits 1 unless the two excesses lie within 50 us of each other.

The wire's round trip is the same for both tools only in distribution: wirefilter releases a
frame on a whole millisecond of the wall clock, so an echo's delay depends on the phase at
which it was sent, and the cadences of the two tools differ. What each tool adds to the wire's
figure does not depend on that phase.
"""
import re
import signal
import socket
import statistics
import struct
import sys

SO_TIMESTAMPNS = 35
PACKET_OUTGOING = 4
TARGET_US = 50


def capture(iface, out_path):
    # ETH_P_ALL: only such sockets see the frames a device sends as well.
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
    sock.bind((iface, 0))
    sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(out_path, "w", buffering=1) as out:
        while True:
            data, ancillary, _, address = sock.recvmsg(2048, socket.CMSG_SPACE(16))
            stamp = None
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("@qq", value[:16])
                    stamp = seconds * 1_000_000_000 + nanoseconds
            ip = data[14:]
            if stamp is None or data[12:14] != b"\x08\x00" or len(ip) < 20 or ip[9] != 1:
                continue
            icmp = ip[4 * (ip[0] & 0x0F):]
            if len(icmp) < 12 or icmp[0] not in (0, 8):
                continue
            outgoing = address[2] == PACKET_OUTGOING
            if (icmp[0] == 8) != outgoing:
                continue
            identifier = struct.unpack("<H", icmp[4:6])[0]
            sequence = struct.unpack("!H", icmp[6:8])[0]
            kind = "request" if outgoing else "reply"
            out.write(f"{kind} {identifier} {sequence} {icmp[8:12].hex()} {stamp}\n")


def wire_round_trips(capture_path):
    """(identifier, sequence) -> list of wire round trips in us, in the order sent."""
    sent, trips = {}, {}
    with open(capture_path) as lines:
        for line in lines:
            kind, identifier, sequence, payload, stamp = line.split()
            key = (int(identifier), int(sequence), payload)
            if kind == "request":
                sent[key] = int(stamp)
            elif key in sent:
                by_echo = trips.setdefault(key[:2], [])
                by_echo.append((int(stamp) - sent.pop(key)) / 1000)
    return trips


def compare(capture_path, ours_path, theirs_path):
    trips = wire_round_trips(capture_path)
    ours_reported, ours_excess = [], []
    by_pid = {}
    with open(ours_path) as lines:
        for line in lines:
            pid, rtt = line.split()
            by_pid.setdefault(int(pid), []).append(int(rtt))
    for pid, rtts in by_pid.items():
        wire = trips.get((pid & 0xFFFF, 0), [])
        if len(wire) != len(rtts):
            print(f"the wire saw {len(wire)} of the program's {len(rtts)} echoes (pid {pid})")
            return 1
        ours_reported += rtts
        ours_excess += [r - w for r, w in zip(rtts, wire)]
    theirs_reported, theirs_excess = [], []
    pattern = re.compile(r"icmp_seq=(\d+) .*time=([0-9.]+) ms")
    ours_ids = {pid & 0xFFFF for pid in by_pid}
    wire_by_sequence = {}  # ping's rounds one after the other, so in the order of its output
    for (identifier, sequence), wire in trips.items():
        if identifier not in ours_ids:
            wire_by_sequence.setdefault(sequence, []).extend(wire)
    with open(theirs_path) as lines:
        for line in lines:
            found = pattern.search(line)
            if not found:
                continue
            wire = wire_by_sequence.get(int(found.group(1)), [])
            if not wire:
                print(f"the wire did not see ping's echo {found.group(1)}")
                return 1
            reported = float(found.group(2)) * 1000
            theirs_reported.append(reported)
            theirs_excess.append(reported - wire.pop(0))
    if not ours_excess or not theirs_excess:
        print("no echoes to compare")
        return 1
    ours = statistics.median(ours_excess)
    theirs = statistics.median(theirs_excess)
    difference = ours - theirs
    met = abs(difference) <= TARGET_US
    print(f"  reported round trips, medians: the program {statistics.median(ours_reported):.0f} us "
          f"({len(ours_reported)} echoes), iputils ping {statistics.median(theirs_reported):.0f} us "
          f"({len(theirs_reported)} echoes)")
    print(f"  beyond the wire's round trip of the same echo, medians: the program {ours:+.0f} us, "
          f"iputils ping {theirs:+.0f} us, difference {difference:+.0f} us "
          f"(target within {TARGET_US} us: {'met' if met else 'MISSED'})")
    return 0 if met else 1


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "capture":
        capture(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))
    else:
        sys.exit(__doc__)
