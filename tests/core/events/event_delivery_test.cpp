#include "core/events/event_delivery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/events/event_fire.h"

namespace tavrel {
namespace {

constexpr int32_t kErrorId = 2;
constexpr int32_t kLogId = 3;

// What a test host saw, and what it answers.
struct Host {
  struct Call {
    int id;
    int count;
    std::vector<void*> params;
    std::vector<int> lengths;
    std::string text;  // first text parameter (narrow)
    std::u16string wide;
  };
  std::vector<Call> calls;
  int answer = 0;
  int errorAnswer = 0;
  int textParam = -1;  // which parameter to read as text
  bool wide = false;
  void (*edit)(void* params[], int lengths[]) = nullptr;

  static int TAVREL_HOSTAPI Callback(void* context, int id, int count, void* params[],
                                     int lengths[]) {
    Host& host = *static_cast<Host*>(context);
    Call call{id,
              count,
              std::vector<void*>(params, params + count),
              std::vector<int>(lengths, lengths + count),
              {},
              {}};
    int p = id == kErrorId ? 1 : host.textParam;
    if (p >= 0 && p < count) {
      if (host.wide)
        call.wide = static_cast<const char16_t*>(params[p]);
      else
        call.text = static_cast<const char*>(params[p]);
    }
    host.calls.push_back(call);
    if (host.edit) host.edit(params, lengths);
    return id == kErrorId ? host.errorAnswer : host.answer;
  }
};

struct Fixture {
  explicit Fixture(Host* host, uint32_t flags = 0)
      : events(core, host ? &Host::Callback : nullptr, host, flags, kErrorId) {
    core.CodePage = 65001;
    events.Slots().Create(2);
  }
  int Log(int32_t level, const char* message) {
    EventArg args[] = {EventArg::Int(&level), EventArg::Text(&message)};
    return events.Deliver(kLogId, "Log", args, 2);
  }
  EngineBase core;
  EventDelivery events;
};

TEST(EventDelivery, NullCallbackDropsTheEvent) {
  Fixture f(nullptr);
  EXPECT_EQ(f.Log(1, "x"), 0);
  EXPECT_EQ(f.core.EventErrorCode, 0);
}

TEST(EventDelivery, PacksValuesTextsAndBytes) {
  Host host;
  host.textParam = 1;
  Fixture f(&host);
  const char* nullText = nullptr;
  int32_t level = -5;
  bool flag = true;
  int64_t big = int64_t{1} << 40;
  const char* bytes = "ab\0cd";
  int32_t length = 5;
  EventArg args[] = {EventArg::Int(&level), EventArg::Text(&nullText), EventArg::Bool(&flag),
                     EventArg::Int64(&big), EventArg::Bytes(&bytes, &length)};
  ASSERT_EQ(f.events.Deliver(kLogId, "Log", args, 5), 0);
  ASSERT_EQ(host.calls.size(), 1u);
  const Host::Call& c = host.calls[0];
  EXPECT_EQ(c.id, kLogId);
  EXPECT_EQ(c.count, 5);
  EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<intptr_t>(c.params[0])), -5);
  EXPECT_EQ(c.text, "");  // a null text arrives empty
  EXPECT_EQ(reinterpret_cast<intptr_t>(c.params[2]), 1);
  EXPECT_EQ(c.params[3], &big);
  EXPECT_EQ(c.params[4], bytes);
  EXPECT_EQ(c.lengths, (std::vector<int>{0, 0, 0, 0, 5}));
}

TEST(EventDelivery, WideFlagConvertsTextParameters) {
  Host host;
  host.textParam = 1;
  host.wide = true;
  Fixture f(&host, EventDelivery::kWideTextFlag);
  ASSERT_EQ(f.Log(0,
                  "Gr\xc3\xbc\xc3\x9f"
                  "e"),
            0);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].wide, u"Gr\u00fc\u00dfe");
}

