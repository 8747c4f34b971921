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

QString historyMediumText(const HistoryEntry& entry)
{
    const QString medium = entry.contextValue(QStringLiteral("medium"));
    return medium.isEmpty() || medium == u"unknown" ? QString::fromUtf16(u"\u2013") : medium;
}

QString historyLossText(const std::optional<double>& loss)
{
    return loss ? formatPercent(*loss) : QString::fromUtf16(u"\u2013");
}

QString historyMedianText(const std::optional<double>& loss, const std::optional<double>& median)
{
    return loss ? formatMs(median) : QString::fromUtf16(u"\u2013");
}

std::optional<TestDataFile::SavedProvider> savedProvider(const ConnectionTest& test)
{
    if (test.providerHop().isEmpty() && test.providerProblem().isEmpty())
        return std::nullopt;
    return TestDataFile::SavedProvider{test.providerHop(),
                                       test.output(ConnectionTest::Side::Provider).text(),
                                       test.providerRowOffset(), test.providerProblem()};
}

void restoreProvider(ConnectionTest& test, const std::optional<TestDataFile::SavedProvider>& saved)
{
    if (saved)
        test.loadSavedProvider(saved->hop, saved->output, saved->rowOffset, saved->problem);
}
