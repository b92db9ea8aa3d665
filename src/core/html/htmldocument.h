#pragma once

#include <QList>
#include <QString>
#include <memory>

struct HtmlDocumentData;

// One element of a parsed page. A light handle: copies share the document, which stays
// alive as long as any of its elements does. A default-constructed element is "nothing".
class HtmlElement final
{
public:
    HtmlElement() = default;

    bool isNull() const { return !m_doc; }
    explicit operator bool() const { return !isNull(); }

    // Upper-case tag name, as browsers give it for HTML elements ("DIV", "A").
    QString tagName() const;
    // Lower-case tag name as it is matched by getElementsByTagName.
    QString localName() const;
    QString className() const { return attribute(QStringLiteral("class")); }
    QString id() const { return attribute(QStringLiteral("id")); }
    QString title() const { return attribute(QStringLiteral("title")); }
    // The attribute's value (names compare without regard to case); empty when absent.
    QString attribute(const QString& name) const;
    bool hasAttribute(const QString& name) const;
    // The rendered-like text: whitespace collapsed, block elements and <br> give line breaks.
    QString innerText() const;
    // The element's markup as a browser serializes it: character references decoded, then
    // "&", U+00A0, "<" and ">" of text written as "&amp;", "&nbsp;", "&lt;", "&gt;",
    // attribute values in double quotes, implied end tags written out. A saved page and the
    // same page live in the browser give the same text.
    QString outerHTML() const;
    // Whether outerHTML holds the text once every space is removed, then every "&nbsp;"
    // (any case), then every tab, NUL, CR and LF: layout-free matching of page markup.
    bool outerHTMLContainsIgnoringLayout(const QString& text) const;
    // An anchor's address resolved against the page address (and a <base href>); empty
    // when the element has no href attribute.
    QString href() const;

    // Descendant elements with the tag (case-insensitive; "*" for all), in document order.
    QList<HtmlElement> getElementsByTagName(const QString& tag) const;
    QList<HtmlElement> children() const;
    HtmlElement parentElement() const;

    // 0-based position among all elements of the document with the same tag, in document
    // order: together with the tag it finds the same element in the live page.
    int indexInTag() const;

    bool operator==(const HtmlElement& other) const
    {
        return m_doc == other.m_doc && m_index == other.m_index;
    }

private:
    friend class HtmlDocument;
    friend struct HtmlDocumentData;
    HtmlElement(std::shared_ptr<const HtmlDocumentData> doc, int index)
        : m_doc(std::move(doc)), m_index(index)
    {
    }

    std::shared_ptr<const HtmlDocumentData> m_doc;
    int m_index = -1;
};

// A snapshot of a page: its markup parsed into an element tree (any markup is accepted,
// however broken, large or deep: elements nested deeper than a browser's tree goes are
// left out, their text kept). Copies share the same tree. A default-constructed document
// is "no document".
class HtmlDocument final
{
public:
    HtmlDocument() = default;
    static HtmlDocument parse(const QString& html, const QString& pageUrl = QString());

    bool isNull() const { return !m_data; }
    explicit operator bool() const { return !isNull(); }

    QString URL() const;
    // Cookie text of the page ("name=value; ..."), as the browser gives it to the caller.
    QString cookie() const;
    void setCookie(const QString& cookie);

    HtmlElement documentElement() const;
    QList<HtmlElement> getElementsByTagName(const QString& tag) const;
    HtmlElement getElementById(const QString& id) const;
    // The complete markup the document was parsed from.
    QString markup() const;
    // Whether the document element's outerHTML holds the ASCII text, ignoring the case of
    // ASCII letters.
    bool markupContains(QLatin1StringView asciiText) const;

private:
    std::shared_ptr<HtmlDocumentData> m_data;
};
