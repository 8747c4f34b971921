#pragma once

#include "core/PingSample.h"
#include "core/RunEnd.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Turning ping output into samples. Pure functions: no process, no widget.


struct LineOutcome {
    enum class Kind { Nothing, Loss, Duration };
    Kind kind = Kind::Nothing;
    QString duration; // the round-trip time as printed, without unit; only for Duration
};

// The round-trip time of a reply line ("time=1.234 ms" gives "1.234"), or empty text.
QString RicavaDurata(QStringView line);

// One line of ping output: a loss, a duration, or nothing. Reads Globali::ElencoDicitureLoss().
LineOutcome ClassificaRiga(QStringView line);

// What one line says about one request, for output read as it arrives: the outcome as
// ClassificaRiga gives it, the request's sequence number when the line names one, and
// whether the reply is a duplicate ("(DUP!)"), which says nothing new about its request.
// time: the Unix time iputils -D starts the line with, in seconds (lineTime), if any.
struct PingLineRead {
    LineOutcome outcome;
    std::optional<qint64> sequence;
    bool duplicate = false;
    std::optional<double> time;
};
PingLineRead readPingLine(QStringView line);

// Ping tools number requests in 16 bits: after 65535 comes 0 again. The request a number
// names is the one of that number nearest to the highest seen so far (-1 before any), so
// a run of weeks counts on and a late reply still finds its request across the wrap.
// Numbers that no 16-bit counter prints are taken as they are.
constexpr qint64 kSequenceCycle = 65536;
qint64 unwrapSequence(qint64 sequence, qint64 highest);

// The address a ping tool's first line names for its target: "PING host (192.0.2.7) 56(84)
// bytes of data." gives "192.0.2.7". Empty for any other line.
QString pingHeaderAddress(QStringView line);

// The rows of a whole output (split at line feeds; text after the last one is a line too).
//
// Output that numbers its requests (icmp_seq=N, icmp_seq N, seq=N: iputils, BSD, BusyBox)
// gets exactly one row per request sent, in sequence order: the first reply's duration, or
// "Packet Loss" for a request that no reply answered (a loss line, an ICMP error, or
// nothing printed at all). Requests run from the first sequence number up to what the
// statistics line says was transmitted, or up to the highest number seen when there is
// none (a run that was killed). Late replies, duplicates and the order in which output and
// error lines were read change nothing.
//
// Output without sequence numbers (the Windows tools) keeps one row per line that
// classifies as a loss or a duration, in line order: the output's lines, then the errors'.
struct OutputRows {
    QStringList rows;
    bool numbered = false;             // rows by sequence number
    std::optional<qint64> transmitted; // from the statistics line
    // When each row happened, in seconds since 1970 (UTC), from the "[1797200707.833922] "
    // that iputils -D puts before a line: a reply's own line, or the first line that spoke
    // of a lost request. NaN where there was none; empty when no line had a time.
    QList<double> times;
};
// The Unix time at the start of an iputils -D line, if it has one.
std::optional<double> lineTime(QStringView line);
bool hasTime(double time);
OutputRows readOutput(QStringView text);
QStringList classifyOutput(QStringView text);

// What the ping tool said when it could not ping: the first of its own error messages that
// names a cause, anywhere in text.
ToolProblem toolProblem(QStringView text);

// The same rules fed one line at a time, for output that is still growing: each line is
// classified once, and the rows or samples of everything fed so far can be asked for at
// any time.
class OutputReader {
public:
    enum class Stream { Output, Errors };
    // Which number the first request has: iputils counts from 1, BSD and BusyBox from 0.
    enum class FirstSequence { Unknown, Zero, One };

    void addLine(QStringView line, Stream stream = Stream::Output);

    OutputRows rows() const;
    // The rows as samples: a loss as kLossSample, a duration as readSampleRow reads it.
    QList<double> samples() const;
    bool isNumbered() const { return !m_numbered.isEmpty() || m_transmitted.has_value(); }

private:
    struct Numbered {
        qint64 sequence;
        QString duration; // empty unless the line is a reply
        double value;     // the duration as a sample
        double time;      // NaN without one
    };
    struct Unnumbered {
        QString row;
        double value;
        double time;
    };
    // Where each request's row stands (-1: none), over the rows' count; with firstLines,
    // also the first line of each request, reply or not.
    QList<qsizetype> replyLines(qint64* base, QList<qsizetype>* firstLines = nullptr) const;
    qint64 rowCount(qint64 base) const;

    QList<Unnumbered> m_outputRows;
    QList<Unnumbered> m_errorRows;
    QList<Numbered> m_numbered;
    std::optional<qint64> m_transmitted;
    FirstSequence m_first = FirstSequence::Unknown;
    qint64 m_lowest = -1;
    qint64 m_highest = -1;
    qint64 m_lines = 0;
    bool m_timed = false; // a line had a time
};
