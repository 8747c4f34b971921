#pragma once

#include "results/Insight.h"
#include "results/LoadSummary.h"
#include "savedtest/SavedTest.h"

#include <optional>

// What the window has on show, in one place with one reset: the test as it would be kept
// (run here, under load, opened from a file or the history) and its figures once shown.
struct ShownTest {
    SavedTest saved;                // where it came from, its outputs, context, hop and run ends
    std::optional<Insight> insight; // once shown; none while a test runs or before the first
    std::optional<LoadResult> load; // a test under load's figures
    bool stopRequested = false;     // the user stopped the test now running

    void reset() { *this = ShownTest(); }
    // How a comparison calls it.
    QString compareLabel() const
    {
        return saved.origin == SavedTest::Origin::Run ? QStringLiteral("Shown test")
                                                      : saved.label();
    }
};
