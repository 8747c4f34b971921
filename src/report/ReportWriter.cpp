#include "report/ReportWriter.h"

#include "core/AppInfo.h"
#include "core/DurationText.h"
#include "report/ReportChart.h"
#include "report/ReportText.h"
#include "report/ReportWatchChart.h"
#include "results/FigureRows.h"
#include "results/Insight.h"
#include "results/Verdict.h"
#include "storage/ExportFile.h"
#include "watch/TimeOfDayProfile.h"
#include "watch/WatchMinute.h"
#include "watch/WatchJson.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// Device units per inch: fine enough that rounding never shows, in print or on screen.
constexpr int kResolution = 300;
constexpr double kUnit = kResolution / 72.0; // per typographic point
constexpr double kMarginMm = 15.0;

constexpr double kTitleSize = 18;
constexpr double kHeadingSize = 12.5;
constexpr double kBodySize = 9.5;
constexpr double kSmallSize = 8;
constexpr double kChartTextSize = 7;
// Chart heights in points: a single test's chart gets room, a period's charts a share each.
constexpr double kSingleChartHeight = 220;
constexpr double kPeriodTestChartHeight = 170;
constexpr double kTrendChartHeight = 290;
constexpr double kWatchChartHeight = 270;

const QString kSansFamily = QStringLiteral("DejaVu Sans");
const QString kMonoFamily = QStringLiteral("DejaVu Sans Mono");
const QColor kRuleColour(0x80, 0x80, 0x80);
const QColor kHeaderFill(0xE8, 0xE8, 0xE8);

QFont font(const QString& family, double points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    // Ligatures ("fi" as one glyph) would make the text read back as "ﬁrst": no shaping
    // keeps every letter its own, so the PDF is searched and copied as written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

using Paint = std::function<void(QPainter&)>;

// Lays the report out in reading order onto pages, measuring with the writer's own metrics,
// then paints them: laying out first gives the page count every footer names.
class Flow {
public:
    explicit Flow(QPdfWriter& writer)
        : m_writer(writer)
        , m_width(writer.width())
        , m_bottom(writer.height() - footerHeight())
    {
        m_pages.append(QList<Paint>());
    }

    double width() const { return m_width; }
    int pageCount() const { return int(m_pages.size()); }

    double textHeight(const QString& text, const QFont& f, double width) const
    {
        const QFontMetricsF metrics(f, &m_writer);
        return metrics.boundingRect(QRectF(0, 0, width, 1e9), kTextFlags, text).height();
    }

    // Starts a new page unless height still fits on this one (or the page is empty).
    void keep(double height)
    {
        if (m_y > 0 && m_y + height > m_bottom)
            newPage();
    }

    void newPage()
    {
        m_pages.append(QList<Paint>());
        m_y = 0;
    }

    void space(double points) { m_y += points * kUnit; }

    void text(const QString& text, const QFont& f, double after = 4, double indent = 0)
    {
        const double w = m_width - indent;
        const double h = textHeight(text, f, w);
        keep(h);
        const QRectF rect(indent, m_y, w, h);
        add([=](QPainter& p) {
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(rect, kTextFlags, text);
        });
        m_y += h + after * kUnit;
    }

    // A heading stays with what follows it: at least `with` more points.
    void heading(const QString& text, double with)
    {
        const QFont f = font(kSansFamily, kHeadingSize, true);
        keep(textHeight(text, f, m_width) + with * kUnit);
        space(4);
        this->text(text, f, 3);
    }

    // A heading and the paragraph under it, on one page.
    void headedText(const QString& title, const QString& body, const QFont& f)
    {
        heading(title, textHeight(body, f, m_width) / kUnit + 4);
        text(body, f, 4);
    }

    // A table of rows; columns share the width in the given proportions. The header row
    // comes again at the top of every page the table runs onto. A row's note, when it has
    // one, runs under its cells across all but the first column: a sentence too long for a
    // cell.
    void table(const QStringList& header, const QList<QStringList>& rows,
               const QList<double>& shares, const QFont& f, const QList<int>& rightAligned = {},
               const QStringList& notes = {})
    {
        double total = 0;
        for (const double s : shares)
            total += s;
        QList<double> widths;
        for (const double s : shares)
            widths.append(m_width * s / total);
        const QFont bold = [&] {
            QFont b = f;
            b.setBold(true);
            return b;
        }();
        const double pad = 2 * kUnit;
        const double noteLeft = widths.size() > 1 ? widths.first() : 0;

        const auto cellsHeight = [&](const QStringList& cells, const QFont& cellFont) {
            double h = 0;
            for (qsizetype c = 0; c < cells.size() && c < widths.size(); ++c)
                h = std::max(h, textHeight(cells.at(c), cellFont, widths.at(c) - 2 * pad));
            return h + 2 * pad;
        };
        const auto noteHeight = [&](const QString& note) {
            return note.isEmpty() ? 0.0 : textHeight(note, f, m_width - noteLeft - 2 * pad) + pad;
        };
        const auto rowHeight = [&](const QStringList& cells, const QString& note) {
            return cellsHeight(cells, f) + noteHeight(note);
        };
        // Headers align as their column does, so a figure stands under its name.
        const auto place = [&](const QStringList& cells, bool isHeader, const QString& note) {
            const QFont cellFont = isHeader ? bold : f;
            const double cellsH = cellsHeight(cells, cellFont);
            const double h = cellsH + noteHeight(note);
            const double top = m_y;
            double x = 0;
            QList<QRectF> rects;
            for (const double w : std::as_const(widths)) {
                rects.append(QRectF(x + pad, top + pad, w - 2 * pad, cellsH - 2 * pad));
                x += w;
            }
            const double full = m_width;
            const QRectF noteRect(noteLeft + pad, top + cellsH - pad, full - noteLeft - 2 * pad,
                                  h - cellsH);
            add([=](QPainter& p) {
                if (isHeader)
                    p.fillRect(QRectF(0, top, full, h), kHeaderFill);
                p.setFont(cellFont);
                p.setPen(Qt::black);
                for (qsizetype c = 0; c < cells.size() && c < rects.size(); ++c) {
                    const int align =
                        rightAligned.contains(int(c)) ? Qt::AlignRight : Qt::AlignLeft;
                    p.drawText(rects.at(c), Qt::TextWordWrap | align | Qt::AlignTop, cells.at(c));
                }
                if (!note.isEmpty())
                    p.drawText(noteRect, kTextFlags, note);
                p.setPen(QPen(kRuleColour, 0.3 * kUnit));
                p.drawLine(QPointF(0, top + h), QPointF(full, top + h));
            });
            m_y += h;
        };

        const bool hasHeader = !header.isEmpty();
        const double headerHeight = hasHeader ? cellsHeight(header, bold) : 0;
        const auto noteOf = [&](qsizetype row) {
            return row < notes.size() ? notes.at(row) : QString();
        };
        keep(headerHeight + (rows.isEmpty() ? 0 : rowHeight(rows.first(), noteOf(0))));
        if (hasHeader)
            place(header, true, QString());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const double h = rowHeight(rows.at(r), noteOf(r));
            if (m_y + h > m_bottom) {
                newPage();
                if (hasHeader)
                    place(header, true, QString());
            }
            place(rows.at(r), false, noteOf(r));
        }
        space(6);
    }

    // A drawing of the full width and the given height in points.
    void drawing(double heightPoints, const std::function<void(QPainter&, const QRectF&)>& draw)
    {
        const double h = heightPoints * kUnit;
        keep(h);
        const QRectF rect(0, m_y, m_width, h);
        add([=](QPainter& p) { draw(p, rect); });
        m_y += h + 6 * kUnit;
    }

    // Paints every page, each with its footer.
    void paint(QPainter& painter, const QString& footerLeft)
    {
        const int count = pageCount();
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                m_writer.newPage();
            for (const Paint& op : std::as_const(m_pages.at(i)))
                op(painter);
            paintFooter(painter, footerLeft, QStringLiteral("Page %1 of %2").arg(i + 1).arg(count));
        }
    }

