#include "load/LoadRecord.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

// Figure names, as the load_figures table holds them.
constexpr char kInterval[] = "interval_ms";
constexpr char kBudget[] = "budget_bytes";
constexpr char kBudgetReached[] = "budget_reached";
constexpr char kStopped[] = "stopped";
constexpr char kLoadError[] = "load_error";
constexpr char kServer[] = "server";
constexpr char kRan[] = "_ran";
constexpr char kBytes[] = "_bytes";
constexpr char kRate[] = "_bits_per_second";
constexpr char kConnections[] = "_connections";
constexpr char kSaturated[] = "_saturated";
// Added later: a file without them holds a phase that did not fail, loaded as its throughput
// says.
constexpr char kFailed[] = "_failed";
constexpr char kNotLoaded[] = "_not_loaded";
// Added later still: a file without it kept no count of the probes' bytes.
constexpr char kProbeBytes[] = "probe_bytes";

// Beyond these a file was not written by this program.
constexpr int kMaxIntervalMs = 60000;
constexpr int kMaxConnections = 1000;

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void addFigures(TestDataFile::SavedLoad& saved, const QString& prefix, const LoadFigures& figures)
{
    saved.figures.append({prefix + QLatin1String(kRan), flag(figures.ran)});
    saved.figures.append({prefix + QLatin1String(kBytes), QString::number(figures.bytes)});
    saved.figures.append(
        {prefix + QLatin1String(kRate), QString::number(figures.bitsPerSecond, 'f', 0)});
    saved.figures.append(
        {prefix + QLatin1String(kConnections), QString::number(figures.connections)});
    saved.figures.append({prefix + QLatin1String(kSaturated), flag(figures.saturated)});
    saved.figures.append({prefix + QLatin1String(kFailed), flag(figures.failed)});
    saved.figures.append({prefix + QLatin1String(kNotLoaded), flag(figures.notLoaded)});
}

// Reads the figures by name; a missing or malformed one spoils the whole record.
class Reader {
public:
    explicit Reader(const TestDataFile::SavedLoad& saved)
    {
        for (const auto& [name, value] : saved.figures)
            m_values.insert(name, value);
    }

    bool ok() const { return m_ok; }

    QString text(const QString& name) { return m_values.value(name); }

    qint64 number(const QString& name, qint64 minimum, qint64 maximum, qint64 absent)
    {
        return m_values.contains(name) ? number(name, minimum, maximum) : absent;
    }

    qint64 number(const QString& name, qint64 minimum, qint64 maximum)
    {
        bool read = false;
        const qint64 value = m_values.value(name).toLongLong(&read);
        if (!read || value < minimum || value > maximum)
            m_ok = false;
        return value;
    }

    double real(const QString& name)
    {
        bool read = false;
        const double value = m_values.value(name).toDouble(&read);
        if (!read || !std::isfinite(value) || value < 0)
            m_ok = false;
        return value;
    }

    bool flagValue(const QString& name) { return number(name, 0, 1) == 1; }
    bool flagValue(const QString& name, bool absent)
    {
        return m_values.contains(name) ? flagValue(name) : absent;
    }

    LoadFigures figures(const QString& prefix)
    {
        LoadFigures figures;
        figures.ran = flagValue(prefix + QLatin1String(kRan));
        figures.bytes = number(prefix + QLatin1String(kBytes), 0, std::numeric_limits<qint64>::max());
        figures.bitsPerSecond = real(prefix + QLatin1String(kRate));
        figures.connections = int(number(prefix + QLatin1String(kConnections), 0, kMaxConnections));
        figures.saturated = flagValue(prefix + QLatin1String(kSaturated));
        figures.failed = flagValue(prefix + QLatin1String(kFailed), false);
        // Its best throughput is all an older file tells of a phase.
        figures.notLoaded = flagValue(prefix + QLatin1String(kNotLoaded),
                                      figures.ran && !loadsTheLine(figures.bitsPerSecond));
        return figures;
    }

private:
    QHash<QString, QString> m_values;
    bool m_ok = true;
};

constexpr char kForeign[] = "foreign";
constexpr char kSelf[] = "self";

// A time in milliseconds to a microsecond; empty for one not measured.
QString timeText(double ms)
{
    return ms >= 0 && std::isfinite(ms) ? QString::number(ms, 'f', 3) : QString();
}

