#include "fieldconversion.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Length of the decimal number at the start of `s` (0 when there is none). An exponent
// counts only with its digits: "12e" is the number 12 followed by text.
qsizetype numberLength(QStringView s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && isDigit(s[i])) { ++i; ++digits; }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) { ++i; ++digits; }
    }
    if (digits == 0)
        return 0;
    qsizetype mantissaEnd = i;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        qsizetype expDigits = 0;
        while (j < s.size() && isDigit(s[j])) { ++j; ++expDigits; }
        if (expDigits > 0)
            return j;
    }
    return mantissaEnd;
}

// `s` is known to hold only a well-formed decimal number, so only ASCII.
double parseNumber(QStringView s)
{
    std::string ascii(size_t(s.size()), '\0');
    for (qsizetype i = 0; i < s.size(); ++i)
        ascii[size_t(i)] = char(s[i].unicode());
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero: both as a plain decimal reader does.
        std::string digits(begin, end);
        value = std::strtod(digits.c_str(), nullptr);
    }
    (void)ptr;
    return negative ? -value : value;
}

// Only the blank surrounds a strict number; a tab makes the field text.
bool isBlank(QChar c) { return c == u' '; }

} // namespace

double numericPrefixValue(QStringView field)
{
    const auto ignored = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    if (std::none_of(field.begin(), field.end(), ignored)) {
        const qsizetype length = numberLength(field);
        return length == 0 ? 0.0 : parseNumber(field.left(length));
    }
    QString packed;
    packed.reserve(field.size());
    for (QChar c : field) {
        if (!ignored(c))
            packed.append(c);
    }
    const qsizetype length = numberLength(packed);
    return length == 0 ? 0.0 : parseNumber(QStringView(packed).left(length));
}

std::optional<double> strictNumber(QStringView field)
{
    qsizetype first = 0;
    qsizetype last = field.size();
    while (first < last && isBlank(field[first]))
        ++first;
    while (last > first && isBlank(field[last - 1]))
        --last;
    const QStringView core = field.mid(first, last - first);
    if (core.isEmpty() || numberLength(core) != core.size())
        return std::nullopt;
    return parseNumber(core);
}
