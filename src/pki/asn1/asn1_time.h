// ASN.1 times (UTCTime, GeneralizedTime) and the date texts of the certificate code.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pki/asn1/der_buffer.h"

namespace tavrel {

// The content of a UTCTime (tag 23) or GeneralizedTime (tag 24) as a text with a four-digit
// year: UTCTime years below 50 are 20YY, others 19YY; 446 for another tag.
int DecodeASN1Time(uint8_t tag, const void* content, int32_t length, ByteString& out);
// A time text YYYYMMDDhhmmss: years from 2050 as GeneralizedTime, earlier ones as UTCTime, "Z"
// appended.
int EncodeASN1Time(const char* timeText, DERBuffer& out);

// Formats the fields by a pattern (FormatDateTime); "zzz" gets the local zone offset.
int FormatDateTimeWithZone(ByteString& out, const char* pattern, int32_t year, int32_t month,
                           int32_t day, int32_t hour, int32_t minute, int32_t second,
                           int32_t millisecond);
int FormatDateFields(ByteString& out, const char* pattern, int32_t year, int32_t month, int32_t day,
                     int32_t hour, int32_t minute, int32_t second);
int FormatDateFieldsMs(ByteString& out, const char* pattern, int32_t year, int32_t month,
                       int32_t day, int32_t hour, int32_t minute, int32_t second,
                       int32_t millisecond);
// The current UTC time plus days (86,400,000 ms each), formatted by the pattern.
int FormatDaysFromNow(int32_t days, const char* pattern, ByteString& out);
// Bytes read as a decimal text; 1 on success.
int ParseDecimalBytes(const void* bytes, int32_t length, int32_t& value);

}  // namespace tavrel
