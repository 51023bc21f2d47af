#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A one-answer HTTP server on 127.0.0.1 for download tests. Every request gets
// the canned response; the connection closes after it.
class LoopbackServer : public QObject
{
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        qint64 announced = -2; // Content-Length sent: -2 the body's size, -1 none
        qint64 holdAfter = -1; // send this many body bytes, then wait for release()
    };

    LoopbackServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    Response response;
    QList<QByteArray> paths; // the requested paths, in order

    QByteArray base(const QByteArray &path = "/models/") const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }

    // Sends the rest of a held body and closes.
    void release()
    {
        if (!m_held)
            return;
        m_held->write(response.body.mid(response.holdAfter));
        m_held->disconnectFromHost();
        m_released = m_held;
        m_held = nullptr;
    }
    // The rest of a released response has gone out and its connection is closed.
    bool releasedAndClosed() const { return !m_released || m_released->state() == QAbstractSocket::UnconnectedState; }

private:
    void onRequest(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        paths << request.split(' ').value(1);
        m_requests.remove(socket);

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n"
                          + "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        const qint64 length = response.announced == -2 ? response.body.size() : response.announced;
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        socket->write(head + "\r\n");
        if (response.holdAfter >= 0) {
            // The client reports progress at most every 100 ms after the
            // headers: send the first part later so that it is reported.
            m_held = socket;
            QTimer::singleShot(200, socket, [this, socket] { socket->write(response.body.left(response.holdAfter)); });
            return;
        }
        socket->write(response.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QPointer<QTcpSocket> m_held;
    QPointer<QTcpSocket> m_released;
};
