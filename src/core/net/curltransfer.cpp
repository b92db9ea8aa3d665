/*
 * Carries one HTTP request through libcurl, from the first send to a single finished signal.
 * begin() starts a hop; libcurl then calls headLine() and body() as the answer arrives, and
 * CurlMulti calls onDone() when the transfer is over. The callbacks record in m_stop why an answer
 * is not to be taken normally, and onDone() reads that before libcurl's own result. Redirects, a
 * refused resume and one retry go back through startHop() on the same handle; everything else
 * leaves through end(). The state shared with the owner holds a mutex and a cancelled flag, looked
 * at before the body is stored.
 */
#include "core/net/curltransfer.h"

#include "core/net/curlmulti.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"

#include <QUrl>

#include <cerrno>

namespace {

// Bytes of a redirect's own page read past (more closes its connection instead).
constexpr qint64 kRedirectBodyBytes = 64 * 1024;
// A long, because curl_easy_setopt reads this option from its variable arguments as one.
constexpr long kReadBufferBytes = 256 * 1024;
// libcurl hands the body over in pieces of 16 KB; a write per piece costs more system calls
// than the transfer itself.
constexpr qsizetype kWriteBytes = 256 * 1024;

bool sameName(const QByteArray& a, const char* b)
{
    return a.compare(QByteArray(b), Qt::CaseInsensitive) == 0;
}

// A line break inside a value would start a header line of its own: "a\r\nX: 1" becomes "aX: 1".
QByteArray withoutLineBreaks(QByteArray value)
{
    return value.replace('\r', "").replace('\n', "");
}

// The address a .gz or .tgz file is fetched from: its coding is the file itself.
bool namesArchive(const QByteArray& url)
{
    QByteArray path = url;
    for (const char end : {'#', '?'}) {
        const qsizetype at = path.indexOf(end);
        if (at >= 0)
            path.truncate(at);
    }
    path = path.toLower();
    return path.endsWith(".gz") || path.endsWith(".tgz");
}

QString hostOf(const QByteArray& url)
{
    return QUrl::fromEncoded(url).host();
}

// "bytes 100-199/200": the first offset, or -1.
qint64 rangeStart(const QByteArray& contentRange)
{
    const QByteArray value = contentRange.trimmed();
    if (!value.toLower().startsWith("bytes "))
        return -1;
    const QByteArray range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    bool ok = false;
    const qint64 start = dash > 0 ? range.left(dash).toLongLong(&ok) : -1;
    return ok ? start : -1;
}

// A strong ETag, else Last-Modified: what If-Range may carry.
QByteArray validatorOf(const HttpAnswer& answer)
{
    // A weak ETag does not promise identical bytes, so it is passed over for Last-Modified. With
    // neither the result is empty, which acceptRange() takes as no proof.
    const QByteArray etag = answer.header("ETag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return answer.header("Last-Modified").trimmed();
}

} // namespace

CurlTransferJob::CurlTransferJob(const HttpRequest& request,
                                 std::shared_ptr<CurlTransferShared> shared)
    : m_request(request), m_shared(std::move(shared))
{
    m_url = HttpTransfer::sendableAddress(request.address);
    m_method = request.method.toUpper();
    m_postBody = request.body;
    // Only a body that goes to a file can be continued; one kept in memory is asked for whole.
    m_askRange = request.resumeFrom > 0 && !request.bodyPath.isEmpty();
}

CurlTransferJob::~CurlTransferJob()
{
    // The handle leaves the multi before it is cleaned up, and the header list goes last because
    // the handle refers to it. This also holds when CurlMulti deletes leftover jobs at shutdown,
    // as it does so before its own cleanup.
    if (m_easy) {
        if (m_added)
            CurlMulti::instance()->remove(m_easy);
        curl_easy_cleanup(m_easy);
    }
    curl_slist_free_all(m_headerList);
    if (m_shared->job == this)
        m_shared->job = nullptr;
    CurlMulti::instance()->untrack(this);
}

void CurlTransferJob::begin()
{
    // Tracked before anything can fail, so a job still alive at shutdown is deleted with the multi
    // handle.
    CurlMulti::instance()->track(this);
    m_shared->job = this;
    {
        const QMutexLocker locker(&m_shared->mutex);
        // Cancelled before it began: the job goes away without a finished signal.
        if (m_shared->cancelled) {
            deleteLater();
            return;
        }
    }
    m_easy = curl_easy_init();
    if (!m_easy) {
        end(HttpOutcome::Kind::Failed, QStringLiteral("网络库无法启动"));
        return;
    }
    startHop();
}

void CurlTransferJob::cancel()
{
    // From here onDone() and end() return at once, so no finished signal follows. The destructor
    // takes the handle out of the multi.
    m_ended = true;
    deleteLater();
}

// Sends the request to m_url as it now stands, for the first try, a redirect, a restart or a
// retry. What belongs to one answer is cleared here; the method, body, hop count, m_retried and
// m_askRange carry over, and whoever calls this again sets them first.
void CurlTransferJob::startHop()
{
    if (m_added) {
        CurlMulti::instance()->remove(m_easy);
        m_added = false;
    }
    // The reset drops every option, the pointer to the old header list among them, so the list can
    // be freed next. Open connections survive it.
    curl_easy_reset(m_easy);
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
    m_head = HttpAnswer();
    m_cookies.clear();
    m_final = false;
    m_errorAnswer = false;
    m_stop = Stop::None;
    m_swallowed = 0;
    m_loginRounds = 0;

    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_URL, m_url.constData());
    // CurlMulti finds the job of a finished handle through this pointer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to followRedirect(), so that each hop gets its own cookies and its scheme
    // and method are checked here.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransferJob::onHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransferJob::onBodyBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadBufferBytes);
    // HTTP/2 is offered over TLS only; plain http stays at HTTP/1.1.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // Every coding libcurl knows is asked for and undone, but a .gz or .tgz file stays the
    // archive the server holds, as browsers keep it.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (namesArchive(m_url))
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // The usual way to trust a company's or a test's authority.
    for (const auto& [variable, option] :
         {std::pair{"SSL_CERT_FILE", CURLOPT_CAINFO}, std::pair{"SSL_CERT_DIR", CURLOPT_CAPATH}}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            curl_easy_setopt(e, option, value.constData());
            curl_easy_setopt(e,
                             option == CURLOPT_CAINFO ? CURLOPT_PROXY_CAINFO : CURLOPT_PROXY_CAPATH,
                             value.constData());
        }
    }

    const HttpProxy& proxy = m_request.proxy;
    if (proxy.isSet()) {
        QString host = proxy.host;
        if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        const QByteArray address =
            (QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(proxy.port))
                .toUtf8();
        curl_easy_setopt(e, CURLOPT_PROXY, address.constData());
        if (!proxy.user.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
            // With any method allowed, libcurl first has to see the proxy's 407 to choose one.
            // That first 407 is the login round headEnded() lets pass.
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    }
    // Otherwise headLine() would be given the proxy's answer to CONNECT as if it were the site's.
    // failureText() asks for the CONNECT code instead.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    bool agentGiven = false;
    QList<QByteArray> fields{"Accept: */*"};
    for (const QByteArray& field : std::as_const(m_request.headers)) {
        const QByteArray clean = withoutLineBreaks(field);
        const qsizetype colon = clean.indexOf(':');
        // A field with no colon, or with nothing before it, is left out.
        if (colon <= 0)
            continue;
        const QByteArray name = clean.left(colon).trimmed();
        agentGiven = agentGiven || sameName(name, "User-Agent");
        if (sameName(name, "Accept"))
            fields.removeFirst();
        fields << name + ": " + clean.mid(colon + 1).trimmed();
    }
    if (!agentGiven)
        fields << "User-Agent: Mozilla/5.0";
    if (m_askRange) {
        // Only the Range header: whether the answer continues the part is decided here.
        const QByteArray range = QByteArray::number(m_request.resumeFrom) + '-';
        // With resumeFrom 100 this asks for "bytes=100-". If-Range lets the server answer 200 with
        // the whole file when its copy no longer matches.
        curl_easy_setopt(e, CURLOPT_RANGE, range.constData());
        if (!m_request.resumeValidator.isEmpty())
            fields << "If-Range: " + withoutLineBreaks(m_request.resumeValidator);
    }
    for (const QByteArray& field : std::as_const(fields))
        m_headerList = curl_slist_append(m_headerList, field.constData());
    // libcurl does not copy the list, so it must live as long as the transfer; the next startHop()
    // or the destructor frees it.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);

    // The browser's login goes out with every request to its site.
    QByteArray cookies;
    // Looked up anew for each hop, so a redirect to another host gets the cookies of that host.
    // The pairs are joined as "a=1; b=2".
    for (const QNetworkCookie& cookie :
         SharedCookies::jar()->cookiesForUrl(QUrl::fromEncoded(m_url))) {
        if (!cookies.isEmpty())
            cookies += "; ";
        cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    if (!cookies.isEmpty())
        curl_easy_setopt(e, CURLOPT_COOKIE, withoutLineBreaks(cookies).constData());

    if (m_method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m_method == "POST") {
        // The size has to be set before the copy: libcurl then copies that many bytes, and a zero
        // byte in the body does not cut it short.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postBody.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, m_postBody.constData());
    } else if (m_method != "GET") {
        // Methods such as PUT keep their own name even when a body follows, which would otherwise
        // make the request a POST.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_method.constData());
        if (!m_postBody.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postBody.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, m_postBody.constData());
        }
    }

    m_added = CurlMulti::instance()->add(e);
    if (!m_added)
        end(HttpOutcome::Kind::Failed, QStringLiteral("网络库无法启动"));
}

