#pragma once

#include "core/net/httptransfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

// Invisible control that makes one asynchronous HTTP request at a time. A 10 ms timer polls
// the request's ready state (0 idle, 1 opened, 2 headers, 3 receiving, 4 finished) and raises
// the completion events from its tick.
class uXMLHTTP final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(uXMLHTTP)

public:
    explicit uXMLHTTP(QObject* parent = nullptr);
    ~uXMLHTTP() override;

    void Open_(const QString& method, const QString& address, const QString& savePath = {});
    void SetRequestHeader(const QString& name, const QString& value);
    void Send_(const QByteArray& body = {});
    void Abort_();

    bool DownOK() const { return m_downOK; }
    int ReadyState() const { return m_readyState; }
    int Status() const;
    QString StatusText() const;
    QString GetResponseHeader(const QString& name) const;
    QString GetAllResponseHeaders() const;
    QByteArray ResponseBody() const { return m_body; }
    QString ResponseText() const;

    // The Chinese description of an HTTP status code; empty for codes without one.
    static QString statusDescription(int code);
    // True while the reply is polled (a request is under way).
    bool polling() const;

signals:
    void OnDateArrived();
    void OnReadyStateChange();
    void OnDateErr(const QString& description);

private:
    QTimer* m_pollTimer = nullptr;
    void onTick();
    void releaseReply();
    void saveBody();

    HttpTransfer* m_transfer = nullptr;
    HttpAnswer m_answer;
    bool m_failed = false; // ended without a whole answer
    QByteArray m_method;
    QString m_address;
    QString m_savePath;
    QList<QByteArray> m_requestHeaders;
    QByteArray m_body;
    int m_readyState = 0;
    bool m_opened = false;
    bool m_downOK = false;
};
