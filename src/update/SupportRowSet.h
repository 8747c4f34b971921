#pragma once

#include "update/SupportColumn.h"

#include <memory>

class LibPq;
struct pg_result;

// The rows of one support database query, positioned on the first row.
class SupportRowSet {
public:
    // Takes the result over; library, which made it, must outlive the object.
    SupportRowSet(pg_result* result, const LibPq& library);
    ~SupportRowSet();
    SupportRowSet(const SupportRowSet&) = delete;
    SupportRowSet& operator=(const SupportRowSet&) = delete;

    // True when there is no current row: on a fresh result, no row matched.
    bool AfterLastRow() const;
    // A column of the current row by its zero-based position in the select list.
    SupportColumn ColumnAt(int position) const;

private:
    struct Clear {
        const LibPq* library;
        void operator()(pg_result* result) const;
    };
    const LibPq* m_library;
    std::unique_ptr<pg_result, Clear> m_result;
    int m_row = 0;
};
