// Word tool benchmarks in one run:
//  1. folder search over 100,000 files in 1,000 folders, against find -iname '*.doc' -o ...
//  2. header/footer removal of a 5 MB .docx
//  3. header/footer removal of 20 .doc files through one office process (per file)
// Usage: bench_word [FIXTURE_SCRIPT]  (default: the test fixture builder of the source tree)
#include "componentfactory.h"
#include "core/word/headerremoval.h"
#include "core/word/wordfilesearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {
// Shared by the three benchmarks. It is buffered, so main flushes it after a step to show the
// figures before the next long one.
QTextStream out(stdout);

// Runs a program to its end, for at most ten minutes. Its output goes to the null device, so a
// timed command does not wait for this process to read it.
bool run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

void benchSearch(const QString& root)
{
    for (int folder = 0; folder < 1000; ++folder) {
        // Folder 537 becomes d53/e7: 100 outer folders with 10 inner ones each, and files only in
        // the inner ones.
        const QString dir = root + QStringLiteral("/d%1/e%2").arg(folder / 10).arg(folder % 10);
        QDir().mkpath(dir);
        for (int file = 0; file < 100; ++file) {
            // The index cycles through the five endings, so each folder gets 20 files of each. The
            // find command matches .doc and .DOCX, 40 per folder and 40,000 in all.
            static const char* const kinds[] = {".doc", ".DOCX", ".txt", ".docm", ".pdf"};
            QFile f(dir + QStringLiteral("/f%1%2").arg(file).arg(QLatin1String(kinds[file % 5])));
            // Opening for writing creates the file; it stays empty, as find looks at names only.
            f.open(QIODevice::WriteOnly);
        }
    }
    // Warm the cache for both alike.
    run("find", {root, "-iname", "*.doc", "-o", "-iname", "*.docx"});
    QElapsedTimer timer;
    timer.start();
    run("find", {root, "-iname", "*.doc", "-o", "-iname", "*.docx"});
    const qint64 findMs = timer.elapsed();
    WordFileSearch search;
    timer.restart();
    const auto result = search.run(root, true);
    const qint64 searchMs = timer.elapsed();
    out << "search: 100000 files in " << result.folderCount << " folders, found "
        << result.files.size() << ": " << searchMs << " ms; find: " << findMs << " ms; ratio "
        << QString::number(double(searchMs) / qMax<qint64>(findMs, 1), 'f', 2) << "\n";
}

void benchDocx(const QString& fixtures, const QString& dir)
{
    const QString path = dir + "/big.docx";
    run("/usr/bin/python3", {fixtures, "docx", path, "--body-bytes", "3000000"});
    const qint64 size = QFileInfo(path).size();
    QElapsedTimer timer;
    qint64 best = -1;
    for (int i = 0; i < 3; ++i) {
        // Each round gets its own copy, so none works on a document that an earlier round has
        // already changed.
        QFile::copy(path, dir + QStringLiteral("/big%1.docx").arg(i));
        // The removal syncs its result to disk; flush what the earlier steps wrote first,
        // so the figure is the removal's and not the write-back of the search tree.
        ::sync();
        timer.restart();
        const bool ok =
            HeaderRemoval::removeFromFile(dir + QStringLiteral("/big%1.docx").arg(i)).succeeded();
        const qint64 ms = timer.elapsed();
        // The value -1 marks that nothing has been measured yet; without that case qMin would keep
        // -1 for good.
        best = best < 0 ? ms : qMin(best, ms);
        if (!ok)
            out << "docx: removal failed\n";
    }
    out << "docx: " << QString::number(size / 1048576.0, 'f', 1) << " MB document: best of 3 "
        << best << " ms\n";
}

void benchDoc(const QString& fixtures, const QString& dir)
{
    const QString source = dir + "/word97.docx";
    run("/usr/bin/python3", {fixtures, "docx", source});
    // The separate profile folder keeps the conversion away from the user's office settings. The
    // result takes the source's base name, which gives the word97.doc copied below.
    run("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(dir + "/conv").toString(),
                    "--headless", "--convert-to", "doc", "--outdir", dir, source});
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        files << dir + QStringLiteral("/doc%1.doc").arg(i);
        QFile::copy(dir + "/word97.doc", files.last());
    }
    // Not read again, but held until the function returns, so its lifetime spans all the removals
    // below.
    auto keeper = ComponentFactory::create(QString::fromLatin1(ComponentFactory::kDeleteHeaderId));
    QElapsedTimer timer;
    timer.start();
    qint64 first = 0;
    int failures = 0;
    for (int i = 0; i < files.size(); ++i) {
        // A failed file is counted and the loop goes on, so its time is still part of the figures.
        if (!HeaderRemoval::removeFromFile(files[i]).succeeded())
            ++failures;
        if (i == 0)
            first = timer.elapsed();
    }
    const qint64 total = timer.elapsed();
    // The first file is kept apart because it carries the office start. With 3000 ms for it and
    // 4900 ms in total, the other 19 files took 1900 ms, or 100 ms each.
    out << "doc: 20 files, first (office start) " << first << " ms, then " << (total - first) / 19
        << " ms per file; failures " << failures << "\n";
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString fixtures =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZIYUAN_BENCH_FIXTURES);
    // Holds the fixtures of all three steps and is removed with them when main returns.
    QTemporaryDir dir;
    benchSearch(dir.filePath("tree"));
    out.flush();
    benchDocx(fixtures, dir.path());
    out.flush();
    benchDoc(fixtures, dir.path());
    return 0;
}
