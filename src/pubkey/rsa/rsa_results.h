// Result codes of the RSA and DSA engines and of the key-size rule.
#pragma once

namespace tavrel {

constexpr int kResultRSANoModulus = 1101;
constexpr int kResultRSAZeroModulus = 1102;
constexpr int kResultRSANoExponent = 1103;
constexpr int kResultRSAZeroPublicExponent = 1104;
constexpr int kResultRSAZeroPrivateExponent = 1105;
constexpr int kResultRSAUnknownHash = 1106;
constexpr int kResultRSANoHash = 1107;
constexpr int kResultRSANoSignature = 1108;
constexpr int kResultRSAHashLength = 1109;
constexpr int kResultRSANoPublicKey = 1110;
constexpr int kResultRSANoPrivateKey = 1111;
constexpr int kResultRSAModulusTooSmall = 1112;
constexpr int kResultRSANoData = 1113;
constexpr int kResultRSADecryptFailed = 1114;
constexpr int kResultRSAMessageTooLong = 1118;
constexpr int kResultRSAPSSInvalid = 1119;
// The private operation's result did not give its input back under e, with and without CRT.
constexpr int kResultRSAFaultDetected = 1120;
// An input of the public operation that is not below n.
constexpr int kResultRSAInputOutOfRange = 1121;

constexpr int kResultDSABadKey = 1201;
constexpr int kResultDSANoHash = 1202;
constexpr int kResultDSANoGenerator = 1203;
constexpr int kResultDSANoPrivateKey = 1204;
constexpr int kResultDSANoSignature = 1205;
constexpr int kResultBadKeySize = 1206;

}  // namespace tavrel