// libcurl calls this once per complete header line. Any other return value would abort the
// transfer, so trouble in the head is noted in m_stop instead.
size_t CurlTransferJob::onHeaderLine(char* data, size_t size, size_t count, void* self)
{
    auto* job = static_cast<CurlTransferJob*>(self);
    job->headLine(QByteArray(data, qsizetype(size * count)));
    return size * count;
}

void CurlTransferJob::headLine(const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        // A new answer (an interim one, the next after 100 Continue, or the one after the
        // proxy's login round).
        if (m_stop == Stop::LoginRound)
            m_stop = Stop::None;
        m_head = HttpAnswer();
        m_cookies.clear();
        // The reason phrase may be missing ("HTTP/1.1 200 ") and HTTP/2 has none.
        const QByteArray statusLine = line.trimmed();
        // "HTTP/1.1 404 Not Found" has its spaces at 8 and 12, so the reason is "Not Found". The
        // code itself is taken from libcurl in headEnded().
        const qsizetype first = statusLine.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : statusLine.indexOf(' ', first + 1);
        m_head.reason = second < 0 ? QByteArray() : statusLine.mid(second + 1);
        return;
    }
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        headEnded();
        return;
    }
    // A line that starts with a blank continues the field before it: "X: a" followed by " b" gives
    // the value "a b".
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_head.headers.isEmpty()) {
        m_head.headers.last().second += ' ' + trimmed;
        return;
    }
    const qsizetype colon = trimmed.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = trimmed.left(colon).trimmed();
    const QByteArray value = trimmed.mid(colon + 1).trimmed();
    m_head.headers.append({name, value});
    // Only gathered here; headEnded() stores them once the answer is known not to be an interim
    // one.
    if (sameName(name, "Set-Cookie"))
        m_cookies += QNetworkCookie::parseCookies(value);
}