// A text that may hold any byte carries its count in the narrow form; the UTF-16 form is a
// text like any other.
TEST(EventDelivery, CountedTextsCarryTheirByteCountWhenNarrow) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    Host host;
    host.textParam = 0;
    host.wide = wide;
    Fixture f(&host, wide ? EventDelivery::kWideTextFlag : 0);
    const char* content = "ab\0cd";
    int32_t length = 5;
    const char* empty = "";
    int32_t none = 0;
    EventArg args[] = {EventArg::CountedText(&content, &length),
                       EventArg::CountedText(&empty, &none)};
    ASSERT_EQ(f.events.Deliver(kLogId, "Log", args, 2), 0);
    ASSERT_EQ(host.calls.size(), 1u);
    const Host::Call& c = host.calls[0];
    if (wide) {
      EXPECT_EQ(c.wide, u"ab");
      EXPECT_EQ(c.lengths, (std::vector<int>{0, 0}));
    } else {
      EXPECT_EQ(c.params[0], content);
      EXPECT_EQ(c.lengths, (std::vector<int>{5, 0}));
    }
  }
}

TEST(EventDelivery, FailedConversionSkipsTheHandlerAndSetsTheEventError) {
  Host host;
  host.textParam = 1;
  Fixture f(&host, EventDelivery::kWideTextFlag);
  f.core.CodePage = 12345;  // no such code page
  EXPECT_EQ(f.Log(0, "x"), kResultConversionFailed);
  EXPECT_EQ(f.core.EventErrorCode, kResultConversionFailed);
  for (const Host::Call& c : host.calls) EXPECT_NE(c.id, kLogId);
}

TEST(EventDelivery, WritableParametersComeBack) {
  Host host;
  host.edit = [](void* params[], int[]) {
    params[0] = reinterpret_cast<void*>(intptr_t{77});
    params[1] = reinterpret_cast<void*>(intptr_t{0});
    *static_cast<int64_t*>(params[2]) = -3;
    EventTextCommand(static_cast<EventText*>(params[3]), 2, const_cast<char16_t*>(u"\u00e9"), 2);
  };
  Fixture f(&host);
  int32_t n = 1;
  bool accept = true;
  int64_t size = 9;
  TextString answer("old");
  EventArg args[] = {EventArg::Int(&n, true), EventArg::Bool(&accept, true),
                     EventArg::Int64(&size, true), EventArg::WritableText(&answer, 1)};
  ASSERT_EQ(f.events.Deliver(1, "Query", args, 4), 0);
  EXPECT_EQ(n, 77);
  EXPECT_FALSE(accept);
  EXPECT_EQ(size, -3);
  EXPECT_STREQ(answer.CStr(), "\xc3\xa9");
  EXPECT_EQ(host.calls[0].params[3], f.events.Slots().Peek(1));

  // Read-only integers keep their value whatever the host writes.
  host.edit = [](void* params[], int[]) { params[0] = reinterpret_cast<void*>(intptr_t{77}); };
  int32_t fixed = 4;
  EventArg readOnly[] = {EventArg::Int(&fixed)};
  f.events.Deliver(1, "Query", readOnly, 1);
  EXPECT_EQ(fixed, 4);
}

TEST(EventDelivery, UnchangedWritableTextStaysAndEachEventSeesItsOwnText) {
  Host host;
  std::vector<std::u16string> seen;
  static std::vector<std::u16string>* sink;
  sink = &seen;
  host.edit = [](void* params[], int[]) {
    sink->push_back(static_cast<const char16_t*>(
        EventTextCommand(static_cast<EventText*>(params[0]), 0, nullptr, 2)));
  };
  Fixture f(&host);
  TextString answer("first");
  EventArg args[] = {EventArg::WritableText(&answer, 0)};
  f.events.Deliver(1, "Query", args, 1);
  EXPECT_STREQ(answer.CStr(), "first");
  answer.AssignCStr("second");
  f.events.Deliver(1, "Query", args, 1);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"first", u"second"}));
}