private:
    static constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

    double footerHeight() const
    {
        return QFontMetricsF(font(kSansFamily, kSmallSize), &m_writer).height() + 8 * kUnit;
    }

    void paintFooter(QPainter& painter, const QString& left, const QString& right)
    {
        const QFont f = font(kSansFamily, kSmallSize);
        const double h = QFontMetricsF(f, &m_writer).height();
        const double top = m_writer.height() - h;
        painter.setPen(QPen(kRuleColour, 0.3 * kUnit));
        painter.drawLine(QPointF(0, top - 3 * kUnit), QPointF(m_width, top - 3 * kUnit));
        painter.setFont(f);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, top, m_width, h), Qt::AlignLeft | Qt::AlignVCenter, left);
        painter.drawText(QRectF(0, top, m_width, h), Qt::AlignRight | Qt::AlignVCenter, right);
    }

    void add(Paint op) { m_pages.last().append(std::move(op)); }

    QPdfWriter& m_writer;
    double m_width;
    double m_bottom;
    double m_y = 0;
    QList<QList<Paint>> m_pages;
};

QString appName()
{
    return QStringLiteral("%1 %2").arg(QLatin1String(AppInfo::kProductName),
                                       QLatin1String(AppInfo::kVersion));
}

// Time order, a missing time last.
bool startsBefore(const QDateTime& a, const QDateTime& b)
{
    if (a.isValid() != b.isValid())
        return a.isValid();
    return a < b;
}

void labelled(Flow& flow, const QString& label, const QString& value)
{
    flow.text(label + QStringLiteral(": ") + value, font(kSansFamily, kBodySize), 3);
}

void contextTable(Flow& flow, const QList<std::pair<QString, QString>>& rows)
{
    QList<QStringList> cells;
    for (const auto& [label, value] : rows)
        cells.append({label, value});
    flow.table({}, cells, {1, 3}, font(kSansFamily, kBodySize));
}

void figuresTable(Flow& flow, const Insight& insight)
{
    QStringList header = {QStringLiteral("Figure")};
    QList<const SideFigures*> sides;
    if (insight.lanTested) {
        header.append(QStringLiteral("LAN (gateway)"));
        sides.append(&insight.lan);
    }
    // Between the two on the path: the provider's first hop.
    if (insight.providerTested) {
        header.append(QStringLiteral("Provider hop"));
        sides.append(&insight.provider);
    }
    header.append(QStringLiteral("Remote"));
    sides.append(&insight.remote);
    QList<QStringList> rows;
    for (const FigureRow& row : figureRows()) {
        QStringList cells = {row.label};
        for (const SideFigures* side : std::as_const(sides))
            cells.append(row.value(*side));
        rows.append(cells);
    }
    QList<double> shares = {2};
    QList<int> right;
    for (qsizetype i = 0; i < sides.size(); ++i) {
        shares.append(1.5);
        right.append(int(i + 1));
    }
    flow.table(header, rows, shares, font(kSansFamily, kBodySize), right);
    if (insight.lanTested) {
        labelled(flow,
                 QStringLiteral("Extra latency beyond the router (Remote median minus LAN median)"),
                 formatMs(insight.extraLatencyMs));
    }
    if (insight.providerTested)
        flow.text(hopPairsText(insight) + u'.', font(kSansFamily, kBodySize), 3);
    for (const QString& note : insight.notes)
        flow.text(QStringLiteral("Note: ") + note, font(kSansFamily, kBodySize), 3);
}

// Round trips per minute per phase, with the two halves and the probes they come from.
void responsivenessTable(Flow& flow, const Responsiveness& responsiveness, const QFont& body)
{
    if (!responsiveness.probed())
        return;
    const QString none = QStringLiteral("\u2013");
    const QStringList header = {QStringLiteral("Responsiveness"), QStringLiteral("RPM"),
                                QStringLiteral("Class"), QStringLiteral("Foreign"),
                                QStringLiteral("Self"), QStringLiteral("Probes (foreign + self)")};
    const auto whole = [&](std::optional<double> rpm) {
        return rpm ? QLocale::c().toString(qint64(std::llround(*rpm))) : none;
    };
    QList<QStringList> rows;
    for (const LoadPhase phase : kLoadPhases) {
        const PhaseResponsiveness& p = responsiveness.of(phase);
        QString probes = QStringLiteral("%1 + %2").arg(p.foreignProbes).arg(p.selfProbes);
        if (p.unanswered > 0)
            probes += QStringLiteral(" (%1 lost)").arg(p.unanswered);
        rows.append({loadPhaseCaption(phase), whole(p.rpm),
                     p.rpm ? rpmClassWord(rpmClass(*p.rpm)) : none, whole(p.foreignRpm),
                     whole(p.selfRpm), probes});
    }
    flow.table(header, rows, {1.3, 0.8, 1.0, 0.8, 0.8, 1.7}, body, {1, 2, 3, 4, 5});
    for (const LoadPhase phase : {LoadPhase::Download, LoadPhase::Upload}) {
        if (const SelfProbeWay way = responsiveness.of(phase).selfWay; way != SelfProbeWay::None) {
            flow.text(QStringLiteral("Probes: foreign on new connections, self ") +
                          selfProbeWayText(way) + QStringLiteral("; computed as in ") +
                          QLatin1String(ResponsivenessRules::kDraft) + u'.',
                      body, 3);
            break;
        }
    }
}

// The test under load's figures as the window shows them: each side's round trips per phase,
// the latency the load added, then the grade, the throughput and the notes. They are the
// test's figures: the whole test's medians would mix idle and loaded pings.
void loadTables(Flow& flow, const LoadResult& result)
{
    flow.heading(QStringLiteral("Figures per phase"), 60);
    const QString none = QStringLiteral("\u2013");
    QStringList header = {QStringLiteral("Phase")};
    QList<const SideLoadResult*> sides;
    for (const auto& [name, side] : {std::pair{QStringLiteral("LAN"), &result.lan},
                                     std::pair{QStringLiteral("Remote"), &result.remote}}) {
        if (!side->tested)
            continue;
        header += {name + QStringLiteral(" median"), name + QStringLiteral(" p95"),
                   name + QStringLiteral(" loss")};
        sides.append(side);
    }
    QList<QStringList> rows;
    for (const LoadPhase phase : kLoadPhases) {
        QStringList row = {loadPhaseCaption(phase)};
        for (const SideLoadResult* side : std::as_const(sides)) {
            const PhaseStats& stats = side->stats(phase);
            if (stats.samples == 0) {
                row += {QStringLiteral("not run"), none, none};
                continue;
            }
            row += {loadMsText(stats.median), loadMsText(stats.p95),
                    QStringLiteral("%1% (%2 of %3)")
                        .arg(QString::number(stats.lossPercent(), 'f', 1))
                        .arg(stats.losses)
                        .arg(stats.samples)};
        }
        rows.append(row);
    }
    QList<double> shares = {1.1};
    QList<int> right;
    for (qsizetype i = 1; i < header.size(); ++i) {
        // The loss cell holds its count too: "0.0% (0 of 75)".
        shares.append(i % 3 == 0 ? 1.6 : 1.0);
        right.append(int(i));
    }
    const QFont body = font(kSansFamily, kBodySize);
    flow.table(header, rows, shares, body, right);

    QStringList addedHeader = {QStringLiteral("Added latency")};
    QList<QStringList> added = {{QStringLiteral("Download")}, {QStringLiteral("Upload")}};
    for (const SideLoadResult* side : std::as_const(sides)) {
        addedHeader.append(side == &result.lan ? QStringLiteral("LAN") : QStringLiteral("Remote"));
        added[0].append(side->addedDownload ? loadAddedText(side->addedDownload) : none);
        added[1].append(side->addedUpload ? loadAddedText(side->addedUpload) : none);
    }
    QList<double> addedShares = {1.2};
    QList<int> addedRight;
    for (qsizetype i = 1; i < addedHeader.size(); ++i) {
        addedShares.append(1.0);
        addedRight.append(int(i));
    }
    flow.table(addedHeader, added, addedShares, body, addedRight);

    const LoadMeasurement& m = result.measurement;
    labelled(flow, QStringLiteral("Grade"), loadGradeText(result));
    flow.text(loadFiguresLine(QStringLiteral("Download"), m.download), body, 3);
    flow.text(loadFiguresLine(QStringLiteral("Upload"), m.upload), body, 3);
    labelled(flow, QStringLiteral("Data used"), bytesText(dataUsedBytes(m)));
    responsivenessTable(flow, result.responsiveness, body);
    if (!result.responsiveness.any()) {
        if (const QString line = responsivenessLine(result.responsiveness); !line.isEmpty())
            flow.text(line + u'.', body, 3);
    }
    for (const QString& note : result.notes)
        flow.text(QStringLiteral("Note: ") + note, body, 3);
}

