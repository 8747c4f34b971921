#include "history/HistoryRecording.h"

#include "engine/ConnectionTest.h"
#include "results/Verdict.h"

#include <QJsonDocument>

TestFigures testFigures(const ConnectionTest& test)
{
    TestFigures figures;
    figures.summary = summarize(test.rows(ConnectionTest::Side::Lan),
                                test.rows(ConnectionTest::Side::Remote));
    figures.insight = analyzeSummary(figures.summary, test.context());
    return figures;
}

TestFigures savedTestFigures(const QString& lan, const QString& wan,
                             const QList<std::pair<QString, QString>>& context)
{
    ConnectionTest test;
    test.loadSaved(lan, wan, TestContext::fromPairs(context));
    return testFigures(test);
}

HistoryRecord historyRecord(const ConnectionTest& test, bool stopped)
{
    const TestContext& context = test.testContext();
    const TestFigures figures = testFigures(test);
    const Insight& insight = figures.insight;

    HistoryRecord record;
    record.started = context.started;
    record.ended = context.ended;
    record.level = context.level;
    record.stopped = stopped;
    record.context = context.toPairs();
    record.lan = test.output(ConnectionTest::Side::Lan).text();
    record.wan = test.output(ConnectionTest::Side::Remote).text();
    if (insight.lanTested && insight.lan.sent > 0) {
        record.lanLossPercent = insight.lan.lossPercent;
        record.lanMedianMs = insight.lan.median;
    }
    if (insight.remote.sent > 0) {
        record.remoteLossPercent = insight.remote.lossPercent;
        record.remoteMedianMs = insight.remote.median;
    }
    record.summary = figures.summary.text;
    record.verdictKind = verdictKindName(insight.verdictKind);
    record.verdict = insight.verdict;
    record.figures = QJsonDocument(insightJson(insight)).toJson(QJsonDocument::Compact);
    return record;
}