// Runs at the blank line after each head, before the body arrives, and decides what happens to
// that body. The order counts: interim answers, the proxy's login and redirects are sorted out
// before the answer is treated as final.
void CurlTransferJob::headEnded()
{
    long code = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200)
        return; // interim: the real answer follows
    // Stored before the status is judged, so cookies set by a redirect are in the jar when
    // startHop() builds the next request.
    if (!m_cookies.isEmpty())
        SharedCookies::jar()->setCookiesFromUrl(m_cookies, QUrl::fromEncoded(m_url));
    m_head.status = int(code);
    // The proxy asks for its login: libcurl answers it once on the same transfer.
    if (code == 407 && !m_request.proxy.user.isEmpty() && m_loginRounds++ == 0) {
        // Only the first 407 of a hop is a login round; a second one goes on below as the final
        // answer.
        m_stop = Stop::LoginRound;
        return;
    }
    if (code < 100 || code > 999) {
        m_stop = Stop::Malformed;
        return;
    }
    // A 3xx without a Location, as a 304 usually is, cannot be followed and ends the job.
    if (code >= 300 && code < 400) {
        // Where it leads is known once the answer is read (libcurl resolves it then).
        m_stop =
            m_head.header("Location").trimmed().isEmpty() ? Stop::Unfollowable : Stop::Redirect;
        return;
    }
    m_final = true;
    m_head.url = QString::fromUtf8(m_url);
    long version = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version);
    // An HTTP/1 connection is not kept for another request: bytes the server sends past
    // this answer could otherwise be taken for the next answer. (HTTP/2 frames every byte.)
    if (version != CURL_HTTP_VERSION_2_0 && version != CURL_HTTP_VERSION_3)
        curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // With chunks the chunks say where the body ends; a Content-Length beside them does not.
    const bool chunked = m_head.header("Transfer-Encoding").toLower().contains("chunked");
    m_head.length = chunked ? -1 : length;
    const QByteArray coding = m_head.header("Content-Encoding").trimmed().toLower();
    const bool coded = !coding.isEmpty() && coding != "identity";
    // This must agree with the namesArchive() test in startHop() that switches decoding off. An
    // a.tgz sent with Content-Encoding gzip is stored as it came; the same coding on a page is
    // undone by libcurl and marked as encoded.
    m_head.keptCoding = coded && namesArchive(m_url);
    m_head.encoded = coded && !m_head.keptCoding;
    m_head.validator = validatorOf(m_head);

    // On false m_stop is already set, and the owner is not told of an answer that will be thrown
    // away.
    if (code >= 200 && code < 300 && !acceptRange())
        return;
    // An error page is never a file's body; in memory it is kept for whoever asked.
    m_errorAnswer = code < 200 || code >= 300;
    if (m_errorAnswer && !m_request.bodyPath.isEmpty())
        m_stop = Stop::HttpError;
    // Sent before the file is opened, and for an HTTP error as well; the check that follows then
    // keeps the error page out of the file.
    emit answered(m_head);
    if (m_stop != Stop::None)
        return;
    if (!m_request.bodyPath.isEmpty() && !openBodyFile(m_head.resumedFrom > 0)) {
        m_stop = Stop::WriteFailed;
        return;
    }
    // Counted from the start of the file, not of this answer: 100 bytes resumed and 50 received
    // make 150, for progress and for the limit.
    m_bodyBytes = m_head.resumedFrom;
    if (m_request.maxBodyBytes >= 0 && m_head.fileLength() > m_request.maxBodyBytes)
        m_stop = Stop::TooLarge;
}

