#!/usr/bin/env python3
"""Synthetic pictures for the JPEG fixtures, and the edits that make the defective files."""
import os
import struct
import sys

SIZES_COLOUR = [(64, 48), (33, 17), (17, 9), (1, 1), (2048, 1536)]
SIZES_GREY = [(64, 48), (33, 17), (17, 9), (40, 25)]


def pixel(x, y, w, h, seed):
    """Gradients, saturated patches, stripes and a little noise: every kind of detail."""
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    spread = 24 if w <= 64 else 1
    noise = (seed >> 16) % spread - spread // 2
    r = 255 * x // max(w - 1, 1)
    g = 255 * y // max(h - 1, 1)
    b = (r + g) // 2
    k = 1 if w <= 64 else 8
    if (x // (8 * k) + y // (8 * k)) % 5 == 0:
        r, g, b = 230, 20, 40
    elif (x + y) // k % 7 < 2:
        r, g, b = 20, 40, 220
    if w > 64 and (x // 64 + y // 48) % 3 == 1:
        r, g, b = 250 - r // 2, 128, b // 3
    clamp = lambda v: max(0, min(255, v + noise))
    return (clamp(r), clamp(g), clamp(b)), seed


def write_pictures(folder):
    for w, h in SIZES_COLOUR:
        seed = 1
        data = bytearray()
        for y in range(h):
            for x in range(w):
                (r, g, b), seed = pixel(x, y, w, h, seed)
                data += bytes((r, g, b))
        with open(os.path.join(folder, f"c{w}x{h}.ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(data))
    for w, h in SIZES_GREY:
        seed = 7
        data = bytearray()
        for y in range(h):
            for x in range(w):
                (r, g, b), seed = pixel(x, y, w, h, seed)
                data.append((r * 3 + g * 5 + b * 2) // 10)
        with open(os.path.join(folder, f"g{w}x{h}.pgm"), "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h) + bytes(data))
        # The same grey picture as colour, R = G = B.
        with open(os.path.join(folder, f"gg{w}x{h}.ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(v for v in data for _ in range(3)))


def segments(data):
    """(offset, marker, length) of each header segment up to and including the first SOS."""
    out = []
    i = 2
    while i < len(data):
        assert data[i] == 0xFF
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        out.append((i, marker, length))
        if marker == 0xDA:
            break
        i += 2 + length
    return out


def find(data, marker):
    return next(s for s in segments(data) if s[1] == marker)


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return bytearray(f.read())


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def add_exif(src, folder):
    data = read(os.path.dirname(src), os.path.basename(src))
    tiff = b"II*\x00\x08\x00\x00\x00" + b"\x01\x00" + struct.pack("<HHII", 0x0112, 3, 1, 1) + b"\x00\x00\x00\x00"
    body = b"Exif\x00\x00" + tiff + bytes(3000)
    app1 = b"\xFF\xE1" + struct.pack(">H", len(body) + 2) + body
    write(folder, "exif_com_420_64x48.jpg", data[:2] + app1 + data[2:])


def edit_all(folder):
    base = read(folder, "b444_64x48.jpg")
    b420 = read(folder, "b420_64x48.jpg")
    junk = bytes((i * 37 + 11) & 0x7F for i in range(600))
    write(folder, "junk100_420_64x48.jpg", junk[:100] + b420)
    write(folder, "bad_junk600_420_64x48.jpg", junk + b420)

    sof = find(base, 0xC0)[0]
    d = bytearray(base); d[sof + 4] = 12
    write(folder, "bad_12bit_64x48.jpg", d)
    d = bytearray(base); d[sof + 1] = 0xC3
    write(folder, "bad_lossless_64x48.jpg", d)
    d = bytearray(base); d[sof + 7:sof + 9] = struct.pack(">H", 8193)
    write(folder, "bad_width8193_64x48.jpg", d)
    # A fourth component in the frame (and the scan), as in a CMYK picture.
    d = bytearray(base)
    sos = find(d, 0xDA)[0]
    d[sos + 2:sos + 5] = struct.pack(">HB", 6 + 2 * 4, 4)
    d[sos + 11:sos + 11] = b"\x04\x11"
    d[sof + 2:sof + 4] = struct.pack(">H", 8 + 3 * 4)
    d[sof + 9] = 4
    d[sof + 19:sof + 19] = b"\x04\x11\x01"
    write(folder, "bad_cmyk_64x48.jpg", d)
    # DC table id 4 in the scan header.
    d = bytearray(base)
    sos = find(d, 0xDA)[0]
    d[sos + 6] = 0x40
    write(folder, "bad_dc_table4_64x48.jpg", d)

    # The second restart marker taken out.
    rst = read(folder, "rst_rows_420_64x48.jpg")
    sos = find(rst, 0xDA)
    i = sos[0] + 2 + sos[2]
    seen = 0
    while i < len(rst) - 1:
        if rst[i] == 0xFF and 0xD0 <= rst[i + 1] <= 0xD7:
            seen += 1
            if seen == 2:
                del rst[i:i + 2]
                break
        i += 1
    write(folder, "bad_missing_rst_420_64x48.jpg", rst)

    # Cut inside the entropy-coded data.
    sos = find(b420, 0xDA)
    start = sos[0] + 2 + sos[2]
    write(folder, "trunc_half_420_64x48.jpg", b420[:start + (len(b420) - start) // 2])
    big = read(folder, "b420_2048x1536.jpg")
    write(folder, "trunc_4096_420_2048x1536.jpg", big[:4096])
    # Exactly 8192 bytes, padded with a comment before the scan.
    sos = find(b420, 0xDA)[0]
    pad = 8192 - len(b420) - 4
    d = b420[:sos] + b"\xFF\xFE" + struct.pack(">H", pad + 2) + bytes(pad) + b420[sos:]
    assert len(d) == 8192
    write(folder, "pad8192_420_64x48.jpg", d)
    # A progressive grey frame of 8192 x 8192: its coefficients need 128 MiB.
    d = read(folder, "prog_grey_17x9.jpg")
    sof = find(d, 0xC2)[0]
    d[sof + 5:sof + 9] = struct.pack(">HH", 8192, 8192)
    write(folder, "bad_prog_huge_8192x8192.jpg", d)


def main():
    if sys.argv[1] == "pictures":
        write_pictures(sys.argv[2])
    elif sys.argv[1] == "edit":
        add_exif(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "edit-all":
        edit_all(sys.argv[2])


if __name__ == "__main__":
    main()
