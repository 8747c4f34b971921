#include "results/ChartReduction.h"

#include <algorithm>

QList<QPointF> reduceForDrawing(const QList<double>& samples, int maxPoints)
{
    const qsizetype count = samples.size();
    QList<QPointF> points;
    if (count <= maxPoints) {
        points.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            points.append(QPointF(double(i), samples[i]));
        return points;
    }

    // One bucket is about one pixel column: drawing its lowest and its highest sample,
    // in the order they came, draws the same column as drawing all of them.
    const qsizetype buckets = std::max<qsizetype>(1, maxPoints / 2);
    points.reserve(buckets * 2);
    for (qsizetype b = 0; b < buckets; ++b) {
        const qsizetype first = b * count / buckets;
        const qsizetype end = (b + 1) * count / buckets;
        qsizetype low = first;
        qsizetype high = first;
        for (qsizetype i = first + 1; i < end; ++i) {
            if (samples[i] < samples[low])
                low = i;
            if (samples[i] > samples[high])
                high = i;
        }
        const qsizetype earlier = std::min(low, high);
        const qsizetype later = std::max(low, high);
        points.append(QPointF(double(earlier), samples[earlier]));
        if (later != earlier)
            points.append(QPointF(double(later), samples[later]));
    }
    return points;
}
