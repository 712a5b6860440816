"""Decodes header blocks with python3-hpack: argv[1] a file of hex blocks (one per line, a
first line "size N" giving the table size this decoder allowed), argv[2] the output file, one
line per block with its fields as a JSON list of [name, value]."""
import json
import sys

import hpack

with open(sys.argv[1]) as f:
    lines = f.read().split("\n")
decoder = hpack.Decoder()
size = int(lines[0].split()[1])
decoder.max_allowed_table_size = size
decoder.header_table_size = size
out = []
for line in lines[1:]:
    if not line and not out and False:
        continue
    if line == "":
        continue
    block = bytes.fromhex(line) if line != "-" else b""
    fields = decoder.decode(block, raw=True)
    out.append(json.dumps([[n.hex(), v.hex()] for n, v in fields]))
with open(sys.argv[2], "w") as f:
    f.write("\n".join(out) + "\n")
