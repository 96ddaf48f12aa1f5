/*
 * Passes the files of a later launch to the running instance over a Unix domain socket. The
 * sending side encodes a request, writes it and waits for one byte; the listening side checks the
 * peer's user, collects the message, decodes it, answers with that byte and then calls the
 * handler. A delivered result therefore means that the request was decoded, not that the handler
 * is done with it. The server works from Qt's event loop, while the sender polls, with one
 * deadline shared by all its waits.
 */
#include "app/ui/SingleInstance.h"

#include <cerrno>
#include <cstring>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTimer>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirovan {
namespace {
constexpr char acknowledgement = '1';

QString socketName(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Aborting closes the connection at once and discards unsent data. Deletion is deferred because
// this can run inside one of the socket's own signals.
void drop(QLocalSocket& socket) {
    socket.abort();
    socket.deleteLater();
}

// The kernel supplies these credentials, so they do not depend on anything the peer sends. A
// failed lookup counts as a foreign user.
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
    // The status is that of the path itself, so a symbolic link there counts as something present.
    // A lookup that fails for another reason than absence also goes through the ownership check.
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
        // The time runs from the accept and is not extended by arriving data. With the socket as
        // context, the call is dropped if the socket is deleted earlier.
        QTimer::singleShot(connectionTimeout, socket, [socket] { drop(*socket); });
        // Shared with the readyRead handler, so the partial message lasts from one signal to the
        // next and goes away with the connection.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            readFrom(*socket, *received);
        });
    }
}

void InstanceServer::readFrom(QLocalSocket& socket, QByteArray& received) {
    // Read no more than the message announces, so a flood never grows the buffer past the bound.
    while (socket.bytesAvailable() > 0) {
        // The header is read first and then tells the full size. If a header took 8 bytes and
        // announced 50, the first pass would want 8 and the next 42; bytes still left would lead
        // to a pass that wants 0 and stops.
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
    // An incomplete message stays in `received` until the next readyRead.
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
    // The answer goes out before the handler runs, so the waiting launch is not held up by the
    // handler's work.
    socket.write(&acknowledgement, 1);
    socket.flush();
    socket.disconnectFromServer();
    m_handler(std::move(*request));
}

HandOff handOffToRunningInstance(const std::filesystem::path& path,
                                 const std::vector<std::filesystem::path>& files,
                                 std::chrono::milliseconds timeout) {
    // Plain POSIX, so a later launch hands over before it needs a display.
    const std::optional<std::string> message = InstanceMessage::encode(files);
    sockaddr_un address{};
    // The path must leave room for the closing zero, which the zeroed address supplies: with
    // Linux's 108 bytes, 107 characters still fit.
    if (!message || path.native().size() >= sizeof address.sun_path) return HandOff::notAnswering;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return HandOff::notAnswering;
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    // ENOENT means there is no socket file and ECONNREFUSED that nobody listens on it; both show
    // that no instance runs, while other errors leave that open.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == ENOENT || errno == ECONNREFUSED ? HandOff::noInstance : HandOff::notAnswering;

    const QDeadlineTimer deadline(timeout);
    // An interrupted poll starts again with just the time that is left. An error or hang-up also
    // counts as ready, and the following send or recv then reports it.
    const auto waitFor = [&](short events) {
        pollfd watched{.fd = descriptor, .events = events, .revents = 0};
        int ready = 0;
        do {
            ready = ::poll(&watched, 1, static_cast<int>(deadline.remainingTime()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    };
    std::string_view unsent = *message;
    while (!unsent.empty()) {
        if (!waitFor(POLLOUT)) return HandOff::notAnswering;
        // MSG_NOSIGNAL turns a closed peer into an error instead of a fatal SIGPIPE, and
        // MSG_DONTWAIT keeps the call from blocking past the deadline. A partial send just
        // shortens `unsent`.
        const ssize_t sent = ::send(descriptor, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return HandOff::notAnswering;
        if (sent > 0) unsent.remove_prefix(static_cast<std::size_t>(sent));
    }
    char answer = 0;
    // A result of 0 means the other side closed without answering, which counts as not answering.
    if (!waitFor(POLLIN) || ::recv(descriptor, &answer, 1, MSG_DONTWAIT) != 1) return HandOff::notAnswering;
    return answer == acknowledgement ? HandOff::delivered : HandOff::notAnswering;
}
}  // namespace mirovan
