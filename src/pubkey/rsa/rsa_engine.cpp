// RSAEngine: loading a key and the raw public and private operations.
#include "pubkey/rsa/rsa_engine.h"

#include <cstring>

#include "platform/heap.h"
#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/rsa/rsa_numbers.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

namespace {

// part mod (prime - 1), as ToBytes output, into out.
int ReduceByPrimeMinusOne(const ByteString& part, const ByteString& prime, ByteString& out) {
  BigInteger a, m, r;
  if (int e = LoadNumber(part, a)) return e;
  if (int e = LoadNumber(prime, m)) return e;
  if (int e = m.Subtract(BigInteger::One(), m)) return e;
  if (int e = a.Mod(m, r)) return e;
  return r.ToBytes(out);
}

// base^exponent into out, in the Montgomery form of mont (made by InitFixedTime), with the
// exponent run over at least minWords words whatever its value.
int PowFixedTime(Montgomery& mont, const BigInteger& base, const BigInteger& exponent,
                 int32_t minWords, MontLimb* out) {
  const int32_t words = exponent.WordCount() > minWords ? exponent.WordCount() : minWords;
  WordArray exp;
  HeapWords<MontLimb> b;
  if (int e = exp.Allocate(words)) return e;
  if (int e = b.Allocate(mont.Limbs())) return e;
  WordsLittleEndian(exponent, exp.Data(), words);
  if (int e = mont.ToMontFixedTime(base, b.Data())) return e;
  return mont.PowSecret(b.Data(), exp.Data(), words, out);
}

int InverseOf(const ByteString& value, const ByteString& modulus, ByteString& out) {
  BigInteger a, m, r;
  if (int e = LoadNumber(value, a)) return e;
  if (int e = LoadNumber(modulus, m)) return e;
  if (int e = a.ModInverse(m, r)) return e;
  return r.ToBytes(out);
}

}  // namespace

int LoadNumber(const ByteString& bytes, BigInteger& out) {
  return out.FromBytes(bytes.Bytes(), bytes.Length());
}

bool IsZeroNumber(const ByteString& part) {
  for (int32_t i = 0; i < part.Length(); ++i)
    if (part.Bytes()[i] != 0) return false;
  return true;
}

int AppendHexBytes(const char* hex, ByteString& out) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (; hex[0] && hex[1]; hex += 2)
    if (int e = out.AppendByte(static_cast<uint8_t>(digit(hex[0]) << 4 | digit(hex[1])))) return e;
  return 0;
}

int RSAKeyParts::ComputeCRT() {
  if (d.IsEmpty() || p.IsEmpty() || q.IsEmpty()) return 0;
  if (!dp.IsEmpty() && !dq.IsEmpty() && !qi.IsEmpty()) return 0;
  if (dp.IsEmpty())
    if (int e = ReduceByPrimeMinusOne(d, p, dp)) return e;
  if (dq.IsEmpty())
    if (int e = ReduceByPrimeMinusOne(d, q, dq)) return e;
  if (qi.IsEmpty())
    if (int e = InverseOf(q, p, qi)) return e;
  return 0;
}

int RSAKeyParts::RecomputeCRT() {
  if (d.IsEmpty() || p.IsEmpty() || q.IsEmpty()) return 0;
  for (ByteString* s : {&dp, &dq, &qi})
    if (int e = s->Clear()) return e;
  return ComputeCRT();
}

RSAEngine::~RSAEngine() = default;

int RSAEngine::ClearKey() {
  hasCRT_ = false;
  blindUses_ = 0;
  for (HeapWords<MontLimb>* w : {&qiMontP_, &blind_, &unblind_}) w->Release();
  for (BigInteger* b : {&n_, &e_, &d_, &p_, &q_, &dp_, &dq_, &qi_}) b->Clear();
  return key_.Clear();
}

int RSAEngine::SetKey(const RSAKeyParts& parts) {
  if (int e = ClearKey()) return e;
  if (parts.n.IsEmpty()) return kResultRSANoModulus;
  if (IsZeroNumber(parts.n)) return kResultRSAZeroModulus;
  {
    BigInteger n;
    if (int e = LoadNumber(parts.n, n)) return e;
    keySize_ = n.BitLength();
  }
  if (parts.e.IsEmpty() && parts.d.IsEmpty()) return kResultRSANoExponent;
  if (!parts.e.IsEmpty() && IsZeroNumber(parts.e)) return kResultRSAZeroPublicExponent;
  if (!parts.d.IsEmpty() && IsZeroNumber(parts.d)) return kResultRSAZeroPrivateExponent;
  for (auto [to, from] : {std::pair{&key_.n, &parts.n},
                          {&key_.e, &parts.e},
                          {&key_.d, &parts.d},
                          {&key_.p, &parts.p},
                          {&key_.q, &parts.q}})
    if (int e = to->AssignString(*from)) return e;
  if (!parts.dp.IsEmpty()) {
    if (int e = key_.dp.AssignString(parts.dp)) return e;
  } else if (!key_.d.IsEmpty() && !key_.p.IsEmpty()) {
    if (int e = ReduceByPrimeMinusOne(key_.d, key_.p, key_.dp)) return e;
  }
  if (!parts.dq.IsEmpty()) {
    if (int e = key_.dq.AssignString(parts.dq)) return e;
  } else if (!key_.d.IsEmpty() && !key_.q.IsEmpty()) {
    if (int e = ReduceByPrimeMinusOne(key_.d, key_.q, key_.dq)) return e;
  }
  if (!parts.qi.IsEmpty()) {
    if (int e = key_.qi.AssignString(parts.qi)) return e;
  } else if (!key_.p.IsEmpty() && !key_.q.IsEmpty()) {
    if (int e = InverseOf(key_.q, key_.p, key_.qi)) return e;
  }
  return LoadNumbers();
}

