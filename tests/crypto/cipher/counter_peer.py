# AES-ECB (python3-cryptography) of n consecutive counter blocks read as little-endian 128-bit
# numbers: argv key-hex counter-hex n; one hex block per line.
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

key, counter, n = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), int(sys.argv[3])
value = int.from_bytes(counter, "little")
encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
for i in range(n):
    block = ((value + i) % (1 << 128)).to_bytes(16, "little")
    print(encryptor.update(block).hex())
