/*
 * Gives its user one asynchronous byte pipe in two forms: plain TCP over non-blocking system
 * sockets, and TLS over QSslSocket. After open(), a stream emits connected() once bytes can flow,
 * or records an ending and emits readable(). That signal therefore stands for data or an ending,
 * and an empty read alone does not mean the stream is over: ending() tells the two apart. In the
 * plain form connectNext(), onWritable() and dropSocket() share the descriptor, its two notifiers
 * and m_connecting, and work through the host's addresses until one accepts.
 */
#include "core/net/bytestream.h"

#include <QHostInfo>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// One read hands back at most this much, so a fast sender cannot hold the thread (and the
// piece stays small enough to come from the heap instead of fresh pages).
constexpr qint64 kMaxReadBytes = 64 * 1024;
// What the TLS socket may hold unread before it stops taking bytes from the network.
constexpr qint64 kTlsBufferBytes = 512 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

void ByteStream::end(Ending ending, const QString& why)
{
    // The first ending wins. A TLS failure can be followed by a disconnect, which must not replace
    // the real reason with a clean close.
    if (m_ending != Ending::None)
        return;
    m_ending = ending;
    m_errorString = why;
}

ByteStream* ByteStream::create(bool tls, const QNetworkProxy& proxy, QObject* parent)
{
    if (tls)
        return new TlsStream(proxy, parent);
    return new PlainStream(parent);
}

// ---- PlainStream ----

PlainStream::PlainStream(QObject* parent) : ByteStream(parent)
{
}

PlainStream::~PlainStream()
{
    close();
}

void PlainStream::open(const QString& host, quint16 port)
{
    m_port = port;
    // A host that is already an IP address needs no lookup and becomes the only candidate.
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        m_addresses = {literal};
        // Reported from the event loop like every other outcome.
        QTimer::singleShot(0, this, &PlainStream::connectNext);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        // The lookup is over, so close() must no longer try to abort it.
        m_lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            end(Ending::NotFound, info.errorString());
            emit readable();
            return;
        }
        m_addresses = info.addresses();
        connectNext();
    });
}

// Tries the remaining addresses in order, each taken off the list first so that it is tried once.
// With two addresses, a refusal of the first brings onWritable() back here, and the second is
// tried on a new socket.
void PlainStream::connectNext()
{
    dropSocket();
    while (!m_addresses.isEmpty()) {
        const QHostAddress address = m_addresses.takeFirst();
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(m_port);
            in4->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(m_port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            in6->sin6_scope_id = address.scopeId().toUInt();
            length = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_lastConnectError = errno;
            continue;
        }
        m_readNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        // Reading stays off until the connection is made, since an unconnected socket can already
        // report itself readable.
        m_readNotifier->setEnabled(false);
        connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { emit readable(); });
        m_writeNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, &PlainStream::onWritable);
        m_connecting = true;
        // A non-blocking connect normally returns EINPROGRESS. An immediate success takes the same
        // path, because the new socket is writable at once and onWritable() completes both.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 ||
            errno == EINPROGRESS)
            return; // the write notifier tells when the connection is made
        m_lastConnectError = errno;
        dropSocket();
    }
    // Out of addresses: the last error decides the ending. When it is still 0, because no address
    // was of a usable family, the text is that of EHOSTUNREACH.
    end(m_lastConnectError == ECONNREFUSED ? Ending::Refused : Ending::Failed,
        errnoText(m_lastConnectError ? m_lastConnectError : EHOSTUNREACH));
    emit readable();
}

