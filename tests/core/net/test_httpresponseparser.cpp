/*
 * Feeds canned HTTP answers straight into HttpResponseParser and ContentDecoding::StreamDecoder,
 * with no network in between. For the framing cases parse() plays the connection: it hands over
 * bytes, tells the parser at the end of the headers whether a body follows, and reports the end of
 * input. What comes out is the collected body, the status and how the answer ended. The tables in
 * the _data slots supply rows to the slot of the same name, which runs once per row. The decoding
 * cases follow the same pattern of pieces first, then a closing finish().
 */
#include "core/net/contentdecoding.h"
#include "core/net/httpresponseparser.h"
#include "support/testbodies.h"
#include "support/testenvironment.h"

namespace {

// Open is the state left when the parser is neither done nor failed even after finishAtEnd(), so
// it means an answer that was cut short.
enum class Ending { Whole, Open, Failed };

// Feeds the answer in pieces of the given size, then ends the connection in order.
struct Parsed
{
    Ending ending = Ending::Open;
    QByteArray body;
    int status = 0;
};

// A piece size of 0 would give empty parts and never move on, so callers pass at least 1.
Parsed parse(const QByteArray& answer, qsizetype piece, bool bodyExpected = true)
{
    HttpResponseParser parser;
    Parsed parsed;
    qsizetype at = 0;
    // The loop also stops at done or failed, so bytes behind a finished answer are not offered
    // again.
    while (at < answer.size() && !parser.done() && !parser.failed()) {
        const QByteArray part = answer.mid(at, piece);
        qsizetype used = 0;
        // feed() may take fewer bytes than it is given, so the rest of the part is offered again
        // from the point it reached. This matters where headers and body share one part: the body
        // bytes must wait for beginBody().
        while (used < part.size() && !parser.done() && !parser.failed()) {
            used += parser.feed(part.constData() + used, part.size() - used, &parsed.body);
            if (parser.stage() == HttpResponseParser::Stage::HeadersDone)
                parser.beginBody(bodyExpected);
        }
        at += part.size();
    }
    // A body with no length and no chunks can only become whole here, because the close is what
    // ends it. A body short of its stated length stays Open.
    if (!parser.failed() && !parser.done())
        parser.finishAtEnd();
    parsed.status = parser.status();
    parsed.ending = parser.done() ? Ending::Whole : parser.failed() ? Ending::Failed : Ending::Open;
    return parsed;
}

} // namespace

