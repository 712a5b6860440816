#!/usr/bin/python3
"""Curve25519 and Curve448 of RFC 7748 as the curve table holds them, for ec_curve_test.cpp.

Curve25519 v^2 = u^3 + A u^2 + u is carried to short Weierstrass form by x = u + A/3:
a = (3 - A^2)/3, b = (2A^3 - 9A)/27 (mod p), base point (9 + A/3, v). Curve448 stays in
Montgomery form (a = A, b = 1, base point (5, v)). Prints "p a b gx gy n h" in hex per curve,
after checking that each base point lies on its curve."""

p = 2**255 - 19
A = 486662
n = 2**252 + 0x14DEF9DEA2F79CD65812631A5CF5D3ED
v = 14781619447589544791020593568409986887264606134616475288964881837755586237401
assert (v * v - (9**3 + A * 81 + 9)) % p == 0
third = pow(3, -1, p)
a = (3 - A * A) * third % p
b = (2 * A**3 - 9 * A) * pow(27, -1, p) % p
x = (9 + A * third) % p
assert (v * v - (x**3 + a * x + b)) % p == 0
print(" ".join(format(t, "x") for t in (p, a, b, x, v, n, 8)))

p = 2**448 - 2**224 - 1
A = 156326
n = 2**446 - 0x8335DC163BB124B65129C96FDE933D8D723A70AADC873D6D54A7BB0D
v = int(
    "355293926785568175264127502063783334808976399387714271831880898435169088786967"
    "410002932673765864550910142774147268105838985595290606362"
)
assert (v * v - (5**3 + A * 25 + 5)) % p == 0
print(" ".join(format(t, "x") for t in (p, A, 1, 5, v, n, 4)))
