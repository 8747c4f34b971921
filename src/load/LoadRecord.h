#pragma once

#include "results/LoadSummary.h"
#include "storage/TestDataFile.h"

#include <optional>

// A test under load's measurement as a file keeps it, and back. A file whose load tables
// do not read as a measurement (damaged, hand-made) gives none and opens as a normal test.
namespace LoadRecord {

TestDataFile::SavedLoad toSaved(const LoadMeasurement& measurement);
std::optional<LoadMeasurement> fromSaved(const TestDataFile::SavedLoad& saved);

} // namespace LoadRecord