class TestHttpResponseParser : public QObject
{
    Q_OBJECT

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("ending");
        QTest::addColumn<QByteArray>("body");
        // The endings travel as int, the column type that framing() fetches and compares.
        const auto whole = int(Ending::Whole);
        const auto open = int(Ending::Open);
        const auto failed = int(Ending::Failed);
        QTest::newRow("length reached")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << whole
            << QByteArray("hello");
        // Length 2 makes "he" the whole body; "llo" must neither be added nor turn the answer into
        // a failure.
        QTest::newRow("bytes past the length dropped")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello") << whole
            << QByteArray("he");
        // Five of nine bytes came. They are still handed out, so a caller has to look at the
        // ending, not at the body, to know that it is short.
        QTest::newRow("length not reached")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << open
            << QByteArray("hello");
        QTest::newRow("until the close")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << whole << QByteArray("hello");
        QTest::newRow("LF line ends")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 1\n\nx") << whole << QByteArray("x");
        // Sizes are hexadecimal and end at the semicolon: "3;x=1" gives 3 bytes and "A" gives 10,
        // so the body has 13. The trailer "T: v" must not show up in it.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n")
            << whole << QByteArray("abc0123456789");
        // The chunk itself is complete, but without the zero-size chunk the body has no proven
        // end, hence Open.
        QTest::newRow("chunked without the last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n")
            << open << QByteArray("abc");
        // After the two announced bytes a line end is due, but "c" comes. The parser fails, while
        // "ab", already handed out, stays in the body.
        QTest::newRow("chunk longer than its size")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n")
            << failed << QByteArray("ab");
        QTest::newRow("chunk size not hexadecimal")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << failed
            << QByteArray();
        // Going by the length of 1 would give the body "2", which is really a chunk size line.
        QTest::newRow("chunked wins over a length")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "2\r\nok\r\n0\r\n\r\n")
            << whole << QByteArray("ok");
        // With two different lengths the end of the body is undecidable, so the answer fails
        // before a body byte is handed out.
        QTest::newRow("lengths that disagree")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd")
            << failed << QByteArray();
        QTest::newRow("same length twice")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc")
            << whole << QByteArray("abc");
        QTest::newRow("length not a number")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\nabc") << failed
            << QByteArray();
        QTest::newRow("interim answer first")
            << QByteArray(
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << whole << QByteArray("ok");
        QTest::newRow("no status line") << QByteArray("%PDF-1.4\nbody\n") << failed << QByteArray();
        QTest::newRow("nothing at all") << QByteArray() << open << QByteArray();
        QTest::newRow("headers cut off")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Len") << open << QByteArray();
        // The header line runs to 70003 characters with no end. Failed instead of Open shows that
        // the parser caps the line length and does not buffer without limit.
        QTest::newRow("endless header line")
            << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(70000, 'x') << failed
            << QByteArray();
    }

    void framing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, ending);
        QFETCH(QByteArray, body);
        // Whole at once and byte by byte give the same.
        for (const qsizetype piece : {answer.size() + 1, qsizetype(1), qsizetype(7)}) {
            // The first piece size is one more than the answer, so it stays above zero even for
            // the empty row. Size 7 adds cuts at uneven places, inside lines and between CR and
            // LF.
            const Parsed parsed = parse(answer, piece);
            QCOMPARE(int(parsed.ending), ending);
            QCOMPARE(parsed.body, body);
        }
    }

    void headers_foldedRepeatedAndCaseless()
    {
        HttpResponseParser parser;
        const QByteArray head("HTTP/1.1 404 Not Found\r\nX-A: one\r\n two\r\nset-cookie: a=1\r\n"
                              "Set-Cookie: b=2\r\nno colon here\r\n\r\n");
        QByteArray body;
        // One call is enough: the head ends with the empty line, which brings the parser to
        // HeadersDone.
        parser.feed(head.constData(), head.size(), &body);
        QCOMPARE(parser.stage(), HttpResponseParser::Stage::HeadersDone);
        QCOMPARE(parser.status(), 404);
        QCOMPARE(parser.reason(), QByteArray("Not Found"));
        // The line starting with a space continues the value above it, joined by a single space.
        QCOMPARE(parser.header("x-a"), QByteArray("one two"));
        // Values of a repeated field are joined with a comma in order of arrival, whatever the
        // case of the names.
        QCOMPARE(parser.header("SET-COOKIE"), QByteArray("a=1, b=2"));
        QCOMPARE(parser.headers().size(), 3);
        parser.beginBody(false); // a HEAD answer, or 204 / 304
        QVERIFY(parser.done());
    }

    void decoding_wholeOrBroken_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        // 13 bytes times 2000 gives 26000, so the identity row passes through the decoder in 26
        // pieces.
        const QByteArray text = QByteArray("decoded text ").repeated(2000);
        const QByteArray gz = gzipped(text);
        const QByteArray zlib = qCompress(text).mid(4); // zlib stream without Qt's length prefix
        QTest::newRow("gzip") << QByteArray("gzip") << gz << true;
        // The first half is valid gzip as far as it goes; what is wrong is the missing end.
        QTest::newRow("gzip cut off") << QByteArray("gzip") << gz.left(gz.size() / 2) << false;
        QTest::newRow("not gzip at all") << QByteArray("gzip") << text << false;
        QTest::newRow("gzip then bytes of nothing") << QByteArray("x-gzip") << gz + "junk" << false;
        // Members placed one after another are valid gzip, so the decoder has to go on after the
        // first one ends.
        QTest::newRow("two gzip members") << QByteArray("gzip") << gz + gz << true;
        QTest::newRow("deflate with its zlib wrapping") << QByteArray("deflate") << zlib << true;
        QTest::newRow("identity") << QByteArray("identity") << text << true;
        // An unknown coding must be reported, not passed through as if the bytes were plain.
        QTest::newRow("unknown coding") << QByteArray("compress") << text << false;
    }

    void decoding_wholeOrBroken()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        ContentDecoding::StreamDecoder decoder(coding);
        QByteArray out;
        bool ok = true;
        for (qsizetype at = 0; at < bytes.size() && ok; at += 1000)
            ok = decoder.decode(bytes.mid(at, 1000), &out);
        // finish() is what can tell a stream that ended from one that merely stopped. After a
        // decode error it is skipped.
        ok = ok && decoder.finish();
        QCOMPARE(ok, whole);
        if (whole)
            QVERIFY(out.startsWith("decoded text "));
    }
};

// Q_OBJECT is used in a source file here, so the moc output has to be included below the class.
ZIYUAN_CORE_TEST_MAIN(TestHttpResponseParser)
#include "test_httpresponseparser.moc"
