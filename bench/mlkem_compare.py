#!/usr/bin/python3
# ML-KEM-768 beside Python's cryptography (OpenSSL's ML-KEM): runs the ML-KEM benchmarks of
# tavrel_bench, times the same three operations in cryptography on the first python3 on PATH,
# and prints "ratio" = cryptography's time / ours for each (goal: at least 0.5 natively, 0.3
# in the -m32 build).
#   bench/mlkem_compare.py BUILD/bench/tavrel_bench
import json
import subprocess
import sys

bench = sys.argv[1]
# Both sides run in turns, several rounds, and each keeps its best round: on a shared machine
# the minimum is the figure least disturbed by other load.
ROUNDS = 5

peer = r'''
import timeit
from cryptography.hazmat.primitives.asymmetric import mlkem
k = mlkem.MLKEM768PrivateKey.generate()
pub = k.public_key()
_, ct = pub.encapsulate()
for name, f in (("0", mlkem.MLKEM768PrivateKey.generate), ("1", pub.encapsulate),
                ("2", lambda: k.decapsulate(ct))):
    n = 1000
    print(name, timeit.timeit(f, number=n) / n * 1e9)
'''
ours_ns, peer_ns = {}, {}
for _ in range(ROUNDS):
    ours = json.loads(subprocess.run(
        [bench, "--benchmark_filter=BM_MLKEM768", "--benchmark_format=json",
         "--benchmark_min_time=0.2"], check=True, capture_output=True, text=True).stdout)
    for b in ours["benchmarks"]:
        key = b["name"].split("/")[-1]
        ours_ns[key] = min(ours_ns.get(key, float("inf")), b["real_time"])
    lines = subprocess.run(["python3", "-c", peer], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    for key, value in (line.split() for line in lines if line):
        peer_ns[key] = min(peer_ns.get(key, float("inf")), float(value))
for key, label in (("0", "keygen"), ("1", "encaps"), ("2", "decaps")):
    p = peer_ns[key]
    print(f"ML-KEM-768 {label}: ours {ours_ns[key]:.0f} ns, cryptography {p:.0f} ns, "
          f"ratio {p / ours_ns[key]:.2f}")