bool CurlTransferJob::acceptRange()
{
    if (m_head.status != 206) {
        // The server ignored the range or holds a newer file; resumedFrom stays unset, so the file
        // is truncated when opened.
        m_askRange = false;
        return true; // a whole answer: the body starts from zero
    }
    // After a restart m_askRange is false, so a second 206 ends here instead of restarting again
    // and again.
    if (!m_askRange) {
        m_stop = Stop::Unasked;
        return false;
    }
    // Continued only when the rest is of the very file the part holds.
    if (rangeStart(m_head.header("Content-Range")) == m_request.resumeFrom &&
        !m_head.validator.isEmpty() && m_head.validator == m_request.resumeValidator) {
        // For a resume from 100, "bytes 100-199/200" with the same validator as the part gets
        // here. Another offset or validator, or none, means a restart.
        m_head.resumedFrom = m_request.resumeFrom;
        return true;
    }
    m_stop = Stop::Restart;
    return false;
}

bool CurlTransferJob::openBodyFile(bool append)
{
    const QMutexLocker locker(&m_shared->mutex);
    // A cancelled job neither creates nor truncates the file.
    if (m_shared->cancelled)
        return false;
    m_file.setFileName(m_request.bodyPath);
    // Unbuffered because m_unwritten already gathers the bytes; a second buffer would also put off
    // write errors.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                     (append ? QIODevice::Append : QIODevice::Truncate);
    if (!m_file.open(mode)) {
        // Kept at once, since later calls may change errno; onDone() uses it to tell a full disk
        // from other failures.
        m_writeError = errno;
        return false;
    }
    m_unwritten.reserve(kWriteBytes);
    return true;
}

