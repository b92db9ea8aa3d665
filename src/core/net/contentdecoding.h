#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>
#include <vector>

// Undoes the Content-Encoding of a stored response body.
namespace ContentDecoding {

// Most bytes a decoded body may grow to; a larger one is refused rather than filling memory.
inline constexpr qsizetype kMaxDecodedSize = qsizetype(512) * 1024 * 1024;

// encoding: the header's value, e.g. "gzip", "br", "deflate" or "gzip, br" (applied in
// that order by the server, so undone from the last). Empty or "identity": the bytes as
// they are. nullopt for an unknown encoding or bytes that do not decode completely.
std::optional<QByteArray> decode(const QByteArray& bytes, const QByteArray& encoding);

// Undoes a Content-Encoding piece by piece while a body arrives, so a body of any size is
// decoded with little memory, and says whether the coded stream really came to its end.
class StreamDecoder final
{
public:
    // encoding as for decode(). An unknown coding makes the decoder invalid.
    explicit StreamDecoder(const QByteArray& encoding);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    bool isValid() const { return m_valid; }
    // No coding at all: the bytes pass unchanged.
    bool isIdentity() const { return m_stages.empty(); }
    // Appends what the bytes decode to; false once the bytes cannot be decoded.
    bool decode(QByteArrayView input, QByteArray* output);
    // True when every coding ended properly (a cut-off stream is not whole).
    bool finish();

    class Stage;

private:
    std::vector<std::unique_ptr<Stage>> m_stages; // in the order they are undone
    bool m_valid = true;
};

} // namespace ContentDecoding
