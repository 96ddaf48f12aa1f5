#include "app/ui/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovan {
namespace {
constexpr char acknowledgement = '1';

QString socketName(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void drop(QLocalSocket& socket) {
    socket.abort();
    socket.deleteLater();
}

bool isFromThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::getuid();
}
}  // namespace

std::unique_ptr<InstanceServer> InstanceServer::listen(const std::filesystem::path& path, Handler handler,
                                                       QObject* parent) {
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        // Only a crash's leftover of our own is replaced; anything else keeps the program serverless.
        if (!InstanceMessage::isOwnSocket(path) || ::unlink(path.c_str()) != 0) return nullptr;
    }
    auto* server = new QLocalServer();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketName(path))) {
        delete server;
        return nullptr;
    }
    return std::unique_ptr<InstanceServer>(new InstanceServer(server, std::move(handler), parent));
}

InstanceServer::InstanceServer(QLocalServer* server, Handler handler, QObject* parent)
    : QObject(parent), m_server(server), m_handler(std::move(handler)) {
    m_server->setParent(this);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() { m_server->close(); }

void InstanceServer::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isFromThisUser(*socket)) {
            drop(*socket);
            continue;
        }
        socket->setReadBufferSize(static_cast<qint64>(InstanceMessage::maximumSize));
        QTimer::singleShot(connectionTimeout, socket, [socket] { drop(*socket); });
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            readFrom(*socket, *received);
        });
    }
}

void InstanceServer::readFrom(QLocalSocket& socket, QByteArray& received) {
    // Read no more than the message announces, so a flood never grows the buffer past the bound.
    while (socket.bytesAvailable() > 0) {
        const std::optional<std::size_t> size =
            received.size() < static_cast<qsizetype>(InstanceMessage::headerSize)
                ? std::optional<std::size_t>(InstanceMessage::headerSize)
                : InstanceMessage::messageSize(std::string_view(received.constData(), received.size()));
        if (!size) {
            drop(socket);
            return;
        }
        const qint64 wanted = static_cast<qint64>(*size) - received.size();
        if (wanted == 0) break;
        received += socket.read(wanted);
    }
    if (received.size() < static_cast<qsizetype>(InstanceMessage::headerSize)) return;
    const std::optional<std::size_t> size =
        InstanceMessage::messageSize(std::string_view(received.constData(), received.size()));
    if (!size || static_cast<qsizetype>(*size) != received.size()) return;
    if (socket.bytesAvailable() > 0) {  // more than one message: malformed
        drop(socket);
        return;
    }
    std::optional<InstanceMessage::Request> request =
        InstanceMessage::decode(std::string_view(received.constData(), received.size()));
    if (!request) {
        drop(socket);
        return;
    }
    socket.write(&acknowledgement, 1);
    socket.flush();
    socket.disconnectFromServer();
    m_handler(std::move(*request));
}

HandOff handOffToRunningInstance(const std::filesystem::path& path,
                                 const std::vector<std::filesystem::path>& files,
                                 std::chrono::milliseconds timeout) {
    const std::optional<std::string> message = InstanceMessage::encode(files);
    if (!message) return HandOff::notAnswering;
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketName(path));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        const bool nobodyListens = socket.error() == QLocalSocket::ServerNotFoundError ||
                                   socket.error() == QLocalSocket::ConnectionRefusedError;
        return nobodyListens ? HandOff::noInstance : HandOff::notAnswering;
    }
    socket.write(message->data(), static_cast<qint64>(message->size()));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return HandOff::notAnswering;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return HandOff::notAnswering;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == acknowledgement ? HandOff::delivered
                                                                     : HandOff::notAnswering;
}
}  // namespace mirovan
