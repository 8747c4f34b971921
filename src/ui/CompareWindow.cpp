#include "ui/CompareWindow.h"

#include "core/PingSample.h"
#include "core/UserState.h"
#include "engine/LinkContext.h"
#include "results/SeriesStyle.h"
#include "ui/Logo.h"
#include "ui/WindowPlacement.h"
#include "ui/PaletteColours.h"

#include <QColor>
#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace {

// The second test's lines: the same hue, fainter and dashed, so each side stays its colour.
// On a dark ground fainter is nearer the ground: drawn solid there, lifted until it stands out.
QColor lighter(const QColor& colour, const QColor& ground)
{
    constexpr double kShare = 0.55;
    if (!PaletteColours::isDark(ground)) {
        QColor c = colour;
        c.setAlphaF(kShare);
        return c;
    }
    const auto mix = [](int a, int b) { return int(kShare * a + (1 - kShare) * b + 0.5); };
    const QColor faint(mix(colour.red(), ground.red()), mix(colour.green(), ground.green()),
                       mix(colour.blue(), ground.blue()));
    return PaletteColours::readable(faint, ground);
}

// Each line keeps its side's colour and whether it is the second test's, to be drawn again
// on another ground.
constexpr char kSideRgb[] = "sideRgb";
constexpr char kDashed[] = "dashed";

void colourLine(QLineSeries* series, const QColor& ground)
{
    const bool dashed = series->property(kDashed).toBool();
    const QColor colour = PaletteColours::readable(series->property(kSideRgb).toUInt(), ground);
    QPen pen(dashed ? lighter(colour, ground) : colour);
    pen.setWidthF(dashed ? 2.0 : 1.5);
    if (dashed)
        pen.setStyle(Qt::DashLine);
    series->setPen(pen);
}

QLineSeries* line(const QString& name, unsigned rgb, bool dashed, const QList<double>& samples,
                  int offset = 0)
{
    auto* series = new QLineSeries();
    series->setName(name);
    series->setProperty(kSideRgb, rgb);
    series->setProperty(kDashed, dashed);
    for (qsizetype i = 0; i < samples.size(); ++i)
        series->append(double(i + 1 + offset), samples.at(i));
    return series;
}

// The provider hop's samples, drawn against the Remote rows they went out beside.
QList<double> providerSamples(const AnalysedTest& test)
{
    QList<double> samples;
    if (test.runs.provider) {
        for (const QString& row : test.runs.provider->rows)
            samples.append(readSampleRow(row).value);
    }
    return samples;
}

// "A: monday.vnq – Tested 13 Dec 2026 22:25, over wired (eth0), gateway 192.0.2.1"
QString caption(const QString& letter, const SavedTest& test)
{
    const QString context = test.context.describe();
    return letter + QStringLiteral(": ") + test.label() +
           (context.isEmpty() ? QString() : QStringLiteral(" \u2013 ") + context);
}

} // namespace

