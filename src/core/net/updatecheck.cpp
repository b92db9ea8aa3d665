/*
 * Fetches a small text file from the vendor's site and compares the version in it with the running
 * one, both packed into a single integer. start only sends the request; the reply arrives later
 * through the signals of m_request and goes to handleAnswer. A reply that is no version, or none
 * above m_localNumber, is dropped there without a message.
 */
#include "core/net/updatecheck.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/base/prompter.h"
#include "core/net/uxmlhttp.h"

namespace {
constexpr qsizetype kLongestAnswer = 20;

bool isDecimalNumber(const QString& part)
{
    // An empty part comes from text such as "1..2", which splits into three pieces.
    if (part.isEmpty())
        return false;
    // Only ASCII digits pass, so a sign or an inner space is refused.
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

UpdateCheck::UpdateCheck(QObject* parent)
    : QObject(parent),
      m_localNumber(versionNumber(AppConfig::versionMajor(), AppConfig::versionMinor(),
                                  AppConfig::versionPatch()))
{
    m_request = new uXMLHTTP(this);
    connect(m_request, &uXMLHTTP::OnDateArrived, this,
            [this] { handleAnswer(m_request->ResponseText()); });
    connect(m_request, &uXMLHTTP::OnDateErr, this,
            [] { Prompt::error(QStringLiteral("请保持网络畅通！")); });
}

void UpdateCheck::setLocalVersion(int major, int minor, int revision)
{
    m_localNumber = versionNumber(major, minor, revision);
}

QString UpdateCheck::programPageAddress()
{
    return AppConfig::vendorPage(AppConfig::VendorPage::Program);
}

QString UpdateCheck::versionFileAddress()
{
    const QString page = programPageAddress();
    return page.isEmpty() ? QString() : page + QStringLiteral("newver.txt");
}

void UpdateCheck::start()
{
    const QString address = versionFileAddress();
    if (address.isEmpty())
        return;
    // Open_ drops a request still running, so a second start replaces the first.
    m_request->Open_(QStringLiteral("GET"), address);
    m_request->Send_();
}

qint64 UpdateCheck::versionNumber(qint64 major, qint64 minor, qint64 revision)
{
    // 2.3.15 becomes 20030015. Numeric order matches version order only while minor stays below
    // 1000 and revision below 10000: 1.1000.0 and 2.0.0 both give 20000000.
    return major * 10000000 + minor * 10000 + revision;
}

std::optional<qint64> UpdateCheck::versionNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kLongestAnswer)
        return std::nullopt;
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    for (const QString& part : parts) {
        if (!isDecimalNumber(part))
            return std::nullopt;
    }
    return versionNumber(parts[0].toLongLong(), parts[1].toLongLong(), parts[2].toLongLong());
}

void UpdateCheck::handleAnswer(const QString& responseText)
{
    const std::optional<qint64> remote = versionNumber(responseText);
    if (!remote || *remote <= m_localNumber)
        return;
    const QString text = responseText.trimmed();
    // Stored before the signal, so a slot that reads newestVersion already gets this text.
    m_newestVersion = text;
    emit newerVersionFound(text);
    openProgramPage();
    Prompt::info(QStringLiteral("有最新版本可以升级，请下载安装！"));
}

void UpdateCheck::openProgramPage() const
{
    const QString page = programPageAddress();
    if (!page.isEmpty())
        Shell::openUrl(page);
}
