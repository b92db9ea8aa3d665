/*
 * Checks that a socket path has one holder at a time: another claim on it fails and makes the
 * holder emit activationRequested. A path whose holder was destroyed, or whose socket file nobody
 * listens on, can be claimed again. Each socket case uses its own file name in one shared
 * temporary folder, so the cases do not meet. The name derived from a profile path is compared
 * without any socket.
 */
#include "core/base/singleinstance.h"
#include "support/testenvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One running copy: a second start brings the first to the front and ends.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString socketPath(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

private slots:
    void secondStart_asksTheFirstAndEnds()
    {
        SingleInstance first(socketPath("a"));
        QVERIFY(first.claim());
        // Connected before the second claim, so that no signal can slip by unrecorded.
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance second(socketPath("a"));
        QVERIFY(!second.claim());
        // wait() runs the event loop and counts only signals that arrive while it does, so the
        // holder answers after claim() has returned.
        QVERIFY(asked.wait(5000));
    }

    void firstCopyGone_nextStartRuns()
    {
        {
            // The inner scope destroys the first holder before the next one claims.
            SingleInstance first(socketPath("b"));
            QVERIFY(first.claim());
        }
        SingleInstance next(socketPath("b"));
        QVERIFY(next.claim());
    }

    // A crashed copy leaves its socket file behind; nobody listens there any more.
    void staleSocketOfACrash_doesNotBlockTheStart()
    {
        const QByteArray path = QFile::encodeName(socketPath("c"));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        // Closing the descriptor does not unlink the file; without this check the case might only
        // be claiming a free path.
        QVERIFY(QFileInfo::exists(socketPath("c")));

        SingleInstance next(socketPath("c"));
        QVERIFY(next.claim());
        // The taken-over path must also work as a live one: a later start is refused and heard.
        QSignalSpy asked(&next, &SingleInstance::activationRequested);
        SingleInstance later(socketPath("c"));
        QVERIFY(!later.claim());
        QVERIFY(asked.wait(5000));
    }

    void names_differByProfile()
    {
        QCOMPARE(SingleInstance::nameFor(QStringLiteral("/home/a/p")),
                 SingleInstance::nameFor(QStringLiteral("/home/a/p")));
        QVERIFY(SingleInstance::nameFor(QStringLiteral("/home/a/p")) !=
                SingleInstance::nameFor(QStringLiteral("/home/b/p")));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
