#!/usr/bin/python3
"""Seeded random cases of the big-integer operations with Python's integers as the reference.

Prints one case a line: an operation, its operands and "=" with the expected result. Numbers are
signed hexadecimal; "E<code>" stands for a result code. bigint_test.cpp runs each line."""
import random
import sys


def h(v):
    return ("-" if v < 0 else "") + format(abs(v), "x")


def rnd(r, max_words=12):
    shape = r.randrange(8)
    words = r.randrange(1, max_words + 1)
    if shape == 0:
        v = (1 << (32 * words)) - 1
    elif shape == 1:
        v = 1 << r.randrange(32 * words)
    elif shape == 2:
        v = r.randrange(1 << 32)
    elif shape == 3:
        v = 0xFFFFFFFF << (32 * r.randrange(words))
    else:
        v = r.getrandbits(32 * words - r.randrange(32))
    return -v if r.random() < 0.4 else v


def digits(v, radix):
    alphabet = "0123456789abcdefghijklmnopqrstuv"
    out = ""
    v = abs(v)
    while v:
        out = alphabet[v % radix] + out
        v //= radix
    return out or "0"


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def inverse(a, m):
    try:
        return pow(a, -1, m)
    except ValueError:
        return None


def main():
    r = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 2024)
    out = []
    for _ in range(400):
        a, b = rnd(r), rnd(r)
        out.append(f"add {h(a)} {h(b)} = {h(a + b)}")
        out.append(f"sub {h(a)} {h(b)} = {h(a - b)}")
        out.append(f"mul {h(a)} {h(b)} = {h(a * b)}")
        out.append(f"mul {h(a)} {h(a)} = {h(a * a)}")
        if b:
            q = trunc_div(a, b)
            out.append(f"div {h(a)} {h(b)} = {h(q)}")
            out.append(f"rem {h(a)} {h(b)} = {h(a - q * b)}")
            if b > 0:
                out.append(f"mod {h(a)} {h(b)} = {h(a % b)}")
            else:
                out.append(f"mod {h(a)} {h(b)} = E2003")
        radix = r.choice([10, 10, 16, 2, 3, 7, 32, r.randrange(2, 33)])
        zeros = "0" * r.randrange(3)
        out.append(f"text {radix} {'-' if a < 0 else '+'} {zeros}{digits(a, radix)} = {h(a)}")
        n = r.randrange(200)
        out.append(f"shl {h(a)} {n} = {h(a << n)}")
        out.append(f"shr {h(a)} {n} = {h(a >> n)}")
        tl = (a if a >= 0 else -a - 1).bit_length()
        out.append(f"bytes {h(a)} = {a.to_bytes(tl // 8 + 1, 'big', signed=True).hex()}")
        out.append(f"pow {h(a if abs(a) < 1 << 64 else a >> 600)} {n % 9} = "
                   f"{h((a if abs(a) < 1 << 64 else a >> 600) ** (n % 9))}")
    # Division where the top remainder word equals the top divisor word.
    for _ in range(100):
        words = r.randrange(2, 8)
        d = r.getrandbits(32 * words) | (1 << (32 * words - 1))
        if r.random() < 0.5:
            d >>= r.randrange(1, 31)
        top = d >> (d.bit_length() - 32)
        a = (top << (d.bit_length() - 32 + 32 * r.randrange(1, 5))) | r.getrandbits(32 * words)
        a |= top << (a.bit_length() - 32)
        out.append(f"div {h(a)} {h(d)} = {h(a // d)}")
        out.append(f"rem {h(a)} {h(d)} = {h(a % d)}")
    # Modular exponentiation and inverse: odd, even and power-of-two moduli.
    for i in range(300):
        kind = i % 4
        m = abs(rnd(r, 8)) | 1
        if kind == 1:
            m = (abs(rnd(r, 6)) | 1) << r.randrange(1, 80)
        elif kind == 2:
            m = 1 << r.randrange(1, 200)
        elif kind == 3 and r.random() < 0.1:
            m = r.choice([1, 2, 3, 4])
        b = rnd(r, 9)
        e = abs(rnd(r, 4))
        if r.random() < 0.2:
            e = 65537
        out.append(f"modpow {h(b)} {h(e)} {h(m)} = {h(pow(b, e, m))}")
        if m % 2 == 1 and m > 1:
            out.append(f"modpowsecret {h(b % m)} {h(e)} {h(m)} = {h(pow(b, e, m))}")
            ne = -e if e else -1
            inv = inverse(b, m)
            res = h(pow(inv, -ne, m)) if inv is not None else "E2002"
            out.append(f"modpowsecret {h(b)} {h(ne)} {h(m)} = {res}")
        inv = inverse(b, m)
        out.append(f"modinv {h(b)} {h(m)} = {h(inv) if inv is not None else 'E2002'}")
        ne = -(abs(rnd(r, 2)) or 1)
        res = h(pow(inv, -ne, m)) if inv is not None else "E2002"
        out.append(f"modpow {h(b)} {h(ne)} {h(m)} = {res}")
    # Inverses that go through the Euclidean form (moduli with more than 64 factors of two).
    for _ in range(40):
        m = (abs(rnd(r, 3)) | 1) << r.randrange(65, 300)
        b = abs(rnd(r, 10)) | 1
        inv = inverse(b, m)
        out.append(f"modinv {h(b)} {h(m)} = {h(inv) if inv is not None else 'E2002'}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
