#pragma once

#include <QString>
#include <QUrl>

#include <ostream>

// Readable Qt values in test failures: text as text rather than as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}
