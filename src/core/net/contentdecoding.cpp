/*
 * Undoes the codings of a stored body one after another, each step taking the whole output of the
 * one before. decode() picks the decoder by name, and both decoders work through a 64 KB buffer
 * into a growing array. A failure at any step gives nullopt, so partly decoded bytes are never
 * returned.
 */
#include "core/net/contentdecoding.h"

#include <QList>
#include <brotli/decode.h>
#include <utility>
#include <zlib.h>

namespace {

// windowBits: 15 + 16 for gzip, 15 for a zlib stream, -15 for raw deflate.
std::optional<QByteArray> inflateBytes(const QByteArray& input, int windowBits)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray output;
    char buffer[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    int status = Z_OK;
    // Z_OK means there may be more to come, so the loop goes on until the stream ends or fails.
    // Input can be used up while the buffer is full; the next turn then fetches what zlib still
    // holds.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        output.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Checked after each piece, so the output passes the limit by at most one 64 KB buffer
        // before it is refused.
        if (output.size() > ContentDecoding::kMaxDecodedSize)
            status = Z_MEM_ERROR;
        // No progress with input left means the stream is cut off.
        if (status == Z_BUF_ERROR ||
            (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            status = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    // Only a stream that reached its own end mark counts; empty input fails here too.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return output;
}

std::optional<QByteArray> unbrotli(const QByteArray& input)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::nullopt;
    QByteArray output;
    size_t availableIn = size_t(input.size());
    const auto* nextIn = reinterpret_cast<const uint8_t*>(input.constData());
    uint8_t buffer[64 * 1024];
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // All input is offered at once, so a result asking for more input means the data is cut off.
    // That leaves the loop and is refused below like an error.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t availableOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut,
                                               &nextOut, nullptr);
        output.append(reinterpret_cast<const char*>(buffer),
                      qsizetype(sizeof buffer - availableOut));
        if (output.size() > ContentDecoding::kMaxDecodedSize)
            result = BROTLI_DECODER_RESULT_ERROR;
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return output;
}

} // namespace

namespace ContentDecoding {

std::optional<QByteArray> decode(const QByteArray& bytes, const QByteArray& encoding)
{
    std::optional<QByteArray> current = bytes;
    const QList<QByteArray> codings = encoding.toLower().split(',');
    // From the last coding to the first: "gzip, br" undoes br, then gzip. A failed step empties
    // current and ends the loop.
    for (auto it = codings.crbegin(); it != codings.crend() && current; ++it) {
        const QByteArray coding = it->trimmed();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding == "gzip" || coding == "x-gzip")
            current = inflateBytes(*current, 15 + 16);
        else if (coding == "deflate") {
            // Servers send both the zlib wrapping the name promises and bare deflate data.
            std::optional<QByteArray> wrapped = inflateBytes(*current, 15);
            // The raw attempt starts again from the same input, as current is replaced only here.
            current = wrapped ? std::move(wrapped) : inflateBytes(*current, -15);
        } else if (coding == "br")
            current = unbrotli(*current);
        else
            current = std::nullopt;
    }
    return current;
}

} // namespace ContentDecoding
