/*
 * Owns one libpq result, reads values from its current row and clears it on destruction.
 */
#include "update/SupportRowSet.h"

#include "update/LibPq.h"

SupportRowSet::SupportRowSet(pg_result* result, const LibPq& library)
    : m_library(&library)
    , m_result(result, Clear{&library})
{
}

SupportRowSet::~SupportRowSet() = default;

void SupportRowSet::Clear::operator()(pg_result* result) const
{
    library->PQclear(result);
}

bool SupportRowSet::AfterLastRow() const
{
    return m_row >= m_library->PQntuples(m_result.get());
}

SupportColumn SupportRowSet::ColumnAt(int position) const
{
    // With three columns, positions 0 to 2 pass; anything else reads as empty without reaching
    // libpq.
    if (AfterLastRow() || position < 0 || position >= m_library->PQnfields(m_result.get()))
        return {};
    if (m_library->PQgetisnull(m_result.get(), m_row, position))
        return {};
    // QByteArray copies the bytes, so the column stays valid after the result is cleared.
    return SupportColumn(QByteArray(m_library->PQgetvalue(m_result.get(), m_row, position),
                                    m_library->PQgetlength(m_result.get(), m_row, position)));
}
