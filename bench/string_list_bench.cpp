// StringList against std::vector<std::string> doing the same work on the same items: building
// the list, walking it with the cursor, reading it by index (which walks the length headers
// from the start for every item) and finding an item. Each benchmark times both sides in the same
// run and reports our speed / std's as the counter "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "core/text/string_list.h"
#include "platform/text.h"

namespace {

std::vector<std::string> MakeItems(int n) {
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) items.push_back("header-name-" + std::to_string(i * 7919));
  return items;
}

tavrel::StringList MakeList(const std::vector<std::string>& items) {
  tavrel::StringList list;
  for (const std::string& s : items) list.Append(s.data(), static_cast<int32_t>(s.size()));
  return list;
}

uint32_t Checksum(const char* text, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = sum * 31 + static_cast<uint8_t>(text[i]);
  return sum;
}

template <class Ours, class Std>
void Compare(benchmark::State& state, Ours&& ours, Std&& peer) {
  tavrel::bench::ReportTimes(state, tavrel::bench::TimePair(state, ours, peer), "std");
}

void BM_StringListBuild(benchmark::State& state) {
  const auto items = MakeItems(static_cast<int>(state.range(0)));
  Compare(
      state, [&] { return MakeList(items).Count(); },
      [&] {
        std::vector<std::string> list;
        for (const std::string& s : items) list.push_back(s);
        return static_cast<int32_t>(list.size());
      });
}

void BM_StringListWalkWithCursor(benchmark::State& state) {
  const auto items = MakeItems(static_cast<int>(state.range(0)));
  tavrel::StringList list = MakeList(items);
  Compare(
      state,
      [&] {
        uint32_t sum = 0;
        list.ResetCursor();
        while (const char* text = list.Next()) sum += Checksum(text, std::strlen(text));
        return sum;
      },
      [&] {
        uint32_t sum = 0;
        for (const std::string& s : items) sum += Checksum(s.data(), s.size());
        return sum;
      });
}

void BM_StringListWalkByIndex(benchmark::State& state) {
  const auto items = MakeItems(static_cast<int>(state.range(0)));
  tavrel::StringList list = MakeList(items);
  Compare(
      state,
      [&] {
        uint32_t sum = 0;
        for (int32_t i = 0; i < list.Count(); ++i) {
          sum += Checksum(list.Item(i), static_cast<size_t>(list.ItemLength(i)));
        }
        return sum;
      },
      [&] {
        uint32_t sum = 0;
        for (size_t i = 0; i < items.size(); ++i) sum += Checksum(items[i].data(), items[i].size());
        return sum;
      });
}

// Looking up the last item, both sides with the comparison StringList::Find makes (lstrcmpA's
// word sort), so the walk is what is compared.
void BM_StringListFind(benchmark::State& state) {
  const auto items = MakeItems(static_cast<int>(state.range(0)));
  tavrel::StringList list = MakeList(items);
  const std::string& wanted = items.back();
  Compare(
      state, [&] { return list.Find(wanted.c_str(), 0); },
      [&] {
        const auto found = std::find_if(items.begin(), items.end(), [&](const std::string& s) {
          return plat::lstrcmpA(s.c_str(), wanted.c_str()) == 0;
        });
        return static_cast<int32_t>(found - items.begin());
      });
}

BENCHMARK(BM_StringListBuild)->Arg(16)->Arg(1000);
BENCHMARK(BM_StringListWalkWithCursor)->Arg(16)->Arg(1000);
BENCHMARK(BM_StringListWalkByIndex)->Arg(16)->Arg(1000);
BENCHMARK(BM_StringListFind)->Arg(16)->Arg(1000);

}  // namespace
