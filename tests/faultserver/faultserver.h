#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>

class QFile;
class QTcpSocket;

// Accepts plain TCP, or TLS with the certificate and key given.
class ListeningServer final : public QTcpServer
{
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;
    // False when the certificate or the key cannot be read.
    bool useTls(const QString& certificatePath, const QString& keyPath);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_certificate;
    QByteArray m_key;
};

// Answers GET /f/<fault>/<file name>?<parameters> with the fault named; the file name only
// names the saved file. Faults (parameters in brackets):
//   ok          a PDF-like body (size=3000, ct=application/pdf, nolen=1: no length)
//   reset       3000 bytes, then a TCP reset (len=1: 10000 announced)
//   short       5000 announced, 2000 sent, then an orderly close
//   excess      1000 announced, 3000 sent
//   drip        count bytes, one every ms milliseconds, with their length
//   stallhead   reads the request and never answers
//   stallbody   4096 announced, 1000 sent, then silence
//   noheaders   a body without any status line or header
//   garbage     random bytes
//   redirect    n redirects (302 with a page of their own) before the PDF-like body
//   loop        redirects to itself for ever
//   status      an error page with status code (code=404)
//   chunked     the PDF-like body in chunks, with its last chunk
//   chunkedbad  a chunk announced as 1000 bytes, 500 sent, then an orderly close
//   gzip        a 20000-byte text, gzip-coded
//   gzipbad     "Content-Encoding: gzip" on bytes that are not gzip
//   liar        a PDF-like body sent as ct (text/html; charset=utf-8)
//   disposition a text body with Content-Disposition cd
//   login       200 with the site's login page (a web page instead of the file)
//   big         mb megabytes without a length
//   noreason    the PDF-like body after "HTTP/1.1 200 " (no reason phrase), without a length
//   target      the request target as it arrived, as the body
//   gbkredirect 302 whose Location holds raw GBK bytes, to the PDF-like body there
//   xgzip       a gzip archive sent with "Content-Encoding: x-gzip"
//   gzipbomb    mb megabytes of zeros, coded "gzip, gzip" (a few KB on the wire)
//   trailing    the PDF-like body kept alive, then bytes of a made-up next answer
//   nolocation  302 without a Location
//   status099   a status line with status 099
//   unasked206  206 with a Content-Range though no Range was asked for
//   lenchunked  "Content-Length: 5" together with the PDF-like body chunked
//   hugechunk   a chunk size of 17 hexadecimal digits
//   resumable   size bytes of a fixed file with an ETag, rate KB every 10 ms; honours Range
//               with If-Range
// Held connections (stalls) are closed after holdSeconds at most. Every request line and
// its Range header are written to the log when one is given.
class FaultServer final : public QObject
{
    Q_OBJECT

public:
    FaultServer(int maxRequests, int holdSeconds, QObject* parent = nullptr);
    bool listen(quint16 port);
    bool useTls(const QString& certificatePath, const QString& keyPath);
    void setLog(QFile* log) { m_log = log; }
    quint16 port() const { return m_server.serverPort(); }

signals:
    // The request budget is spent.
    void exhausted();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& fault, const QUrlQuery& query,
                const QByteArray& target, const QByteArray& request);
    void sendResumable(QTcpSocket* socket, const QUrlQuery& query, const QByteArray& request);

    ListeningServer m_server;
    QFile* m_log = nullptr;
    QHash<QTcpSocket*, QByteArray> m_requests;
    int m_maxRequests;
    int m_holdSeconds;
    int m_served = 0;
};
