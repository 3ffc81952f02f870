#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/).

Each seed is a small, valid input of one shape the parser must handle; the
fuzzer mutates from there. Run from anywhere: python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(layout, total_bytes, description=b"seed"):
    h = struct.pack("<HHII", layout, 0, 0x8000, total_bytes)
    h += description.ljust(128, b"\0") + b"VZI V1.0".ljust(12, b"\0") + struct.pack("<I", 0)
    assert len(h) == 156
    return h


def msf(block):
    m = block + 150
    return (m % 75) | ((m // 75 % 60) << 8) | ((m // 4500 & 0xFF) << 16)


def blocks(first, count, size):
    return bytes(((first + k) * 7 + j) & 0xFF for k in range(count) for j in range(size))


def single_track(layout, length, body):
    b = header(layout, length * 2048) + bytes(356)
    if layout in (2, 3, 8):
        b += bytes(804)
    if layout == 2:
        b += bytes(32768)
    return b + body


def stored_chunks(first, count):
    """A ChunkTable and stored (uncompressed) chunks: valid for either coding."""
    chunks = []
    while count > 0:
        n = min(16, count)
        data = blocks(first, n, 2048)
        chunks.append(struct.pack("<H", 0x7FFF if n == 16 else len(data)) + data)
        first += n
        count -= n
    return chunks


def with_table(table_offset, chunks):
    n = len(chunks) + 1
    offsets, at = [], table_offset + 4 * n
    for c in chunks:
        offsets.append(at)
        at += len(c)
    offsets.append(at)
    return struct.pack("<%dI" % n, *offsets) + b"".join(chunks)


def directory(slots):
    """slots: (flags, start, end, mode, offset_or_name)"""
    d = struct.pack("<BBI", 1, len(slots), msf(slots[-1][2]))
    entries, records = b"", b""
    for i in range(70):
        if i < len(slots):
            flags, start, end, mode, val = slots[i]
            shown = start + (16 if i == 0 and flags & 0x40 else 0)
            entries += struct.pack("<IB", msf(shown), flags)
            name = struct.pack("<I", val).ljust(128, b"\0") if flags & 0x40 else val.ljust(128, b"\0")
            records += struct.pack("<IIB", shown, end, mode) + name
        else:
            entries += bytes(5)
            records += bytes(137)
    return d + entries + records


def multi_track(slots, body):
    return header(5, 0) + directory(slots) + body


def image_seeds():
    seeds = {}
    seeds["layout0"] = single_track(0, 20, blocks(16, 4, 2048))
    seeds["layout2"] = single_track(2, 18, blocks(16, 2, 2048))
    seeds["layout1_stored"] = single_track(1, 40, with_table(512, stored_chunks(16, 24)))
    seeds["layout8_stored"] = single_track(8, 20, struct.pack("<I", 0) + with_table(1320, stored_chunks(16, 4)))
    seeds["layout4_unknown"] = single_track(4, 20, b"")
    data = blocks(16, 4, 2048)
    raw = b"".join(bytes(12) + bytes([0, 2, k, 1]) + bytes(2336) for k in range(3))
    seeds["multi_data_raw_audio"] = multi_track(
        [(0x41, 0, 20, 0, 10102), (0x41, 20, 23, 3, 10102 + len(data)), (0x01, 23, 323, 2, b"song_03.wav")],
        data + raw)
    seeds["multi_audio_first"] = multi_track(
        [(0x01, 0, 300, 2, b"a.wav"), (0x41, 300, 302, 0, 10102)], blocks(300, 2, 2048))
    comp = with_table(10102, stored_chunks(16, 4))
    seeds["multi_compressed"] = multi_track([(0x41, 0, 20, 1, 10102), (0x41, 20, 22, 5, 10102 + len(comp))],
                                            comp + with_table(10102 + len(comp), stored_chunks(20, 2)))
    return seeds


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def probe_fixture(name, limit=None):
    with open(os.path.join(HERE, "..", "tests", "data", "probes", name), "rb") as f:
        return f.read(limit) if limit else f.read()


def wav(data_size, extra=b"", fmt_size=16):
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 176400, 4, 16) + bytes(fmt_size - 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", fmt_size) + fmt + extra
    body += b"data" + struct.pack("<I", data_size) + bytes(data_size)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def probe_seeds():
    iso = {"plain": probe_fixture("plain.iso"), "boot": probe_fixture("boot.iso", 65536),
           "later": probe_fixture("later.iso")}
    wavs = {"plain": wav(64), "list": wav(16, b"LIST" + struct.pack("<I", 6) + b"INFOab"),
            "odd": wav(16, b"junk" + struct.pack("<I", 3) + b"xyz\0"), "fmt18": wav(32, fmt_size=18),
            "sox_float": probe_fixture("float.wav", 200)}
    mp3 = {"stereo": probe_fixture("stereo128.mp3", 64), "mono": probe_fixture("mono128.mp3", 64),
           "tagged": probe_fixture("tagged.mp3", 64),
           # Whole frames for the length walk: an Xing/LAME frame and a few after it.
           "vbr_lame_tag": probe_fixture("len_vbr.mp3", 3000),
           "mpeg2_lame_tag": probe_fixture("len_mpeg2.mp3", 2000)}
    return iso, wavs, mp3


def damaged(seeds):
    """Each image seed as it is, cut in half, and with a byte flipped in its data."""
    out = {}
    for name, data in seeds.items():
        out[name] = data
        out[name + "_cut"] = data[: len(data) // 2]
        if len(data) > 10200:
            flipped = bytearray(data)
            flipped[10200] ^= 0x5A
            out[name + "_flipped"] = bytes(flipped)
    return out


def dat_seeds():
    rom = '<rom name="g (Track {n}).bin" size="{size}" crc="00000000" sha1="{sha1}"/>'
    good = ('<?xml version="1.0"?>\n<datafile>\n<header><name>seed</name></header>\n'
            '<game name="g"><rom name="g.cue" size="90" sha1="' + "1" * 40 + '"/>' +
            rom.format(n=1, size=2352, sha1="0" * 40) +
            rom.format(n=2, size=4704, sha1="da39a3ee5e6b4b0d3255bfef95601890afd80709") + '</game>\n'
            '<machine name="m">' + rom.format(n=1, size=2352, sha1="0" * 40) + '</machine>\n</datafile>\n')
    return {"good": good.encode(), "unclosed": good[: len(good) // 2].encode(),
            "bad_size": good.replace('size="2352"', 'size="x"', 1).encode(),
            "no_datafile": b"<other><game/></other>"}


def encode_seeds():
    """The coding byte, then data: text that repeats across chunks, zeros,
    noise, and a mix that leaves a stored chunk between coded ones."""
    text = probe_fixture("plain.iso")[32768:32768 + 20000]
    text = (text + b"The quick brown fox jumps over the lazy dog. " * 800)[:40000]
    noise = bytes((i * 1103515245 + 12345) >> 16 & 0xFF for i in range(32768))
    zeros = bytes(70000)
    return {"lz_text": b"\x00" + text * 2, "hc_text_one_run": b"\x51" + text * 2,
            "hc_text_apart": b"\x95" + text * 2, "lz_zeros": b"\x00" + zeros, "hc_zeros": b"\x61" + zeros,
            "hc_mixed": b"\x03" + text[:32768] + noise + text[:32768], "lz_noise": b"\x20" + noise[:5000]}


if __name__ == "__main__":
    write("encode", encode_seeds())
    write("image", image_seeds())
    write("verify", damaged(image_seeds()))
    write("dat", dat_seeds())
    iso, wavs, mp3 = probe_seeds()
    write("iso", iso)
    write("wav", wavs)
    write("mp3", mp3)
