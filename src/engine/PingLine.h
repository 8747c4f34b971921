#pragma once

#include "core/PingSample.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Turning ping output into samples. Pure functions: no process, no widget.


struct LineOutcome {
    enum class Kind { Nothing, Loss, Duration };
    Kind kind = Kind::Nothing;
    QString duration; // the round-trip time as printed, without unit; only for Duration
};

// The round-trip time of a reply line ("time=1.234 ms" gives "1.234"), or empty text.
QString RicavaDurata(QStringView line);

// One line of ping output: a loss, a duration, or nothing. Reads Globali::ElencoDicitureLoss.
LineOutcome ClassificaRiga(QStringView line);

// Classifies every line of text (split at line feeds; text after the last one is a line
// too) and returns the result-list rows in line order: durations and "Packet Loss".
QStringList classifyOutput(QStringView text);
