// The real program under Xvfb: one instance per user, later launches hand their files over.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using nlohmann::json;
// The longest wait for a later launch to end or for the dump to show what a test expects; a test
// that passes seldom comes near it.
constexpr int waitMilliseconds = 30'000;

// Gives each test a temporary home with its own runtime, config and data folders, so the instances
// it starts meet only each other. The first instance works in "first" and later launches in
// "second", which lets relative names show whose folder they were resolved against.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        for (const char* folder : {"runtime", "config", "data", "first", "second"})
            QDir(m_home.path()).mkdir(folder);
        // The XDG rules require the runtime folder to be open to its owner alone (mode 0700).
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The descriptions differ so that no two of these files have the same content, which would
        // make them duplicates.
        statement("first/a.csv", "Coffee");
        statement("second/b.csv", "Tea");
        statement("second/c.csv", "Cake");
    }

    void TearDown() override {
        if (m_first.state() != QProcess::NotRunning) {
            // Asks first and kills only after ten seconds. The last wait collects the killed
            // process, so that it no longer runs when its home folder is removed.
            m_first.terminate();
            if (!m_first.waitForFinished(10'000)) m_first.kill();
            m_first.waitForFinished();
        }
    }

    QString path(const QString& name) const { return m_home.filePath(name); }

    // Writes a small statement that adds up: 100.00 less 4.50 is 95.50. The same description gives
    // the same bytes, which the duplicates test relies on.
    void statement(const QString& name, const std::string& description) {
        std::ofstream(path(name).toStdString()) << "Date,Description,Amount,Balance\n"
                                                << "2024-03-01,Opening balance,,100.00\n"
                                                << "2024-03-02," << description << ",-4.50,95.50\n";
    }

    QProcessEnvironment environment() const {
        // Starts from the test's own environment, so that the display set up by Xvfb reaches the
        // program.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_DATA_HOME", path("data"));
        if (m_dump) environment.insert("MIROVAN_UI_DUMP", path("dump.json"));
        return environment;
    }

    // Starts the instance that the later launches should find, and returns once its dump lists
    // a.csv and nothing else. Arguments that list other files would make the wait fail.
    void startFirst(const QStringList& arguments) {
        m_first.setProcessEnvironment(environment());
        m_first.setWorkingDirectory(path("first"));
        m_first.start(MIROVAN_EXECUTABLE, arguments);
        ASSERT_TRUE(m_first.waitForStarted());
        ASSERT_TRUE(waitForFiles({"a.csv"}));
    }

    /// Runs a later launch to its end; its exit code, or -1 when it did not end in time.
    int launchAgain(const QStringList& arguments, QByteArray* errors = nullptr) {
        QProcess later;
        later.setProcessEnvironment(environment());
        later.setWorkingDirectory(path("second"));
        later.start(MIROVAN_EXECUTABLE, arguments);
        if (!later.waitForFinished(waitMilliseconds)) {
            // A killed launch must be waited for as well, before its QProcess is destroyed.
            later.kill();
            later.waitForFinished();
            return -1;
        }
        if (errors) *errors = later.readAllStandardError();
        // A crash gives -1 like a timeout, so a test that expects a real exit code can tell both
        // from an orderly failure.
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }

    /// True once the first instance's dump lists exactly these file names.
    bool waitForFiles(const std::vector<std::string>& names) {
        const QDeadlineTimer deadline(waitMilliseconds);
        // Gives up at once when the first instance has ended, since its dump can no longer change.
        while (!deadline.hasExpired() && m_first.state() == QProcess::Running) {
            std::ifstream stream(path("dump.json").toStdString());
            // The dump may be absent or half written at this moment. Parsing then gives a
            // discarded value instead of throwing; it is not an object, so the loop simply reads
            // again.
            const json dump = json::parse(stream, nullptr, /*allow_exceptions=*/false);
            if (dump.is_object() && dump.contains("model") && dump["model"].is_object()) {
                std::vector<std::string> listed;
                for (const json& file : dump["model"]["files"]) listed.push_back(file["name"]);
                // Compares whole lists, so the order counts and an extra file is a mismatch.
                if (listed == names) return true;
            }
            // Serves as a pause of up to 100 ms that ends early if the process does. With no event
            // loop running, it also keeps the state tested by the loop up to date.
            m_first.waitForFinished(100);
        }
        return false;
    }

    // Declared before m_first and so destroyed after it: the folder outlives the process object
    // that uses it.
    QTemporaryDir m_home;
    QProcess m_first;
    bool m_dump = true;  // the first instance keeps a picture of its window in dump.json
};

TEST_F(SingleInstanceTest, LaterLaunchHandsItsFilesToTheRunningInstanceAndEnds) {
    startFirst({"a.csv"});
    // b.csv exists only in "second", so the file can be found only if the name is resolved against
    // the later launch's folder.
    EXPECT_EQ(launchAgain({"./b.csv"}), 0);
    EXPECT_TRUE(waitForFiles({"a.csv", "b.csv"}));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, MalformedBytesChangeNothingAndLaterLaunchesStillGetThrough) {
    startFirst({"a.csv"});
    // The lengths are given because the last message contains zero bytes, where a length taken
    // from the literal would stop. That literal is also split after \x06: otherwise the escape
    // would take in the "a" of "a.csv" as another hex digit.
    for (const QByteArray& bytes : {QByteArray("not a message at all"),
                                    QByteArray("MVN1o\x7f\xff\xff\xff", 9),
                                    QByteArray("MVN1o\0\0\0\x06"
                                               "a.csv\0",
                                               15)}) {
        QLocalSocket socket;
        socket.connectToServer(path("runtime/mirovan.socket"));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        // Gives the instance up to five seconds to hang up before the next message. The result is
        // not checked; what counts is that the launch below still gets through and that only its
        // file is added.
        socket.waitForDisconnected(5000);
    }
    EXPECT_EQ(launchAgain({"c.csv"}), 0);
    EXPECT_TRUE(waitForFiles({"a.csv", "c.csv"}));
}

TEST_F(SingleInstanceTest, ReplacesASocketLeftByACrash) {
    const std::string leftover = path("runtime/mirovan.socket").toStdString();
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", leftover.c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. The program
    // therefore finds a path that exists but refuses connections.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);  // bound, never listened: what a crash leaves

    startFirst({"a.csv"});
    EXPECT_EQ(launchAgain({"b.csv"}), 0);
    EXPECT_TRUE(waitForFiles({"a.csv", "b.csv"}));
}

TEST_F(SingleInstanceTest, SidebarShowsEachStatementsStatusAndTheFooter) {
    std::ofstream(path("first/balanced.csv").toStdString()) << "Date,Description,Amount,Balance\n"
                                                            << "2024-03-01,Salary,1000.00,1000.00\n"
                                                            << "2024-03-02,Coffee,-4.50,995.50\n"
                                                            << "2024-03-03,Tea,-3.00,992.50\n";
    // The last balance is wrong on purpose: 995.50 less 3.00 is 992.50, not 997.50.
    std::ofstream(path("first/broken.csv").toStdString()) << "Date,Description,Amount,Balance\n"
                                                          << "2024-03-01,Salary,1000.00,1000.00\n"
                                                          << "2024-03-02,Coffee,-4.50,995.50\n"
                                                          << "2024-03-03,Tea,-3.00,997.50\n";
    // Without a Balance column there is nothing to check the amounts against.
    std::ofstream(path("first/nobalance.csv").toStdString()) << "Date,Description,Amount\n"
                                                             << "2024-03-01,Salary,1000.00\n"
                                                             << "2024-03-02,Coffee,-4.50\n";
    m_first.setProcessEnvironment(environment());
    m_first.setWorkingDirectory(path("first"));
    // Started here and not through startFirst, which waits for a.csv alone.
    m_first.start(MIROVAN_EXECUTABLE, {"balanced.csv", "broken.csv", "nobalance.csv"});
    ASSERT_TRUE(m_first.waitForStarted());
    const std::vector<std::string> expected{
        "balanced.csv, balanced", "broken.csv, doesn't add up", "nobalance.csv, can't check totals"};
    std::vector<std::string> rows;
    std::vector<std::string> footer;
    const QDeadlineTimer deadline(waitMilliseconds);
    // Reads dumps until the rows match, because the statuses may still be changing while the files
    // are read. On a timeout the last rows seen go into the failure message.
    while (!deadline.hasExpired() && rows != expected) {
        m_first.waitForFinished(100);
        std::ifstream stream(path("dump.json").toStdString());
        const json dump = json::parse(stream, nullptr, /*allow_exceptions=*/false);
        if (!dump.is_object()) continue;
        // Each dump is a full picture, so rows from the one before must not add up with it.
        rows.clear();
        footer.clear();
        for (const json& widget : dump["windows"][0]["widgets"]) {
            if (widget["objectName"] == "sidebar.row") rows.push_back(widget["accessibleName"]);
            // Both buttons are collected, so a "Cancel All" still on show would make the footer
            // differ from the expected two texts.
            if (widget["objectName"] == "sidebar.clearAll" || widget["objectName"] == "sidebar.cancelAll" ||
                (widget["text"].is_string() && widget["text"] == "3 files"))
                footer.push_back(widget["text"]);
        }
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(footer, (std::vector<std::string>{"3 files", "Clear All"}));
}

// Issue 58: a later launch handing in many copies of a listed statement grew the notice by a line
// per copy until it reached past the screen, where a window manager pushed its title bar off the top.
// Under xvfb-run's screen of 1280 by 1024 the notice, and its OK button, stay on the screen over the
// main window.
TEST_F(SingleInstanceTest, ANoticeOfManyDuplicatesStaysOnTheScreenOverTheWindow) {
    // Each copy has the same bytes as a.csv, which the first instance already lists, so each is a
    // duplicate.
    constexpr int copies = 48;
    for (int copy = 0; copy < copies; ++copy)
        statement(QStringLiteral("second/copy %1.csv").arg(copy), "Coffee");
    startFirst({"a.csv"});
    // Hands over the whole folder, so b.csv and c.csv go along with the copies.
    EXPECT_EQ(launchAgain({"."}), 0);
    json main;
    json notice;
    const QDeadlineTimer deadline(3 * waitMilliseconds);  // each copy is read and hashed first
    while (!deadline.hasExpired() && m_first.state() == QProcess::Running) {
        m_first.waitForFinished(200);
        std::ifstream stream(path("dump.json").toStdString());
        const json dump = json::parse(stream, nullptr, /*allow_exceptions=*/false);
        if (!dump.is_object() || !dump.contains("model") || !dump["model"].is_object()) continue;
        const json& text = dump["model"]["notice"];
        const std::string lines = text.is_string() ? text.get<std::string>() : std::string();
        // 48 lines have at least 47 line breaks between them; with fewer, the notice has not yet
        // reached its full height and its geometry would prove nothing.
        if (std::count(lines.begin(), lines.end(), '\n') < copies - 1) continue;
        // Both windows come from the same dump, so their positions belong to the same moment. If
        // the notice's window is not in it yet, the loop reads another.
        for (const json& window : dump["windows"]) {
            if (window["objectName"] == "main") main = window;
            if (window["objectName"] == "notice") notice = window;
        }
        if (!notice.is_null()) break;
    }
    ASSERT_FALSE(notice.is_null()) << "no notice of " << copies << " lines";
    // Takes the four numbers in QRect's order: x, y, width, height.
    const auto rect = [](const json& window) {
        const json& geometry = window["geometry"];
        return QRect(
            geometry[0].get<int>(), geometry[1].get<int>(), geometry[2].get<int>(), geometry[3].get<int>());
    };
    const QRect screen(0, 0, 1280, 1024);
    EXPECT_TRUE(screen.contains(rect(notice))) << notice["geometry"];
    // The notice must lie wholly on the screen, but only its centre has to be over the main
    // window, which may be the smaller of the two.
    EXPECT_TRUE(rect(main).contains(rect(notice).center())) << notice["geometry"] << main["geometry"];
    // Stays false if no OK button is found, so a missing button fails as one off the screen does.
    bool okShown = false;
    for (const json& widget : notice["widgets"]) {
        if (widget["text"] == "OK") okShown = screen.contains(rect(widget));
    }
    EXPECT_TRUE(okShown);
}

// Folders of 500 statements (as many as one add takes) are handed over one after another until the
// running instance lists 20,000 files; each later launch is answered while the window takes in the
// last batch. The bound is generous: a responsiveness check, not a speed measure.
TEST_F(SingleInstanceTest, LaterLaunchesAreAnsweredWhileTwentyThousandFilesComeIn) {
    constexpr int folders = 40;
    constexpr int perFolder = 500;
    for (int folder = 0; folder < folders; ++folder) {
        const QString name = QStringLiteral("second/batch%1").arg(folder);
        ASSERT_TRUE(QDir(m_home.path()).mkpath(name));
        for (int file = 0; file < perFolder; ++file)
            std::ofstream(path(QStringLiteral("%1/%2.csv").arg(name).arg(file)).toStdString())
                << folder << ',' << file << '\n';  // each its own content, so none is a duplicate
    }
    // Without the dump, which writes every listed file out four times a second.
    m_dump = false;
    m_first.setProcessEnvironment(environment());
    m_first.setWorkingDirectory(path("first"));
    // startFirst cannot be used without the dump it reads, so the appearance of the socket file
    // shows that the instance has started.
    m_first.start(MIROVAN_EXECUTABLE, {"a.csv"});
    ASSERT_TRUE(m_first.waitForStarted());
    const QDeadlineTimer listening(waitMilliseconds);
    while (!QFile::exists(path("runtime/mirovan.socket")) && !listening.hasExpired())
        m_first.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(path("runtime/mirovan.socket")));
    std::chrono::milliseconds slowest{0};
    for (int folder = 0; folder < folders; ++folder) {
        const auto started = std::chrono::steady_clock::now();
        // Times the whole launch, from starting the process to its end. A failure stops the test
        // here and names the folder.
        ASSERT_EQ(launchAgain({QStringLiteral("batch%1").arg(folder)}), 0) << folder;
        slowest = std::max(slowest,
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started));
    }
    const auto started = std::chrono::steady_clock::now();
    // One more launch with a single file, made straight after the last folder, when the window may
    // still be taking that in.
    EXPECT_EQ(launchAgain({"./b.csv"}), 0);
    const auto last =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The bound is well under launchAgain's own limit of 30 seconds, so a launch that is slow but
    // does end is reported here as a time and not as -1.
    EXPECT_LT(std::max(slowest, last), std::chrono::milliseconds(8'000));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, InstanceThatDoesNotAnswerEndsTheLaterLaunchWithOneLine) {
    QLocalServer silent;  // accepts and never answers
    ASSERT_TRUE(silent.listen(path("runtime/mirovan.socket")));
    QByteArray errors;
    const int status = launchAgain({"b.csv"}, &errors);
    EXPECT_NE(status, 0);
    // launchAgain gives -1 for a launch it had to kill or that crashed. The program must give up
    // by itself, with an error code of its own.
    EXPECT_NE(status, -1);
    EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
}
}  // namespace

// Replaces GoogleTest's main because Qt's process and socket classes expect an application object,
// which here lives until the last test has run.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
