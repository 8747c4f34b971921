// Records tests in a history as fast as it can, for the test of writers in several
// processes: history_writer PATH KEY COUNT WRITER. Prints how many were recorded; the
// reason of each failure goes to standard error.
#include "storage/HistoryStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimeZone>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    const int count = arguments.at(3).toInt();
    const int writer = arguments.at(4).toInt();
    HistoryStore store(arguments.at(1), arguments.at(2), 1000);
    int recorded = 0;
    for (int i = 0; i < count; ++i) {
        HistoryRecord record;
        record.started = QDateTime::fromMSecsSinceEpoch(1765580400000 + (writer * 1000 + i) * 1000,
                                                        QTimeZone::utc());
        record.level = QStringLiteral("fast");
        record.lan = QStringLiteral("writer %1 test %2").arg(writer).arg(i);
        record.wan = record.lan;
        const HistoryRecordResult result = store.record(record);
        if (result.ok)
            ++recorded;
        else
            QTextStream(stderr) << result.message << '\n';
    }
    QTextStream(stdout) << recorded << '\n';
    return recorded == count ? 0 : 1;
}