int RSAEngine::LoadNumbers() {
  const ByteString* from[] = {&key_.n, &key_.e,  &key_.d,  &key_.p,
                              &key_.q, &key_.dp, &key_.dq, &key_.qi};
  BigInteger* to[] = {&n_, &e_, &d_, &p_, &q_, &dp_, &dq_, &qi_};
  for (int i = 0; i < 8; ++i)
    if (int e = LoadNumber(*from[i], *to[i])) return e;
  // The factors of a modulus are odd; an even one (a broken key) leaves the CRT unused.
  hasCRT_ = p_.Compare(BigInteger::One()) > 0 && q_.Compare(BigInteger::One()) > 0 && p_.IsOdd() &&
            q_.IsOdd() && !dp_.IsZero() && !dq_.IsZero() && !qi_.IsZero();
  if (hasCRT_) {
    if (int e = montP_.InitFixedTime(p_)) return e;
    if (int e = montQ_.InitFixedTime(q_)) return e;
    if (int e = qiMontP_.Allocate(montP_.Limbs())) return e;
    if (int e = montP_.ToMontFixedTime(qi_, qiMontP_.Data())) return e;
  }
  // Without e the private operation could be neither blinded nor checked: derive one from d
  // when the factors are known (any inverse of d modulo (p - 1)(q - 1) serves).
  if (e_.IsZero() && !d_.IsZero() && !p_.IsZero() && !q_.IsZero()) {
    BigInteger p1, q1, phi;
    if (int e = p_.Subtract(BigInteger::One(), p1)) return e;
    if (int e = q_.Subtract(BigInteger::One(), q1)) return e;
    if (int e = p1.Multiply(q1, phi)) return e;
    if (d_.ModInverse(phi, e_) != 0) e_.Clear();
  }
  // The blinding works in n's Montgomery form; a modulus is odd (an even one is no key, and
  // its private operation fails).
  if (!e_.IsZero() && n_.IsOdd()) {
    if (int e = montN_.InitWithSquare(n_)) return e;
    if (int e = blind_.Allocate(montN_.Limbs())) return e;
    if (int e = unblind_.Allocate(montN_.Limbs())) return e;
  }
  return 0;
}

int RSAEngine::PublicOp(const uint8_t* input, int32_t length, ByteString& out) {
  if (n_.IsZero() || e_.IsZero() || key_.e.IsEmpty()) return kResultRSANoPublicKey;
  BigInteger m, c;
  if (int e = m.FromBytes(input, length)) return e;
  if (m.Compare(n_) >= 0) return kResultRSAInputOutOfRange;
  if (montN_.HasFixedTimeForm()) {
    // n's Montgomery form from the load: no division per operation, and a short chain of
    // squarings for the usual e = 65537.
    const int32_t limbs = montN_.Limbs();
    HeapWords<MontLimb> base, power;
    if (int e = base.Allocate(limbs)) return e;
    if (int e = power.Allocate(limbs)) return e;
    if (int e = montN_.ToMontFixedTime(m, base.Data())) return e;
    if (int e = montN_.PowPublic(base.Data(), e_, power.Data())) return e;
    if (int e = montN_.FromMont(power.Data(), c)) return e;
  } else if (int e = m.ModPow(e_, n_, c)) {
    return e;
  }
  ByteString bytes;
  if (int e = c.ToFixedBytes(ModulusBytes(), bytes)) return e;
  return out.AppendString(bytes);
}

int RSAEngine::PrivateCore(const BigInteger& c, BigInteger& m) {
  if (hasCRT_) {
    // m1 = c^dp mod p and m2 = c^dq mod q, then h = (m1 - m2) qi mod p in the Montgomery form
    // of p and m = m2 + h q: every reduction by a factor is a Montgomery one, with no division
    // or comparison that could branch on p, q or the halves.
    HeapWords<MontLimb> m1, m2q, m2p;
    if (int e = m1.Allocate(montP_.Limbs())) return e;
    if (int e = m2p.Allocate(montP_.Limbs())) return e;
    if (int e = m2q.Allocate(montQ_.Limbs())) return e;
    if (int e = PowFixedTime(montP_, c, dp_, p_.WordCount(), m1.Data())) return e;
    if (int e = PowFixedTime(montQ_, c, dq_, q_.WordCount(), m2q.Data())) return e;
    BigInteger m2, h, t;
    if (int e = montQ_.FromMont(m2q.Data(), m2)) return e;
    if (int e = montP_.ToMontFixedTime(m2, m2p.Data())) return e;
    montP_.SubMod(m1.Data(), m1.Data(), m2p.Data());
    montP_.Mul(m1.Data(), m1.Data(), qiMontP_.Data());
    if (int e = montP_.FromMont(m1.Data(), h)) return e;
    if (int e = h.Multiply(q_, t)) return e;
    return t.Add(m2, m);
  }
  if (d_.IsZero()) return kResultRSANoPrivateKey;
  return c.ModPowSecret(d_, n_, m);
}

