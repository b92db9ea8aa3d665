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
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        output.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (output.size() > ContentDecoding::kMaxDecodedSize)
            status = Z_MEM_ERROR;
        // No progress with input left means the stream is cut off.
        if (status == Z_BUF_ERROR ||
            (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            status = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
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
    for (auto it = codings.crbegin(); it != codings.crend() && current; ++it) {
        const QByteArray coding = it->trimmed();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding == "gzip" || coding == "x-gzip")
            current = inflateBytes(*current, 15 + 16);
        else if (coding == "deflate") {
            // Servers send both the zlib wrapping the name promises and bare deflate data.
            std::optional<QByteArray> wrapped = inflateBytes(*current, 15);
            current = wrapped ? std::move(wrapped) : inflateBytes(*current, -15);
        } else if (coding == "br")
            current = unbrotli(*current);
        else
            current = std::nullopt;
    }
    return current;
}

} // namespace ContentDecoding

namespace ContentDecoding {

// One coding undone piece by piece.
class StreamDecoder::Stage
{
public:
    virtual ~Stage() = default;
    virtual bool decode(QByteArrayView input, QByteArray* output) = 0;
    virtual bool finish() = 0;
};

namespace {

constexpr size_t kOutputPiece = 64 * 1024;

class InflateStage final : public StreamDecoder::Stage
{
public:
    // gzip: a gzip stream (members may follow each other); otherwise "deflate", which
    // servers send both zlib-wrapped and bare.
    explicit InflateStage(bool gzip) : m_gzip(gzip) {}
    ~InflateStage() override
    {
        if (m_started)
            inflateEnd(&m_stream);
    }

    bool decode(QByteArrayView input, QByteArray* output) override
    {
        if (m_failed)
            return false;
        if (!m_started) {
            // The wrapping of "deflate" shows in its first two bytes.
            m_head.append(input.data(), input.size());
            if (!m_gzip && m_head.size() < 2)
                return true;
            if (!start())
                return fail();
            const QByteArray head = std::exchange(m_head, {});
            return run(head, output);
        }
        return run(input, output);
    }

    bool finish() override
    {
        if (m_failed)
            return false;
        if (!m_started) // an empty body is a whole (empty) stream only when nothing came
            return m_head.isEmpty();
        return m_ended;
    }

private:
    bool fail()
    {
        m_failed = true;
        return false;
    }

    bool start()
    {
        int windowBits = 15 + 16;
        if (!m_gzip) {
            const auto b0 = quint8(m_head.at(0));
            const auto b1 = quint8(m_head.at(1));
            const bool zlibHeader = (b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        m_started = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_started;
    }

    bool run(QByteArrayView input, QByteArray* output)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = uInt(input.size());
        bool outputFull = false;
        while (m_stream.avail_in > 0 || outputFull) {
            if (m_ended) {
                if (m_stream.avail_in == 0)
                    break;
                // More after the end: another gzip member, or bytes that belong to nothing.
                if (!m_gzip || inflateReset(&m_stream) != Z_OK)
                    return fail();
                m_ended = false;
            }
            char buffer[kOutputPiece];
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            output->append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
            outputFull = m_stream.avail_out == 0;
            if (status == Z_STREAM_END)
                m_ended = true;
            else if (status == Z_BUF_ERROR && !outputFull)
                break; // nothing more can be done with what has come
            else if (status != Z_OK && status != Z_BUF_ERROR)
                return fail();
        }
        return true;
    }

    z_stream m_stream{};
    QByteArray m_head;
    bool m_gzip;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
};

class BrotliStage final : public StreamDecoder::Stage
{
public:
    BrotliStage() : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliStage() override
    {
        if (m_state)
            BrotliDecoderDestroyInstance(m_state);
    }

    bool decode(QByteArrayView input, QByteArray* output) override
    {
        if (!m_state || m_failed)
            return false;
        size_t availableIn = size_t(input.size());
        const auto* nextIn = reinterpret_cast<const uint8_t*>(input.data());
        while (availableIn > 0 || m_result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            if (m_result == BROTLI_DECODER_RESULT_SUCCESS) { // bytes after the end
                m_failed = true;
                return false;
            }
            uint8_t buffer[kOutputPiece];
            size_t availableOut = sizeof buffer;
            uint8_t* nextOut = buffer;
            m_result = BrotliDecoderDecompressStream(m_state, &availableIn, &nextIn, &availableOut,
                                                     &nextOut, nullptr);
            output->append(reinterpret_cast<const char*>(buffer),
                           qsizetype(sizeof buffer - availableOut));
            if (m_result == BROTLI_DECODER_RESULT_ERROR) {
                m_failed = true;
                return false;
            }
            if (m_result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                break;
        }
        return true;
    }

    bool finish() override { return !m_failed && m_result == BROTLI_DECODER_RESULT_SUCCESS; }

private:
    BrotliDecoderState* m_state;
    BrotliDecoderResult m_result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    bool m_failed = false;
};

} // namespace

StreamDecoder::StreamDecoder(const QByteArray& encoding)
{
    const QList<QByteArray> codings = encoding.toLower().split(',');
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding == "gzip" || coding == "x-gzip")
            m_stages.push_back(std::make_unique<InflateStage>(true));
        else if (coding == "deflate")
            m_stages.push_back(std::make_unique<InflateStage>(false));
        else if (coding == "br")
            m_stages.push_back(std::make_unique<BrotliStage>());
        else
            m_valid = false;
    }
}

StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::decode(QByteArrayView input, QByteArray* output)
{
    if (!m_valid)
        return false;
    if (m_stages.empty()) {
        output->append(input.data(), input.size());
        return true;
    }
    QByteArray current(input.data(), input.size());
    for (size_t i = 0; i < m_stages.size(); ++i) {
        QByteArray next;
        if (!m_stages[i]->decode(current, i + 1 == m_stages.size() ? output : &next)) {
            m_valid = false;
            return false;
        }
        current = std::move(next);
    }
    return true;
}

bool StreamDecoder::finish()
{
    if (!m_valid)
        return false;
    for (const auto& stage : m_stages) {
        if (!stage->finish())
            return false;
    }
    return true;
}

} // namespace ContentDecoding
