// The second ML-KEM peer of the tests: @noble/post-quantum (pinned, installed by
// scripts/install-deps.sh in /opt/tavrel-npm-pq).
//   keygen SET SEED      prints the decapsulation and the encapsulation key
//   encaps SET EK        prints the ciphertext and the shared secret
//   decaps SET DK CT     prints the shared secret
const { ml_kem512, ml_kem768, ml_kem1024 } = await import(
  '/opt/tavrel-npm-pq/node_modules/@noble/post-quantum/ml-kem.js');
const kem = { 512: ml_kem512, 768: ml_kem768, 1024: ml_kem1024 }[process.argv[3]];
const hex = (b) => Buffer.from(b).toString('hex');
const bytes = (h) => new Uint8Array(Buffer.from(h, 'hex'));
const [, , command, , a, b] = process.argv;
if (command === 'keygen') {
  const k = kem.keygen(bytes(a));
  console.log(hex(k.secretKey));
  console.log(hex(k.publicKey));
} else if (command === 'encaps') {
  const e = kem.encapsulate(bytes(a));
  console.log(hex(e.cipherText));
  console.log(hex(e.sharedSecret));
} else {
  console.log(hex(kem.decapsulate(bytes(b), bytes(a))));
}
