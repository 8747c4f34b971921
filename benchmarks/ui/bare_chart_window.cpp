// The least a program needs to show a test's points: a chart view with two line series, a
// legend, default axes and the summary as title, at the window's size. It links Qt Widgets
// and Charts only, so its figures are what Qt Charts itself costs. It reads the points from
// two text files (one value a line) and runs until it is ended, like the window;
// bench_window_memory measures both from outside.

#include <QApplication>
#include <QFile>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

namespace {

// Kept equal to the main window's design size.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

QList<QPointF> readPoints(const char* path)
{
    QList<QPointF> points;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            points.append(QPointF(double(points.size()), line.toDouble()));
    }
    return points;
}

} // namespace

// bare_chart_window LAN_FILE REMOTE_FILE TITLE
int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QApplication app(argc, argv);

    QChartView view;
    auto* chart = new QChart();
    const char* const names[] = {"LAN", "Remote"};
    for (int side = 0; side < 2; ++side) {
        auto* series = new QLineSeries();
        series->setName(QString::fromLatin1(names[side]));
        series->replace(readPoints(argv[1 + side]));
        chart->addSeries(series);
    }
    chart->createDefaultAxes();
    chart->setTitle(QString::fromUtf8(argv[3]));
    view.setChart(chart);
    view.resize(kWidth, kHeight);
    view.show();
    return QApplication::exec();
}
