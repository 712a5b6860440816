// Header values of outgoing mail: RFC 2047 encoded words ("=?charset?B?...?=") and folding.
// The general family is driven by a charset name; the Japanese family (mode 1) takes Shift_JIS
// text and writes "=?ISO-2022-JP?B?" words. Every routine returns 0 or 200 (memory).
//
// No output of these routines holds a CR or LF that is not part of a fold (CR LF and a blank),
// so a value can never start a header line of its own.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Replaces out with the value, encoded where it holds bytes of 128 or more, and folded after
// lineLimit bytes (0: no folding). An empty charset only folds.
int EncodeFoldedWords(ByteString& out, const char* value, int32_t length, int32_t lineLimit,
                      const char* charset, int32_t chunk);
int EncodeHeaderWords(ByteString& out, const char* value, int32_t lineLimit, const char* charset);

// Appends the data as encoded words of at most chunk bytes each (0: as many as fit a 75-byte
// word); the words after the first start on a continuation line. A word never ends inside a
// UTF-8 sequence or a double-byte character of the charset, so each decodes on its own.
int EncodeWordsChunked(ByteString& out, const char* data, int32_t length, const char* charset,
                       int32_t chunk);

// Appends one "=?ISO-2022-JP?B?" word for zero-terminated Shift_JIS text.
int EncodeISO2022JPWord(ByteString& out, const char* text);

// Address values (From, Reply-To, recipient lists) and free text (Subject); mode 1 is the
// Japanese form.
int EncodeAddressHeader(ByteString& out, const char* value, int32_t lineLimit, int32_t mode,
                        const char* charset);
int EncodeTextHeader(ByteString& out, const char* value, int32_t lineLimit, int32_t mode,
                     const char* charset);

// Appends ` name="value"` (or its Japanese form after CR LF TAB) to a part header line. A plain
// value has its double quotes and backslashes escaped.
int EncodeHeaderParameter(ByteString& out, const char* name, const char* value, int32_t length,
                          int32_t mode, const char* charset, int32_t chunk);

// The word-by-word encoding of a header value that is not all printable ASCII: each word with
// high bytes becomes encoded words of the charset, ASCII words stay. An encoded word always has a
// blank or a line's end on both sides (blanks between two encoded words are encoded inside the
// first, since a reader drops them). With addressSyntax a quoted string is one word whose
// content is encoded without its quotes (an encoded word inside quotes is not decoded), and
// "<>,;()" stand apart from the text beside them.
int EncodeHeaderValueByWords(ByteString& out, const char* value, int32_t length,
                             const char* charset, bool addressSyntax = false);
// Appends the word to the output (encoded when it is not printable ASCII, after a fold) and
// empties the word.
int EncodeHeaderWord(ByteString& output, ByteString& word, const char* charset);

// Turns every CR or LF that is not part of a fold (CR LF followed by a space or TAB) into a space.
void NeutraliseLineBreaks(ByteString& text);
// Appends the text with a backslash before each double quote and backslash.
int AppendQuotedPairs(ByteString& out, const char* text, int32_t length);

// Appends the text with its ISO-2022-JP encoded words decoded to Shift_JIS.
int DecodeISO2022JPWords(ByteString& out, const char* text);
int DecodeISO2022JPWordsInto(ByteString& out, const char* text);
// One "=?ISO-2022-JP?B?...?=" or "?Q?" word of length bytes, decoded and appended.
int DecodeISO2022JPBWord(ByteString& out, const char* word, int32_t length);
int DecodeISO2022JPQWord(ByteString& out, const char* word, int32_t length);

// 1 when the text starts (after an optional fold) with an encoded word of the charset; the word
// goes to out and the bytes taken are added to counter. 0 otherwise.
int MatchEncodedWord(const char* text, const char* charset, int32_t& counter, ByteString& out);

}  // namespace tavrel
