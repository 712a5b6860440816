// The results of the SES query actions read from their XML answers: the texts at fixed paths,
// the identity and send-statistics records with their accessors, and the send quota.
#pragma once

#include <cstdint>

#include "components/amazonses/portable/aws_response.h"
#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"

namespace tavrel {

constexpr int kResultNoSendStatistics = 603;
constexpr int kResultNoIdentities = 604;
extern const char kTextNoSendStatistics[];        // "No send statistics available."
extern const char kTextBadSendStatisticsIndex[];  // "Invalid send statistics index."
extern const char kTextNoIdentities[];            // "No identities available."
extern const char kTextBadIdentityIndex[];        // "Invalid identity index."

// The SES actions by their codes.
enum SESAction : int32_t {
  kSESSendRawEmail = 1,
  kSESDeleteIdentity = 2,
  kSESListIdentities = 3,
  kSESVerifyEmailIdentity = 4,
  kSESVerifyDomainIdentity = 5,
  kSESSetIdentityNotificationTopic = 6,
  kSESSetIdentityFeedbackForwardingEnabled = 7,
  kSESGetIdentityAttributes = 8,
  kSESGetSendQuota = 9,
  kSESGetSendStatistics = 10,
};

// The action's name; the attribute action by its type (1 verification, else notification);
// the empty text for any other code.
const char* SESActionName(int32_t action, int32_t attributeType);

struct SESIdentity {
  TextString Identity;
  TextString BounceTopic;
  TextString ComplaintTopic;
  TextString VerificationStatus;
  TextString VerificationToken;
  int32_t AttributeType = 0;  // 0 notification, 1 verification attributes, 2 ListIdentities
  int32_t ForwardingEnabled = 0;
  SESIdentity* Clone() const;
};

struct SESSendDataPoint {
  int64_t Bounces = 0;
  int64_t Complaints = 0;
  int64_t DeliveryAttempts = 0;
  int64_t Rejects = 0;
  TextString Timestamp;
  SESSendDataPoint* Clone() const;
};

struct SESQuota {
  TextString Max24HourSend;
  TextString MaxSendRate;
  TextString SentLast24Hours;
  void Clear();
};

// A decimal count read leniently: blanks, an optional sign, the digits up to the first other
// byte; none gives 0, and a count past the 64-bit range stops at its limit.
int64_t LenientCount(const char* text);

// Receives each identity of a ListIdentities answer after its record is stored.
class SESIdentitySink {
 public:
  virtual ~SESIdentitySink() = default;
  virtual int FireIdentityList(const char* identity) = 0;
};

class SESResults {
 public:
  // Empties RequestId, the quota, the statistics, VerificationToken and MessageId.
  void ClearResults();
  // Every result, NextToken and the identities too.
  void ClearAll();
  // Reads the answer of the action; 0 or the first failing read's code with errorText.
  int Read(int32_t action, int32_t attributeType, AWSResponse& response, SESIdentitySink* sink,
           ByteString& errorText);

  // Accessors: an index outside the list sets errorCode and errorText and yields 0 or "".
  int64_t StatBounces(int32_t i);
  int64_t StatComplaints(int32_t i);
  int64_t StatDeliveryAttempts(int32_t i);
  int64_t StatRejects(int32_t i);
  const char* StatTimestamp(int32_t i);
  int32_t IdentityAttributeType(int32_t i);
  const char* IdentityName(int32_t i);
  const char* IdentityBounceTopic(int32_t i);
  const char* IdentityComplaintTopic(int32_t i);
  bool IdentityForwardingEnabled(int32_t i);
  const char* IdentityVerificationStatus(int32_t i);
  const char* IdentityVerificationToken(int32_t i);
  int32_t IdentityCount() const { return identities.Count(); }
  int32_t StatCount() const { return statistics.Count(); }

  TextString RequestId, MessageId, VerificationToken, NextToken;
  bool IsPaged = false;
  SESQuota quota;
  PtrArray<SESSendDataPoint, Deletion::kDelete> statistics;
  PtrArray<SESIdentity, Deletion::kDelete> identities;
  int errorCode = 0;
  TextString errorText;

 private:
  SESSendDataPoint* SendStatAt(int32_t i);
  SESIdentity* IdentityAt(int32_t i);
  int ReadList(AWSResponse& response, SESIdentitySink* sink, ByteString& errorText);
  int ReadAttributes(int32_t attributeType, AWSResponse& response, ByteString& errorText);
  int ReadStatistics(AWSResponse& response, ByteString& errorText);
};

}  // namespace tavrel
