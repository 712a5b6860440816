# bcrypt.kdf (python3-bcrypt) for each input line "password-hex salt-hex rounds": the 48-byte
# output in hex, one line each.
import sys

import bcrypt

with open(sys.argv[1]) as cases:
    for line in cases:
        password, salt, rounds = line.split()
        print(bcrypt.kdf(bytes.fromhex(password), bytes.fromhex(salt), 48, int(rounds)).hex())
