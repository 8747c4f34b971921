#include "update/SupportRowSet.h"

#include <libpq-fe.h>

SupportRowSet::SupportRowSet(pg_result* result)
    : m_result(result)
{
}

SupportRowSet::~SupportRowSet() = default;

void SupportRowSet::Clear::operator()(pg_result* result) const
{
    PQclear(result);
}

bool SupportRowSet::AfterLastRow() const
{
    return m_row >= PQntuples(m_result.get());
}

SupportColumn SupportRowSet::ColumnAt(int position) const
{
    if (AfterLastRow() || position < 0 || position >= PQnfields(m_result.get()))
        return {};
    if (PQgetisnull(m_result.get(), m_row, position))
        return {};
    return SupportColumn(QByteArray(PQgetvalue(m_result.get(), m_row, position),
                                    PQgetlength(m_result.get(), m_row, position)));
}
