/*
 * Checks how a file extension is derived from a Content-Type header value. One data table feeds a
 * single comparison, and each row name states the rule it pins down. The rows show two ways to a
 * result: a lookup that maps known types to their usual extension, and a filter that takes the
 * leading letters and digits of the subtype when they are short enough.
 */
#include "core/files/contenttype.h"
#include "support/testenvironment.h"

class TestContentType : public QObject
{
    Q_OBJECT

private slots:
    void extension_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        // The type is compared without regard to letter case, and tiff is mapped to the
        // three-letter tif, not passed through.
        QTest::newRow("case and table row") << "Image/TIFF"
                                            << "tif";
        QTest::newRow("octet-stream names nothing") << "application/octet-stream"
                                                    << "";
        QTest::newRow("filter stops at dash") << "application/x-rar"
                                              << "x";
        QTest::newRow("no slash: the type itself") << "text"
                                                   << "text";
        QTest::newRow("empty") << ""
                               << "";
        // The filter stops at the semicolon, which leaves html.
        QTest::newRow("charset passes the filter") << "text/html;charset=utf-8"
                                                   << "html";
        // Cut at the semicolon, msword still has six letters, one more than the filter lets
        // through, so the parameter costs this type its extension.
        QTest::newRow("long word with parameter") << "application/msword; charset=x"
                                                  << "";
        QTest::newRow("first row wins for powerpoint") << "application/vnd.ms-powerpoint"
                                                       << "ppt";
        // The filter would stop at the dash after a very long word, so docx can only come from the
        // lookup.
        QTest::newRow("long office subtype")
            << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
            << "docx";
        QTest::newRow("slideshow") << "application/vnd.openxmlformats-officedocument."
                                      "presentationml.slideshow"
                                   << "ppsx";
        // The digit matters to the lookup: mpeg4 gives mp4, while the g3fax row shows a digit
        // passing the filter.
        QTest::newRow("digits kept: mpeg4") << "video/mpeg4"
                                            << "mp4";
        QTest::newRow("digits kept: g3fax") << "image/g3fax"
                                            << "g3fax";
        QTest::newRow("text plain") << "text/plain"
                                    << "txt";
        QTest::newRow("text passes subtype") << "text/css"
                                             << "css";
        // By the filter alone x-mpegurl would end at its dash as x, so mpeg shows that the lookup
        // comes first.
        QTest::newRow("audio playlist") << "audio/x-mpegurl"
                                        << "mpeg";
        QTest::newRow("web archive") << "message/rfc822"
                                     << "mht";
        QTest::newRow("works") << "application/vnd.ms-works"
                               << "wps";
        QTest::newRow("excel alias") << "application/x-excel"
                                     << "xls";
        QTest::newRow("star subtype") << "application/*"
                                      << "";
        QTest::newRow("empty subtype of known type") << "image/"
                                                     << "";
        QTest::newRow("unknown type passes subtype") << "model/vrml"
                                                     << "vrml";
        // The plus sign ends the filter like a dash does, which here leaves the right extension,
        // svg.
        QTest::newRow("unlisted subtype of known type") << "image/svg+xml"
                                                        << "svg";
        // Spaces are removed within words too, so this reads as application/pdf.
        QTest::newRow("spaces inside") << " application / p d f "
                                       << "pdf";
        // With more than one slash there is no clear subtype, and the part before the first slash
        // is used, much as for a value with no slash.
        QTest::newRow("two slashes: the type") << "a/b/c"
                                               << "a";
        // Five characters still pass, as in g3fax. A longer word is dropped whole, not cut to
        // length.
        QTest::newRow("six letters are too many") << "foo/abcdef"
                                                  << "";
        QTest::newRow("dots never pass") << "foo/..hidden"
                                         << "";
    }

    void extension()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        QCOMPARE(extensionFromContentType(contentType), expected);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestContentType)
#include "test_contenttype.moc"