CompareWindow::CompareWindow(const SavedTest& first, const SavedTest& second, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(QStringLiteral("Compare: %1 and %2").arg(first.label(), second.label()));
    setWindowIcon(Logo::icon());
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 680);

    const AnalysedTest a = analyseSaved(first);
    const AnalysedTest b = analyseSaved(second);
    m_comparison = compareTests(a.insight, b.insight);

    auto* column = new QVBoxLayout(this);
    for (const auto& [letter, test] :
         {std::pair{QStringLiteral("A"), &first}, std::pair{QStringLiteral("B"), &second}}) {
        auto* label = new QLabel(caption(letter, *test), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
    }

    auto* chart = new QChart();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 2, 8, 2));
    chart->legend()->setAlignment(Qt::AlignTop);
    const QString lanName = QString::fromLatin1(SeriesStyle::kLanName);
    const QString remoteName = QString::fromLatin1(SeriesStyle::kRemoteName);
    QList<QLineSeries*> series;
    if (a.insight.lanTested)
        series.append(
            line(lanName + QStringLiteral(" A"), SeriesStyle::kLanRgb, false, a.summary.PingLoc));
    series.append(line(remoteName + QStringLiteral(" A"), SeriesStyle::kRemoteRgb, false,
                       a.summary.PingRemote));
    if (b.insight.lanTested)
        series.append(
            line(lanName + QStringLiteral(" B"), SeriesStyle::kLanRgb, true, b.summary.PingLoc));
    series.append(line(remoteName + QStringLiteral(" B"), SeriesStyle::kRemoteRgb, true,
                       b.summary.PingRemote));
    // The provider's hop of each test that had one: where between home and beyond it changed.
    const QString providerName = QString::fromLatin1(SeriesStyle::kProviderName);
    for (const auto& [test, letter, dashed] : {std::tuple{&a, QStringLiteral(" A"), false},
                                               std::tuple{&b, QStringLiteral(" B"), true}}) {
        if (test->insight.providerTested && test->runs.provider) {
            series.append(line(providerName + letter, SeriesStyle::kProviderRgb, dashed,
                               providerSamples(*test), test->runs.provider->rowOffset));
        }
    }
    auto* x = new QValueAxis();
    x->setTitleText(QStringLiteral("Ping"));
    x->setLabelFormat(QStringLiteral("%d"));
    auto* y = new QValueAxis();
    y->setTitleText(QStringLiteral("Round trip (ms)"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    double last = 1;
    double low = 0;
    double high = 1;
    for (QLineSeries* s : series) {
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        for (const QPointF& p : s->points()) {
            last = std::max(last, p.x());
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    }
    x->setRange(1, std::max(2.0, last));
    y->setRange(low, high * 1.05);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    m_chart = new QChartView(chart, this);
    m_chart->setRenderHint(QPainter::Antialiasing);
    restyle();
    m_chart->setMinimumHeight(260);
    column->addWidget(m_chart, 3);

    m_table = new QTableWidget(int(m_comparison.figures.size()), 5, this);
    m_table->setObjectName(QStringLiteral("ComparedFigures"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Side"), QStringLiteral("Figure"),
                                        QStringLiteral("A"), QStringLiteral("B"),
                                        QStringLiteral("Difference")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < m_comparison.figures.size(); ++row) {
        const FigureDifference& f = m_comparison.figures.at(row);
        const std::optional<double> difference = f.difference();
        const QString cells[] = {
            comparedSideName(f.side), f.label, formatFigureValue(f.first, f.unit),
            formatFigureValue(f.second, f.unit),
            difference ? formatDifference(*difference, f.unit) : QString::fromUtf16(u"\u2013")};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    // The figure's name takes the room left, so the numbers stay together on the right.
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    column->addWidget(m_table, 2);

    m_differences = new QLabel(m_comparison.differenceLines.join(u'\n'), this);
    m_differences->setTextFormat(Qt::PlainText);
    column->addWidget(m_differences);
    m_sentence = new QLabel(m_comparison.sentence, this);
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setWordWrap(true);
    QFont bold = m_sentence->font();
    bold.setBold(true);
    m_sentence->setFont(bold);
    column->addWidget(m_sentence);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    WindowPlacement::besideParent(this, parent, QLatin1String(UserState::kCompareWindow));
}

void CompareWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void CompareWindow::restyle()
{
    if (!m_chart)
        return;
    PaletteColours::styleChart(m_chart->chart(), palette());
    const QColor ground = palette().color(QPalette::Base);
    for (QAbstractSeries* series : m_chart->chart()->series())
        colourLine(static_cast<QLineSeries*>(series), ground);
}

QString CompareWindow::sentenceText() const
{
    return m_sentence->text();
}

QString CompareWindow::differencesText() const
{
    return m_differences->text();
}

QStringList CompareWindow::seriesNames() const
{
    QStringList names;
    for (const QAbstractSeries* s : m_chart->chart()->series())
        names.append(s->name());
    return names;
}
