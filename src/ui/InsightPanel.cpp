#include "ui/InsightPanel.h"

#include "results/SeriesStyle.h"
#include "ui/PaletteColours.h"
#include "ui/PlainToolTip.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Smaller than the chart's 11 points: ten figures a side must fit the 800-pixel window.
constexpr qreal kPointSize = 9.0;
constexpr int kColumnSpacing = 8;
constexpr QMargins kMargins(8, 2, 8, 2);

constexpr int kColumns = 10;

// The last heading takes two lines: on one, with four-digit times, the row would not fit.
const char* const kHeadings[kColumns] = {
    "Sent", "Lost", "Loss (95% range)", "Median",           "Mean", "95th pct",
    "Min",  "Max",  "Jitter",           "Longest\nloss run"};

QLabel* makeLabel(QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// A swatch in the chart's colour of the side, then its name.
QString sideName(const QColor& colour, const QString& name)
{
    return QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
        .arg(colour.name(), name);
}

// A side's name label remembers its colour and name, to be drawn again on another ground.
constexpr char kSideRgb[] = "sideRgb";
constexpr char kSideName[] = "sideName";

QStringList sideTexts(const SideFigures& f)
{
    return {QString::number(f.sent), QString::number(f.losses),
            formatLoss(f),           formatMs(f.median),
            formatMs(f.mean),        formatMs(f.p95),
            formatMs(f.minimum),     formatMs(f.maximum),
            formatMs(f.jitter),      QString::number(f.longestLossRun)};
}

// A line of its own: appended to the sides' line it would break in the middle.
QString hopComparison(const Insight& insight)
{
    return insight.providerTested ? u'\n' + hopPairsText(insight) + u'.' : QString();
}

QString comparison(const Insight& insight)
{
    if (!insight.lanTested)
        return QStringLiteral("The LAN side was not tested: nothing to compare with.");
    const PairedOutcomes& p = insight.pairs;
    QString beyond = QStringLiteral("no LAN reply to compare with");
    if (insight.extraLatencyMs) {
        beyond = (*insight.extraLatencyMs >= 0.0 ? QStringLiteral("+") : QString()) +
                 formatMs(insight.extraLatencyMs) + QStringLiteral(" (median)");
    }
    return QStringLiteral("Beyond the router: ") + beyond + QStringLiteral(".   Ping by ping: ") +
           QString::number(p.bothReplied) + QStringLiteral(" both answered, ") +
           QString::number(p.onlyRemoteLost) + QStringLiteral(" only Remote lost, ") +
           QString::number(p.onlyLanLost) + QStringLiteral(" only LAN lost, ") +
           QString::number(p.bothLost) + QStringLiteral(" both lost.") + hopComparison(insight);
}

// A test under load's columns, in LoadColumn order.
const char* const kLoadHeadings[kColumns] = {
    "Idle\nmedian", "Download\nmedian", "Upload\nmedian", "Download\n95th pct", "Upload\n95th pct",
    "Idle\nloss",   "Download\nloss",   "Upload\nloss",   "Added\ndownload",    "Added\nupload"};

// A table of one heading row and a row per side, its value cells appended to cells; with
// providerRow, a third row for the provider's hop whose widgets are appended there.
QWidget* makeTable(QWidget* parent, const char* const (&headings)[kColumns], const QFont& bold,
                   QList<QLabel*>* cells, QList<QWidget*>* providerRow = nullptr)
{
    auto* box = new QWidget(parent);
    auto* table = new QGridLayout(box);
    table->setContentsMargins(0, 0, 0, 0);
    table->setHorizontalSpacing(kColumnSpacing);
    table->setVerticalSpacing(0);
    // A wider window spreads the figures over its width instead of leaving it empty.
    for (int c = 1; c <= kColumns; ++c)
        table->setColumnStretch(c, 1);
    for (int c = 0; c < kColumns; ++c) {
        QLabel* heading = makeLabel(box, Qt::AlignRight);
        heading->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        heading->setText(QString::fromLatin1(headings[c]));
        heading->setFont(bold);
        table->addWidget(heading, 0, c + 1);
    }
    const struct {
        unsigned rgb;
        const char* name;
    } sides[] = {{SeriesStyle::kLanRgb, SeriesStyle::kLanName},
                 {SeriesStyle::kRemoteRgb, SeriesStyle::kRemoteName},
                 // "Provider hop" would widen the names' column past what ten figures leave.
                 {SeriesStyle::kProviderRgb, "Provider"}};
    const int rows = providerRow ? 3 : 2;
    for (int row = 0; row < rows; ++row) {
        QLabel* name = makeLabel(box, Qt::AlignLeft);
        name->setTextFormat(Qt::RichText);
        name->setProperty(kSideRgb, sides[row].rgb);
        name->setProperty(kSideName, QString::fromLatin1(sides[row].name));
        name->setText(sideName(QColor(QRgb(sides[row].rgb)), QLatin1String(sides[row].name)));
        name->setFont(bold);
        table->addWidget(name, row + 1, 0);
        // Only a table with a provider row has a third row.
        if (row == 2 && providerRow)
            providerRow->append(name);
        for (int c = 0; c < kColumns; ++c) {
            QLabel* value = makeLabel(box, Qt::AlignRight);
            table->addWidget(value, row + 1, c + 1);
            cells->append(value);
            if (row == 2 && providerRow)
                providerRow->append(value);
        }
    }
    if (providerRow) {
        for (QWidget* widget : std::as_const(*providerRow))
            widget->hide();
    }
    return box;
}

QString lossText(const PhaseStats& stats)
{
    return stats.samples > 0 ? QString::number(stats.lossPercent(), 'f', 1) + u'%'
                             : QStringLiteral("-");
}

QStringList loadSideTexts(const SideLoadResult& side)
{
    const PhaseStats& idle = side.stats(LoadPhase::Idle);
    const PhaseStats& down = side.stats(LoadPhase::Download);
    const PhaseStats& up = side.stats(LoadPhase::Upload);
    return {loadMsText(idle.median),
            loadMsText(down.median),
            loadMsText(up.median),
            loadMsText(down.p95),
            loadMsText(up.p95),
            lossText(idle),
            lossText(down),
            lossText(up),
            loadAddedText(side.addedDownload),
            loadAddedText(side.addedUpload)};
}

constexpr qreal kGradePointSize = 26.0;

// Green for a line that stays quick under load, amber for one that slows, red for one that
// queues badly; grey for no grade.
QColor gradeColour(const QString& grade)
{
    if (grade.startsWith(u'A'))
        return QColor(0x1B, 0x7F, 0x2A);
    if (grade == u"B" || grade == u"C")
        return QColor(0xB0, 0x6A, 0x00);
    if (grade == u"D" || grade == u"F")
        return QColor(0xC0, 0x1C, 0x1C);
    return QColor(0x70, 0x70, 0x70);
}

} // namespace