// Chart, summary line, figures, verdict and load of one test: the body of either report.
void testBody(Flow& flow, const AnalysedTest& test, double chartHeight)
{
    const QFont chartFont = font(kSansFamily, kChartTextSize);
    flow.drawing(chartHeight, [&test, chartFont](QPainter& p, const QRectF& rect) {
        ReportChart::drawTest(p, rect, test.summary, chartFont, kUnit,
                              ReportChart::loadBands(test), ReportChart::loadIntervalMs(test));
    });
    if (test.load) {
        // Per phase, never the whole test's summary line and figures, which mix idle and
        // loaded pings.
        flow.heading(QStringLiteral("Verdict"), 20);
        flow.text(test.verdict(), font(kSansFamily, kBodySize + 1, true), 4);
        loadTables(flow, *test.load);
        return;
    }
    flow.heading(QStringLiteral("Summary line"), 20);
    flow.text(test.summary.text, font(kMonoFamily, kSmallSize), 4);
    flow.heading(QStringLiteral("Figures"), 60);
    figuresTable(flow, test.insight);
    flow.heading(QStringLiteral("Verdict"), 20);
    flow.text(test.verdict().isEmpty() ? verdictCaption(test.insight.verdictKind)
                                       : test.verdict(),
              font(kSansFamily, kBodySize + 1, true), 4);
    // How sure the place is.
    if (const QString sure = placementCertainty(test.insight); !sure.isEmpty())
        flow.text(QStringLiteral("How sure: ") + sure, font(kSansFamily, kBodySize), 4);
}

void singleReport(Flow& flow, const AnalysedTest& test)
{
    flow.text(QStringLiteral("Connection test report"), font(kSansFamily, kTitleSize, true), 2);
    if (!test.label.isEmpty())
        flow.text(test.label, font(kSansFamily, kBodySize), 6);
    labelled(flow, QStringLiteral("Time of the test"), ReportText::span(test.started, test.ended));
    flow.heading(QStringLiteral("Connection"), 60);
    contextTable(flow, ReportText::contextRows(test.context));
    flow.heading(QStringLiteral("Round trips and lost pings"), kSingleChartHeight);
    testBody(flow, test, kSingleChartHeight);
    flow.heading(QStringLiteral("What these figures mean"), 40);
    flow.text(ReportText::readerParagraph(test), font(kSansFamily, kBodySize), 4);
}

QStringList testRow(qsizetype index, const AnalysedTest& test)
{
    const Insight& insight = test.insight;
    if (test.load) {
        // A test under load's row gives its idle phase: the whole test mixes loaded pings in.
        const LoadResult& load = *test.load;
        const auto idle = [](const SideLoadResult& side, bool median) {
            const PhaseStats& stats = side.stats(LoadPhase::Idle);
            if (!side.tested || stats.samples == 0)
                return QStringLiteral("\u2013");
            return (median ? loadMsText(stats.median) : formatPercent(stats.lossPercent())) +
                   QStringLiteral(" idle");
        };
        return {QString::number(index + 1),
                ReportText::localTime(test.started, false),
                test.context.link.describe().isEmpty() ? QStringLiteral("\u2013")
                                                       : test.context.link.describe(),
                idle(load.lan, false),
                idle(load.lan, true),
                idle(load.remote, false),
                idle(load.remote, true),
                QStringLiteral("Under load: grade ") +
                    (load.grade.isEmpty() ? QStringLiteral("none") : load.grade)};
    }
    const auto lossCell = [](const SideFigures& side) { return formatPercent(side.lossPercent); };
    const QString none = QStringLiteral("\u2013");
    return {QString::number(index + 1),
            ReportText::localTime(test.started, false),
            test.context.link.describe().isEmpty() ? none : test.context.link.describe(),
            insight.lanTested ? lossCell(insight.lan) : none,
            insight.lanTested ? formatMs(insight.lan.median) : none,
            lossCell(insight.remote),
            formatMs(insight.remote.median),
            verdictCaption(insight.verdictKind)};
}

// The sides a watch pinged, in the order every view of a watch has them.
QList<WatchSide> watchSides(const LoadedWatch& watch)
{
    QList<WatchSide> sides;
    for (const WatchSide side : kTimelineSideOrder) {
        const std::size_t i = std::size_t(side);
        const bool sent =
            std::any_of(watch.minutes.cbegin(), watch.minutes.cend(),
                        [side](const WatchMinute& m) { return m.side(side).requests > 0; });
        if (sent || watch.summary.sides[i] || !watch.summary.hosts[i].isEmpty())
            sides.append(side);
    }
    return sides;
}

QString watchColumnName(WatchSide side)
{
    return side == WatchSide::Lan ? QStringLiteral("LAN (gateway)")
                                  : watchSideName(side);
}

QString recordedBy(const LoadedWatch& watch)
{
    QString by = watch.source == u"monitor"  ? QStringLiteral("vantrel-cli monitor")
                 : watch.source == u"window" ? QStringLiteral("the Vantrel window")
                 : watch.source.isEmpty()    ? QString::fromLatin1(ReportText::kNotRecorded)
                                             : watch.source;
    if (watch.id > 0)
        by += QStringLiteral(", kept in the history as %1").arg(watch.id);
    return by;
}

QString watchPeriod(const LoadedWatch& watch)
{
    const QDateTime end = ReportText::watchEnd(watch);
    QString text = ReportText::span(watch.started, end);
    if (watch.started.isValid() && end.isValid())
        text += QStringLiteral(" (%1)").arg(durationText(watch.started.msecsTo(end)));
    return text;
}

QDateTime utcAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

// Times in a watch's tables: the date only when the watch runs over more than one day, the
// offset only when it changes during the watch (else the column's header names it).
class WatchClock {
public:
    explicit WatchClock(const LoadedWatch& watch)
    {
        const QDateTime end = ReportText::watchEnd(watch);
        const QDateTime from = watch.started.toLocalTime();
        const QDateTime to = (end.isValid() ? end : watch.started).toLocalTime();
        m_dated = from.date() != to.date();
        m_offset = ReportText::utcOffset(from);
        m_offsetChanges = from.offsetFromUtc() != to.offsetFromUtc();
    }

