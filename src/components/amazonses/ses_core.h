// SESCore: the engine of the AmazonSES component and of the Tavreler's SES provider. It runs
// the SES query actions on the AWS request client: the mailer composes the message of
// SendRawEmail, each action's form is signed with Signature Version 4 and posted to the
// endpoint, and the results are read from the XML answer.
//
// Result codes: those of AWSRestClient; 603 and 604 from the record accessors; 605 an empty
// identity, 606 a bad identity type, 607 a bad attribute type, 608 a bad notification type.
#pragma once

#include <cstdint>

#include "components/amazonses/aws_rest_client.h"
#include "components/amazonses/portable/ses_results.h"
#include "components/amazonses/ses_core_sink.h"
#include "docs/smtp/html_mailer.h"

namespace tavrel {

constexpr int kResultEmptyIdentity = 605;
constexpr int kResultBadIdentityType = 606;
constexpr int kResultBadAttributeType = 607;
constexpr int kResultBadNotificationType = 608;
extern const char kTextEmptyIdentity[];
extern const char kTextBadIdentityType[];
extern const char kTextBadAttributeType[];
extern const char kTextBadNotificationType[];

class SESCore : public AWSRestClient, public SESIdentitySink {
 public:
  SESCore();
  ~SESCore() override;

  // At creation: the mailer's reset, AWSRestClient::Reset, then SESCore::Reset.
  int Initialize();
  int Config(ConfigSetting& setting, const char** answer) override;
  // The mailer's send settings, every member, the message fields, the endpoint of "email".
  int Reset() override;
  // Under SESVersion 2 the host keeps "email" while the scope says "ses".
  int EndpointURL() override;
  // Each identity of a ListIdentities answer, after its record is stored: the sink's
  // IdentityList (an SESCoreSink), with a null identity as the empty text.
  int FireIdentityList(const char* identity) override;

  // The engine has no events of these: the HTTP client's notifications end here.
  int FireHeader(const char*, const char*) override { return 0; }
  int FireSetCookie(const char*, const char*, const char*, const char*, const char*,
                    bool) override {
    return 0;
  }
  int FireRedirect(const char*, int*) override { return 0; }
  int FireStatus(const char*, int32_t, const char*) override { return 0; }
  int FireStartTransfer(int) override { return 0; }
  int FireTransfer(int, int64_t, int32_t, const void*, int32_t) override { return 0; }
  int FireEndTransfer(int) override { return 0; }
  int OnConnected(int, const char*) override { return 0; }
  int OnConnectionStatus(const char*, int, const char*) override { return 0; }
  int OnDisconnected(int, const char*) override { return 0; }

  using HTTPClient::DoAction;
  // Runs Action: the form, the signed POST, the results.
  int DoAction();
  int DeleteIdentity(const char* identity);
  int GetIdentityAttributes(const char* identities, int32_t attributeType);
  int ListIdentities(int32_t identityType);
  int SetIdentityFeedbackForwarding(const char* identity, bool enabled);
  int SetIdentityNotificationTopic(const char* identity, int32_t notificationType,
                                   const char* snsTopic);
  int VerifyEmailIdentity(const char* address);
  int VerifyDomainIdentity(const char* domain, const char** token);
  // The text at a path of the last answer, parsed again as XML.
  int GetResponseText(const char* path, ByteString& out);

  // The base64 form of the raw message (MIMEMessage, or the mailer's composition), with CR LF
  // after every 64 characters.
  int BuildRawMessageData();
  int ValidateIdentity(const char* text);
  int SetIdentities(const char* text);

  HTMLMailer Mailer;
  SESResults Results;  // the quota, the statistics, the identities, the result texts
  TextString RawMessageData;
  TextString Identity;
  TextString SnsTopic;
  ByteString MIMEMessage;
  StringList Identities;
  int32_t NotificationType = 0;
  int32_t AttributeType = 0;
  int32_t IdentityType = 0;
  bool ForwardingEnabled = false;
  int32_t Action = 0;
  int32_t MaxListIdentityResults = 100;
  int32_t SESVersion = 1;

 private:
  int BuildActionForm(ByteString& form);
  int SetSESVersion(int32_t version);
};

}  // namespace tavrel