// The caller holds the shared mutex. A short write counts as a failure.
bool CurlTransferJob::writeGathered()
{
    if (m_unwritten.isEmpty())
        return true;
    const bool written = m_file.write(m_unwritten) == m_unwritten.size();
    if (!written)
        m_writeError = errno;
    // Emptied after a failure too, so end() does not write the same bytes again; resize(0) keeps
    // the reserved space.
    m_unwritten.resize(0);
    return written;
}

size_t CurlTransferJob::onBodyBytes(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlTransferJob*>(self)->body(data, size * count);
}

// Returning less than size makes libcurl abort the transfer with a write error. onDone() looks at
// m_stop first and so still knows the real reason.
size_t CurlTransferJob::body(const char* data, size_t size)
{
    const bool dropped = m_stop == Stop::Redirect || m_stop == Stop::LoginRound;
    // A short body is read to its end so the connection stays usable. With 60 KB already passed
    // over, another 16 KB would exceed 64 KB and the transfer is cut instead.
    if (dropped && m_swallowed + qint64(size) <= kRedirectBodyBytes) {
        m_swallowed += qint64(size);
        return size;
    }
    if (m_stop != Stop::None || !m_final)
        return 0;
    // A negative limit means none. With a limit of 1000 and 900 bytes held, a piece of 200 is
    // refused whole, but the count becomes 1100 so that end() reports a size over the limit.
    if (m_request.maxBodyBytes >= 0 && m_bodyBytes + qint64(size) > m_request.maxBodyBytes) {
        // Only the limit's worth is taken: a bomb never grows past it.
        m_bodyBytes += qint64(size);
        m_stop = Stop::TooLarge;
        return 0;
    }
    {
        const QMutexLocker locker(&m_shared->mutex);
        if (m_shared->cancelled)
            return 0;
        // A body in memory has this second limit of its own, besides maxBodyBytes.
        if (m_request.bodyPath.isEmpty()) {
            if (m_memory.size() + qint64(size) > m_request.maxMemoryBytes) {
                m_stop = Stop::TooLarge;
                return 0;
            }
            m_memory.append(data, qsizetype(size));
        } else {
            m_unwritten.append(data, qsizetype(size));
            // At 16 KB a piece this writes about every sixteenth time. What is left over is
            // written by onDone() or, after a failure, by end().
            if (m_unwritten.size() >= kWriteBytes && !writeGathered()) {
                m_stop = Stop::WriteFailed;
                return 0;
            }
        }
    }
    m_bodyBytes += qint64(size);
    reportProgress(false);
    return size;
}

void CurlTransferJob::reportProgress(bool now)
{
    // The first call finds the timer not started and reports at once; later ones wait out the
    // interval. The last count is sent by end().
    if (!now && m_sinceProgress.isValid() &&
        m_sinceProgress.elapsed() < HttpTransfer::kProgressIntervalMs)
        return;
    m_sinceProgress.start();
    emit progressed(m_bodyBytes);
}