    // Each time carries its offset: a column needs room for it.
    bool offsetChanges() const { return m_offsetChanges; }

    QString header(const QString& name) const
    {
        return m_offsetChanges ? name : QStringLiteral("%1 (%2)").arg(name, m_offset);
    }

    // sameDayAs: a time already shown in the row, whose date need not come again.
    QString time(const QDateTime& at, const QDateTime& sameDayAs = {}) const
    {
        if (!at.isValid())
            return QString::fromLatin1(ReportText::kNotRecorded);
        const QDateTime local = at.toLocalTime();
        const bool dated =
            m_dated && !(sameDayAs.isValid() && sameDayAs.toLocalTime().date() == local.date());
        QString text = local.toString(dated ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                            : QStringLiteral("HH:mm:ss"));
        if (m_offsetChanges)
            text += u' ' + ReportText::utcOffset(local);
        return text;
    }

private:
    bool m_dated = false;
    bool m_offsetChanges = false;
    QString m_offset;
};

void watchFigures(Flow& flow, const LoadedWatch& watch, const QList<WatchSide>& sides)
{
    const QString none = QStringLiteral("\u2013");
    QStringList header = {QStringLiteral("Figure")};
    for (const WatchSide side : sides)
        header.append(watchColumnName(side));
    using Cell = std::function<QString(const PeriodSideFigures&)>;
    const QList<std::pair<QString, Cell>> figures = {
        {QStringLiteral("Requests"),
         [](const PeriodSideFigures& f) { return QString::number(f.requests); }},
        {QStringLiteral("Lost"),
         [](const PeriodSideFigures& f) { return QString::number(f.losses); }},
        {QStringLiteral("Loss"),
         [](const PeriodSideFigures& f) { return formatPercent(f.lossPercent); }},
        {QStringLiteral("Median"), [](const PeriodSideFigures& f) { return formatMs(f.medianMs); }},
        {QStringLiteral("5th\u201395th percentile"),
         [none](const PeriodSideFigures& f) {
             if (!f.p5Ms || !f.p95Ms)
                 return none;
             return QString(formatMs(f.p5Ms)).remove(QStringLiteral(" ms")) + u'\u2013' +
                    formatMs(f.p95Ms);
         }},
        {QStringLiteral("Minimum"), [](const PeriodSideFigures& f) { return formatMs(f.minMs); }},
        {QStringLiteral("Maximum"), [](const PeriodSideFigures& f) { return formatMs(f.maxMs); }},
    };
    QList<QStringList> rows;
    for (const auto& [label, cell] : figures) {
        QStringList cells = {label};
        for (const WatchSide side : sides) {
            const std::optional<PeriodSideFigures>& f = watch.summary.sides[std::size_t(side)];
            cells.append(f ? cell(*f) : none);
        }
        rows.append(cells);
    }
    QList<double> shares = {2};
    QList<int> right;
    for (qsizetype i = 0; i < sides.size(); ++i) {
        shares.append(1.5);
        right.append(int(i + 1));
    }
    flow.table(header, rows, shares, font(kSansFamily, kBodySize), right);
}

void episodesTable(Flow& flow, const LoadedWatch& watch, const QList<WatchSide>& sides)
{
    const QFont body = font(kSansFamily, kBodySize);
    const QList<WatchEpisode>& episodes = watch.summary.episodes;
    if (episodes.isEmpty()) {
        flow.text(QStringLiteral("No episode of trouble was seen during the watch."), body, 4);
        return;
    }
    const WatchClock clock(watch);
    QStringList header = {QStringLiteral("#"), clock.header(QStringLiteral("Start")),
                          QStringLiteral("End"), QStringLiteral("Duration"),
                          QStringLiteral("Verdict")};
    for (const WatchSide side : sides)
        header.append(QStringLiteral("%1 worst").arg(watchSideName(side)));
    QList<QStringList> rows;
    QStringList sentences;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const WatchEpisode& e = episodes.at(i);
        const QDateTime start = utcAt(e.startMs);
        const QDateTime end = ReportText::episodeEnd(e, watch);
        QStringList row = {QString::number(i + 1), clock.time(start),
                           e.endMs ? clock.time(end, start) : QStringLiteral("still going on"),
                           end.isValid() ? durationText(ReportText::episodeLength(e, watch))
                                         : QStringLiteral("\u2013"),
                           verdictCaption(e.kind)};
        for (const WatchSide side : sides)
            row.append(ReportText::episodeWorst(e.side(side)));
        rows.append(row);
        sentences.append(e.sentence);
    }
    // Wide enough for a date and a time on one line, the sentence under each row.
    QList<double> shares = {0.35, 2.0, clock.offsetChanges() ? 2.0 : 1.3, 1.0, 1.9};
    QList<int> right = {0, 3};
    for (qsizetype i = 0; i < sides.size(); ++i)
        shares.append(1.6);
    flow.table(header, rows, shares, font(kSansFamily, kSmallSize), right, sentences);
}

void gapsTable(Flow& flow, const LoadedWatch& watch)
{
    const QList<WatchGap>& gaps = watch.summary.gaps;
    if (gaps.isEmpty())
        return;
    flow.heading(QStringLiteral("Gaps"), 40);
    const WatchClock clock(watch);
    QList<QStringList> rows;
    for (const WatchGap& gap : gaps) {
        const QDateTime start = utcAt(gap.startMs);
        rows.append({clock.time(start), clock.time(utcAt(gap.endMs), start),
                     gap.endMs >= gap.startMs && WatchJson::saneTimeMs(gap.startMs) &&
                             WatchJson::saneTimeMs(gap.endMs)
                         ? durationText(gap.endMs - gap.startMs)
                         : QStringLiteral("\u2013"),
                     ReportText::gapReason(gap)});
    }
    flow.table({clock.header(QStringLiteral("Start")), QStringLiteral("End"),
                QStringLiteral("Duration"), QStringLiteral("Why")},
               rows, {1.4, 1.4, 1.0, 3.0}, font(kSansFamily, kSmallSize), {2});
}

void changesTable(Flow& flow, const LoadedWatch& watch)
{
    const QList<NetworkChange>& changes = watch.summary.networkChanges;
    if (changes.isEmpty())
        return;
    flow.heading(QStringLiteral("Gateway changes"), 40);
    const WatchClock clock(watch);
    const auto gateway = [](const QString& address) {
        return address.isEmpty() ? QStringLiteral("none") : address;
    };
    QList<QStringList> rows;
    for (const NetworkChange& change : changes)
        rows.append({clock.time(utcAt(change.timeMs)), gateway(change.oldGateway),
                     gateway(change.newGateway)});
    flow.table({clock.header(QStringLiteral("Time")), QStringLiteral("Gateway before"),
                QStringLiteral("Gateway after")},
               rows, {1.4, 2.0, 2.0}, font(kSansFamily, kSmallSize));
}

// "Gateway (LAN)", "Remote host", "Provider hop": a side as the watch's pages name it.
QString hostLabel(WatchSide side)
{
    return side == WatchSide::Lan        ? QStringLiteral("Gateway (LAN)")
           : side == WatchSide::Provider ? QStringLiteral("Provider hop")
                                         : QStringLiteral("Remote host");
}

