/*
 * Gives an HttpTransfer the open, send and poll interface of an XMLHTTP object. The transfer's
 * signals only record what came in: the answer's head, the body and a ready state from 0 to 4. A
 * timer started by Send_ turns that record into this class's signals, so listeners are called from
 * onTick. Open_ must come before SetRequestHeader and Send_, and each Open_ allows one Send_.
 */
#include "core/net/uxmlhttp.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <array>

namespace {

constexpr int kPollIntervalMs = 10;
constexpr int kHighestStatus = 600;
// A request that ended without any HTTP answer (refused, unreachable, TLS failure) reports a
// status above the table, so it raises no completion event; callers keep their own time-out.
constexpr int kNoAnswerStatus = 12029;

const std::array<QString, kHighestStatus + 1>& statusTable()
{
    // Built once, on first use, with one slot for each code from 0 to 600. Codes without a text
    // keep an empty string, which statusDescription then returns.
    static const std::array<QString, kHighestStatus + 1> table = [] {
        std::array<QString, kHighestStatus + 1> t;
        const std::pair<int, const char*> texts[] = {
            {100, "客户必须继续发出请求"},
            {101, "客户要求服务器根据请求转换HTTP协议版本"},
            {200, "交易成功"},
            {201, "提示知道新文件的URL"},
            {202, "接受和处理?但处理未完成"},
            {203, "返回信息不确定或不完整"},
            {204, "请求收到，但返回信息为空"},
            {205, "服务器完成了请求，用户代理必须复位当前已经浏览过的文件"},
            {206, "服务器已经完成了部分用户的GET请求"},
            {300, "请求的资源可在多处得到"},
            {301, "删除请求数据"},
            {302, "在其他地址发现了请求数据"},
            {303, "建议客户访问其他URL或访问方式"},
            {304, "客户端已经执行了GET，但文件未变化"},
            {305, "请求的资源必须从服务器指定的地址得到"},
            {306, "前一版本HTTP中使用的代码，现行版本中不再使用"},
            {307, "申明请求的资源临时性删除"},
            {400, "错误请求，如语法错误"},
            {401, "请求授权失败"},
            {402, "保留有效ChargeTo头响应"},
            {403, "请求不允许"},
            {404, "没有发现文件?查询或URl"},
            {405, "用户在Request -Line字段定义的方法不允许"},
            {406, "根据用户发送的Accept拖，请求资源不可访问"},
            {407, "类似401，用户必须首先在代理服务器上得到授权"},
            {408, "客户端没有在用户指定的饿时间内完成请求"},
            {409, "对当前资源状态，请求不能完成"},
            {410, "服务器上不再有此资源且无进一步的参考地址"},
            {411, "服务器拒绝用户定义的Content -Length属性请求"},
            {412, "一个或多个请求头字段在当前请求中错误"},
            {413, "请求的资源大于服务器允许的大小"},
            {414, "请求的资源URL长于服务器允许的长度"},
            {415, "请求资源不支持请求项目格式"},
            {416, "请求中包含Range请求头字段，在当前请求资源范围内没有range指示值，请求也不包含If-"
                  "Range请求头字段"},
            {417, "服务器不满足请求Expect头字段指定的期望值，如果是代理服务器，可能是下一级服务器不"
                  "能满足请求"},
            {500, "服务器产生内部错误"},
            {501, "服务器不支持请求的函数"},
            {502, "服务器暂时不可用，有时是为了防止发生系统过载"},
            {503, "服务器过载或暂停维修"},
            {504, "关口过载，服务器使用另一个关口或服务来响应用户，等待时间设定值较长"},
            {505, "服务器不支持或拒绝支请求头中指定的HTTP版本"},
        };
        for (const auto& [code, text] : texts)
            t[size_t(code)] = QString::fromUtf8(text);
        return t;
    }();
    return table;
}

} // namespace

uXMLHTTP::uXMLHTTP(QObject* parent) : QObject(parent)
{
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &uXMLHTTP::onTick);
    m_transfer = new HttpTransfer(this);
    connect(m_transfer, &HttpTransfer::answered, this, [this](const HttpAnswer& answer) {
        m_answer = answer;
        // Within a request the state only climbs: an answer reported at state 3 leaves it at 3.
        m_readyState = qMax(m_readyState, 2);
    });
    connect(m_transfer, &HttpTransfer::progressed, this, [this](qint64 bytes) {
        if (bytes > 0)
            m_readyState = qMax(m_readyState, 3);
    });
    connect(m_transfer, &HttpTransfer::finished, this, [this](const HttpOutcome& outcome) {
        // A body that broke off is no answer to hand on.
        m_failed = outcome.kind != HttpOutcome::Kind::Complete &&
                   outcome.kind != HttpOutcome::Kind::HttpError;
        // An HTTP error such as 404 still counts as an answer, so its body is kept and Status
        // gives 404. Other incomplete outcomes empty the body and make Status give 12029.
        m_body = m_failed ? QByteArray() : outcome.memoryBody;
        m_readyState = 4;
    });
}

