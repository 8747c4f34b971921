#pragma once

// Shared by the fuzz targets: a broken expectation is a finding, so it aborts with both
// values printed, and libFuzzer keeps the input that caused it.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const QString& actual, const QString& expected)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n  actual:   %s\n  expected: %s\n", what,
                 qUtf8Printable(actual), qUtf8Printable(expected));
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what, QStringLiteral("false"), QStringLiteral("true"));
}

inline void compare(const QString& actual, const QString& expected, const char* what)
{
    if (actual != expected)
        fail(what, actual, expected);
}

inline void compare(const QStringList& actual, const QStringList& expected, const char* what)
{
    if (actual != expected)
        fail(what, actual.join(u'|'), expected.join(u'|'));
}

// The same bytes read two ways: as UTF-8 (what a process or a file gives), and as raw
// UTF-16 units, which also reaches lone surrogates that no decoder produces.
inline QString asUtf8(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString asUtf16(const uint8_t* data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

} // namespace fuzz
