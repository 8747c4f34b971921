#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A server on 127.0.0.1 that stands in for a PostgreSQL server which stops answering.
class FakePostgresServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Silent,         // accepts connections and never sends a byte
        MuteAfterLogin, // lets every client in, then never answers a statement
    };

    explicit FakePostgresServer(Mode mode, QObject* parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int connectionCount() const { return m_connectionCount; }

Q_SIGNALS:
    void clientConnected();
    void statementReceived();

private:
    void accept();
    void read(QTcpSocket* socket);

    struct Client {
        QByteArray pending;
        bool loggedIn = false;
    };

    Mode m_mode;
    QTcpServer m_server;
    QHash<QTcpSocket*, Client> m_clients;
    int m_connectionCount = 0;
};