bool uXMLHTTP::polling() const
{
    return m_pollTimer->isActive();
}

uXMLHTTP::~uXMLHTTP()
{
    m_pollTimer->stop();
    releaseReply();
}

QString uXMLHTTP::statusDescription(int code)
{
    // Checked before the cast, since a negative code would turn into a huge index.
    if (code < 0 || code > kHighestStatus)
        return {};
    return statusTable()[size_t(code)];
}

void uXMLHTTP::Open_(const QString& method, const QString& address, const QString& savePath)
{
    m_pollTimer->stop();
    // The old transfer is aborted before the fields are reset, so anything it still records during
    // the abort is overwritten below.
    releaseReply();
    m_downOK = false;
    m_method = method.toUpper().toLatin1();
    m_address = address;
    m_savePath = savePath;
    m_requestHeaders.clear();
    m_body.clear();
    m_readyState = 1;
    m_opened = true;
}

void uXMLHTTP::SetRequestHeader(const QString& name, const QString& value)
{
    // Headers are taken only between Open_ and Send_. A name given twice adds two lines; the
    // earlier one is not replaced.
    if (!m_opened || name.trimmed().isEmpty())
        return;
    m_requestHeaders.append(name.toLatin1() + ": " + value.toUtf8());
}

void uXMLHTTP::Send_(const QByteArray& body)
{
    if (!m_opened)
        return;
    m_opened = false; // one request per Open_
    HttpRequest request;
    request.address = m_address;
    request.method = m_method;
    request.body = body;
    request.headers = m_requestHeaders;
    m_answer = HttpAnswer();
    m_failed = false;
    m_transfer->start(request);
    // Even an outcome recorded while start runs is announced only at the first tick, never from
    // inside Send_.
    m_pollTimer->start();
}

void uXMLHTTP::Abort_()
{
    m_pollTimer->stop();
    releaseReply();
    m_opened = false;
    // Set after the abort, so no state recorded during it remains. With the timer stopped, no
    // completion signal follows.
    m_readyState = 0;
}

int uXMLHTTP::Status() const
{
    if (m_readyState < 2)
        return 0;
    // A 200 answer whose body breaks off reads as 200 in states 2 and 3, and as 12029 once the
    // state is 4.
    if (m_readyState == 4 && m_failed)
        return kNoAnswerStatus;
    return m_answer.status;
}

QString uXMLHTTP::StatusText() const
{
    return QString::fromLatin1(m_answer.reason);
}

QString uXMLHTTP::GetResponseHeader(const QString& name) const
{
    if (m_readyState < 2)
        return {};
    return QString::fromLatin1(m_answer.header(name.toLatin1()));
}

QString uXMLHTTP::GetAllResponseHeaders() const
{
    if (m_readyState < 2)
        return {};
    QString all;
    for (const auto& [name, value] : m_answer.headers)
        all += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) +
               QStringLiteral("\r\n");
    return all;
}

QString uXMLHTTP::ResponseText() const
{
    // The charset the answer names, otherwise UTF-8 (a byte-order mark is honoured and dropped).
    QByteArray charset;
    const QByteArray type = m_answer.header("Content-Type");
    // The search ignores case, but the name is cut from the original text: from text/html;
    // Charset="GBK"; x=1 it takes GBK.
    const qsizetype at = type.toLower().indexOf("charset=");
    if (at >= 0)
        charset = type.mid(at + 8).split(';').first().trimmed().replace('"', "");
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    // A charset name the decoder does not know falls back to UTF-8 as well.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(m_body);
}

void uXMLHTTP::onTick()
{
    // Emitted on every tick, whether the state changed or not. The state is read afterwards, so a
    // slot that calls Abort_ here sets it to 0 and the tick ends without a completion signal.
    emit OnReadyStateChange();
    if (m_readyState != 4)
        return;
    // Must stop before the signals below: a slot may call Open_ and Send_ for the next request,
    // and stopping later would end the polling of that one.
    m_pollTimer->stop();
    m_downOK = true;
    const int status = Status();
    // Only 200 counts as arrival. A 204 goes to OnDateErr with its table text, a 299 with an empty
    // one, and 12029 raises neither signal.
    if (status == 200) {
        // Saved before the signal, so a slot can already look for the file.
        saveBody();
        emit OnDateArrived();
    } else if (status >= 0 && status <= kHighestStatus) {
        emit OnDateErr(statusDescription(status));
    }
}

void uXMLHTTP::saveBody()
{
    if (m_savePath.isEmpty() || m_body.isEmpty())
        return;
    // Removed first, so that a failed write does not leave an older file to be taken for this
    // answer.
    QFile::remove(m_savePath);
    QSaveFile file(m_savePath);
    // QSaveFile puts the file in place only on commit; after a short write it is discarded.
    if (file.open(QIODevice::WriteOnly) && file.write(m_body) == m_body.size())
        file.commit();
}

void uXMLHTTP::releaseReply()
{
    m_transfer->abort();
}