// The requests a minute each side really sent, from the kept minutes: ping's own pacing
// can fall behind the interval asked for, and the sides may differ. Only whole minutes
// count: neither the first nor the last of the watch, nor one a gap touches.
QString pingRateText(const LoadedWatch& watch, const QList<WatchSide>& sides)
{
    QString text = QStringLiteral("one every %1 s to each host")
                       .arg(QLocale::c().toString(watch.summary.intervalSeconds));
    const auto whole = [&](qsizetype at) {
        if (at == 0 || at == watch.minutes.size() - 1)
            return false;
        const qint64 start = watch.minutes.at(at).startMs;
        for (const WatchGap& gap : watch.summary.gaps) {
            const qint64 from = std::min(gap.startMs, gap.endMs);
            const qint64 to = std::max(gap.startMs, gap.endMs);
            if (from < start + kMinuteMs && to >= start)
                return false;
        }
        return true;
    };
    QStringList rates;
    qint64 mostMinutes = 0;
    for (const WatchSide side : sides) {
        qint64 requests = 0;
        qint64 minutes = 0;
        for (qsizetype at = 0; at < watch.minutes.size(); ++at) {
            const qint64 sent = watch.minutes.at(at).side(side).requests;
            if (sent > 0 && whole(at)) {
                requests += sent;
                ++minutes;
            }
        }
        if (minutes == 0)
            continue;
        mostMinutes = std::max(mostMinutes, minutes);
        rates.append(QStringLiteral("%1 %2").arg(
            hostLabel(side), QString::number(double(requests) / double(minutes), 'f', 1)));
    }
    if (!rates.isEmpty())
        text += QStringLiteral("; sent a minute on average: %1 (over %2 whole minutes)")
                    .arg(rates.join(QStringLiteral(", ")))
                    .arg(mostMinutes);
    return text;
}

// Hosts, figures, timeline, episodes, gaps and changes of one watch: the body of either report.
void watchBody(Flow& flow, const LoadedWatch& watch)
{
    const QList<WatchSide> sides = watchSides(watch);
    flow.heading(QStringLiteral("Connection"), 40);
    QList<std::pair<QString, QString>> hosts;
    for (const WatchSide side : sides) {
        const QString& host = watch.summary.hosts[std::size_t(side)];
        const QString label = hostLabel(side);
        hosts.append(
            {label, host.isEmpty() ? QString::fromLatin1(ReportText::kNotRecorded) : host});
    }
    hosts.append({QStringLiteral("Pings"), pingRateText(watch, sides)});
    hosts.append({QStringLiteral("Recorded by"), recordedBy(watch)});
    contextTable(flow, hosts);
    flow.heading(QStringLiteral("Whole period"), 60);
    watchFigures(flow, watch, sides);
    flow.heading(QStringLiteral("Round trips per minute and lost pings"), kWatchChartHeight);
    const QFont chartFont = font(kSansFamily, kChartTextSize);
    flow.drawing(kWatchChartHeight, [&watch, chartFont](QPainter& p, const QRectF& rect) {
        ReportWatchChart::drawWatch(p, rect, watch, chartFont, kUnit);
    });
    flow.heading(QStringLiteral("Episodes of trouble"), 40);
    episodesTable(flow, watch, sides);
    gapsTable(flow, watch);
    changesTable(flow, watch);
}

void watchReport(Flow& flow, const LoadedWatch& watch)
{
    flow.text(QStringLiteral("Watch of the connection"), font(kSansFamily, kTitleSize, true), 6);
    labelled(flow, QStringLiteral("Period"), watchPeriod(watch));
    watchBody(flow, watch);
    flow.headedText(QStringLiteral("What these figures mean"),
                    ReportText::watchReaderParagraph(watch), font(kSansFamily, kBodySize));
}

QStringList watchRow(qsizetype index, const LoadedWatch& watch)
{
    const QString none = QStringLiteral("\u2013");
    const auto side = [&](WatchSide s) -> const std::optional<PeriodSideFigures>& {
        return watch.summary.sides[std::size_t(s)];
    };
    const auto loss = [&](WatchSide s) {
        return side(s) ? formatPercent(side(s)->lossPercent) : none;
    };
    const auto median = [&](WatchSide s) { return side(s) ? formatMs(side(s)->medianMs) : none; };
    const QDateTime end = ReportText::watchEnd(watch);
    qint64 trouble = 0;
    for (const WatchEpisode& e : watch.summary.episodes)
        trouble += ReportText::episodeLength(e, watch);
    const qsizetype count = watch.summary.episodes.size();
    return {
        QString::number(index + 1),
        ReportText::localTime(watch.started, false),
        watch.started.isValid() && end.isValid() ? durationText(watch.started.msecsTo(end))
                                                 : none,
        loss(WatchSide::Lan),
        median(WatchSide::Lan),
        loss(WatchSide::Remote),
        median(WatchSide::Remote),
        count == 0 ? QStringLiteral("none")
                   : QStringLiteral("%1, %2 in all").arg(count).arg(durationText(trouble))};
}

QString counted(qsizetype count, const QString& one, const QString& many)
{
    return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(count) + many;
}

// A test's page of a period report: which of how many, when, where, then its body.
void periodTestPage(Flow& flow, const AnalysedTest& test, qsizetype index, qsizetype count)
{
    QString testTitle = QStringLiteral("Test %1 of %2").arg(index + 1).arg(count);
    if (!test.label.isEmpty())
        testTitle += QStringLiteral(": ") + test.label;
    flow.text(testTitle, font(kSansFamily, kHeadingSize + 2, true), 4);
    labelled(flow, QStringLiteral("Time of the test"), ReportText::span(test.started, test.ended));
    QString connection = test.context.link.describe();
    if (!test.context.gateway.isEmpty()) {
        connection += (connection.isEmpty() ? QString() : QStringLiteral(", ")) +
                      QStringLiteral("gateway ") + test.context.gateway;
    }
    if (!connection.isEmpty())
        labelled(flow, QStringLiteral("Connection"), connection);
    if (!test.context.remoteHost.isEmpty())
        labelled(flow, QStringLiteral("Remote host"), test.context.remoteHost);
    flow.space(4);
    testBody(flow, test, kPeriodTestChartHeight);
}

void periodWatchPage(Flow& flow, const LoadedWatch& watch, qsizetype index, qsizetype count)
{
    QString heading = QStringLiteral("Watch of the connection");
    if (count > 1)
        heading += QStringLiteral(" %1 of %2").arg(index + 1).arg(count);
    flow.text(heading, font(kSansFamily, kHeadingSize + 2, true), 4);
    labelled(flow, QStringLiteral("Period"), watchPeriod(watch));
    watchBody(flow, watch);
}

// The pages of the tests and watches chosen, each on its own, in the order they started.
void itemPages(Flow& flow, const QList<AnalysedTest>& tests, const QList<LoadedWatch>& watches,
               const std::function<bool(qsizetype)>& testChosen,
               const std::function<bool(qsizetype)>& watchChosen)
{
    qsizetype t = 0;
    qsizetype w = 0;
    while (t < tests.size() || w < watches.size()) {
        const bool takeWatch =
            t == tests.size() ||
            (w < watches.size() && startsBefore(watches.at(w).started, tests.at(t).started));
        const qsizetype i = takeWatch ? w++ : t++;
        if (takeWatch ? !watchChosen(i) : !testChosen(i))
            continue;
        flow.newPage();
        if (takeWatch)
            periodWatchPage(flow, watches.at(i), i, watches.size());
        else
            periodTestPage(flow, tests.at(i), i, tests.size());
    }
}

// Up to this many tests and watches, a period report gives each its pages; above it, the
// period is summarised first and pages follow only for those that show trouble or were
// picked, at most kMaxTroublePages of the first.
constexpr qsizetype kFullReportMost = 30;
constexpr qsizetype kMaxTroublePages = 12;
// The table of tests that show trouble lists at most this many, the worst first.
constexpr qsizetype kMaxTroubleRows = 300;

