#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What became of one ping run, beyond its rows: whether it ran to its end, and what its
// tool said when it could not ping at all. The engine finds it out; the figures, the
// verdict and every front end say it.

// A failure the ping tool names in its own words.
enum class ToolProblem {
    None,
    NameNotResolved,    // "Temporary failure in name resolution", "Name or service not known"
    NetworkUnreachable, // "Network is unreachable"
    NotPermitted,       // "Operation not permitted"
};

struct RunEnd {
    enum class Kind {
        Complete,   // ran to its end, or the side was not tested
        Stopped,    // the user ended the test early
        Killed,     // the tool was killed, or crashed
        Failed,     // the tool ended with an error of its own
        Short,      // it ended by itself but sent fewer requests than asked
        NotStarted, // the tool could not be started
    };
    Kind kind = Kind::Complete;
    int asked = 0;       // requests the test asked for
    qint64 sent = 0;     // requests the tool sent: its statistics, or the rows
    int exitCode = 0;    // for Failed
    QString toolMessage; // for Failed: the tool's first error line
};

// The provider's first hop pinged as a third side: its address, its result rows, and where
// they sit against the Remote rows (row i went out about when Remote row i + rowOffset did).
struct ProviderRun {
    QString address;
    QStringList rows;
    int rowOffset = 0;
    ToolProblem problem = ToolProblem::None;
};

// What the runs of a test said beyond their rows, for the figures and the verdict.
struct RunContext {
    ToolProblem lanProblem = ToolProblem::None;
    ToolProblem remoteProblem = ToolProblem::None;
    QStringList notes; // sentences on the runs: a remote-only test's reason, early ends
    // The Wi-Fi signal when the test ran over Wi-Fi and the driver said; none otherwise.
    std::optional<double> wifiSignalDbm;
    // The third side, when the test had one.
    std::optional<ProviderRun> provider;
};

// How a kind is kept in a file or the history ("stopped"), and read back; none for a word
// this build does not know.
QString runEndKindName(RunEnd::Kind kind);
std::optional<RunEnd::Kind> runEndKindFromName(QStringView name);

// One sentence on a run that did not run to its end, naming the side ("LAN", "Remote"):
// "Remote run ended early: the ping tool was killed after 32 of 100 pings." Empty for a
// complete run.
QString runEndNote(const QString& side, const RunEnd& end);