// A handler that reads the writable text and sets a pointer into what it read: the answer is
// that tail, and after the event the record borrows nothing (neither the answer's bytes nor
// any other text) that could move or go.
TEST(EventDelivery, WritableTextSetFromInsideTheTextItReadComesBack) {
  struct Case {
    int mode, kind;
  };
  static Case current;
  const Case cases[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  Host host;
  host.edit = [](void* params[], int[]) {
    EventText* record = static_cast<EventText*>(params[0]);
    void* read = EventTextCommand(record, 0, nullptr, current.kind);
    void* tail = current.kind == 1 ? static_cast<void*>(static_cast<char*>(read) + 1)
                                   : static_cast<void*>(static_cast<char16_t*>(read) + 1);
    EventTextCommand(record, current.mode, tail, current.kind);
  };
  Fixture f(&host);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
    current = c;
    TextString answer(std::string(150, 'x').append("message").c_str());  // on the heap
    EventArg args[] = {EventArg::WritableText(&answer, 0)};
    ASSERT_EQ(f.events.Deliver(1, "Query", args, 1), 0);
    EXPECT_EQ(std::string(answer.CStr()), std::string(149, 'x').append("message"));
    const EventText* record = f.events.Slots().Peek(0);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(!record->Narrow || (record->Owns & EventText::kOwnsNarrow));
  }
}

TEST(EventDelivery, FailingHandlerSetsTheEventErrorOnceAndRaisesError) {
  Host host;
  host.answer = 7;
  Fixture f(&host);
  EXPECT_EQ(f.Log(0, "x"), 7);
  const char kText[] = "An unhandled error occurred in the Log event handler";
  EXPECT_EQ(f.core.EventErrorCode, 7);
  EXPECT_STREQ(f.core.EventErrorText.CStr(), kText);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].id, kErrorId);
  EXPECT_EQ(reinterpret_cast<intptr_t>(host.calls[1].params[0]), 7);
  EXPECT_EQ(host.calls[1].text, kText);

  host.answer = 9;  // a later failure keeps the first text and raises nothing
  EXPECT_EQ(f.Log(0, "x"), 9);
  EXPECT_EQ(f.core.EventErrorCode, 7);
  EXPECT_STREQ(f.core.EventErrorText.CStr(), kText);
  EXPECT_EQ(host.calls.size(), 3u);
}

TEST(EventDelivery, FailingErrorHandlerRaisesNoSecondError) {
  Host host;
  host.errorAnswer = 7;
  Fixture f(&host);
  int32_t code = 5;
  const char* text = "boom";
  EventArg args[] = {EventArg::Int(&code), EventArg::Text(&text)};
  EXPECT_EQ(f.events.Deliver(kErrorId, "Error", args, 2), 7);
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(f.core.EventErrorCode, 7);
  EXPECT_STREQ(f.core.EventErrorText.CStr(),
               "An unhandled error occurred in the Error event handler");
}

// The fire side: a sink of one event, counting what it received.
class CountingSink : public EventSink {
 public:
  void SetEventCodePage(int32_t codePage) override { codePage_ = codePage; }
  int Data(const char** data, int32_t* length) {
    seen_.assign(*data, static_cast<size_t>(*length));
    terminated_ = (*data)[*length] == 0;
    return 5;
  }
  int32_t codePage_ = 0;
  std::string seen_;
  bool terminated_ = false;
};

int FireData(EngineBase& engine, const void* data, int32_t length) {
  EventBytes bytes(data, length);
  return FireEvent<CountingSink>(
      engine, [&](CountingSink& s) { s.Data(bytes.DataRef(), bytes.LengthRef()); });
}

TEST(FireEvent, EngineWithoutSinkFiresNothing) {
  EngineBase engine;
  EXPECT_EQ(FireData(engine, "abc", 3), 0);
}

TEST(FireEvent, BytesArriveTerminatedWithoutWritingPastTheCallersData) {
  EngineBase engine;
  engine.CodePage = 1252;
  CountingSink sink;
  engine.Sink = &sink;
  // Exactly five bytes on the heap: writing a sixth would be caught by the sanitizer.
  std::unique_ptr<char[]> data(new char[5]);
  std::memcpy(data.get(), "12345", 5);
  EXPECT_EQ(FireData(engine, data.get(), 5), 0);  // the sink's answer is not the result
  EXPECT_EQ(sink.seen_, "12345");
  EXPECT_TRUE(sink.terminated_);
  EXPECT_EQ(sink.codePage_, 1252);

  EXPECT_EQ(FireData(engine, nullptr, 5), 0);
  EXPECT_EQ(sink.seen_, "");
  EXPECT_TRUE(sink.terminated_);

  ByteString owned("xyz");
  EventBytes view(owned);
  EXPECT_EQ(*view.DataRef(), owned.CStr());  // the library's strings are passed as they are
}

}  // namespace
}  // namespace tavrel
