#pragma once

#include "savedtest/SavedTest.h"
#include "watch/WatchSummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPageSize>
#include <QString>

#include <optional>

struct ReportOptions {
    QPageSize::PageSizeId paper = QPageSize::A4;
    // When the report was made, in its footer; invalid: now.
    QDateTime generated;
};

struct ReportResult {
    QString error; // empty when the report was written; otherwise why not, in plain words
    int pageCount = 0;
    bool ok() const { return error.isEmpty(); }
};

// Letter where the locale's territory uses it (the United States, Canada, Mexico and a
// few more of the Americas, the Philippines), A4 everywhere else.
QPageSize::PageSizeId paperForLocale(const QLocale& locale);
// "a4" or "letter", in any case; none for another word.
std::optional<QPageSize::PageSizeId> paperFromWord(const QString& word);

// The report as PDF bytes: one test alone gives a single-test report, one watch alone a
// watch report, anything more a period report with a table of the tests and their trend and
// one of the watches, before each one's own section in the order they started. Needs a
// QGuiApplication (fonts); the offscreen platform will do.
QByteArray renderReport(const QList<AnalysedTest>& tests, const ReportOptions& options,
                        const QList<LoadedWatch>& watches = {}, int* pageCount = nullptr);
QByteArray renderReport(const QList<AnalysedTest>& tests, const ReportOptions& options,
                        int* pageCount);

// Analyses the tests and writes their report, with the watches, to path the way every export
// is written: into a new file beside path, renamed over it once complete, so a failure
// leaves no file behind and an earlier one as it was.
ReportResult writeReport(const QString& path, const QList<SavedTest>& tests,
                         const ReportOptions& options, const QList<LoadedWatch>& watches = {});
