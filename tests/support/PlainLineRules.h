#pragma once

// The line rules written the plain way, with Qt's own case-insensitive search. The tests
// and the fuzz target hold the fast classification against them.

#include "core/Globali.h"

#include <QString>
#include <QStringView>

namespace plainrules {

inline QString duration(QStringView line)
{
    for (const QStringView marker : {u"durata=", u"durata<", u"time=", u"Zeit=", u"time<", u"Zeit<"}) {
        const qsizetype at = line.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at < 1)
            continue;
        QStringView value = line.sliced(at + marker.size());
        if (const qsizetype next = value.indexOf(marker, 0, Qt::CaseInsensitive); next >= 0)
            value = value.first(next);
        if (const qsizetype blank = value.indexOf(u' '); blank >= 0)
            value = value.first(blank);
        if (const qsizetype unit = value.indexOf(u"ms", 0, Qt::CaseInsensitive); unit >= 0)
            value = value.first(unit);
        return value.toString();
    }
    return {};
}

inline bool isLoss(QStringView line)
{
    for (const QString& phrase : std::as_const(Globali::ElencoDicitureLoss())) {
        if (!phrase.isEmpty() && line.indexOf(phrase, 1, Qt::CaseInsensitive) >= 0)
            return true;
    }
    return false;
}

} // namespace plainrules
