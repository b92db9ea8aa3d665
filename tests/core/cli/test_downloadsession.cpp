/*
 * Tests download runs that keep their state in a session file, against a real nginx serving 500
 * generated files. The main case kills a run in its middle, starts it again with the session
 * alone, and compares both the saved files and the server's request log. Smaller cases cover
 * addresses from standard input and files, refused input, and a session already in use. The served
 * files, their names and the server are set up once and shared, and each download case saves into
 * its own folder.
 */
#include "support/clirun.h"
#include "support/nginxprocess.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Used for the served files, for the moment of the kill and for the final sums.
constexpr int kFileCount = 500;

// The tests start the program themselves where they must kill it, feed it or keep it running;
// otherwise they use runCli().
QString cli()
{
    return QStringLiteral(ZIYUAN_BINARY_DIR "/src/ziyuan-cli");
}

QByteArray readAll(const QString& path)
{
    // An unreadable file gives an empty result. That never equals a served file, because each of
    // those has at least 1024 bytes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Visible files of a folder (part files are hidden).
QStringList savedFiles(const QString& folder)
{
    // Sorted by name, so the list can be compared directly with m_names.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// A download run kept in a session file survives SIGKILL: run again with the session alone,
// it finishes every file without fetching again what was already saved.
class TestDownloadSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipping here skips every case of the class.
        if (!NginxProcess::isInstalled())
            QSKIP("nginx is not installed (scripts/setup.sh installs it)");
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("served")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("saved")));
        // Small files and, now and then, a larger one that is likely to be cut by the kill.
        QRandomGenerator random(22);
        for (int i = 1; i <= kFileCount; ++i) {
            // Files 50, 100 and so on up to 500 have 256 KiB; the others have from 1024 to 16383
            // bytes. The generator has a fixed seed, so each run of the test serves the same sizes
            // and contents.
            const int size = i % 50 == 0 ? 256 * 1024 : 1024 + int(random.bounded(15 * 1024));
            // The number in the first line makes every body different, so content saved under a
            // wrong name is noticed.
            QByteArray body = QStringLiteral("document %1\n").arg(i).toUtf8();
            while (body.size() < size)
                body.append(char(random.bounded(256)));
            // Padded to three digits: 7 gives doc007.bin. Name order is then number order, and
            // m_names matches a sorted folder listing.
            const QString name = QStringLiteral("doc%1.bin").arg(i, 3, 10, QLatin1Char('0'));
            QFile file(served(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(body), qint64(body.size()));
            m_names << name;
        }
        // Slow enough per connection that the kill finds the run in its middle.
        QVERIFY(m_nginx.start(m_dir.filePath(QStringLiteral("served")), "400k"));
        QFile list(m_dir.filePath(QStringLiteral("list.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The comment and the empty line must be ignored; taken as addresses they would get the
        // input refused.
        list.write("# the files of the run\n\n");
        for (const QString& name : std::as_const(m_names))
            list.write(m_nginx.url(QLatin1Char('/') + name).toUtf8() + '\n');
    }

    void killedRunFinishesOnTheNextRunWithoutFetchingSavedFilesAgain()
    {
        const QString session = m_dir.filePath(QStringLiteral("run.session"));
        const QString saved = m_dir.filePath(QStringLiteral("saved"));

        QProcess first;
        first.start(cli(), {QStringLiteral("download"), QStringLiteral("--session"), session,
                            QStringLiteral("--input"), m_dir.filePath(QStringLiteral("list.txt")),
                            QStringLiteral("--folder"), saved, QStringLiteral("--method"),
                            QStringLiteral("2"), QStringLiteral("--threads"), QStringLiteral("6")});
        QVERIFY(first.waitForStarted(5000));
        QElapsedTimer waited;
        waited.start();
        // Waits until 166 files (500 / 3) are visible. The time limit and the state check end the
        // loop if the run stalls or stops by itself.
        while (savedFiles(saved).size() < kFileCount / 3 && waited.elapsed() < 60000 &&
               first.state() == QProcess::Running)
            QTest::qWait(10);
        // If the run had already ended, the kill would prove nothing.
        QCOMPARE(first.state(), QProcess::Running);
        ::kill(pid_t(first.processId()), SIGKILL);
        // The process has to be gone before the folder is read, or files could still appear after
        // the count.
        QVERIFY(first.waitForFinished(5000));

        // What the killed run had saved whole.
        QSet<QString> savedWhole;
        for (const QString& name : savedFiles(saved)) {
            // Compared by content, so a file counts as saved only when it is complete.
            if (readAll(QDir(saved).filePath(name)) == readAll(served(name)))
                savedWhole.insert(name);
        }
        // Both limits matter: some files must be left for the second run to fetch, and some must
        // be saved so that fetching them again could be seen.
        QVERIFY2(savedWhole.size() < kFileCount,
                 qPrintable(QStringLiteral("%1 saved").arg(savedWhole.size())));
        QVERIFY(!savedWhole.isEmpty());
        QTest::qWait(200); // nginx logs a cut request once it notices the close
        // Taken after the pause. An entry of the killed run logged behind this offset would look
        // like a request of the second run.
        const qint64 logOffset = m_nginx.logOffset();

        // Only the session is given, so addresses, folder and options have to come out of it.
        const CliRun second =
            runCli({QStringLiteral("download"), QStringLiteral("--session"), session}, 240000);
        QVERIFY2(second.exitCode == 0, qPrintable(second.err.right(2000)));

        // Every file whole and the same as the server's, and nothing else beside them.
        QCOMPARE(savedFiles(saved), m_names);
        for (const QString& name : std::as_const(m_names))
            QVERIFY2(readAll(QDir(saved).filePath(name)) == readAll(served(name)),
                     qPrintable(name));
        // Nothing the killed run had saved was asked for again.
        QSet<QString> fetchedAgain;
        QSet<QString> fetched;
        for (const NginxProcess::Request& request : m_nginx.requestsSince(logOffset)) {
            // Drops the leading slash: /doc007.bin becomes doc007.bin, the form used in
            // savedWhole.
            const QString name = QString::fromUtf8(request.path.mid(1));
            fetched.insert(name);
            if (savedWhole.contains(name))
                fetchedAgain.insert(name);
        }
        QVERIFY2(fetchedAgain.isEmpty(), qPrintable(QStringList(fetchedAgain.values()).join(u' ')));
        // Sets count a name once, however often it was requested. With no overlap the two add up:
        // 170 saved files, for example, leave 330 to fetch.
        QCOMPARE(fetched.size() + savedWhole.size(), kFileCount);

        // The session holds the final states: a third run has nothing to fetch.
        const qint64 beforeThird = m_nginx.logOffset();
        const CliRun third =
            runCli({QStringLiteral("download"), QStringLiteral("--session"), session}, 60000);
        QCOMPARE(third.exitCode, 0);
        // The finished files are still listed as completed, all 500 of them, though nothing is
        // transferred.
        QCOMPARE(third.out.count(QStringLiteral("\t已完成\t")), kFileCount);
        // Gives nginx time to log a request, so that an empty log means there was none.
        QTest::qWait(100);
        QVERIFY(m_nginx.requestsSince(beforeThird).isEmpty());
    }

    void inputFromStandardInputAndAFile()
    {
        const QString saved = m_dir.filePath(QStringLiteral("stdin"));
        QVERIFY(QDir().mkpath(saved));
        QProcess process;
        // The dash stands for standard input; the address after the options is added to those read
        // there.
        process.start(cli(), {QStringLiteral("download"), QStringLiteral("--input"),
                              QStringLiteral("-"), QStringLiteral("--folder"), saved,
                              m_nginx.url(QStringLiteral("/doc003.bin"))});
        QVERIFY(process.waitForStarted(5000));
        process.write(m_nginx.url(QStringLiteral("/doc001.bin")).toUtf8() + "\n\n" +
                      m_nginx.url(QStringLiteral("/doc002.bin")).toUtf8() + "\n");
        // Ends the input. Without it the program would go on waiting for more addresses.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // The listing is in name order, so it does not show the order in which the addresses were
        // taken.
        QCOMPARE(savedFiles(saved),
                 (QStringList{QStringLiteral("doc001.bin"), QStringLiteral("doc002.bin"),
                              QStringLiteral("doc003.bin")}));
    }

    void badInputLinesAndMissingInputFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("said");
        QTest::newRow("not an address") << QByteArray("http://127.0.0.1:1/a.bin\nftp://x/y\n")
                                        << false << QStringLiteral(":2: 不是 http/https 地址");
        QTest::newRow("missing file") << QByteArray() << true << QStringLiteral("无法读取地址文件");
        // Comments and empty lines are allowed, but a file with nothing else leaves no address to
        // download.
        QTest::newRow("only comments")
            << QByteArray("# nothing\n\n") << false << QStringLiteral("没有给出下载地址");
    }

    void badInputLinesAndMissingInputFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, missing);
        QFETCH(QString, said);
        const QString path = m_dir.filePath(QStringLiteral("bad-input.txt"));
        // The rows share one path, so the file of the row before has to go; the row for a missing
        // file depends on it.
        QFile::remove(path);
        if (!missing) {
            // Leaving this scope closes the file, so its content is on disk before the program
            // reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const CliRun run =
            runCli({QStringLiteral("download"), QStringLiteral("--input"), path}, 30000);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
    }

    void aSessionHeldByAnotherRunIsRefused()
    {
        const QString session = m_dir.filePath(QStringLiteral("held.session"));
        const QString saved = m_dir.filePath(QStringLiteral("held"));
        QProcess holder;
        // A file the server holds back long enough for the second copy to meet the lock.
        holder.start(cli(), {QStringLiteral("download"), QStringLiteral("--session"), session,
                             QStringLiteral("--folder"), saved, QStringLiteral("--max-mb"),
                             QStringLiteral("100"), QStringLiteral("--threads"),
                             QStringLiteral("1"), m_nginx.url(QStringLiteral("/doc050.bin")),
                             m_nginx.url(QStringLiteral("/doc100.bin")),
                             m_nginx.url(QStringLiteral("/doc150.bin"))});
        QVERIFY(holder.waitForStarted(5000));
        // The session file appearing shows that the holder has got as far as its session; the
        // short pause after it leaves time for the lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session), 10000);
        QTest::qWait(100);
        const CliRun second =
            runCli({QStringLiteral("download"), QStringLiteral("--session"), session}, 30000);
        // The holder is left to finish its three 256 KiB files, taken one at a time, before
        // anything is compared.
        QVERIFY(holder.waitForFinished(60000));
        // The arguments are fine and the session is merely busy, hence 1 and not 2.
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(QStringLiteral("正被另一个运行中的程序使用")),
                 qPrintable(second.err));
        // The refused run must not have disturbed the one holding the session.
        QCOMPARE(holder.exitCode(), 0);
    }

private:
    // Path of a file in nginx's folder, used to create the files and later as the reference for
    // comparing.
    QString served(const QString& name) const
    {
        return QDir(m_dir.filePath(QStringLiteral("served"))).filePath(name);
    }

    // Declared before m_nginx: members are destroyed in reverse order, so the server object goes
    // before the folder it serves from.
    QTemporaryDir m_dir;
    NginxProcess m_nginx;
    // Filled in ascending name order by initTestCase(); the complete listing expected after the
    // second run.
    QStringList m_names;
};

ZIYUAN_CORE_TEST_MAIN(TestDownloadSession)
#include "test_downloadsession.moc"
