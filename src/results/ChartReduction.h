#pragma once

#include <QList>
#include <QPointF>

// Points to draw for one series: x is the row index, y the sample. Up to maxPoints
// samples they are all kept; above, each of maxPoints / 2 buckets of consecutive rows
// contributes its minimum and its maximum in row order, so no dip (a lost packet at
// -100) ever disappears from the drawing.
QList<QPointF> reduceForDrawing(const QList<double>& samples, int maxPoints = 2000);
