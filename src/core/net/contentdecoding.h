#pragma once

#include <QByteArray>
#include <optional>

// Undoes the Content-Encoding of a response body stored in the browser cache (transfers
// are decoded by libcurl as they arrive).
namespace ContentDecoding {

// Most bytes a decoded body may grow to; a larger one is refused rather than filling memory.
inline constexpr qsizetype kMaxDecodedSize = qsizetype(512) * 1024 * 1024;

// encoding: the header's value, e.g. "gzip", "br", "deflate" or "gzip, br" (applied in
// that order by the server, so undone from the last). Empty or "identity": the bytes as
// they are. nullopt for an unknown encoding or bytes that do not decode completely.
std::optional<QByteArray> decode(const QByteArray& bytes, const QByteArray& encoding);

} // namespace ContentDecoding
