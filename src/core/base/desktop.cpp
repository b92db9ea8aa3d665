/*
 * Prepares requests to the desktop and passes them to one installed launcher function. Paths and
 * addresses are trimmed and checked here, so the launcher gets absolute paths of existing files
 * for the file and folder actions. Without a launcher the requests have no effect, though the
 * checks and their messages still run. Folder picking goes through the Prompter instead. Sounds
 * are made by calculation and kept as files in the data folder.
 */
#include "core/base/desktop.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/base/userpaths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>
#include <cmath>

namespace Shell {

namespace {
Launcher g_launcher;

bool launch(Action action, const QString& target)
{
    // Without a desktop (command line) nothing can be opened or played.
    return g_launcher && g_launcher(action, target);
}

// A short two-tone chime, different per sound number: 8 kHz, 16-bit mono, about 0.8 s.
QByteArray synthesizeChime(int number)
{
    // 6400 samples at 8000 a second last 0.8 s, so each of the two tones gets 0.4 s.
    constexpr int rate = 8000;
    constexpr int samples = 6400;
    // Sound 101 plays 660 then 825 Hz, 102 plays 770 then 962.5 Hz, and 103 plays 880 then 1100
    // Hz.
    const double first = 660.0 + (number - 101) * 110.0;
    const double second = first * 1.25;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double tone = i < samples / 2 ? first : second;
        // The time wraps at 0.4 s, just where the second tone begins, so each tone starts at full
        // strength and fades to about 30 percent.
        const double envelope = std::exp(-3.0 * std::fmod(t, 0.4));
        const auto value = qint16(9000.0 * envelope * std::sin(2.0 * M_PI * tone * t));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    QByteArray wav;
    const auto put32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav += "RIFF";
    // The length of all that follows this field: 36 bytes of remaining header plus the samples,
    // here 36 + 12800 = 12836.
    put32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    // The size of the format block: the six fields that follow add up to 16 bytes.
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    // Bytes per second: 8000 samples of 2 bytes. The next two fields are the bytes per sample and
    // the bits per sample.
    put32(rate * 2);
    put16(2);
    put16(16);
    wav += "data";
    put32(quint32(pcm.size()));
    wav += pcm;
    return wav;
}
} // namespace

// Replaces the earlier launcher; an empty function switches the desktop off again.
void setLauncher(Launcher launcher)
{
    g_launcher = std::move(launcher);
}

void openUrl(const QString& address, bool useWindowList)
{
    Q_UNUSED(useWindowList);
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return;
    launch(Action::OpenAddress, trimmed);
}

void openFile(const QString& path)
{
    const QFileInfo info(path.trimmed());
    // A folder fails this test as well, so it gets the same message as a missing file.
    if (!info.isFile()) {
        Prompt::error(QStringLiteral("文件不存在！"));
        return;
    }
    launch(Action::OpenFile, info.absoluteFilePath());
}

bool openFolderAndSelect(const QString& path)
{
    const QFileInfo info(path.trimmed());
    if (!info.isFile())
        return false;
    return launch(Action::ShowInFolder, info.absoluteFilePath());
}

bool openInTextEditor(const QString& path)
{
    const QFileInfo info(path.trimmed());
    if (!info.isFile())
        return false;
    return launch(Action::OpenInTextEditor, info.absoluteFilePath());
}

QString browseForFolder(const QString& initial, const QString& title)
{
    const auto withSlash = [](QString text) {
        if (!text.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1Char('\\')))
            text += QLatin1Char('/');
        return text;
    };
    QString start = initial.trimmed();
    if (start.isEmpty())
        start = QDir::homePath();
    start.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The search starts before the last character, so that a closing slash is passed over:
    // "/home/a/docs/" gives "/home/a/", and the file "/home/a/x.txt" gives the same.
    const int lastSlash = start.lastIndexOf(QLatin1Char('/'), start.size() - 2);
    if (lastSlash >= 0)
        start = start.left(lastSlash + 1);
    // A parent that does not exist would leave the picker without a valid start, so it opens at
    // the root.
    if (!QFileInfo(start).isDir())
        start = QDir::rootPath();
    const QString chosen = Prompter::instance().pickFolder(title, start);
    if (chosen.isEmpty())
        return withSlash(initial.trimmed());
    return withSlash(chosen);
}

void sendFeedbackMail()
{
    const QString mail = AppConfig::vendorFeedbackMail();
    if (mail.isEmpty())
        return;
    const QString title = AppConfig::programTitle();
    // The runs of spaces are blanks for the user to fill in behind each label.
    const QString body =
        QStringLiteral("软件名称：") + title + QStringLiteral(" 姓名：") +
        QString(10, QLatin1Char(' ')) + QStringLiteral(" Email：") + QString(11, QLatin1Char(' ')) +
        QStringLiteral(" 联系地址：") + QString(11, QLatin1Char(' ')) + QStringLiteral(" 邮编：") +
        QString(14, QLatin1Char(' ')) + QStringLiteral(" 电话：") + QString(20, QLatin1Char(' ')) +
        QStringLiteral(" 日期：") + QDate::currentDate().toString(Qt::ISODate);
    QUrl url(QStringLiteral("mailto:") + mail);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"),
                       QStringLiteral("我要对[") + title + QStringLiteral("]提建议"));
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    launch(Action::OpenAddress, url.toString());
}

void playSoundResource(int number)
{
    const QString path = UserPaths::dataFolder() + QLatin1Char('/') + QString::number(number) +
                         QStringLiteral(".wav");
    // An existing file is played as it is, so a change to the synthesis shows only after the old
    // file is deleted.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // Without a writable data folder the sound is skipped silently.
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(synthesizeChime(number));
    }
    launch(Action::PlaySound, path);
}

QString shortPath(const QString& path)
{
    return path;
}

} // namespace Shell
