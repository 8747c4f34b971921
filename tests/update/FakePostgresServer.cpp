/*
 * Plays the server's half of a PostgreSQL login, then goes quiet. Each accepted socket gets its
 * own entry in m_clients, and its readyRead signal drives read(), which buffers bytes until a
 * whole startup message is there. After login, incoming data only raises statementReceived().
 */
#include "FakePostgresServer.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {

// Requests that come before the startup message; the answer "N" declines them.
constexpr quint32 kSslRequestCode = 80877103;
constexpr quint32 kGssRequestCode = 80877104;

// AuthenticationOk, then ReadyForQuery (idle).
const QByteArray kLoginAccepted = QByteArray("R\0\0\0\x08\0\0\0\0Z\0\0\0\x05I", 15);

} // namespace

FakePostgresServer::FakePostgresServer(Mode mode, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakePostgresServer::accept);
}

bool FakePostgresServer::listen()
{
    // Port 0 lets the system pick a free port, which port() reports afterwards.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void FakePostgresServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        m_clients.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        Q_EMIT clientConnected();
    }
}

void FakePostgresServer::read(QTcpSocket* socket)
{
    const QByteArray data = socket->readAll();
    if (m_mode == Mode::Silent)
        return;
    Client& client = m_clients[socket];
    if (client.loggedIn) {
        // Emitted per read, not per parsed statement: one that arrives in two chunks signals
        // twice.
        Q_EMIT statementReceived();
        return;
    }
    client.pending += data;
    // Messages before login carry no type byte: a length (itself included), then a code.
    while (client.pending.size() >= 8) {
        const auto length = qFromBigEndian<quint32>(client.pending.constData());
        if (length < 8) {
            socket->abort();
            return;
        }
        // An incomplete message stays in pending for the next readyRead: with length 84 and 50
        // bytes buffered, nothing is consumed.
        if (quint32(client.pending.size()) < length)
            return;
        const auto code = qFromBigEndian<quint32>(client.pending.constData() + 4);
        client.pending.remove(0, qsizetype(length));
        // A declined request keeps the loop going, because the real startup message follows on the
        // same socket.
        if (length == 8 && (code == kSslRequestCode || code == kGssRequestCode)) {
            socket->write("N");
            continue;
        }
        socket->write(kLoginAccepted);
        client.loggedIn = true;
        return;
    }
}
