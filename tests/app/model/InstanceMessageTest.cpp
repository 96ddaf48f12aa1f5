/*
 * Tests the byte format that carries a request to open files or to reopen, and the choice of the
 * Unix socket path. The message tests encode paths and decode them again, or build bytes by hand
 * that decode must refuse. The socket tests change XDG_RUNTIME_DIR, which belongs to the whole
 * process, so their fixture saves it before each test and restores it afterwards. The folders and
 * sockets they create lie in a temporary folder.
 */
#include "app/model/InstanceMessage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirovan {
namespace {
using InstanceMessage::Request;

TEST(InstanceMessageTest, RoundTripsOpenAndReopenRequests) {
    // The second path holds a space, accented letters and a line break. They pass unchanged
    // because a path ends at a NUL byte and not at white space.
    const std::vector<std::filesystem::path> paths{"/home/ana/March.pdf", "/tmp/b c/\u00e9t\u00e9\n.csv"};
    const auto open = InstanceMessage::encode(paths);
    ASSERT_TRUE(open);
    // The size is worked out from the message's own header and covers header and payload together.
    EXPECT_EQ(InstanceMessage::messageSize(*open), open->size());
    EXPECT_EQ(InstanceMessage::decode(*open), (Request{.kind = Request::Kind::open, .paths = paths}));

    // An empty list is no error: it is how a reopen request is encoded.
    const auto reopen = InstanceMessage::encode({});
    ASSERT_TRUE(reopen);
    EXPECT_EQ(InstanceMessage::decode(*reopen), Request{.kind = Request::Kind::reopen});
}

TEST(InstanceMessageTest, RefusesToEncodeRelativePathsOrTooMany) {
    EXPECT_FALSE(InstanceMessage::encode({"March.pdf"}));
    EXPECT_FALSE(InstanceMessage::encode({""}));
    EXPECT_FALSE(InstanceMessage::encode(std::vector<std::filesystem::path>(10'001, "/a.csv")));
    EXPECT_TRUE(InstanceMessage::encode(std::vector<std::filesystem::path>(10'000, "/a.csv")));
    // A single path of 1,048,577 bytes is refused for its size, as the count alone would pass.
    EXPECT_FALSE(InstanceMessage::encode({"/" + std::string(1024 * 1024, 'a')}));
}

TEST(InstanceMessageTest, RefusesMalformedMessages) {
    // The layout is four magic bytes, a kind letter, the payload length in four bytes with the
    // highest first, then each path closed by a NUL. For /a.csv the payload is 6 + 1 = 7 bytes and
    // the message 16. The explicit lengths given to std::string below keep the NULs, at which a
    // plain literal would end.
    const std::string good = *InstanceMessage::encode({"/a.csv"});
    std::string length5000;
    const std::string cases[] = {
        "",
        "garbage that is not a message",
        good.substr(0, good.size() - 1),                            // cut short
        good + "x",                                                 // trailing bytes
        "MVN2" + good.substr(4),                                    // wrong magic
        "MVN1x" + good.substr(5),                                   // unknown kind
        std::string("MVN1o\0\0\0\x07", 9) + "a.csv" + '\0' + '\0',  // relative path, then an empty one
        std::string("MVN1o\0\0\0\x06", 9) + "/a.csv",               // no closing NUL
        std::string("MVN1r\0\0\0\x07", 9) + "/a.csv" + '\0',        // a reopen with files
        std::string("MVN1o\0\0\0\0", 9),                            // an open without files
        std::string("MVN1o\x7f\xff\xff\xff", 9),                    // announces 2 GiB
    };
    for (const std::string& message : cases) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(InstanceMessage::decode(message));
    }
    // The header announces 1,048,576 payload bytes and its own 9 come on top. These 9 bytes are
    // enough for the refusal, with no payload present.
    EXPECT_FALSE(InstanceMessage::messageSize(std::string("MVN1o\0\x10\0\0", 9)));  // just over 1 MiB
}

TEST(InstanceMessageTest, RefusesMoreThanTenThousandPaths) {
    std::string payload;
    // Each path takes 3 bytes, so the payload is 30,003 bytes and well within the size limit,
    // which leaves the count as the reason to refuse. The message is built by hand because encode
    // rejects this count itself.
    for (int i = 0; i < 10'001; ++i) payload += std::string("/a") + '\0';
    std::string message = std::string("MVN1o", 5);
    // Writes the length highest byte first: 30,003 is 0x7533, which gives 00 00 75 33.
    for (int shift = 24; shift >= 0; shift -= 8)
        message.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
    EXPECT_FALSE(InstanceMessage::decode(message + payload));
}

class SocketPathTest : public testing::Test {
protected:
    void SetUp() override {
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        // Recorded apart from the value because qgetenv returns an empty array both for an unset
        // variable and for an empty one, and TearDown must restore the right one.
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QTemporaryDir m_temporary;
    std::filesystem::path temporary() const { return m_temporary.path().toStdString(); }
    std::filesystem::path privateFolder() const {
        // The user id keeps the folders of users who share a temporary folder apart. The name must
        // match the one socketPath builds.
        return temporary() / ("mirovan-" + std::to_string(::getuid()));
    }

private:
    QByteArray m_runtime;
    bool m_hadRuntime = false;
};

TEST_F(SocketPathTest, UsesTheRuntimeFolderWhenSet) {
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(InstanceMessage::socketPath(temporary()), "/run/user/1000/mirovan.socket");
}

TEST_F(SocketPathTest, ElseMakesAPrivateFolderUnderTheTemporaryOne) {
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceMessage::socketPath(temporary()), privateFolder() / "mirovan.socket");
    struct stat status {};
    ASSERT_EQ(::lstat(privateFolder().c_str(), &status), 0);
    // The mask also covers the setuid, setgid and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // A later launch finds the same path.
    EXPECT_EQ(InstanceMessage::socketPath(temporary()), privateFolder() / "mirovan.socket");
}

TEST_F(SocketPathTest, RefusesAFolderOthersCouldReachOrALink) {
    // Set but empty, the other form of a missing runtime folder. The test relies on the fallback
    // to the temporary folder, where the cases below are prepared.
    qputenv("XDG_RUNTIME_DIR", "");
    ASSERT_EQ(::mkdir(privateFolder().c_str(), 0755), 0);
    EXPECT_FALSE(InstanceMessage::socketPath(temporary()));
    // The folder has to go first because the link takes its name.
    ASSERT_EQ(::rmdir(privateFolder().c_str()), 0);

    const std::filesystem::path elsewhere = temporary() / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    // The target is itself a 0700 folder of this user, so the link alone is the reason to refuse.
    std::filesystem::create_directory_symlink(elsewhere, privateFolder());
    EXPECT_FALSE(InstanceMessage::socketPath(temporary()));
}

TEST_F(SocketPathTest, OnlyOwnSocketsCountAsLeftovers) {
    const std::filesystem::path plain = temporary() / "plain";
    std::filesystem::create_directory(plain);
    EXPECT_FALSE(InstanceMessage::isOwnSocket(plain));
    EXPECT_FALSE(InstanceMessage::isOwnSocket(temporary() / "absent"));

    // The short name helps the path to fit into sun_path, which holds 108 bytes on Linux.
    const std::filesystem::path socketFile = temporary() / "s";
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
    // Closing the descriptor does not remove the socket file, so this is the state a process
    // leaves behind when it ends without unlinking it.
    EXPECT_TRUE(InstanceMessage::isOwnSocket(socketFile));
    const std::filesystem::path link = temporary() / "link";
    std::filesystem::create_symlink(socketFile, link);
    // The entry itself is examined and not its target, so even a link to an own socket is refused.
    EXPECT_FALSE(InstanceMessage::isOwnSocket(link));
}
}  // namespace
}  // namespace mirovan