InsightPanel::InsightPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InsightPanel"));
    QFont f = font();
    f.setPointSizeF(kPointSize);
    setFont(f);
    // On the palette's base, as a list or a text field is, and so its labels in its text:
    // white and black on a light desktop.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargins);
    column->setSpacing(1);

    m_source = makeLabel(this, Qt::AlignLeft);
    m_source->setObjectName(QStringLiteral("InsightSource"));
    m_source->hide();
    column->addWidget(m_source);

    QFont bold = f;
    bold.setBold(true);
    m_tableBox = makeTable(this, kHeadings, bold, &m_cells, &m_providerRow);
    column->addWidget(m_tableBox);
    m_loadBox = makeTable(this, kLoadHeadings, bold, &m_loadCells);
    m_loadBox->hide();
    column->addWidget(m_loadBox);

    m_comparison = makeLabel(this, Qt::AlignLeft);
    m_comparison->setObjectName(QStringLiteral("InsightComparison"));
    m_comparison->setWordWrap(true);
    column->addWidget(m_comparison);

    m_notes = makeLabel(this, Qt::AlignLeft);
    m_notes->setObjectName(QStringLiteral("InsightNotes"));
    m_notes->setWordWrap(true);
    m_notes->hide();
    column->addWidget(m_notes);

    // A test under load's grade heads its result, beside the sentence on where the queue is.
    auto* verdictRow = new QHBoxLayout();
    verdictRow->setSpacing(8);
    m_grade = makeLabel(this, Qt::AlignCenter);
    m_grade->setObjectName(QStringLiteral("InsightGrade"));
    QFont large = bold;
    large.setPointSizeF(kGradePointSize);
    m_grade->setFont(large);
    m_grade->setMinimumWidth(QFontMetrics(large).horizontalAdvance(QStringLiteral("A+")) + 8);
    m_grade->hide();
    verdictRow->addWidget(m_grade, 0, Qt::AlignVCenter);
    m_verdict = makeLabel(this, Qt::AlignLeft);
    m_verdict->setObjectName(QStringLiteral("InsightVerdict"));
    m_verdict->setWordWrap(true);
    m_verdict->setFont(bold);
    verdictRow->addWidget(m_verdict, 1);
    column->addLayout(verdictRow);
    restyle();
}

void InsightPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void InsightPanel::restyle()
{
    const QColor ground = palette().color(QPalette::Base);
    for (QLabel* label : findChildren<QLabel*>()) {
        const QVariant rgb = label->property(kSideRgb);
        if (rgb.isValid())
            label->setText(sideName(PaletteColours::readable(rgb.toUInt(), ground),
                                    label->property(kSideName).toString()));
    }
    if (m_gradeColour.isValid()) {
        // On the base the labels draw with the Text role. A large letter: 3:1 is enough.
        QPalette gradePalette = m_grade->palette();
        gradePalette.setColor(QPalette::Text, PaletteColours::readable(m_gradeColour, ground));
        m_grade->setPalette(gradePalette);
    }
}