void CurlTransferJob::onDone(CURL*, CURLcode result)
{
    if (m_ended)
        return;
    // The handle has to be out of the multi before startHop() can set it up and add it again.
    CurlMulti::instance()->remove(m_easy);
    m_added = false;
    // Looked at before result, because a transfer stopped by body() shows there only as a write
    // error.
    switch (m_stop) {
    case Stop::Redirect:
        followRedirect();
        return;
    case Stop::LoginRound:
        return end(HttpOutcome::Kind::Failed, QStringLiteral("代理需要登录"));
    case Stop::Restart:
        // The server holds another file now: the part starts again from zero.
        m_askRange = false;
        startHop();
        return;
    case Stop::HttpError:
        if (m_head.status == 407 || proxyRefusedLogin())
            return end(HttpOutcome::Kind::Failed, QStringLiteral("代理需要登录"));
        return end(HttpOutcome::Kind::HttpError,
                   QStringLiteral("HTTP ") + QString::number(m_head.status));
    case Stop::Unfollowable:
        return end(HttpOutcome::Kind::Failed, QStringLiteral("无法跟随的跳转"));
    case Stop::Unasked:
        return end(HttpOutcome::Kind::Failed, QStringLiteral("服务器只送来文件的一部分"));
    case Stop::Malformed:
        return end(HttpOutcome::Kind::Failed, QStringLiteral("服务器的回答无法识别"));
    case Stop::TooLarge:
        return end(HttpOutcome::Kind::TooLarge, QStringLiteral("文件太大"));
    case Stop::WriteFailed:
        return end(HttpOutcome::Kind::WriteFailed, m_writeError == ENOSPC
                                                       ? QStringLiteral("磁盘已满")
                                                       : QStringLiteral("无法写入文件"));
    case Stop::None:
        break;
    }
    // m_retried is cleared by followRedirect(), so each address on the way gets one retry of its
    // own.
    if (result != CURLE_OK && !m_retried && droppedBeforeAnswer(result)) {
        // A connection dropped before a single byte of answer: a request that changes
        // nothing is sent once more, as browsers do.
        m_retried = true;
        startHop();
        return;
    }
    if (result != CURLE_OK)
        return end(HttpOutcome::Kind::Failed, failureText(result));
    // libcurl was content, yet no head was accepted as the final one.
    if (!m_final)
        return end(HttpOutcome::Kind::Failed, QStringLiteral("服务器的回答无法识别"));
    // An error page kept in memory leaves m_stop at None, so it is sorted out here, after its body
    // has been read.
    if (m_errorAnswer && proxyRefusedLogin())
        return end(HttpOutcome::Kind::Failed, QStringLiteral("代理需要登录"));
    if (m_errorAnswer)
        return end(HttpOutcome::Kind::HttpError,
                   QStringLiteral("HTTP ") + QString::number(m_head.status));
    // The last bytes, fewer than a full 256 KB, are still in m_unwritten. Only when they are
    // written and the file is closed without error is the download complete.
    if (m_file.isOpen()) {
        const QMutexLocker locker(&m_shared->mutex);
        const bool flushed = writeGathered();
        m_file.close();
        if (!flushed || m_file.error() != QFileDevice::NoError)
            return end(HttpOutcome::Kind::WriteFailed, m_writeError == ENOSPC
                                                           ? QStringLiteral("磁盘已满")
                                                           : QStringLiteral("无法写入文件"));
    }
    end(HttpOutcome::Kind::Complete, {});
}

// Tells a 401 from the proxy apart from one of the site, which is reported as a plain HTTP error.
bool CurlTransferJob::proxyRefusedLogin() const
{
    // Only a plain http request is answered by the proxy itself; inside an https tunnel the
    // site answers, and a refused tunnel shows in the CONNECT code.
    if (m_head.status != 401 || !m_request.proxy.isSet() || !m_url.toLower().startsWith("http:"))
        return false;
    // The proxy says it is the one asking: with a proxy's challenge, or by its own name.
    return !m_head.header("Proxy-Authenticate").isEmpty() ||
           m_head.header("Server").trimmed().toLower().startsWith("tinyproxy/");
}

bool CurlTransferJob::droppedBeforeAnswer(CURLcode result) const
{
    if (result != CURLE_GOT_NOTHING && result != CURLE_RECV_ERROR && result != CURLE_SEND_ERROR)
        return false;
    long headBytes = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HEADER_SIZE, &headBytes);
    // Other methods are not repeated: a POST may have been carried out before the connection
    // dropped, and would then take effect twice.
    return headBytes == 0 && (m_method == "GET" || m_method == "HEAD");
}

