#pragma once

#include <QByteArray>

#include <utility>

// One value of the current row of a support database result.
class SupportColumn {
public:
    SupportColumn() = default;
    explicit SupportColumn(QByteArray value)
        : m_value(std::move(value))
    {
    }

    // The value as the server sent it (UTF-8, the connection's client encoding). A NULL or a
    // column that does not exist reads as empty.
    QByteArray StringValue() const { return m_value; }

private:
    QByteArray m_value;
};
