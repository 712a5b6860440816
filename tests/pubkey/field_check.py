#!/usr/bin/python3
"""Checks the prime-field results that prime_field_test.cpp wrote, one per line:
"<p> <op> <a> <b> <result>" in hexadecimal ("-" for an unused operand). Prints each wrong line
and exits 1 when there is one."""
import sys

bad = 0
lines = open(sys.argv[1]).read().split("\n")
for line in lines:
    if not line:
        continue
    p, op, a, b, r = line.split()
    p, a, r_ = int(p, 16), int(a, 16), r
    b = int(b, 16) if b != "-" else None
    if op == "add":
        ok = int(r, 16) == (a + b) % p
    elif op == "sub":
        ok = int(r, 16) == (a - b) % p
    elif op == "halve":
        ok = int(r, 16) == a * pow(2, -1, p) % p
    elif op == "mul":
        ok = int(r, 16) == a * b % p
    elif op == "inv":
        ok = int(r, 16) == pow(a, -1, p)
    elif op == "div":
        ok = int(r, 16) == a * pow(b, -1, p) % p
    elif op == "sqrt":
        residue = pow(a, (p - 1) // 2, p) in (0, 1)
        if r == "none":
            ok = not residue
        else:
            ok = residue and int(r, 16) ** 2 % p == a
    else:
        ok = False
    if not ok:
        bad += 1
        print("wrong:", line)
print(len(lines), "lines,", bad, "wrong")
sys.exit(1 if bad else 0)
