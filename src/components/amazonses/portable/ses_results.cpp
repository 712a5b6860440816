#include "components/amazonses/portable/ses_results.h"

#include <cstring>
#include <limits>

#include "core/text/format_string.h"

namespace tavrel {

const char kTextNoSendStatistics[] = "No send statistics available.";
const char kTextBadSendStatisticsIndex[] = "Invalid send statistics index.";
const char kTextNoIdentities[] = "No identities available.";
const char kTextBadIdentityIndex[] = "Invalid identity index.";

namespace {

struct TextAt {
  TextString* member;
  const char* path;
};

int ReadTexts(AWSResponse& response, const TextAt* items, int32_t count, ByteString& errorText) {
  for (int32_t i = 0; i < count; ++i) {
    ByteString text;
    if (int r = response.GetResponseText(items[i].path, text, errorText)) return r;
    if (int r = items[i].member->AssignString(text)) return r;
  }
  return 0;
}

// The texts below one member of a list answer: prefix "[" i + 1 "]/" suffix for each field.
struct IndexedField {
  const char* suffix;
  TextString* target;
};

int ReadFields(AWSResponse& response, const ByteString& prefix, int32_t i,
               const IndexedField* fields, int32_t count, ByteString& errorText) {
  for (int32_t f = 0; f < count; ++f) {
    ByteString text;
    if (int r =
            response.GetResponseTextIndexed(prefix.CStr(), i, fields[f].suffix, text, errorText))
      return r;
    if (int r = fields[f].target->AssignString(text)) return r;
  }
  return 0;
}

bool EqualsNoCase(const ByteString& text, const char* word) {
  const int32_t n = static_cast<int32_t>(std::strlen(word));
  if (text.Length() != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    char c = text.CharAt(i);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

const char kListPrefix[] = "/ListIdentitiesResponse/ListIdentitiesResult/Identities";
const char kStatsPrefix[] = "/GetSendStatisticsResponse/GetSendStatisticsResult/SendDataPoints";

}  // namespace

const char* SESActionName(int32_t action, int32_t attributeType) {
  switch (action) {
    case kSESSendRawEmail:
      return "SendRawEmail";
    case kSESDeleteIdentity:
      return "DeleteIdentity";
    case kSESListIdentities:
      return "ListIdentities";
    case kSESVerifyEmailIdentity:
      return "VerifyEmailIdentity";
    case kSESVerifyDomainIdentity:
      return "VerifyDomainIdentity";
    case kSESSetIdentityNotificationTopic:
      return "SetIdentityNotificationTopic";
    case kSESSetIdentityFeedbackForwardingEnabled:
      return "SetIdentityFeedbackForwardingEnabled";
    case kSESGetIdentityAttributes:
      return attributeType == 1 ? "GetIdentityVerificationAttributes"
                                : "GetIdentityNotificationAttributes";
    case kSESGetSendQuota:
      return "GetSendQuota";
    case kSESGetSendStatistics:
      return "GetSendStatistics";
    default:
      return "";
  }
}

SESIdentity* SESIdentity::Clone() const {
  SESIdentity* copy = new (std::nothrow) SESIdentity();
  if (!copy) return nullptr;
  if (copy->Identity.AssignString(Identity) || copy->BounceTopic.AssignString(BounceTopic) ||
      copy->ComplaintTopic.AssignString(ComplaintTopic) ||
      copy->VerificationStatus.AssignString(VerificationStatus) ||
      copy->VerificationToken.AssignString(VerificationToken)) {
    delete copy;
    return nullptr;
  }
  copy->AttributeType = AttributeType;
  copy->ForwardingEnabled = ForwardingEnabled;
  return copy;
}

SESSendDataPoint* SESSendDataPoint::Clone() const {
  SESSendDataPoint* copy = new (std::nothrow) SESSendDataPoint();
  if (!copy) return nullptr;
  if (copy->Timestamp.AssignString(Timestamp)) {
    delete copy;
    return nullptr;
  }
  copy->Bounces = Bounces;
  copy->Complaints = Complaints;
  copy->DeliveryAttempts = DeliveryAttempts;
  copy->Rejects = Rejects;
  return copy;
}

void SESQuota::Clear() {
  Max24HourSend.Clear();
  MaxSendRate.Clear();
  SentLast24Hours.Clear();
}

int64_t LenientCount(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulated as a negative number, whose range holds the minimum as well.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const int digit = *text - '0';
    if (value < (kMin + digit) / 10) {
      value = kMin;
      while (text[1] >= '0' && text[1] <= '9') ++text;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

void SESResults::ClearResults() {
  RequestId.Clear();
  quota.Clear();
  statistics.Clear();
  VerificationToken.Clear();
  MessageId.Clear();
}

void SESResults::ClearAll() {
  ClearResults();
  identities.Clear();
  NextToken.Clear();
  IsPaged = false;
  errorCode = 0;
  errorText.Clear();
}

int SESResults::Read(int32_t action, int32_t attributeType, AWSResponse& response,
                     SESIdentitySink* sink, ByteString& errorText) {
  // The texts each action's answer carries, in the order they are read.
  enum Field { kRequestId, kMessageId, kToken, kSent, kMax24, kRate };
  static const struct {
    int32_t action;
    Field field;
    const char* path;
  } kTexts[] = {
      {kSESSendRawEmail, kMessageId, "/SendRawEmailResponse/SendRawEmailResult/MessageId"},
      {kSESSendRawEmail, kRequestId, "/SendRawEmailResponse/ResponseMetadata/RequestId"},
      {kSESDeleteIdentity, kRequestId, "/DeleteIdentityResponse/ResponseMetadata/RequestId"},
      {kSESVerifyEmailIdentity, kRequestId,
       "/VerifyEmailIdentityResponse/ResponseMetadata/RequestId"},
      {kSESVerifyDomainIdentity, kToken,
       "/VerifyDomainIdentityResponse/VerifyDomainIdentityResult/VerificationToken"},
      {kSESVerifyDomainIdentity, kRequestId,
       "/VerifyDomainIdentityResponse/ResponseMetadata/RequestId"},
      {kSESSetIdentityNotificationTopic, kRequestId,
       "/SetIdentityNotificationTopicResponse/ResponseMetadata/RequestId"},
      {kSESSetIdentityFeedbackForwardingEnabled, kRequestId,
       "/SetIdentityFeedbackForwardingEnabledResponse/ResponseMetadata/RequestId"},
      {kSESGetSendQuota, kSent, "/GetSendQuotaResponse/GetSendQuotaResult/SentLast24Hours"},
      {kSESGetSendQuota, kMax24, "/GetSendQuotaResponse/GetSendQuotaResult/Max24HourSend"},
      {kSESGetSendQuota, kRate, "/GetSendQuotaResponse/GetSendQuotaResult/MaxSendRate"},
      {kSESGetSendQuota, kRequestId, "/GetSendQuotaResponse/ResponseMetadata/RequestId"},
  };
  if (action == kSESListIdentities) return ReadList(response, sink, errorText);
  if (action == kSESGetIdentityAttributes)
    return ReadAttributes(attributeType, response, errorText);
  if (action == kSESGetSendStatistics) return ReadStatistics(response, errorText);
  if (action == kSESGetSendQuota) quota.Clear();
  TextString* const fields[] = {&RequestId,           &MessageId,
                                &VerificationToken,   &quota.SentLast24Hours,
                                &quota.Max24HourSend, &quota.MaxSendRate};
  for (const auto& row : kTexts) {
    if (row.action != action) continue;
    const TextAt item{fields[row.field], row.path};
    if (int r = ReadTexts(response, &item, 1, errorText)) return r;
  }
  return 0;
}

int SESResults::ReadList(AWSResponse& response, SESIdentitySink* sink, ByteString& errorText) {
  identities.Clear();
  int32_t n = 0;
  if (int r = response.MoveTo(kListPrefix, n, errorText)) return r;
  ByteString member(kListPrefix);
  if (int r = member.AppendCStr("/member")) return r;
  for (int32_t i = 0; i < n; ++i) {
    ByteString name;
    if (int r = response.GetResponseTextIndexed(member.CStr(), i, "", name, errorText)) return r;
    SESIdentity record;
    if (int r = record.Identity.AssignString(name)) return r;
    record.AttributeType = 2;
    if (int r = identities.Add(&record)) return r;
    if (!identities.GetAt(identities.Count() - 1)) return kResultOutOfMemory;
    if (sink) {
      if (int r = sink->FireIdentityList(name.CStr())) return r;
    }
  }
  const TextAt items[] = {{&NextToken, "/ListIdentitiesResponse/ListIdentitiesResult/NextToken"},
                          {&RequestId, "/ListIdentitiesResponse/ResponseMetadata/RequestId"}};
  if (int r = ReadTexts(response, items, 2, errorText)) return r;
  IsPaged = !NextToken.IsEmpty();
  return 0;
}

int SESResults::ReadAttributes(int32_t attributeType, AWSResponse& response,
                               ByteString& errorText) {
  identities.Clear();
  const bool verification = attributeType == 1;
  const char* action = SESActionName(kSESGetIdentityAttributes, attributeType);
  ByteString base, requestIdPath;
  int r = FormatString(base, "/%sResponse/%sResult/%s", action, action,
                       verification ? "VerificationAttributes" : "NotificationAttributes");
  if (!r) r = FormatString(requestIdPath, "/%sResponse/ResponseMetadata/RequestId", action);
  if (r) return r;
  int32_t n = 0;
  if ((r = response.MoveTo(base.CStr(), n, errorText))) return r;
  ByteString entry(base);
  if ((r = entry.AppendCStr("/entry"))) return r;
  for (int32_t i = 0; i < n; ++i) {
    SESIdentity record;
    record.AttributeType = verification ? 1 : 0;
    TextString forwarding;
    const IndexedField verificationFields[] = {
        {"key", &record.Identity},
        {"value/VerificationStatus", &record.VerificationStatus},
        {"value/VerificationToken", &record.VerificationToken}};
    const IndexedField notificationFields[] = {{"key", &record.Identity},
                                               {"value/ForwardingEnabled", &forwarding},
                                               {"value/BounceTopic", &record.BounceTopic},
                                               {"value/ComplaintTopic", &record.ComplaintTopic}};
    r = verification ? ReadFields(response, entry, i, verificationFields, 3, errorText)
                     : ReadFields(response, entry, i, notificationFields, 4, errorText);
    record.ForwardingEnabled = EqualsNoCase(forwarding, "true") ? 1 : 0;
    if (r) return r;
    if ((r = identities.Add(&record))) return r;
    if (!identities.GetAt(identities.Count() - 1)) return kResultOutOfMemory;
  }
  const TextAt items[] = {{&RequestId, requestIdPath.CStr()}};
  return ReadTexts(response, items, 1, errorText);
}

int SESResults::ReadStatistics(AWSResponse& response, ByteString& errorText) {
  statistics.Clear();
  int32_t n = 0;
  if (int r = response.MoveTo(kStatsPrefix, n, errorText)) return r;
  ByteString member(kStatsPrefix);
  if (int r = member.AppendCStr("/member")) return r;
  for (int32_t i = 0; i < n; ++i) {
    TextString attempts, stamp, rejects, bounces, complaints;
    const IndexedField fields[] = {{"DeliveryAttempts", &attempts},
                                   {"Timestamp", &stamp},
                                   {"Rejects", &rejects},
                                   {"Bounces", &bounces},
                                   {"Complaints", &complaints}};
    int r = ReadFields(response, member, i, fields, 5, errorText);
    if (r) return r;
    SESSendDataPoint point;
    point.DeliveryAttempts = LenientCount(attempts.CStr());
    point.Rejects = LenientCount(rejects.CStr());
    point.Bounces = LenientCount(bounces.CStr());
    point.Complaints = LenientCount(complaints.CStr());
    if ((r = point.Timestamp.AssignString(stamp))) return r;
    if ((r = statistics.Add(&point))) return r;
    if (!statistics.GetAt(statistics.Count() - 1)) return kResultOutOfMemory;
  }
  const TextAt items[] = {{&RequestId, "/GetSendStatisticsResponse/ResponseMetadata/RequestId"}};
  return ReadTexts(response, items, 1, errorText);
}

SESSendDataPoint* SESResults::SendStatAt(int32_t i) {
  if (i >= 0 && i < statistics.Count()) return statistics.GetOrCreate(i);
  errorCode = kResultNoSendStatistics;
  errorText.AssignCStr(statistics.Count() ? kTextBadSendStatisticsIndex : kTextNoSendStatistics);
  return nullptr;
}

SESIdentity* SESResults::IdentityAt(int32_t i) {
  if (i >= 0 && i < identities.Count()) return identities.GetOrCreate(i);
  errorCode = kResultNoIdentities;
  errorText.AssignCStr(identities.Count() ? kTextBadIdentityIndex : kTextNoIdentities);
  return nullptr;
}

int64_t SESResults::StatBounces(int32_t i) {
  SESSendDataPoint* p = SendStatAt(i);
  return p ? p->Bounces : 0;
}
int64_t SESResults::StatComplaints(int32_t i) {
  SESSendDataPoint* p = SendStatAt(i);
  return p ? p->Complaints : 0;
}
int64_t SESResults::StatDeliveryAttempts(int32_t i) {
  SESSendDataPoint* p = SendStatAt(i);
  return p ? p->DeliveryAttempts : 0;
}
int64_t SESResults::StatRejects(int32_t i) {
  SESSendDataPoint* p = SendStatAt(i);
  return p ? p->Rejects : 0;
}
const char* SESResults::StatTimestamp(int32_t i) {
  SESSendDataPoint* p = SendStatAt(i);
  return p ? p->Timestamp.CStr() : "";
}
int32_t SESResults::IdentityAttributeType(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p ? p->AttributeType : 0;
}
const char* SESResults::IdentityName(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p ? p->Identity.CStr() : "";
}
const char* SESResults::IdentityBounceTopic(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p ? p->BounceTopic.CStr() : "";
}
const char* SESResults::IdentityComplaintTopic(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p ? p->ComplaintTopic.CStr() : "";
}
bool SESResults::IdentityForwardingEnabled(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p && p->ForwardingEnabled != 0;
}
const char* SESResults::IdentityVerificationStatus(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p ? p->VerificationStatus.CStr() : "";
}
const char* SESResults::IdentityVerificationToken(int32_t i) {
  SESIdentity* p = IdentityAt(i);
  return p ? p->VerificationToken.CStr() : "";
}

}  // namespace tavrel