// A time as a file holds it: empty is "not measured" (-1); anything else must be a time.
std::optional<double> timeValue(const QString& text)
{
    if (text.isEmpty())
        return -1.0;
    bool read = false;
    const double ms = text.toDouble(&read);
    if (!read || !std::isfinite(ms) || ms < 0)
        return std::nullopt;
    return ms;
}

QStringList probeRow(const ProbeTiming& probe)
{
    return {QLatin1String(probe.kind == ProbeTiming::Kind::Self ? kSelf : kForeign),
            QString::number(probe.startMs), timeText(probe.tcpMs), timeText(probe.tlsMs),
            timeText(probe.httpMs), flag(probe.onLoadConnection)};
}

// A row this program wrote, or none: a damaged row is left out, never the test.
std::optional<ProbeTiming> probeFromRow(const QStringList& row)
{
    if (row.size() != TestDataFile::kProbeColumns)
        return std::nullopt;
    ProbeTiming probe;
    if (row.at(0) == QLatin1String(kSelf))
        probe.kind = ProbeTiming::Kind::Self;
    else if (row.at(0) != QLatin1String(kForeign))
        return std::nullopt;
    bool read = false;
    probe.startMs = row.at(1).toLongLong(&read);
    const std::optional<double> tcp = timeValue(row.at(2));
    const std::optional<double> tls = timeValue(row.at(3));
    const std::optional<double> http = timeValue(row.at(4));
    if (!read || probe.startMs < 0 || !tcp || !tls || !http
        || (row.at(5) != u"0" && row.at(5) != u"1"))
        return std::nullopt;
    probe.tcpMs = *tcp;
    probe.tlsMs = *tls;
    probe.httpMs = *http;
    probe.onLoadConnection = row.at(5) == u"1";
    return probe;
}

} // namespace

namespace LoadRecord {

TestDataFile::SavedLoad toSaved(const LoadMeasurement& measurement)
{
    TestDataFile::SavedLoad saved;
    for (const PhaseSpan& span : measurement.phases)
        saved.phases.append({loadPhaseWord(span.phase), span.startMs, span.endMs});
    saved.figures.append({QLatin1String(kInterval), QString::number(measurement.intervalMs)});
    saved.figures.append({QLatin1String(kBudget), QString::number(measurement.budgetBytes)});
    saved.figures.append({QLatin1String(kBudgetReached), flag(measurement.budgetReached)});
    saved.figures.append({QLatin1String(kStopped), flag(measurement.stopped)});
    saved.figures.append({QLatin1String(kLoadError), measurement.loadError});
    saved.figures.append({QLatin1String(kServer), measurement.server});
    saved.figures.append({QLatin1String(kProbeBytes), QString::number(measurement.probeBytes)});
    addFigures(saved, loadPhaseWord(LoadPhase::Download), measurement.download);
    addFigures(saved, loadPhaseWord(LoadPhase::Upload), measurement.upload);
    for (const ProbeTiming& probe : measurement.probes)
        saved.probes.append(probeRow(probe));
    return saved;
}

std::optional<LoadMeasurement> fromSaved(const TestDataFile::SavedLoad& saved)
{
    LoadMeasurement measurement;
    for (const TestDataFile::SavedLoad::Phase& phase : saved.phases) {
        const std::optional<LoadPhase> known = loadPhaseFromWord(phase.name);
        if (!known || phase.startMs < 0 || phase.endMs < phase.startMs)
            return std::nullopt;
        measurement.phases.append({*known, phase.startMs, phase.endMs});
    }
    Reader reader(saved);
    measurement.intervalMs = int(reader.number(QLatin1String(kInterval), 1, kMaxIntervalMs));
    measurement.budgetBytes =
        reader.number(QLatin1String(kBudget), 0, std::numeric_limits<qint64>::max());
    measurement.budgetReached = reader.flagValue(QLatin1String(kBudgetReached));
    measurement.stopped = reader.flagValue(QLatin1String(kStopped));
    measurement.loadError = reader.text(QLatin1String(kLoadError));
    measurement.server = reader.text(QLatin1String(kServer));
    measurement.probeBytes = reader.number(QLatin1String(kProbeBytes), 0,
                                           std::numeric_limits<qint64>::max(), 0);
    measurement.download = reader.figures(loadPhaseWord(LoadPhase::Download));
    measurement.upload = reader.figures(loadPhaseWord(LoadPhase::Upload));
    if (!reader.ok())
        return std::nullopt;
    for (const QStringList& row : saved.probes) {
        if (const std::optional<ProbeTiming> probe = probeFromRow(row))
            measurement.probes.append(*probe);
    }
    return measurement;
}

} // namespace LoadRecord
