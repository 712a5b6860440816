#include "components/amazonses/ses_core.h"

#include "components/amazonses/portable/aws_query_coding.h"
#include "components/shared/raw_message.h"
#include "core/config_setting.h"
#include "core/events/event_fire.h"

namespace tavrel {

const char kTextEmptyIdentity[] = "The identity can not be empty.";
const char kTextBadIdentityType[] = "The identity type value is invalid.";
const char kTextBadAttributeType[] = "The attribute type value is invalid.";
const char kTextBadNotificationType[] = "The notification type is invalid.";

namespace {

const char kFormContentType[] = "application/x-www-form-urlencoded";

int Fail(SESCore& core, int code, const char* text) {
  core.SetLastErrorAndCode(code, text);
  return code;
}

}  // namespace

SESCore::SESCore() = default;

SESCore::~SESCore() = default;

int SESCore::Initialize() {
  Mailer.ResetMailer();
  if (int r = AWSRestClient::Reset()) return r;
  return Reset();
}

int SESCore::FireIdentityList(const char* identity) {
  const char* text = identity ? identity : "";
  return FireEvent<SESCoreSink>(*this, "IdentityList",
                                [&](SESCoreSink& s) { return s.IdentityList(&text); });
}

int SESCore::EndpointURL() {
  if (SESVersion != 2) return AWSRestClient::EndpointURL();
  TextString saved;
  if (int r = saved.AssignString(ServiceName)) return r;
  int r = ServiceName.AssignCStr("email");
  if (!r) r = AWSRestClient::EndpointURL();
  ServiceName.TakeString(saved);
  return r;
}

int SESCore::SetSESVersion(int32_t version) {
  SESVersion = version == 2 ? 2 : 1;
  int r = ServiceName.AssignCStr(SESVersion == 2 ? "ses" : "email");
  if (!r) r = APIVersion.AssignCStr(SESVersion == 2 ? "2019-09-27" : "2010-12-01");
  return r ? r : EndpointURL();
}

int SESCore::Reset() {
  const char* ignored = nullptr;
  Mailer.ConfigText("AddExtraDot=False", &ignored);
  Mailer.ConfigText("AddBCcHeader=True", &ignored);
  Mailer.DoAction(0);
  Results.ClearAll();
  Identities.Clear();
  RawMessageData.Clear();
  SnsTopic.Clear();
  Identity.Clear();
  MIMEMessage.Clear();
  NotificationType = AttributeType = IdentityType = Action = 0;
  ForwardingEnabled = false;
  MaxListIdentityResults = 100;
  SESVersion = 1;
  Mailer.ClearMessageFields();
  Mailer.From.Clear();
  Mailer.DeliveryNotificationTo.Clear();
  Mailer.Importance = 0;
  Mailer.HTMLSource.Clear();
  Mailer.HTMLText.Clear();
  Mailer.PlainText.Clear();
  Mailer.SetHeadersText("");
  Mailer.OtherHeaders.Clear();
  Mailer.ReadReceiptTo.Clear();
  Mailer.ReplyTo.Clear();
  Mailer.Subject.Clear();
  Mailer.SetDate("*");
  Mailer.Priority = 0;
  Mailer.ParseHTML = 1;
  Region.Clear();
  int r = SetServiceName("email");
  if (!r) r = APIVersion.AssignCStr("2010-12-01");
  if (!r) r = ContentType.AssignCStr(kFormContentType);
  if (!r) r = ErrorCodeXPath.AssignCStr("/ErrorResponse/Error/Code");
  if (!r) r = ErrorMessageXPath.AssignCStr("/ErrorResponse/Error/Message");
  return r;
}

int SESCore::ValidateIdentity(const char* text) {
  if (!text || !*text) return Fail(*this, kResultEmptyIdentity, kTextEmptyIdentity);
  return 0;
}

int SESCore::SetIdentities(const char* text) {
  Identities.Clear();
  const char* p = text ? text : "";
  while (*p) {
    const char* end = p;
    while (*end && *end != ',') ++end;
    if (end > p) {
      if (int r = Identities.Append(p, static_cast<int32_t>(end - p))) return r;
    }
    p = *end ? end + 1 : end;
  }
  return 0;
}

int SESCore::BuildRawMessageData() {
  RawMessageData.Clear();
  ByteString raw;
  int r = 0;
  if (!MIMEMessage.IsEmpty()) {
    r = raw.AssignString(MIMEMessage);
  } else {
    r = ComposeMailerRawMessage(Mailer, -1, raw);
    if (r) return Fail(*this, r, Mailer.LastErrorText.CStr());
  }
  if (!r) r = RawMessageData.AppendBase64(raw.CStr(), raw.Length(), true, 64, false);
  return r;
}

int SESCore::BuildActionForm(ByteString& form) {
  form.Clear();
  int r = AddFormParam(form, "AWSAccessKeyId", AccessKey.CStr());
  if (!r) r = AddFormParam(form, "Action", SESActionName(Action, AttributeType));
  if (r) return r;
  bool version = true;
  switch (Action) {
    case kSESSendRawEmail:
      version = false;
      if ((r = BuildRawMessageData())) return r;
      r = AddFormParam(form, "RawMessage.Data", RawMessageData.CStr());
      break;
    case kSESDeleteIdentity:
      r = AddFormParam(form, "Identity", Identity.CStr());
      break;
    case kSESListIdentities:
      Results.identities.Clear();
      if (IdentityType == 0 || IdentityType == 1)
        r = AddFormParam(form, "IdentityType", IdentityType == 0 ? "EmailAddress" : "Domain");
      if (!r) r = AddFormParamInt(form, "MaxItems", MaxListIdentityResults);
      if (!r) r = AddFormParam(form, "NextToken", Results.NextToken.CStr());
      break;
    case kSESVerifyEmailIdentity:
      r = AddFormParam(form, "EmailAddress", Identity.CStr());
      break;
    case kSESVerifyDomainIdentity:
      r = AddFormParam(form, "Domain", Identity.CStr());
      break;
    case kSESSetIdentityNotificationTopic:
      version = false;
      r = AddFormParam(form, "Identity", Identity.CStr());
      if (!r) r = AddFormParam(form, "SnsTopic", SnsTopic.CStr());
      if (!r)
        r = AddFormParam(form, "NotificationType", NotificationType == 1 ? "Complaint" : "Bounce");
      break;
    case kSESSetIdentityFeedbackForwardingEnabled:
      r = AddFormParam(form, "ForwardingEnabled", ForwardingEnabled ? "true" : "false");
      if (!r) r = AddFormParam(form, "Identity", Identity.CStr());
      break;
    case kSESGetIdentityAttributes:
      Results.identities.Clear();
      for (int32_t i = 0; !r && i < Identities.Count(); ++i) {
        ByteString name("Identities.member.");
        r = name.AppendInt(i + 1);
        if (!r) r = AddFormParam(form, name.CStr(), Identities.Item(i));
      }
      break;
    case kSESGetSendQuota:
    case kSESGetSendStatistics:
      version = false;
      break;
    default:
      return 0;
  }
  if (!r) r = AddTimestampParam(form);
  if (!r && version) r = AddFormParam(form, "Version", APIVersion.CStr());
  return r;
}

int SESCore::DoAction() {
  Results.ClearResults();
  ByteString form;
  if (int r = BuildActionForm(form)) return r;
  // Every action posts a form, also after a custom request changed the content type.
  int r = ContentType.AssignCStr(kFormContentType);
  if (!r) r = PostData.AssignString(form);
  if (!r) r = SignV4Post(form);
  if (!r) r = SendRequest("POST", false, false, nullptr);
  if (r) return r;
  ByteString errorText;
  if ((r = Results.Read(Action, AttributeType, Response, this, errorText)))
    return Fail(*this, r, errorText.CStr());
  return 0;
}

int SESCore::DeleteIdentity(const char* identity) {
  Action = kSESDeleteIdentity;
  if (int r = ValidateIdentity(identity)) return r;
  if (int r = Identity.AssignCStr(identity)) return r;
  return DoAction();
}

int SESCore::GetIdentityAttributes(const char* identities, int32_t attributeType) {
  if (attributeType != 0 && attributeType != 1)
    return Fail(*this, kResultBadAttributeType, kTextBadAttributeType);
  Action = kSESGetIdentityAttributes;
  if (int r = ValidateIdentity(identities)) return r;
  if (int r = SetIdentities(identities)) return r;
  AttributeType = attributeType;
  return DoAction();
}

int SESCore::ListIdentities(int32_t identityType) {
  if (identityType < 0 || identityType > 2)
    return Fail(*this, kResultBadIdentityType, kTextBadIdentityType);
  Results.IsPaged = false;
  IdentityType = identityType;
  Action = kSESListIdentities;
  return DoAction();
}

int SESCore::SetIdentityFeedbackForwarding(const char* identity, bool enabled) {
  Action = kSESSetIdentityFeedbackForwardingEnabled;
  if (int r = ValidateIdentity(identity)) return r;
  if (int r = Identity.AssignCStr(identity)) return r;
  ForwardingEnabled = enabled;
  return DoAction();
}

int SESCore::SetIdentityNotificationTopic(const char* identity, int32_t notificationType,
                                          const char* snsTopic) {
  if (notificationType != 0 && notificationType != 1)
    return Fail(*this, kResultBadNotificationType, kTextBadNotificationType);
  Action = kSESSetIdentityNotificationTopic;
  if (int r = ValidateIdentity(identity)) return r;
  if (int r = Identity.AssignCStr(identity)) return r;
  NotificationType = notificationType;
  if (int r = SnsTopic.AssignCStr(snsTopic ? snsTopic : "")) return r;
  return DoAction();
}

int SESCore::VerifyEmailIdentity(const char* address) {
  Action = kSESVerifyEmailIdentity;
  if (int r = ValidateIdentity(address)) return r;
  if (int r = Identity.AssignCStr(address)) return r;
  return DoAction();
}

int SESCore::VerifyDomainIdentity(const char* domain, const char** token) {
  Results.VerificationToken.Clear();
  Action = kSESVerifyDomainIdentity;
  if (int r = ValidateIdentity(domain)) return r;
  if (int r = Identity.AssignCStr(domain)) return r;
  if (int r = DoAction()) return r;
  if (token) *token = Results.VerificationToken.CStr();
  return 0;
}

int SESCore::GetResponseText(const char* path, ByteString& out) {
  out.Clear();
  Response.ResetDocuments();
  ByteString errorText;
  if (int r = Response.ParseBody("text/xml", TransferredData.CStr(), TransferredData.Length(),
                                 errorText))
    return Fail(*this, r, errorText.CStr());
  if (int r = Response.GetResponseText(path, out, errorText))
    return Fail(*this, r, errorText.CStr());
  return 0;
}

int SESCore::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (s.NameIs("RequestId")) return query ? AnswerConfigText(Results.RequestId.CStr(), answer) : 0;
  if (s.NameIs("MessageId")) return query ? AnswerConfigText(Results.MessageId.CStr(), answer) : 0;
  if (s.NameIs("IsPaged")) return query ? AnswerConfigBool(Results.IsPaged, answer) : 0;
  if (s.NameIs("MaxListIdentityResults")) {
    if (query) return AnswerConfigInt(MaxListIdentityResults, answer);
    MaxListIdentityResults = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("MessageDate")) {
    if (query) return AnswerConfigText(Mailer.GetDate(), answer);
    return Mailer.SetDate(s.Value.CStr());
  }
  if (s.NameIs("Priority")) {
    if (query) return AnswerConfigInt(Mailer.Priority, answer);
    Mailer.Priority = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("ParseHTML")) {
    if (query) return AnswerConfigBool(Mailer.ParseHTML != 0, answer);
    Mailer.ParseHTML = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("SESVersion")) {
    if (query) return AnswerConfigInt(SESVersion, answer);
    return SetSESVersion(s.ValueAsInt());
  }
  if (s.NameIs("MIMEMessage")) {
    if (query) return AnswerConfigText(MIMEMessage.CStr(), answer);
    return MIMEMessage.AssignString(s.Value);
  }
  return AWSRestClient::Config(s, answer);
}

}  // namespace tavrel
