# Writes the seed frames of the frame-layer fuzz corpus (run by hand when seeds change).
import os

def frame(ch, payload, scramble=True):
    if scramble:
        payload = bytes((((b ^ 0x59) << 3) | ((b ^ 0x59) >> 5)) & 0xFF for b in payload)
    n = len(payload) + 9
    head = bytes([0x04, 0x24, n & 0xFF, n >> 8, ch, 0xFF])
    x = 0
    for b in head[2:] + payload:
        x ^= b
    return head + payload + bytes([x, 0x0D, 0x0A])

d = os.path.join(os.path.dirname(__file__), "corpus", "frames")
seeds = {
    "epoch": bytes([0, 7]) + frame(40, bytes(8)) + frame(41, bytes([3, 12]) + bytes(46)) +
             frame(43, bytes([3]) + bytes(45)) + frame(46, bytes(35)) + frame(42, bytes(9)) + frame(44, bytes(10)),
    "boot_acks": bytes([1, 3]) + frame(29, bytes([22, 0]), False) + frame(47, bytes([16, 0, 0, 0, 0, 0, 1]) + bytes(9), False) +
                 frame(29, bytes([5, 0xAA]), False),
    "garbage": bytes([0, 1]) + bytes([4, 4, 0x24, 0x00, 0x02, 0x24, 0x0D, 0x0A, 0xFF]) + frame(20, bytes(4)),
    "waking": bytes([3, 63]) + frame(44, bytes(10)) + frame(48, bytes(10)),
}
for name, data in seeds.items():
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)