// How much a verdict says is wrong with the connection: 0 for nothing (a clean test, or one
// that could not tell), higher for worse. A kind this build does not rank is taken as trouble.
int troubleRank(VerdictKind kind)
{
    switch (kind) {
    case VerdictKind::Clean:
    case VerdictKind::TooShort:
    case VerdictKind::NoData:
    case VerdictKind::NotPermitted:
    case VerdictKind::GatewaySilent:
        return 0;
    case VerdictKind::RemoteSlow:
        return 1;
    case VerdictKind::LanUnsteady:
        return 2;
    case VerdictKind::BeyondProvider:
    case VerdictKind::BeyondRouterUnplaced:
    case VerdictKind::RemoteLoss:
        return 3;
    case VerdictKind::ProviderAccess:
        return 4;
    case VerdictKind::LanLoss:
        return 5;
    case VerdictKind::NameNotResolved:
    case VerdictKind::RemoteDown:
        return 6;
    case VerdictKind::NetworkUnreachable:
    case VerdictKind::NothingAnswers:
        return 7;
    default:
        return 3;
    }
}

// Worse first: by verdict, then by the larger loss, then by the slower remote median.
bool worseThan(const AnalysedTest& a, const AnalysedTest& b)
{
    const int ra = troubleRank(a.insight.verdictKind);
    const int rb = troubleRank(b.insight.verdictKind);
    if (ra != rb)
        return ra > rb;
    const double la = std::max(a.insight.lan.lossPercent, a.insight.remote.lossPercent);
    const double lb = std::max(b.insight.lan.lossPercent, b.insight.remote.lossPercent);
    if (la != lb)
        return la > lb;
    return a.insight.remote.median.value_or(0.0) > b.insight.remote.median.value_or(0.0);
}

// One side's pings over many tests: requests and losses summed, the round trip as the median
// of the tests' medians, each weighed by its replies (the lower weighted median).
struct PooledSide {
    int tests = 0;
    qint64 sent = 0;
    qint64 losses = 0;
    QList<std::pair<double, qint64>> medians;

    void add(const SideFigures& side)
    {
        if (side.sent <= 0)
            return;
        ++tests;
        sent += side.sent;
        losses += side.losses;
        if (side.median && side.replies > 0)
            medians.append({*side.median, side.replies});
    }
    std::optional<double> median() const
    {
        QList<std::pair<double, qint64>> sorted = medians;
        std::sort(sorted.begin(), sorted.end());
        qint64 replies = 0;
        for (const auto& [ms, count] : sorted)
            replies += count;
        qint64 reached = 0;
        for (const auto& [ms, count] : sorted) {
            reached += count;
            if (2 * reached >= replies)
                return ms;
        }
        return std::nullopt;
    }
    // "1.2% (52 of 4,310)": the share with the counts it comes from.
    QString lossText() const
    {
        if (sent == 0)
            return QStringLiteral("\u2013");
        return QStringLiteral("%1 (%2 of %3)")
            .arg(formatPercent(100.0 * double(losses) / double(sent)),
                 QLocale::c().toString(losses), QLocale::c().toString(sent));
    }
    QString medianText() const { return sent == 0 ? QStringLiteral("\u2013") : formatMs(median()); }
};

struct PooledTests {
    PooledSide lan;
    PooledSide provider;
    PooledSide remote;
    int tests = 0;
    const AnalysedTest* worst = nullptr;

    void add(const AnalysedTest& test)
    {
        ++tests;
        if (test.insight.lanTested)
            lan.add(test.insight.lan);
        if (test.insight.providerTested)
            provider.add(test.insight.provider);
        remote.add(test.insight.remote);
        if (!worst || worseThan(test, *worst))
            worst = &test;
    }
};

bool watchShowsTrouble(const LoadedWatch& watch)
{
    return !watch.summary.episodes.isEmpty();
}

// The tests as the time-of-day profile takes kept ones: start, each side's figures.
QList<HistoryEntry> profileEntries(const QList<AnalysedTest>& tests)
{
    QList<HistoryEntry> entries;
    entries.reserve(tests.size());
    for (const AnalysedTest& test : tests) {
        HistoryEntry entry;
        entry.started = test.started;
        if (test.insight.lanTested && test.insight.lan.sent > 0) {
            entry.lanLossPercent = test.insight.lan.lossPercent;
            entry.lanMedianMs = test.insight.lan.median;
        }
        if (test.insight.remote.sent > 0) {
            entry.remoteLossPercent = test.insight.remote.lossPercent;
            entry.remoteMedianMs = test.insight.remote.median;
        }
        entry.figures = QJsonDocument(insightJson(test.insight)).toJson(QJsonDocument::Compact);
        entries.append(entry);
    }
    return entries;
}

