/*
 * Converts between the values the platform uses for run times, flags and the run time limit and
 * the text or numbers a client sees. Showing flags and reading them back both walk the one name
 * table, so an entry added there is displayed and recognised alike. The functions work on their
 * arguments alone and share no state.
 */
#include "job/job_text.h"

#include <algorithm>

#include "job/job_tables.h"

namespace qsm::jobtext {
namespace {

constexpr std::wstring_view kListSeparator = L" | ";

void Append(std::wstring& list, const wchar_t* name) {
    list += name;
    list += kListSeparator;
}

// Drops the final bar and the blank after it; the blank before the bar stays.
void CloseList(std::wstring& list) {
    if (!list.empty()) list.resize(list.size() - 2);
}

}  // namespace

std::wstring RunTimeText(const SYSTEMTIME& time) {
    std::wstring text = std::to_wstring(time.wMonth) + L'/' + std::to_wstring(time.wDay) + L'/' +
                        std::to_wstring(time.wYear) + L'\t' + std::to_wstring(time.wHour) + L':';
    if (time.wMinute < 10) text += L'0';
    text += std::to_wstring(time.wMinute);
    return text;
}

FlagLists FormatFlagLists(DWORD flagWord, DWORD maxRunTime) {
    FlagLists lists;
    for (const auto& entry : jobtables::kFlagNames) {
        // The limit name has no bit to test, so its state comes from the maximum run time instead.
        const bool on = jobtables::IsRunTimeLimitName(entry)
                            ? maxRunTime != jobtables::kNoRunTimeLimit
                            : (flagWord & entry.bit) != 0;
        Append(on ? lists.enabled : lists.disabled, entry.name);
    }
    CloseList(lists.enabled);
    CloseList(lists.disabled);
    return lists;
}

RequestedFlags ParseFlagText(std::wstring_view text) {
    RequestedFlags requested;
    size_t fields = 0;
    size_t pos = 0;
    while (fields < kFlagFieldLimit && pos < text.size()) {
        // Skipping a bar does not use up a field, but a blank between two bars does: "A | | B"
        // counts as three.
        if (text[pos] == L'|') {
            ++pos;
            continue;
        }
        const size_t end = std::min(text.find(L'|', pos), text.size());
        const std::wstring_view field = text.substr(pos, end - pos);
        for (const auto& entry : jobtables::kFlagNames) {
            // A substring search tolerates the blanks that FormatFlagLists leaves around names,
            // and lets one field set several flags.
            if (field.find(entry.name) == std::wstring_view::npos) continue;
            if (jobtables::IsRunTimeLimitName(entry)) requested.runTimeLimit = true;
            else requested.bits |= entry.bit;
        }
        ++fields;
        pos = end;
    }
    return requested;
}

HoursMinutes SplitMaxRunTime(DWORD milliseconds) {
    constexpr DWORD kHour = 3600000, kMinute = 60000;
    // 5400000 gives 1 hour 30 minutes; leftover seconds are dropped. The no-limit value is not
    // special here and gives 1193 hours 2 minutes.
    return {LONG(milliseconds / kHour), LONG((milliseconds % kHour) / kMinute)};
}

DWORD MaxRunTimeOf(LONG hours, LONG minutes) {
    // Unsigned arithmetic wraps exactly as 32-bit two's complement does, without overflow.
    return (DWORD(hours) * 60u + DWORD(minutes)) * 60000u;
}

}  // namespace qsm::jobtext