int RSAEngine::NextBlinding() {
  // A pair is only kept once both halves are whole: a failed draw leaves none, and the next
  // call draws again.
  if (blindUses_ > 0 && blindUses_ < kBlindingRefresh) {
    // (r^e)^2 = (r^2)^e and (r^-1)^2 = (r^2)^-1: the next pair without an inversion.
    montN_.Sqr(blind_.Data(), blind_.Data());
    montN_.Sqr(unblind_.Data(), unblind_.Data());
    ++blindUses_;
    return 0;
  }
  blindUses_ = 0;
  const int32_t k = ModulusBytes();
  BigInteger r, rInverse, t;
  ByteString randomBytes;
  if (int e = randomBytes.SetLength(k)) return e;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 64) return kResultNoRandomSource;
    if (int e = DrawRandom(randomBytes.Bytes(), k)) return e;
    if (int e = r.FromBytes(randomBytes.Bytes(), k)) return e;
    if (int e = r.Mod(n_, t)) return e;
    if (t.IsZero() || t.ModInverse(n_, rInverse) != 0) continue;
    break;
  }
  plat::WipeBytes(randomBytes.Bytes(), static_cast<size_t>(k));
  if (int e = t.ModPow(e_, n_, r)) return e;
  if (int e = montN_.ToMontFixedTime(r, blind_.Data())) return e;
  if (int e = montN_.ToMontFixedTime(rInverse, unblind_.Data())) return e;
  blindUses_ = 1;
  return 0;
}

int RSAEngine::PrivateOpFixed(const uint8_t* input, int32_t length, ByteString& out) {
  if (n_.IsZero() || (d_.IsZero() && !hasCRT_)) return kResultRSANoPrivateKey;
  BigInteger c;
  if (int e = c.FromBytes(input, length)) return e;
  if (c.Compare(n_) >= 0) return kResultRSAInputOutOfRange;
  const int32_t k = ModulusBytes();
  BigInteger m;
  if (e_.IsZero()) {
    // n and d alone: neither blinding nor a check is possible.
    if (int e = PrivateCore(c, m)) return e;
    return m.ToFixedBytes(k, out);
  }
  if (!n_.IsOdd()) return kResultBigBadModulus;
  if (int e = NextBlinding()) return e;
  const int32_t limbs = montN_.Limbs();
  // A plain number times a Montgomery-form factor is a plain product: c r^e, later m r^-1.
  HeapWords<MontLimb> work, blindedLimbs, back;
  if (int e = work.Allocate(limbs)) return e;
  if (int e = blindedLimbs.Allocate(limbs)) return e;
  if (int e = back.Allocate(limbs)) return e;
  montN_.ToLimbsPlain(c, work.Data());
  montN_.Mul(blindedLimbs.Data(), work.Data(), blind_.Data());
  BigInteger blinded;
  if (int e = montN_.FromLimbsPlain(blindedLimbs.Data(), blinded)) return e;
  if (int e = PrivateCore(blinded, m)) return e;
  // The blinded result is c^d r: uniform whatever the key, so it may be handled as public.
  TAVREL_DECLASSIFY(m.Words(), static_cast<size_t>(m.WordCount()) * 4);
  // The result must give its input back under e; a CRT fault is retried once without CRT.
  if (int e = montN_.ToMontFixedTime(m, work.Data())) return e;
  if (int e = montN_.PowPublic(work.Data(), e_, back.Data())) return e;
  montN_.Reduce(back.Data(), back.Data());
  if (std::memcmp(back.Data(), blindedLimbs.Data(),
                  static_cast<size_t>(limbs) * sizeof(MontLimb))) {
    if (d_.IsZero()) return kResultRSAFaultDetected;
    BigInteger again;
    if (int e = blinded.ModPowSecret(d_, n_, m)) return e;
    if (int e = m.ModPow(e_, n_, again)) return e;
    if (!again.Equals(blinded)) return kResultRSAFaultDetected;
  }
  montN_.ToLimbsPlain(m, work.Data());
  montN_.Mul(work.Data(), work.Data(), unblind_.Data());
  if (int e = montN_.FromLimbsPlain(work.Data(), m)) return e;
  return m.ToFixedBytes(k, out);
}

int RSAEngine::PrivateOp(const uint8_t* input, int32_t length, ByteString& out) {
  ByteString fixed;
  if (int e = PrivateOpFixed(input, length, fixed)) return e;
  int32_t i = 0;
  while (i < fixed.Length() && fixed.Bytes()[i] == 0) ++i;
  return out.Append(fixed.Bytes() + i, fixed.Length() - i);
}

}  // namespace tavrel