// A long period, for a reader with little time: the whole period's figures, the hours of the
// day, the worst tests, one row per day, one per test that shows trouble and per watch, then
// pages only for those that show trouble (at most kMaxTroublePages) or that were picked.
void summarisedPeriodReport(Flow& flow, const QList<AnalysedTest>& tests,
                            const QList<LoadedWatch>& watches)
{
    QString title = counted(tests.size(), QStringLiteral("test"), QStringLiteral("tests"));
    if (!watches.isEmpty()) {
        const QString watched =
            counted(watches.size(), QStringLiteral("watch"), QStringLiteral("watches"));
        title = tests.isEmpty() ? watched : title + QStringLiteral(" and ") + watched;
    }
    flow.text(QStringLiteral("Connection report: %1").arg(title),
              font(kSansFamily, kTitleSize, true), 6);
    QDateTime first;
    QDateTime last;
    for (const AnalysedTest& test : tests) {
        if (test.started.isValid() && (!first.isValid() || test.started < first))
            first = test.started;
        const QDateTime until = test.ended.isValid() ? test.ended : test.started;
        if (until.isValid() && (!last.isValid() || until > last))
            last = until;
    }
    for (const LoadedWatch& watch : watches) {
        if (watch.started.isValid() && (!first.isValid() || watch.started < first))
            first = watch.started;
        const QDateTime until = ReportText::watchEnd(watch);
        if (until.isValid() && (!last.isValid() || until > last))
            last = until;
    }
    labelled(flow, QStringLiteral("Period"), ReportText::span(first, last));
    const QFont small = font(kSansFamily, kSmallSize);
    const QFont body = font(kSansFamily, kBodySize);

    PooledTests period;
    for (const AnalysedTest& test : tests)
        period.add(test);
    QList<qsizetype> trouble;
    for (qsizetype i = 0; i < tests.size(); ++i) {
        if (troubleRank(tests.at(i).insight.verdictKind) > 0)
            trouble.append(i);
    }
    std::stable_sort(trouble.begin(), trouble.end(), [&tests](qsizetype a, qsizetype b) {
        return worseThan(tests.at(a), tests.at(b));
    });
    QList<qsizetype> troubledWatches;
    for (qsizetype i = 0; i < watches.size(); ++i) {
        if (watchShowsTrouble(watches.at(i)))
            troubledWatches.append(i);
    }

    if (!tests.isEmpty()) {
        flow.heading(QStringLiteral("Connection"), 60);
        contextTable(flow, ReportText::periodContextRows(tests));
        flow.heading(QStringLiteral("The period in figures"), 80);
        QList<QStringList> rows;
        const auto sideRow = [&rows](const QString& name, const PooledSide& side) {
            if (side.tests > 0)
                rows.append({name, QString::number(side.tests), side.lossText(), side.medianText()});
        };
        sideRow(QStringLiteral("LAN"), period.lan);
        sideRow(QStringLiteral("Provider hop"), period.provider);
        sideRow(QStringLiteral("Remote"), period.remote);
        flow.table({QStringLiteral("Side"), QStringLiteral("Tests"),
                    QStringLiteral("Loss (lost of sent pings)"),
                    QStringLiteral("Median round trip")},
                   rows, {1.6, 1.0, 3.0, 2.0}, small, {1, 2, 3});
        flow.text(QStringLiteral("Loss counts every ping of every test. The median round trip is "
                                 "the median of the tests' medians, each weighed by its replies. "
                                 "%1 of the %2 tests show trouble.")
                      .arg(trouble.size())
                      .arg(tests.size()),
                  body, 4);
        flow.heading(QStringLiteral("Trend"), kTrendChartHeight);
        const QFont chartFont = font(kSansFamily, kChartTextSize);
        flow.drawing(kTrendChartHeight, [&tests, chartFont](QPainter& p, const QRectF& rect) {
            ReportChart::drawTrend(p, rect, tests, chartFont, kUnit);
        });
    }

    // The hours of the day, over tests and watches.
    const TimeOfDayProfile profile = timeOfDayProfile(profileEntries(tests), watches);
    flow.headedText(QStringLiteral("By the hour of the day"), timeOfDaySentence(profile), body);
    {
        QList<QStringList> rows;
        for (int hour = 0; hour < kHoursOfDay; ++hour) {
            QStringList row = {hourText(hour) + QStringLiteral("\u2013") + hourText(hour + 1)};
            bool any = false;
            for (const WatchSide side : {WatchSide::Lan, WatchSide::Remote}) {
                const TimeOfDayFigures& figures = profile.hour(side, hour);
                any = any || !figures.isEmpty();
                row.append(figures.isEmpty()
                               ? QStringLiteral("\u2013")
                               : QStringLiteral("%1 (%2)")
                                     .arg(formatPercent(figures.lossPercent()),
                                          QLocale::c().toString(figures.requests)));
                row.append(figures.isEmpty() ? QStringLiteral("\u2013") : formatMs(figures.medianMs));
            }
            if (any)
                rows.append(row);
        }
        if (!rows.isEmpty()) {
            flow.table({QStringLiteral("Hour"), QStringLiteral("LAN loss (pings)"),
                        QStringLiteral("LAN median"), QStringLiteral("Remote loss (pings)"),
                        QStringLiteral("Remote median")},
                       rows, {1.6, 2.2, 1.3, 2.2, 1.3}, small, {1, 2, 3, 4});
        }
    }

    if (!trouble.isEmpty()) {
        flow.heading(QStringLiteral("The worst tests"), 60);
        QList<QStringList> rows;
        for (qsizetype k = 0; k < trouble.size() && k < 5; ++k)
            rows.append(testRow(trouble.at(k), tests.at(trouble.at(k))));
        flow.table({QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("Connection"),
                    QStringLiteral("LAN loss"), QStringLiteral("LAN median"),
                    QStringLiteral("Remote loss"), QStringLiteral("Remote median"),
                    QStringLiteral("Verdict")},
                   rows, {0.6, 3.3, 1.7, 1.0, 1.15, 1.15, 1.25, 2.3}, small, {0, 3, 4, 5, 6});
    }

    if (!tests.isEmpty()) {
        // One row per day, in local time.
        flow.heading(QStringLiteral("Day by day"), 60);
        std::map<QDate, PooledTests> days;
        for (const AnalysedTest& test : tests)
            days[test.started.toLocalTime().date()].add(test);
        QList<QStringList> rows;
        for (const auto& [day, pooled] : days) {
            const auto loss = [](const PooledSide& side) {
                return side.sent == 0 ? QStringLiteral("\u2013")
                                      : formatPercent(100.0 * double(side.losses) / double(side.sent));
            };
            rows.append({day.isValid() ? day.toString(QStringLiteral("ddd yyyy-MM-dd"))
                                       : QStringLiteral("unknown"),
                         QString::number(pooled.tests), loss(pooled.lan), pooled.lan.medianText(),
                         loss(pooled.remote), pooled.remote.medianText(),
                         pooled.worst ? verdictCaption(pooled.worst->insight.verdictKind)
                                      : QString()});
        }
        flow.table({QStringLiteral("Day"), QStringLiteral("Tests"), QStringLiteral("LAN loss"),
                    QStringLiteral("LAN median"), QStringLiteral("Remote loss"),
                    QStringLiteral("Remote median"), QStringLiteral("Worst verdict")},
                   rows, {2.2, 0.8, 1.0, 1.15, 1.15, 1.25, 2.6}, small, {1, 2, 3, 4, 5});
    }

    if (!trouble.isEmpty()) {
        flow.heading(QStringLiteral("Tests that show trouble"), 60);
        QList<qsizetype> listed = trouble.mid(0, kMaxTroubleRows);
        std::sort(listed.begin(), listed.end());
        QList<QStringList> rows;
        for (const qsizetype i : std::as_const(listed))
            rows.append(testRow(i, tests.at(i)));
        flow.table({QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("Connection"),
                    QStringLiteral("LAN loss"), QStringLiteral("LAN median"),
                    QStringLiteral("Remote loss"), QStringLiteral("Remote median"),
                    QStringLiteral("Verdict")},
                   rows, {0.6, 3.3, 1.7, 1.0, 1.15, 1.15, 1.25, 2.3}, small, {0, 3, 4, 5, 6});
        if (trouble.size() > kMaxTroubleRows) {
            flow.text(QStringLiteral("The %1 worst of the %2 tests that show trouble are listed; "
                                     "the days above count every test.")
                          .arg(kMaxTroubleRows)
                          .arg(trouble.size()),
                      body, 4);
        }
    }
    if (!watches.isEmpty()) {
        flow.heading(QStringLiteral("Watches"), 60);
        QList<QStringList> rows;
        for (qsizetype i = 0; i < watches.size(); ++i)
            rows.append(watchRow(i, watches.at(i)));
        flow.table({QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("Duration"),
                    QStringLiteral("LAN loss"), QStringLiteral("LAN median"),
                    QStringLiteral("Remote loss"), QStringLiteral("Remote median"),
                    QStringLiteral("Episodes of trouble")},
                   rows, {0.45, 3.4, 1.3, 1.0, 1.15, 1.15, 1.25, 2.3}, small, {0, 3, 4, 5, 6});
    }

    // Pages: every picked test, then those that show trouble, the worst first, up to the cap.
    QSet<qsizetype> testPages;
    QSet<qsizetype> watchPages;
    for (qsizetype i = 0; i < tests.size(); ++i) {
        if (tests.at(i).picked)
            testPages.insert(i);
    }
    // Watches first: few, and each covers hours where a test covers seconds.
    qsizetype troublePages = 0;
    for (const qsizetype i : std::as_const(troubledWatches)) {
        if (troublePages < kMaxTroublePages) {
            watchPages.insert(i);
            ++troublePages;
        }
    }
    for (const qsizetype i : std::as_const(trouble)) {
        if (troublePages >= kMaxTroublePages)
            break;
        if (!testPages.contains(i)) {
            testPages.insert(i);
            ++troublePages;
        }
    }
    const qsizetype troubleItems = trouble.size() + troubledWatches.size();
    QString pagesText;
    if (troubleItems == 0) {
        pagesText = QStringLiteral("No test or watch in this period shows trouble, so none has "
                                   "pages of its own.");
    } else if (troubleItems <= kMaxTroublePages) {
        pagesText = QStringLiteral("Each test and watch that shows trouble has its own pages "
                                   "below (%1).")
                        .arg(troubleItems);
    } else {
        pagesText = QStringLiteral("Pages of their own follow for the %1 worst of the %2 tests "
                                   "and watches that show trouble: at most %1 are given, so "
                                   "that the report stays short. Every test is counted in the "
                                   "tables above.")
                        .arg(kMaxTroublePages)
                        .arg(troubleItems);
    }
    const qsizetype picked = std::count_if(tests.cbegin(), tests.cend(),
                                           [](const AnalysedTest& t) { return t.picked; });
    if (picked > 0)
        pagesText += QStringLiteral(" The %1 picked for this report have theirs too.")
                         .arg(counted(picked, QStringLiteral("test"), QStringLiteral("tests")));
    flow.headedText(QStringLiteral("What these figures mean"),
                    ReportText::periodReaderParagraph(tests, watches) + u' ' + pagesText, body);
    itemPages(
        flow, tests, watches, [&testPages](qsizetype i) { return testPages.contains(i); },
        [&watchPages](qsizetype i) { return watchPages.contains(i); });
}

