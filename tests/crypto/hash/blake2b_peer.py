# Digests of hashlib.blake2b for every digest size 1 to 64 over the lengths given, of the
# message bytes (i * 131 + 7) mod 256; one hex digest per line, sizes outermost.
import hashlib
import sys

lengths = [int(x) for x in sys.argv[1].split(",")]
data = bytes((i * 131 + 7) & 255 for i in range(max(lengths) + 1))
for size in range(1, 65):
    for n in lengths:
        print(hashlib.blake2b(data[:n], digest_size=size).hexdigest())
