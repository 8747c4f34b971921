#include "report/ReportTest.h"

#include "engine/ConnectionTest.h"
#include "load/LoadRecord.h"
#include "load/LoadTest.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// The earliest and latest row times of both sides; files saved before the context
// existed still carry them when ping printed -D times.
std::pair<QDateTime, QDateTime> rowTimeSpan(const QList<double>& lan, const QList<double>& remote)
{
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (const QList<double>* times : {&lan, &remote}) {
        for (const double t : *times) {
            if (!std::isfinite(t))
                continue;
            first = std::min(first, t);
            last = std::max(last, t);
        }
    }
    if (!std::isfinite(first))
        return {};
    const auto at = [](double seconds) {
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)),
                                              QTimeZone::utc());
    };
    return {at(first), at(last)};
}

} // namespace

ReportTest reportTestFromFile(const QString& label, const TestDataFile::OpenResult& opened)
{
    ReportTest test;
    test.label = label;
    test.lan = opened.lan;
    test.wan = opened.wan;
    test.context = TestContext::fromPairs(opened.context);
    test.load = opened.load;
    test.provider = opened.provider;
    return test;
}

AnalysedTest analyseReportTest(const ReportTest& test)
{
    AnalysedTest result;
    result.label = test.label;
    result.context = test.context;

    ConnectionTest pings;
    pings.loadSaved(test.lan, test.wan, test.context);
    if (test.provider) {
        pings.loadSavedProvider(test.provider->hop, test.provider->output, test.provider->rowOffset,
                                test.provider->problem);
    }
    result.summary =
        summarize(pings.rows(ConnectionTest::Side::Lan), pings.rows(ConnectionTest::Side::Remote));
    result.insight = analyzeSummary(result.summary, pings.context());
    result.lanTimes = pings.rowTimes(ConnectionTest::Side::Lan);
    result.remoteTimes = pings.rowTimes(ConnectionTest::Side::Remote);

    if (test.load) {
        if (const std::optional<LoadMeasurement> measurement = LoadRecord::fromSaved(*test.load)) {
            LoadTest loadTest;
            loadTest.loadSaved(test.lan, test.wan, *measurement);
            result.load = loadTest.result();
        }
    }

    const auto [first, last] = rowTimeSpan(result.lanTimes, result.remoteTimes);
    result.started = test.context.started.isValid() ? test.context.started : first;
    result.ended = test.context.ended.isValid() ? test.context.ended : last;
    return result;
}
