#include "schedule/text.h"

#include <array>
#include <string>
#include <string_view>

#include "schedule/trigger_tables.h"

namespace qsm {
namespace {

// Pieces of a text, held without allocating: reading a text can neither fail nor throw.
class Fields {
public:
    static constexpr size_t kCapacity = kMonthListItemLimit;
    void Add(std::wstring_view field) { items_[count_++] = field; }
    size_t size() const { return count_; }
    std::wstring_view operator[](size_t i) const { return items_[i]; }
    const std::wstring_view* begin() const { return items_.data(); }
    const std::wstring_view* end() const { return items_.data() + count_; }

private:
    std::array<std::wstring_view, kCapacity> items_{};
    size_t count_ = 0;
};

// The first `limit` pieces of `text` between runs of `separator`; never an empty piece.
Fields SplitFields(std::wstring_view text, wchar_t separator, size_t limit) {
    static_assert(kDayListItemLimit <= Fields::kCapacity);
    Fields fields;
    if (limit > Fields::kCapacity) limit = Fields::kCapacity;
    size_t pos = 0;
    while (pos < text.size() && fields.size() < limit) {
        while (pos < text.size() && text[pos] == separator) ++pos;
        if (pos == text.size()) break;
        size_t end = text.find(separator, pos);
        if (end == std::wstring_view::npos) end = text.size();
        fields.Add(text.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// A field as a decimal integer: leading white space, an optional sign, then digits up to the
// first non-digit. No digits reads as 0. At most kFieldReadLimit characters are looked at,
// and the value saturates rather than wrapping, so a huge field never lands inside a bound.
long long FieldValue(std::wstring_view field) {
    field = field.substr(0, kFieldReadLimit);
    size_t i = 0;
    while (i < field.size() && IsBlank(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'+' || field[i] == L'-')) negative = field[i++] == L'-';
    constexpr long long kCap = 1000000000000LL;  // far above every bound that is checked
    long long value = 0;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
        value = value * 10 + (field[i] - L'0');
        if (value > kCap) value = kCap;
    }
    return negative ? -value : value;
}

// The text up to its terminator, looked at no further than one character past the limit of
// the working copy, so that an over-long text can be told apart.
std::wstring_view Bounded(const wchar_t* text) {
    size_t length = 0;
    while (length <= kDateTimeTextLimit && text[length]) ++length;
    return std::wstring_view(text, length);
}

// The working copy of a time or date text: at most kDateTimeTextLimit characters.
std::wstring_view WorkingCopy(const wchar_t* text) {
    return Bounded(text).substr(0, kDateTimeTextLimit);
}

// The first N fields of a time or date text's working copy as numbers; 0 for each field that
// is not there, and all 0 for no text.
template <size_t N>
std::array<WORD, N> FieldValues(const wchar_t* text, wchar_t separator) {
    std::array<WORD, N> values{};
    if (!text) return values;
    const Fields fields = SplitFields(WorkingCopy(text), separator, N);
    for (size_t i = 0; i < fields.size(); ++i) values[i] = WORD(FieldValue(fields[i]));
    return values;
}

bool InRange(long long value, long long low, long long high) { return value >= low && value <= high; }

template <class Row, size_t N>
std::wstring FormatList(const Row (&rows)[N], WORD bits) {
    std::wstring text;
    for (const auto& row : rows) {
        if (bits & row.bit) {
            text += row.name;
            text += L" | ";
        }
    }
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

// The bit of the last name (in `order`) that the item contains, or 0.
template <class Row, size_t N, size_t M>
WORD ItemBit(std::wstring_view item, const Row (&rows)[N], const size_t (&order)[M]) {
    WORD bit = 0;
    for (size_t index : order)
        if (item.find(rows[index].name) != std::wstring_view::npos) bit = rows[index].bit;
    return bit;
}

template <class Row, size_t N, size_t M>
WORD ParseList(const wchar_t* text, const Row (&rows)[N], const size_t (&order)[M],
               size_t itemLimit) {
    if (!text || !*text) return 0;
    WORD bits = 0;
    for (const auto item : SplitFields(std::wstring_view(text), L'|', itemLimit))
        bits |= ItemBit(item, rows, order);
    return bits;
}

constexpr size_t kMonthSearchOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

}  // namespace

bool CheckDateTimeText(const wchar_t* text, DateTimeKind kind) {
    if (!text) return false;
    if (Bounded(text).size() > kDateTimeTextLimit) return false;
    const std::wstring_view copy = WorkingCopy(text);
    if (kind == DateTimeKind::Time) {
        const auto fields = SplitFields(copy, L':', 2);
        return fields.size() >= 2 && InRange(FieldValue(fields[0]), 0, 24) &&
               InRange(FieldValue(fields[1]), 0, 60);
    }
    const auto fields = SplitFields(copy, L'/', 3);
    return fields.size() >= 3 && InRange(FieldValue(fields[0]), 1, 12) &&
           InRange(FieldValue(fields[1]), 1, 31) && InRange(FieldValue(fields[2]), 1000, kYearLimit);
}

TimeOfDay ReadTimeText(const wchar_t* text) {
    const auto values = FieldValues<2>(text, L':');
    return {values[0], values[1]};
}

CalendarDate ReadDateText(const wchar_t* text) {
    const auto values = FieldValues<3>(text, L'/');
    return {values[0], values[1], values[2]};
}

std::wstring FormatTimeText(WORD hour, WORD minute) {
    unsigned shown = hour;
    if (hour == 0) shown = 12;
    else if (hour > 12) shown = hour - 12u;
    std::wstring text = std::to_wstring(shown) + L':';
    if (minute < 10) text += L'0';
    text += std::to_wstring(minute);
    text += hour >= 12 ? L" PM" : L" AM";
    return text;
}

std::wstring FormatDateText(WORD month, WORD day, WORD year) {
    return std::to_wstring(month) + L'/' + std::to_wstring(day) + L'/' + std::to_wstring(year);
}

std::wstring FormatDayList(WORD dayBits) { return FormatList(kDayNames, dayBits); }

WORD ParseDayList(const wchar_t* text) {
    return ParseList(text, kDayNames, kDaySearchOrder, kDayListItemLimit);
}

std::wstring FormatMonthList(WORD monthBits) { return FormatList(kMonthNames, monthBits); }

WORD ParseMonthList(const wchar_t* text) {
    return ParseList(text, kMonthNames, kMonthSearchOrder, kMonthListItemLimit);
}

}  // namespace qsm
