# The ML-KEM peer of the tests: Python's cryptography (OpenSSL's ML-KEM).
#   keygen SET                 prints the 64-byte seed and the encapsulation key
#   encaps SET EK              prints the ciphertext and the shared secret
#   decaps SET SEED CT         prints the shared secret
import sys

from cryptography.hazmat.primitives.asymmetric import mlkem

PRIVATE = {"768": mlkem.MLKEM768PrivateKey, "1024": mlkem.MLKEM1024PrivateKey}
PUBLIC = {"768": mlkem.MLKEM768PublicKey, "1024": mlkem.MLKEM1024PublicKey}

command, kind = sys.argv[1], sys.argv[2]
if command == "keygen":
    key = PRIVATE[kind].generate()
    print(key.private_bytes_raw().hex())
    print(key.public_key().public_bytes_raw().hex())
elif command == "encaps":
    secret, ciphertext = PUBLIC[kind].from_public_bytes(bytes.fromhex(sys.argv[3])).encapsulate()
    print(ciphertext.hex())
    print(secret.hex())
elif command == "decaps":
    key = PRIVATE[kind].from_seed_bytes(bytes.fromhex(sys.argv[3]))
    print(key.decapsulate(bytes.fromhex(sys.argv[4])).hex())