void InsightPanel::showInsight(const Insight& insight)
{
    m_loadBox->hide();
    m_grade->hide();
    m_tableBox->show();
    const QStringList lan = sideTexts(insight.lan);
    const QStringList remote = sideTexts(insight.remote);
    for (int c = 0; c < kColumns; ++c) {
        cell(Side::Lan, Column(c))->setText(insight.lanTested ? lan[c] : QString());
        cell(Side::Remote, Column(c))->setText(remote[c]);
    }
    // A LAN side that was never run is not a side that sent nothing.
    if (!insight.lanTested)
        cell(Side::Lan, Column::Sent)->setText(QStringLiteral("not tested"));
    const QStringList hop = sideTexts(insight.provider);
    for (int c = 0; c < kColumns; ++c)
        cell(Side::Provider, Column(c))->setText(insight.providerTested ? hop[c] : QString());
    for (QWidget* widget : std::as_const(m_providerRow)) {
        widget->setVisible(insight.providerTested);
        widget->setToolTip(
            plainToolTip(insight.providerTested
                             ? QStringLiteral("The provider's first hop, ") + insight.providerHop
                             : QString()));
    }
    // A hop that ignores pings to itself has lost nothing either.
    if (insight.providerTested && insight.provider.replies == 0 && insight.remote.replies > 0)
        cell(Side::Provider, Column::Loss)->setText(QStringLiteral("ignores pings"));
    // A router that ignores pings to itself has lost nothing: say what it is, not "100%".
    if (insight.verdictKind == VerdictKind::GatewaySilent)
        cell(Side::Lan, Column::Loss)->setText(QStringLiteral("ignores pings"));
    m_comparison->setText(comparison(insight));
    m_notes->setText(insight.notes.join(u'\n'));
    m_notes->setVisible(!insight.notes.isEmpty());
    m_verdict->setText(insight.verdict);
    updateGeometry();
}

void InsightPanel::showLoad(const LoadResult& result)
{
    m_tableBox->hide();
    m_loadBox->show();
    const QStringList lan = loadSideTexts(result.lan);
    const QStringList remote = loadSideTexts(result.remote);
    for (int c = 0; c < kColumns; ++c) {
        loadCell(Side::Lan, LoadColumn(c))->setText(result.lan.tested ? lan[c] : QString());
        loadCell(Side::Remote, LoadColumn(c))->setText(remote[c]);
    }
    if (!result.lan.tested)
        loadCell(Side::Lan, LoadColumn::IdleMedian)->setText(QStringLiteral("not tested"));
    const LoadMeasurement& m = result.measurement;
    // The letter is the headline; the line says what it stands on only when that is not
    // both directions, and why there is none when there is none.
    m_grade->setText(result.grade.isEmpty() ? QStringLiteral("\u2013") : result.grade);
    m_grade->setToolTip(plainToolTip(loadGradeExplanation(result)));
    m_gradeColour = gradeColour(result.grade);
    restyle();
    m_grade->show();
    const bool plainGrade = loadGradeBasis(result) == GradeBasis::Both;
    QString line =
        (plainGrade ? QString()
                    : QStringLiteral("Grade: ") + loadGradeText(result) + QStringLiteral(".   ")) +
        loadFiguresLine(QStringLiteral("Download"), m.download) + QStringLiteral(".   ") +
        loadFiguresLine(QStringLiteral("Upload"), m.upload) + QStringLiteral(".   Data used: ") +
        bytesText(dataUsedBytes(m)) + u'.';
    if (const QString rpm = responsivenessLine(result.responsiveness); !rpm.isEmpty())
        line += QStringLiteral("   ") + rpm + u'.';
    m_comparison->setText(line);
    m_notes->setText(result.notes.join(u'\n'));
    m_notes->setVisible(!result.notes.isEmpty());
    m_verdict->setText(result.queueSentence);
    updateGeometry();
}

bool InsightPanel::isShowingLoad() const
{
    return !m_loadBox->isHidden();
}

QString InsightPanel::loadFigure(Side side, LoadColumn column) const
{
    return loadCell(side, column)->text();
}

QString InsightPanel::figure(Side side, Column column) const
{
    return cell(side, column)->text();
}
void InsightPanel::setSource(const QString& text)
{
    m_source->setText(text);
    m_source->setVisible(!text.isEmpty());
    updateGeometry();
}

QString InsightPanel::sourceText() const
{
    return m_source->text();
}

QString InsightPanel::comparisonText() const
{
    return m_comparison->text();
}
QString InsightPanel::notesText() const
{
    return m_notes->text();
}

QString InsightPanel::verdictText() const
{
    return m_verdict->text();
}

QString InsightPanel::gradeText() const
{
    return m_grade->isHidden() ? QString() : m_grade->text();
}

int InsightPanel::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize InsightPanel::sizeHint() const
{
    const QSize hint = layout()->totalSizeHint();
    return {hint.width(), heightForWidth(hint.width())};
}

QLabel* InsightPanel::cell(Side side, Column column) const
{
    return m_cells.at(int(side) * kColumns + int(column));
}

QLabel* InsightPanel::loadCell(Side side, LoadColumn column) const
{
    // The load table has no row for the hop: its figures are per phase of the other two.
    return m_loadCells.at((side == Side::Lan ? 0 : kColumns) + int(column));
}