void CurlTransferJob::followRedirect()
{
    // The count spans the whole job, as startHop() does not reset it, so a redirect loop comes to
    // an end.
    if (++m_hops > HttpTransfer::kMaxRedirects)
        return end(HttpOutcome::Kind::Failed, QStringLiteral("跳转太多"));
    // libcurl resolves the Location against this address, its raw bytes percent-encoded.
    char* resolved = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &resolved);
    // Copied because the string belongs to the handle and would not outlive the reset in
    // startHop().
    const QByteArray next = resolved ? QByteArray(resolved) : QByteArray();
    if (next.isEmpty())
        return end(HttpOutcome::Kind::Failed, QStringLiteral("无法跟随的跳转"));
    const QByteArray scheme = next.left(next.indexOf(':')).toLower();
    if (scheme != "http" && scheme != "https")
        return end(HttpOutcome::Kind::Failed, QStringLiteral("无法跟随的跳转"));
    // A request that began encrypted, with its cookies, is not continued in the clear.
    if (m_url.toLower().startsWith("https:") && scheme == "http")
        return end(HttpOutcome::Kind::Failed, QStringLiteral("拒绝从 https 跳转到 http"));
    const int status = m_head.status;
    // A 303 turns any method but HEAD into GET; 301 and 302 do so only for POST. A POST answered
    // with 302 goes on as a GET without body, while 307 and 308 repeat the method and body.
    if (status == 303 || ((status == 301 || status == 302) && m_method == "POST")) {
        if (m_method != "HEAD")
            m_method = "GET";
        m_postBody.clear();
    }
    m_url = next;
    m_retried = false;
    startHop();
}

QString CurlTransferJob::failureText(CURLcode result) const
{
    // Asked first, since a refused tunnel says more through the proxy's code than through result.
    // The code is 0 when no CONNECT was answered.
    long connectCode = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // A tunnel refused with 401 is a login the proxy wants as well (tinyproxy answers so).
    if (connectCode == 407 || connectCode == 401)
        return QStringLiteral("代理需要登录");
    if (connectCode >= 300)
        return QStringLiteral("代理拒绝连接（") + QString::number(connectCode) + QChar(u'）');
    const bool viaProxy = m_request.proxy.isSet();
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("找不到服务器");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("找不到代理服务器");
    case CURLE_COULDNT_CONNECT:
        return viaProxy ? QStringLiteral("无法连接代理服务器") : QStringLiteral("无法连接服务器");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("连接被重置");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("连接提前断开，数据不完整");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("超时");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("证书不受信任：") + hostOf(m_url);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("安全连接失败：") + hostOf(m_url);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("内容编码无法解码");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("服务器没有回答");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("服务器的回答无法识别");
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("连接中断");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("地址无效");
    default:
        return QStringLiteral("网络错误：") + QString::fromUtf8(curl_easy_strerror(result));
    }
}

// The one way to a finished signal; m_ended makes sure it is sent once. The file is closed before
// the signal, so the owner can use it right away.
void CurlTransferJob::end(HttpOutcome::Kind kind, const QString& reason)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_file.isOpen()) {
        const QMutexLocker locker(&m_shared->mutex);
        // What arrived stays in the part for a later resume, unless the owner gave it up.
        if (!m_shared->cancelled)
            writeGathered();
        m_file.close();
    }
    m_unwritten = QByteArray();
    HttpOutcome outcome;
    outcome.kind = kind;
    // An answer that was not final still shows its status from 300 up, so a job with too many
    // redirects reports its 302. Otherwise it is 0.
    outcome.status = m_final || m_head.status >= 300 ? m_head.status : 0;
    outcome.answered = m_final;
    outcome.reason = reason;
    // Has to be read before the memory body is moved out below. TooLarge takes the running count
    // instead, which may include the piece that was refused.
    outcome.bodyBytes = m_request.bodyPath.isEmpty() ? m_memory.size() : m_bodyBytes;
    if (kind == HttpOutcome::Kind::TooLarge)
        outcome.bodyBytes = m_bodyBytes;
    outcome.memoryBody = std::move(m_memory);
    emit progressed(outcome.bodyBytes);
    emit finished(outcome);
    // Deferred, because this often runs inside onDone() or startHop(), which still have to return
    // through this object.
    deleteLater();
}
