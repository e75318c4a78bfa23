#!/usr/bin/env python3
"""Writes the binary seed inputs of the record and script fuzz targets
(fuzz/corpus/record, fuzz/corpus/script); the layouts are those of
Record_Fuzz.h and Script_Fuzz.h. Run from any folder; rerun after a change
of either layout."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Record: head, tail (buffer_filled .. end), 64-byte pattern, steps.
def viewport(x, y, w, h, xo, yo, chroma=0xFFFF, fade=-1, show=1):
    return struct.pack('<6iHHiII', x, y, w, h, xo, yo, chroma, 0, fade, show, 0)

def record(head, flags, views, pattern, steps):
    tail = struct.pack('<6I', *flags) + b''.join(views)
    assert len(tail) == 0x158, len(tail)
    return struct.pack('<4I', *head) + tail + pattern + steps

HIDDEN = viewport(0, 0, 0, 0, 0, 0, show=0)

def frame(n=20, fill=0x11):
    # header, then n whole display transfers
    return struct.pack('<BHB', 0, 0, 0) + struct.pack('<BHB', 0, 1, fill) * n

def call_viewport(*v):
    return b'\x02' + struct.pack('<9h', *v)

def call_fill(flags, first, count, fill):
    return b'\x03' + struct.pack('<BhhB', flags, first, count, fill)

def write(word, value):
    return b'\x01' + struct.pack('<HI', word, value & 0xFFFFFFFF)

def record_seeds():
    pattern = bytes(range(64))
    full = [viewport(0, 0, 960, 160, 0, 0)] + [HIDDEN] * 7
    many = [viewport(96 * i, 16 * i, 300, 60, 10 * i, 5 * i, 0xFFFF if i % 3 else 0x1234, [-1, 0, 31, 63, 64][i % 5])
            for i in range(8)]
    wild = [viewport(-2**31, 2**31 - 1, 2**31 - 1, -1, 961, -160), viewport(958, 159, 4, 4, 958, 159, 0, 62),
            viewport(1, 1, 959, 159, 3, -3, fade=100), viewport(0, 0, 960, 160, 0, 0, fade=-2)] + [HIDDEN] * 4
    yield 'full_viewport', record((1, 1, 1, 0), (1, 0, 0, 1, 0, 0), full, pattern,
                                  frame() + b'\x04' + frame() + call_fill(0, 0, 160, 0x55) + frame())
    yield 'eight_apps', record((1, 1, 1, 1), (0, 0, 0, 1, 0, 0), many, pattern,
                               frame() + call_viewport(3, 1, 10, 10, 200, 100, 0, 0, 20) + frame() +
                               call_fill(2, 0, 160, 0) + call_fill(1, 0, 0, 0x7F) + frame())
    yield 'wild_fields', record((7, 0xFFFFFFFF, 5, 0x80000000), (1, 0, 0, 1, 4999, 0), wild, pattern,
                                frame(3) + write(0, 1) + write(4, 999999) + write(7, 0x7FFFFFFF) +
                                struct.pack('<BHB', 0, 30000, 0) + struct.pack('<BHB', 0, 2047, 0) + frame(21))
    yield 'calls', record((0, 0, 0, 0), (0,) * 6, [HIDDEN] * 8, pattern,
                          b'\x09\x01\x05\x01' + call_viewport(-1, 1, -1, -1, -1, -1, -1, -1, 0) +
                          call_viewport(8, 1, 0, 0, 1, 1, 0, 0, 0) + call_fill(0, 150, 11, 1) +
                          call_fill(0, -1, 1, 1) + call_fill(0, 160, 0, 1) + b'\x06\x01\x07\x08\x0a\x0b' + frame() +
                          b'\x05\x00' + frame())
    beats = (frame(20) + b'\x04') * 3 + write(8, 5000)  # heartbeat_count + frame(20)
    yield 'heartbeat_quiet', record((1, 1, 1, 0), (1, 0, 0, 0, 4998, 0), full, pattern, beats)
    yield 'diagnostics_frame', record((1, 1, 1, 0), (0,) * 6, full, pattern, frame(1) * 251 + frame(20))

# Script: the script, a zero byte, the picture file.
def png(width, height, colour_type, bit_depth, row, palette=None, interlace=0):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b''.join(b'\x00' + row(y) for y in range(height))
    body = chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, bit_depth, colour_type, 0, 0, interlace))
    if palette:
        body += chunk(b'PLTE', palette)
    return b'\x89PNG\r\n\x1a\n' + body + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')

def script_seeds():
    with open(os.path.join(HERE, '..', 'examples', 'demo.zem'), 'rb') as f:
        demo = f.read()
    with open(os.path.join(HERE, '..', 'examples', 'picture.png'), 'rb') as f:
        picture = f.read()
    yield 'demo', demo + b'\0' + picture
    rgba = png(960, 160, 6, 8, lambda y: bytes((x * 7 + y) & 0xFF for x in range(960 * 4)))
    grey = png(960, 160, 0, 8, lambda y: bytes((x + y) & 0xFF for x in range(960)))
    pal = png(960, 160, 3, 4, lambda y: bytes(((x + y) & 0xF) * 17 for x in range(480)),
              palette=bytes(range(48)))
    deep = png(960, 160, 2, 16, lambda y: bytes((x * y) & 0xFF for x in range(960 * 6)))
    small = png(4, 3, 4, 8, lambda y: bytes(range(8)))
    words = (b'# words, quotes and numbers\n'
             b'echo 1 -2 +3 1.5 -.5 1e3 1e400 0x10 inf nan "quoted word" a\\ b \\"x #not\n'
             b'echo "" "\\\\" "a\\"b" 9223372036854775807 9223372036854775808 -9223372036854775809\n'
             b'new m jit.matrix 4 char 960 160\n'
             b'png pic picture.png\npng pic picture.png\npng other missing.png\npng\n'
             b'send m bang\nm inlet 1 1 2 3\nm 1.5\nwait 10\nwait -1\nwait 1e12\nsleep 0\n'
             b'free m\nfree m\nnosuch thing\n"unterminated\n\xef\xbb\xbfecho bom\n')
    yield 'rgba', words + b'\0' + rgba
    yield 'grey', b'png g picture.png\nwait 0\n' + b'\0' + grey
    yield 'palette', b'png p picture.png\n' + b'\0' + pal
    yield 'sixteen_bit', b'png d picture.png\n' + b'\0' + deep
    yield 'small', b'png s picture.png\necho small\n' + b'\0' + small
    yield 'cut', b'png c picture.png\n' + b'\0' + rgba[:len(rgba) // 2]

def write_all(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds:
        with open(os.path.join(folder, name + '.bin'), 'wb') as f:
            f.write(data)

write_all(os.path.join(HERE, 'corpus', 'record'), record_seeds())
write_all(os.path.join(HERE, 'corpus', 'script'), script_seeds())