void PlainStream::onWritable()
{
    if (m_connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the connection attempt is over; SO_ERROR tells whether it
        // succeeded.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            m_lastConnectError = error;
            connectNext();
            return;
        }
        m_connecting = false;
        // Applies what was asked for during connecting: the wanted reading state, and bytes that
        // write() has queued.
        m_readNotifier->setEnabled(m_reading);
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
        emit connected();
        return;
    }
    while (!m_pending.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the process.
        const ssize_t sent =
            ::send(m_fd, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            // Saved first, because closing the socket may change errno.
            const int error = errno;
            dropSocket();
            end(error == ECONNRESET || error == EPIPE ? Ending::Reset : Ending::Failed,
                errnoText(error));
            emit readable();
            return;
        }
        // A send may take only part: if 40 of 100 bytes went out, the other 60 stay for the next
        // round.
        m_pending.remove(0, qsizetype(sent));
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void PlainStream::write(const QByteArray& bytes)
{
    // Bytes written before the connection exists wait here; later ones are appended too, so the
    // order is kept.
    m_pending += bytes;
    if (m_fd >= 0 && !m_connecting)
        onWritable();
}

QByteArray PlainStream::read(qint64 max)
{
    if (m_fd < 0 || m_connecting || max <= 0)
        return {};
    // A request for 1 MiB gets a 64 KiB buffer, cut down below to what arrived. What is left keeps
    // the read notifier firing while reading is on.
    QByteArray buffer(qsizetype(qMin(max, kMaxReadBytes)), Qt::Uninitialized);
    const ssize_t got = ::recv(m_fd, buffer.data(), size_t(buffer.size()), 0);
    if (got > 0) {
        buffer.resize(qsizetype(got));
        return buffer;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return {};
    // A result of 0 is the peer's orderly close and sets no errno.
    const int error = got == 0 ? 0 : errno;
    dropSocket();
    if (got == 0)
        end(Ending::Clean, QStringLiteral("closed by the peer"));
    else
        end(error == ECONNRESET ? Ending::Reset : Ending::Failed, errnoText(error));
    return {};
}

void PlainStream::setReading(bool on)
{
    // Remembered even while connecting; onWritable() applies it once the connection is made.
    m_reading = on;
    if (m_readNotifier && !m_connecting)
        m_readNotifier->setEnabled(on);
}

bool PlainStream::reusable() const
{
    if (m_fd < 0 || m_connecting || ending() != Ending::None)
        return false;
    char byte = 0;
    // Peeks without consuming. Only "would block" means open and silent; 0 means the peer has
    // closed, and a waiting byte belongs to no request, so both rule out reuse.
    const ssize_t got = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void PlainStream::dropSocket()
{
    // The notifiers go before the descriptor is closed, so that they never watch a number the
    // system may hand out again.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_connecting = false;
}

void PlainStream::close()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    // With no addresses left, no further connection attempt can start. Closing this way records no
    // ending and emits nothing.
    m_addresses.clear();
    dropSocket();
}

// ---- TlsStream ----

TlsStream::TlsStream(const QNetworkProxy& proxy, QObject* parent)
    : ByteStream(parent), m_socket(new QSslSocket(this))
{
    m_socket->setProxy(proxy);
    // Once this much is unread the socket stops taking more, so a slow reader slows the sender
    // down.
    m_socket->setReadBufferSize(kTlsBufferBytes);
    // Reported only after the TLS handshake, not when the TCP connection is made.
    connect(m_socket, &QSslSocket::encrypted, this, &TlsStream::connected);
    connect(m_socket, &QSslSocket::readyRead, this, [this] {
        if (m_reading)
            emit readable();
    });
    // An ending is announced even while reading is held, unlike data.
    connect(m_socket, &QSslSocket::disconnected, this, [this] {
        end(Ending::Clean, QStringLiteral("closed by the peer"));
        emit readable();
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        switch (e) {
        // The peer closing the connection arrives as an error here but counts as a clean ending,
        // as in the plain stream.
        case QAbstractSocket::RemoteHostClosedError:
            end(Ending::Clean, m_socket->errorString());
            break;
        case QAbstractSocket::HostNotFoundError:
            end(Ending::NotFound, m_socket->errorString());
            break;
        case QAbstractSocket::ConnectionRefusedError:
            end(Ending::Refused, m_socket->errorString());
            break;
        default:
            end(Ending::Failed, m_socket->errorString());
            break;
        }
        emit readable();
    });
}

TlsStream::~TlsStream()
{
    close();
}

void TlsStream::open(const QString& host, quint16 port)
{
    m_socket->connectToHostEncrypted(host, port);
}

void TlsStream::write(const QByteArray& bytes)
{
    m_socket->write(bytes);
}

QByteArray TlsStream::read(qint64 max)
{
    return m_socket->read(qMin(max, kMaxReadBytes));
}

void TlsStream::setReading(bool on)
{
    // Only a change from held to reading counts. The socket signals new arrivals only, so without
    // the extra readable() below, data that came in meanwhile could wait forever.
    const bool resumed = on && !m_reading;
    m_reading = on;
    // What waited in the socket while reading was held is handed on now.
    if (resumed && (m_socket->bytesAvailable() > 0 || ending() != Ending::None))
        QTimer::singleShot(0, this, [this] { emit readable(); });
}

bool TlsStream::reusable() const
{
    // Unread decrypted bytes rule out reuse, since they would be taken for the start of the next
    // answer.
    return ending() == Ending::None && m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->isEncrypted() && m_socket->bytesAvailable() == 0;
}

void TlsStream::close()
{
    // Disconnected first, because abort() can emit signals that would otherwise record an ending
    // and emit readable() during a deliberate close or destruction.
    m_socket->disconnect(this);
    m_socket->abort();
}