void periodReport(Flow& flow, const QList<AnalysedTest>& tests, const QList<LoadedWatch>& watches)
{
    QString title = counted(tests.size(), QStringLiteral("test"), QStringLiteral("tests"));
    if (!watches.isEmpty()) {
        const QString watched =
            counted(watches.size(), QStringLiteral("watch"), QStringLiteral("watches"));
        title = tests.isEmpty() ? watched : title + QStringLiteral(" and ") + watched;
    }
    flow.text(QStringLiteral("Connection report: %1").arg(title),
              font(kSansFamily, kTitleSize, true), 6);
    QDateTime first;
    QDateTime last;
    const auto cover = [&](const QDateTime& start, const QDateTime& end) {
        if (start.isValid() && (!first.isValid() || start < first))
            first = start;
        const QDateTime until = end.isValid() ? end : start;
        if (until.isValid() && (!last.isValid() || until > last))
            last = until;
    };
    for (const AnalysedTest& test : tests)
        cover(test.started, test.ended);
    for (const LoadedWatch& watch : watches)
        cover(watch.started, ReportText::watchEnd(watch));
    labelled(flow, QStringLiteral("Period"), ReportText::span(first, last));
    if (!tests.isEmpty()) {
        flow.heading(QStringLiteral("Connection"), 60);
        contextTable(flow, ReportText::periodContextRows(tests));
        flow.heading(QStringLiteral("Trend"), kTrendChartHeight);
        const QFont chartFont = font(kSansFamily, kChartTextSize);
        flow.drawing(kTrendChartHeight, [&tests, chartFont](QPainter& p, const QRectF& rect) {
            ReportChart::drawTrend(p, rect, tests, chartFont, kUnit);
        });
        flow.heading(QStringLiteral("Tests"), 60);
        QList<QStringList> rows;
        for (qsizetype i = 0; i < tests.size(); ++i)
            rows.append(testRow(i, tests.at(i)));
        flow.table({QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("Connection"),
                    QStringLiteral("LAN loss"), QStringLiteral("LAN median"),
                    QStringLiteral("Remote loss"), QStringLiteral("Remote median"),
                    QStringLiteral("Verdict")},
                   rows, {0.45, 3.4, 1.7, 1.0, 1.15, 1.15, 1.25, 2.3},
                   font(kSansFamily, kSmallSize), {0, 3, 4, 5, 6});
    }
    if (!watches.isEmpty()) {
        flow.heading(QStringLiteral("Watches"), 60);
        QList<QStringList> rows;
        for (qsizetype i = 0; i < watches.size(); ++i)
            rows.append(watchRow(i, watches.at(i)));
        flow.table({QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("Duration"),
                    QStringLiteral("LAN loss"), QStringLiteral("LAN median"),
                    QStringLiteral("Remote loss"), QStringLiteral("Remote median"),
                    QStringLiteral("Episodes of trouble")},
                   rows, {0.45, 3.4, 1.3, 1.0, 1.15, 1.15, 1.25, 2.3},
                   font(kSansFamily, kSmallSize), {0, 3, 4, 5, 6});
    }
    flow.headedText(QStringLiteral("What these figures mean"),
                    ReportText::periodReaderParagraph(tests, watches),
                    font(kSansFamily, kBodySize));

    // Each test and each watch on its own, in the order they started.
    itemPages(flow, tests, watches, [](qsizetype) { return true; }, [](qsizetype) { return true; });
}

} // namespace

QPageSize::PageSizeId paperForLocale(const QLocale& locale)
{
    static const QList<QLocale::Territory> letter = {
        QLocale::UnitedStates, QLocale::Canada,    QLocale::Mexico,      QLocale::Chile,
        QLocale::Colombia,     QLocale::Venezuela, QLocale::Philippines, QLocale::PuertoRico,
        QLocale::Guatemala,    QLocale::CostaRica, QLocale::Panama,      QLocale::DominicanRepublic,
        QLocale::ElSalvador,   QLocale::Nicaragua, QLocale::Belize,
    };
    return letter.contains(locale.territory()) ? QPageSize::Letter : QPageSize::A4;
}

std::optional<QPageSize::PageSizeId> paperFromWord(const QString& word)
{
    if (word.compare(u"a4", Qt::CaseInsensitive) == 0)
        return QPageSize::A4;
    if (word.compare(u"letter", Qt::CaseInsensitive) == 0)
        return QPageSize::Letter;
    return std::nullopt;
}

QByteArray renderReport(const QList<AnalysedTest>& tests, const ReportOptions& options,
                        int* pageCount)
{
    return renderReport(tests, options, {}, pageCount);
}

QByteArray renderReport(const QList<AnalysedTest>& tests, const ReportOptions& options,
                        const QList<LoadedWatch>& watches, int* pageCount)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(options.paper));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                          QPageLayout::Millimeter);
    writer.setCreator(appName());
    const bool oneTest = tests.size() == 1 && watches.isEmpty();
    const bool oneWatch = tests.isEmpty() && watches.size() == 1;
    writer.setTitle(oneTest    ? QStringLiteral("Connection test report")
                    : oneWatch ? QStringLiteral("Watch of the connection")
                               : QStringLiteral("Connection report"));

    // A period reads in time order, whatever order the sources came in.
    QList<AnalysedTest> ordered = tests;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AnalysedTest& a, const AnalysedTest& b) {
                         return startsBefore(a.started, b.started);
                     });
    QList<LoadedWatch> orderedWatches = watches;
    std::stable_sort(orderedWatches.begin(), orderedWatches.end(),
                     [](const LoadedWatch& a, const LoadedWatch& b) {
                         return startsBefore(a.started, b.started);
                     });

    Flow flow(writer);
    if (oneTest)
        singleReport(flow, ordered.first());
    else if (oneWatch)
        watchReport(flow, orderedWatches.first());
    else if (ordered.size() + orderedWatches.size() <= kFullReportMost)
        periodReport(flow, ordered, orderedWatches);
    else
        summarisedPeriodReport(flow, ordered, orderedWatches);

    const QDateTime generated =
        options.generated.isValid() ? options.generated : QDateTime::currentDateTimeUtc();
    QPainter painter(&writer);
    flow.paint(painter, QStringLiteral("%1 \u2013 report made %2")
                            .arg(appName(), ReportText::localTime(generated)));
    painter.end();
    if (pageCount)
        *pageCount = flow.pageCount();
    return bytes;
}

ReportResult writeReport(const QString& path, const QList<SavedTest>& tests,
                         const ReportOptions& options, const QList<LoadedWatch>& watches)
{
    ReportResult result;
    if (tests.isEmpty() && watches.isEmpty()) {
        result.error = QStringLiteral("there is no test to report");
        return result;
    }
    QList<AnalysedTest> analysed;
    for (const SavedTest& test : tests)
        analysed.append(analyseSaved(test));
    int pages = 0;
    const QByteArray pdf = renderReport(analysed, options, watches, &pages);
    if (pdf.isEmpty()) {
        result.error = QStringLiteral("the PDF could not be made");
        return result;
    }
    result.error = writeExportBytes(path, pdf);
    if (result.ok())
        result.pageCount = pages;
    return result;
}
