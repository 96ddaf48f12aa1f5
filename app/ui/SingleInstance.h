#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "app/model/InstanceMessage.h"

class QByteArray;
class QLocalServer;
class QLocalSocket;

namespace mirovan {
/// The running instance's end of the single-instance socket: takes one bounded request per
/// connection, from this user's processes only.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(InstanceMessage::Request)>;

    /// A connection that has not sent its whole message by then is dropped.
    static constexpr std::chrono::milliseconds connectionTimeout{10'000};

    /// Listens on `path`, replacing a leftover socket of this user; none when it cannot.
    [[nodiscard]] static std::unique_ptr<InstanceServer> listen(const std::filesystem::path& path,
                                                                Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

private:
    InstanceServer(QLocalServer* server, Handler handler, QObject* parent);
    void accept();
    void readFrom(QLocalSocket& socket, QByteArray& received);

    QLocalServer* m_server;
    Handler m_handler;
};

/// How a later launch's hand-off went.
enum class HandOff { delivered, noInstance, notAnswering };

/// Sends the files (an open request), or with none a reopen request, to the instance listening on
/// `path`, and waits at most `timeout` for its answer.
[[nodiscard]] HandOff handOffToRunningInstance(const std::filesystem::path& path,
                                               const std::vector<std::filesystem::path>& files,
                                               std::chrono::milliseconds timeout);
}  // namespace mirovan
