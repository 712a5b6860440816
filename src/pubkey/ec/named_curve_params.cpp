// The parameter sets: FIPS 186 (P-256, P-384, P-521), SEC 2 (secp160k1, secp192k1, secp224k1,
// secp256k1) and RFC 5639 (brainpool) as published. Set 3 is Curve25519 of RFC 7748 carried to
// short Weierstrass form by x = u + A/3 (a = (3 - A^2)/3, b = (2A^3 - 9A)/27 mod p, base point
// (9 + A/3, v)); set 4 is Curve448 of RFC 7748 in its Montgomery form (a = A = 156326, b = 1,
// base point (5, v)).
#include "pubkey/ec/named_curve_params.h"

namespace tavrel {

namespace {

// Holds the curve constants as text and hands them out through one accessor; nothing is computed
// or converted here. Each row is filled by position, in the order identifier, p, a, b, gx, gy, n,
// cofactor, seed, so two swapped texts would still compile. Digits run most significant first
// without leading zeros, so lengths vary within a row and can be odd: brainpoolP224r1 has 56
// digits for p but 55 for gx. n can also be longer than p: secp160k1 has 40 digits for p and 41
// for n, hence six 32-bit words where p fits in five.
const CurveParameterSet kParameterSets[] = {
    {0,  // P-256
     "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
     "ffffffff00000001000000000000000000000000fffffffffffffffffffffffc",
     "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
     "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
     "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
     "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", 1,
     "c49d360886e704936a6678e1139d26b7819f7e90"},
    {1,  // P-384
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
     "ffffffff0000000000000000ffffffff",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
     "ffffffff0000000000000000fffffffc",
     "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875a"
     "c656398d8a2ed19d2a85c8edd3ec2aef",
     "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a38"
     "5502f25dbf55296c3a545e3872760ab7",
     "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c0"
     "0a60b1ce1d7e819d7a431d7c90ea0e5f",
     "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf"
     "581a0db248b0a77aecec196accc52973",
     1, "a335926aa319a27a1d00896a6773a4827acdac73"},
    {2,  // P-521
     "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "fff",
     "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffc",
     "51953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109"
     "e156193951ec7e937b1652c0bd3bb1bf073573df883d2c34f1ef451fd46b503f"
     "00",
     "c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3d"
     "baa14b5e77efe75928fe1dc127a2ffa8de3348b3c1856a429bf97e7e31c2e5bd"
     "66",
     "11839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e6"
     "62c97ee72995ef42640c550b9013fad0761353c7086a272c24088be94769fd16"
     "650",
     "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffa51868783bf2f966b7fcc0148f709a5d03bb5c9b8899c47aebb6fb71e91386"
     "409",
     1, "d09e8800291cb85396cc6717393284aaa0da64ba"},
    {3,  // Curve25519
     "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
     "2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa984914a144",
     "7b425ed097b425ed097b425ed097b425ed097b425ed097b4260b5e9c7710c864",
     "2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaad245a",
     "20ae19a1b8a086b4e01edd2c7748d14c923d4d7e6d7c61b229e9c5a27eced3d9",
     "1000000000000000000000000000000014def9dea2f79cd65812631a5cf5d3ed", 8, ""},
    {4,  // Curve448
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff"
     "ffffffffffffffffffffffffffffffffffffffffffffffff",
     "262a6", "1", "5",
     "7d235d1295f5b1f66c98ab6e58326fcecbae5d34f55545d060f75dc28df3f6ed"
     "b8027e2346430d211312c4b150677af76fd7223d457b5b1a",
     "3fffffffffffffffffffffffffffffffffffffffffffffffffffffff7cca23e9"
     "c44edb49aed63690216cc2728dc58f552378c292ab5844f3",
     4, ""},
    {7,  // secp160k1
     "fffffffffffffffffffffffffffffffeffffac73", "0", "7",
     "3b4c382ce37aa192a4019e763036f4f5dd4d7ebb", "938cf935318fdced6bc28286531733c3f03c4fee",
     "100000000000000000001b8fa16dfab9aca16b6b3", 1, ""},
    {10,  // secp192k1
     "fffffffffffffffffffffffffffffffffffffffeffffee37", "0", "3",
     "db4ff10ec057e9ae26b07d0280b7f4341da5d1b1eae06c7d",
     "9b2f2f6d9c5628a7844163d015be86344082aa88d95e2f9d",
     "fffffffffffffffffffffffe26f2fc170f69466a74defd8d", 1, ""},
    {12,  // secp224k1
     "fffffffffffffffffffffffffffffffffffffffffffffffeffffe56d", "0", "5",
     "a1455b334df099df30fc28a169a467e9e47075a90f7e650eb6b7a45c",
     "7e089fed7fba344282cafbd6f7e319f7c0b0bd59e2ca4bdb556d61a5",
     "10000000000000000000000000001dce8d2ec6184caf0a971769fb1f7", 1, ""},
    {14,  // secp256k1
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f", "0", "7",
     "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
     "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8",
     "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", 1, ""},
    {64,  // brainpoolP160r1
     "e95e4a5f737059dc60dfc7ad95b3d8139515620f", "340e7be2a280eb74e2be61bada745d97e8f7c300",
     "1e589a8595423412134faa2dbdec95c8d8675e58", "bed5af16ea3f6a4f62938c4631eb5af7bdbcdbc3",
     "1667cb477a1a8ec338f94741669c976316da6321", "e95e4a5f737059dc60df5991d45029409e60fc09", 1, ""},
    {65,  // brainpoolP160t1
     "e95e4a5f737059dc60dfc7ad95b3d8139515620f", "e95e4a5f737059dc60dfc7ad95b3d8139515620c",
     "7a556b6dae535b7b51ed2c4d7daa7a0b5c55f380", "b199b13b9b34efc1397e64baeb05acc265ff2378",
     "add6718b7c7c1961f0991b842443772152c9e0ad", "e95e4a5f737059dc60df5991d45029409e60fc09", 1, ""},
    {66,  // brainpoolP192r1
     "c302f41d932a36cda7a3463093d18db78fce476de1a86297",
     "6a91174076b1e0e19c39c031fe8685c1cae040e5c69a28ef",
     "469a28ef7c28cca3dc721d044f4496bcca7ef4146fbf25c9",
     "c0a0647eaab6a48753b033c56cb0f0900a2f5c4853375fd6",
     "14b690866abd5bb88b5f4828c1490002e6773fa2fa299b8f",
     "c302f41d932a36cda7a3462f9e9e916b5be8f1029ac4acc1", 1, ""},
    {67,  // brainpoolP192t1
     "c302f41d932a36cda7a3463093d18db78fce476de1a86297",
     "c302f41d932a36cda7a3463093d18db78fce476de1a86294",
     "13d56ffaec78681e68f9deb43b35bec2fb68542e27897b79",
     "3ae9e58c82f63c30282e1fe7bbf43fa72c446af6f4618129",
     "97e2c5667c2223a902ab5ca449d0084b7e5b3de7ccc01c9",
     "c302f41d932a36cda7a3462f9e9e916b5be8f1029ac4acc1", 1, ""},
    {68,  // brainpoolP224r1
     "d7c134aa264366862a18302575d1d787b09f075797da89f57ec8c0ff",
     "68a5e62ca9ce6c1c299803a6c1530b514e182ad8b0042a59cad29f43",
     "2580f63ccfe44138870713b1a92369e33e2135d266dbb372386c400b",
     "d9029ad2c7e5cf4340823b2a87dc68c9e4ce3174c1e6efdee12c07d",
     "58aa56f772c0726f24c6b89e4ecdac24354b9e99caa3f6d3761402cd",
     "d7c134aa264366862a18302575d0fb98d116bc4b6ddebca3a5a7939f", 1, ""},
    {69,  // brainpoolP224t1
     "d7c134aa264366862a18302575d1d787b09f075797da89f57ec8c0ff",
     "d7c134aa264366862a18302575d1d787b09f075797da89f57ec8c0fc",
     "4b337d934104cd7bef271bf60ced1ed20da14c08b3bb64f18a60888d",
     "6ab1e344ce25ff3896424e7ffe14762ecb49f8928ac0c76029b4d580",
     "374e9f5143e568cd23f3f4d7c0d4b1e41c8cc0d1c6abd5f1a46db4c",
     "d7c134aa264366862a18302575d0fb98d116bc4b6ddebca3a5a7939f", 1, ""},
    {70,  // brainpoolP256r1
     "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",
     "7d5a0975fc2c3057eef67530417affe7fb8055c126dc5c6ce94a4b44f330b5d9",
     "26dc5c6ce94a4b44f330b5d9bbd77cbf958416295cf7e1ce6bccdc18ff8c07b6",
     "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262",
     "547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997",
     "a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7", 1, ""},
    {71,  // brainpoolP256t1
     "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",
     "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5374",
     "662c61c430d84ea4fe66a7733d0b76b7bf93ebc4af2f49256ae58101fee92b04",
     "a3e8eb3cc1cfe7b7732213b23a656149afa142c47aafbc2b79a191562e1305f4",
     "2d996c823439c56d7f7b22e14644417e69bcb6de39d027001dabe8f35b25c9be",
     "a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7", 1, ""},
    {72,  // brainpoolP320r1
     "d35e472036bc4fb7e13c785ed201e065f98fcfa6f6f40def4f92b9ec7893ec28"
     "fcd412b1f1b32e27",
     "3ee30b568fbab0f883ccebd46d3f3bb8a2a73513f5eb79da66190eb085ffa9f4"
     "92f375a97d860eb4",
     "520883949dfdbc42d3ad198640688a6fe13f41349554b49acc31dccd88453981"
     "6f5eb4ac8fb1f1a6",
     "43bd7e9afb53d8b85289bcc48ee5bfe6f20137d10a087eb6e7871e2a10a599c7"
     "10af8d0d39e20611",
     "14fdd05545ec1cc8ab4093247f77275e0743ffed117182eaa9c77877aaac6ac7"
     "d35245d1692e8ee1",
     "d35e472036bc4fb7e13c785ed201e065f98fcfa5b68f12a32d482ec7ee8658e9"
     "8691555b44c59311",
     1, ""},
    {73,  // brainpoolP320t1
     "d35e472036bc4fb7e13c785ed201e065f98fcfa6f6f40def4f92b9ec7893ec28"
     "fcd412b1f1b32e27",
     "d35e472036bc4fb7e13c785ed201e065f98fcfa6f6f40def4f92b9ec7893ec28"
     "fcd412b1f1b32e24",
     "a7f561e038eb1ed560b3d147db782013064c19f27ed27c6780aaf77fb8a547ce"
     "b5b4fef422340353",
     "925be9fb01afc6fb4d3e7d4990010f813408ab106c4f09cb7ee07868cc136fff"
     "3357f624a21bed52",
     "63ba3a7a27483ebf6671dbef7abb30ebee084e58a0b077ad42a5a0989d1ee71b"
     "1b9bc0455fb0d2c3",
     "d35e472036bc4fb7e13c785ed201e065f98fcfa5b68f12a32d482ec7ee8658e9"
     "8691555b44c59311",
     1, ""},
    {74,  // brainpoolP384r1
     "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123"
     "acd3a729901d1a71874700133107ec53",
     "7bc382c63d8c150c3c72080ace05afa0c2bea28e4fb22787139165efba91f90f"
     "8aa5814a503ad4eb04a8c7dd22ce2826",
     "4a8c7dd22ce28268b39b55416f0447c2fb77de107dcd2a62e880ea53eeb62d57"
     "cb4390295dbc9943ab78696fa504c11",
     "1d1c64f068cf45ffa2a63a81b7c13f6b8847a3e77ef14fe3db7fcafe0cbd10e8"
     "e826e03436d646aaef87b2e247d4af1e",
     "8abe1d7520f9c2a45cb1eb8e95cfd55262b70b29feec5864e19c054ff9912928"
     "0e4646217791811142820341263c5315",
     "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b31f166e6cac0425a7"
     "cf3ab6af6b7fc3103b883202e9046565",
     1, ""},
    {75,  // brainpoolP384t1
     "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123"
     "acd3a729901d1a71874700133107ec53",
     "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123"
     "acd3a729901d1a71874700133107ec50",
     "7f519eada7bda81bd826dba647910f8c4b9346ed8ccdc64e4b1abd11756dce1d"
     "2074aa263b88805ced70355a33b471ee",
     "18de98b02db9a306f2afcd7235f72a819b80ab12ebd653172476fecd462aabff"
     "c4ff191b946a5f54d8d0aa2f418808cc",
     "25ab056962d30651a114afd2755ad336747f93475b7a1fca3b88f2b6a208ccfe"
     "469408584dc2b2912675bf5b9e582928",
     "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b31f166e6cac0425a7"
     "cf3ab6af6b7fc3103b883202e9046565",
     1, ""},
    {76,  // brainpoolP512r1
     "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330871"
     "7d4d9b009bc66842aecda12ae6a380e62881ff2f2d82c68528aa6056583a48f3",
     "7830a3318b603b89e2327145ac234cc594cbdd8d3df91610a83441caea9863bc"
     "2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a72bf2c7b9e7c1ac4d77fc94ca",
     "3df91610a83441caea9863bc2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a7"
     "2bf2c7b9e7c1ac4d77fc94cadc083e67984050b75ebae5dd2809bd638016f723",
     "81aee4bdd82ed9645a21322e9c4c6a9385ed9f70b5d916c1b43b62eef4d0098e"
     "ff3b1f78e2d0d48d50d1687b93b97d5f7c6d5047406a5e688b352209bcb9f822",
     "7dde385d566332ecc0eabfa9cf7822fdf209f70024a57b1aa000c55b881f8111"
     "b2dcde494a5f485e5bca4bd88a2763aed1ca2b2fa8f0540678cd1e0f3ad80892",
     "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330870"
     "553e5c414ca92619418661197fac10471db1d381085ddaddb58796829ca90069",
     1, ""},
    {77,  // brainpoolP512t1
     "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330871"
     "7d4d9b009bc66842aecda12ae6a380e62881ff2f2d82c68528aa6056583a48f3",
     "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330871"
     "7d4d9b009bc66842aecda12ae6a380e62881ff2f2d82c68528aa6056583a48f0",
     "7cbbbcf9441cfab76e1890e46884eae321f70c0bcb4981527897504bec3e36a6"
     "2bcdfa2304976540f6450085f2dae145c22553b465763689180ea2571867423e",
     "640ece5c12788717b9c1ba06cbc2a6feba85842458c56dde9db1758d39c0313d"
     "82ba51735cdb3ea499aa77a7d6943a64f7a3f25fe26f06b51baa2696fa9035da",
     "5b534bd595f5af0fa2c892376c84ace1bb4e3019b71634c01131159cae03cee9"
     "d9932184beef216bd71df2dadf86a627306ecff96dbb8bace198b61e00f8b332",
     "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330870"
     "553e5c414ca92619418661197fac10471db1d381085ddaddb58796829ca90069",
     1, ""},
};

}  // namespace

// The caller gets the address of the first row and has to match on namedId, because position and
// identifier part after the fifth row: index 5 holds 7, index 9 holds 64 and index 22, the last,
// holds 77. The curve equation differs too: set 4 belongs to y^2 = x^3 + a x^2 + x, so its a
// multiplies the square, while the other sets use y^2 = x^3 + a x + b. Short Weierstrass formulas
// applied to set 4 would give wrong points. The cofactor is 8 for set 3, 4 for set 4 and 1
// elsewhere.
const CurveParameterSet* CurveParameterSets() {
  // The array decays to a plain pointer, so its length is lost, and no closing row marks the end:
  // a loop has to stop after index 22, and adding a row means changing that bound as well. Rows
  // and literals have static storage, so the pointers last as long as the program and must not be
  // freed. Each brainpool r1 row is followed by its t1 partner with the same p and n, so neither
  // value identifies a curve alone. The t1 rows have a = p - 3: in brainpoolP160t1 p ends in 20f
  // and a in 20c.
  return kParameterSets;
}

}  // namespace tavrel
