#pragma once

#include "results/Insight.h"

#include <QList>
#include <QString>

#include <functional>

// The rows of the figures table, in the order every front end shows them: the terminal's
// text report and the PDF report read the same list, so their labels cannot drift.
struct FigureRow {
    QString label;
    std::function<QString(const SideFigures&)> value;
};

const QList<FigureRow>& figureRows();
