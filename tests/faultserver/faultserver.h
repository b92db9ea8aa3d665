#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>

class QTcpSocket;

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
// Held connections (stalls) are closed after holdSeconds at most.
class FaultServer final : public QObject
{
    Q_OBJECT

public:
    FaultServer(int maxRequests, int holdSeconds, QObject* parent = nullptr);
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }

signals:
    // The request budget is spent.
    void exhausted();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& fault, const QUrlQuery& query,
                const QByteArray& target);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_requests;
    int m_maxRequests;
    int m_holdSeconds;
    int m_served = 0;
};
