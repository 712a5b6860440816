// The AUTH exchange of each mechanism. NTLM and GSSAPI take their tokens from the connection's
// token source, which refuses (151) until a security package is attached to it.
#include <cstring>

#include "core/codec/base64.h"
#include "docs/smtp/portable/sasl_responses.h"
#include "docs/smtp/smtp_client.h"
#include "net/proxy/auth_token_source.h"

namespace tavrel {

namespace {

constexpr int32_t kMechanismLogin = 0;
constexpr int32_t kMechanismCramMD5 = 1;
constexpr int32_t kMechanismNTLM = 2;
constexpr int32_t kMechanismPlain = 4;
constexpr int32_t kMechanismGSSAPI = 6;
constexpr int32_t kMechanismXOAuth2 = 7;
// Rounds of a token exchange before the server is taken to loop.
constexpr int kMaxTokenRounds = 10;

int EncodeText(ByteString& out, const TextString& text) {
  out.Clear();
  if (text.IsEmpty()) return 0;
  return Base64Encode(out, text.Data(), text.Length(), false, 0, false) != 0 ? 200 : 0;
}

// The reply text after its first space (the challenge of a 334 line).
const char* ChallengeOf(const TextString& reply) {
  const char* space = std::strchr(reply.CStr(), ' ');
  return space ? space + 1 : "";
}

}  // namespace

int SMTPClient::CramMD5Response(ByteString& out, const char* user, const char* password,
                                const char* challenge, int32_t length) {
  return tavrel::CramMD5Response(out, user, password, challenge, length);
}

int SMTPClient::Authenticate() {
  ByteString payload;
  int result = 0;
  switch (AuthMechanism) {
    case kMechanismLogin:
      result = SendCommand("AUTH LOGIN", nullptr, nullptr, false);
      if (!result) result = EncodeText(payload, User);
      if (!result) result = SendCommand(payload.CStr(), nullptr, nullptr, false);
      if (!result) result = EncodeText(payload, Password);
      if (!result) result = SendCommand(payload.CStr(), nullptr, nullptr, true);
      break;
    case kMechanismCramMD5: {
      result = SendCommand("AUTH CRAM-MD5", nullptr, nullptr, false);
      if (result) break;
      const char* challenge = ChallengeOf(Reply);
      result = CramMD5Response(payload, User.CStr(), Password.CStr(), challenge,
                               static_cast<int32_t>(std::strlen(challenge)));
      if (result < 0) {
        result = FailProtocol("Invalid CRAM-MD5 challenge");
        break;
      }
      if (result) {
        SetLastErrorAndCode(result, "CRAM-MD5 response could not be computed.");
        break;
      }
      result = SendCommand(payload.CStr(), nullptr, nullptr, false);
      break;
    }
    case kMechanismNTLM:
    case kMechanismGSSAPI: {
      const bool ntlm = AuthMechanism == kMechanismNTLM;
      const char* package = ntlm ? "NTLM" : "Kerberos";
      TextString target;
      if (ntlm) {
        target.AssignString(RemoteHostText);
      } else if (!KerberosSPN.IsEmpty()) {
        target.AssignCStr(KerberosSPN.CStr());
      } else {
        target.AssignCStr("SMTP/");
        target.AppendString(RemoteHostText);
      }
      AuthTokenSource& tokens = AuthTokens ? *AuthTokens : NoAuthTokens();
      result = tokens.SetCredentials(package, User.CStr(), Password.CStr());
      if (!result) result = tokens.GetAuthToken(payload, package, target.CStr(), "");
      if (result) {
        SetLastErrorAndCode(result, tokens.ErrorText());
        break;
      }
      result = SendCommand(ntlm ? "AUTH NTLM" : "AUTH GSSAPI", payload.CStr(), nullptr, false);
      // Each 334 carries the server's token; the source answers it (the final GSSAPI answer is
      // its security-layer reply) until the server says 235.
      for (int round = 0; !result && Reply.StartsWith("334") && round < kMaxTokenRounds; ++round) {
        TextString serverToken(ChallengeOf(Reply));
        result = tokens.GetAuthToken(payload, package, target.CStr(), serverToken.CStr());
        if (result) {
          SetLastErrorAndCode(result, tokens.ErrorText());
          break;
        }
        result = SendCommand(payload.CStr(), nullptr, nullptr, true);
      }
      if (!result && Reply.StartsWith("334")) result = FailProtocol(Reply.CStr());
      break;
    }
    case kMechanismPlain:
      result =
          SASLPlainResponse(payload, AuthorizationIdentity.CStr(), User.CStr(), Password.CStr());
      if (!result) result = SendCommand("AUTH PLAIN", payload.CStr(), nullptr, false);
      break;
    case kMechanismXOAuth2: {
      result = SASLXOAuth2Response(payload, User.CStr(), AuthorizationIdentity.CStr());
      if (!result) result = SendCommand("AUTH XOAUTH2", payload.CStr(), nullptr, false);
      if (result || !Reply.StartsWith("334 ")) break;
      // The server's error as a challenge: its JSON is kept, an empty line ends the exchange.
      ByteString error;
      const char* text = Reply.CStr() + 4;
      if (DecodeSASLChallenge(error, text, static_cast<int32_t>(std::strlen(text))) != 0)
        error.AssignCStr(text);
      TextString message("Invalid SASL XOAUTH2 credentials. ");
      message.AppendCStr(error.CStr());
      SendRawLine("\r\n", 2, true);
      result = FailProtocol(message.CStr());
      break;
    }
    default:
      break;
  }
  payload.Clear();
  return result;
}

}  // namespace tavrel
