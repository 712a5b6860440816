// Node peer for the Ed25519ctx, Ed25519ph and Ed448ph tests, over @noble/curves (installed by
// scripts/install-deps.sh). Usage: node eddsa_variants_peer.js DIR. Each line of DIR/cases.txt
// is "variant privateKeyHex messageHex contextHex ourSignatureHex" (a "-" for an empty field);
// each line written to DIR/peer.txt is "publicKeyHex signatureHex verdict", the verdict telling
// whether our signature verifies.
'use strict';
const fs = require('fs');
const root = '/opt/tavrel-npm/node_modules/@noble/curves/';
const { ed25519ctx, ed25519ph } = require(root + 'ed25519');
const { ed448, ed448ph } = require(root + 'ed448');

const schemes = { ed25519ctx, ed25519ph, ed448, ed448ph };
const hex = (s) => (s === '-' ? new Uint8Array(0) : Uint8Array.from(Buffer.from(s, 'hex')));
const toHex = (b) => Buffer.from(b).toString('hex');

const dir = process.argv[2];
const out = [];
for (const line of fs.readFileSync(dir + '/cases.txt', 'utf8').split('\n')) {
  if (!line.trim()) continue;
  const [variant, priv, msg, ctx, ours] = line.trim().split(' ');
  const scheme = schemes[variant];
  const options = { context: hex(ctx) };
  const pub = scheme.getPublicKey(hex(priv));
  const sig = scheme.sign(hex(msg), hex(priv), options);
  const ok = scheme.verify(hex(ours), hex(msg), pub, options);
  out.push(`${toHex(pub)} ${toHex(sig)} ${ok ? 1 : 0}`);
}
fs.writeFileSync(dir + '/peer.txt', out.join('\n') + '\n');
