/*
 * Turns a page's markup into a flat element list that answers DOM-like queries.
 * HtmlDocument::parse limits the nesting and runs gumbo; index() then numbers the elements in
 * document order, serialize() writes browser-style markup and records each element's byte range,
 * and findBase() settles the address that links resolve against. index() has to run first, because
 * the other two read its lists. An HtmlElement is shared document data plus an index, so subtree
 * queries become index ranges and outerHTML a slice of the serialization. innerText walks the
 * gumbo tree afresh on each call.
 */
#include "core/html/htmldocument.h"

#include "core/html/nestinglimit.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <gumbo.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One entry of the flat element list. Since the list is in document order, the descendants of
// element i are exactly the indexes i + 1 to subtreeEnd. If a holds b and d, and b holds c, then
// a, b, c, d are 0, 1, 2, 3 and b has subtreeEnd 2.
struct ElementInfo
{
    // Belongs to the gumbo output, so it is valid only as long as the HtmlDocumentData around it.
    const GumboNode* node = nullptr;
    // Stays -1 for the root alone.
    int parent = -1;
    int subtreeEnd = 0; // index of the last descendant (itself when it has none)
    // Row in byTag: the gumbo tag value for a known tag, a number above GUMBO_TAG_UNKNOWN for a
    // name gumbo has no value for.
    int tagSlot = 0;
    // Zero-based position among the elements of the same slot, counted over the whole document.
    int indexInTag = 0;
    qint64 start = -1; // byte range of the element's markup in the serialization
    qint64 end = -1;
};

// The node must be an element or a template; for other node types the union holds different data.
const GumboElement& elementOf(const GumboNode* node)
{
    return node->v.element; // elements and templates share the same layout
}

// Gumbo gives templates a node type of their own, so a test for GUMBO_NODE_ELEMENT alone would
// lose them and shift the element numbering.
bool isElementNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Elements that serialize() finishes right after the start tag, with no children and no end tag.
// It asks this only for the HTML namespace.
bool isVoidTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Elements whose text the serializer writes without references.
bool isRawTextTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

// Runs of pure white space have their own node type; leaving them out would glue words together
// across inline elements.
bool isTextNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
           node->type == GUMBO_NODE_CDATA;
}

// Changes only A to Z, so the UTF-8 bytes of other letters pass through untouched and the locale
// plays no part.
std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// How an element takes part in innerText.
enum class TextRole : unsigned char { Inline, Block, Paragraph, Hidden, Preformatted, Cell, Break };

// Table from tag value to role, built once on first use. A tag that is not named below, unknown
// ones included, stays Inline.
const std::array<TextRole, GUMBO_TAG_LAST + 1>& textRoles()
{
    static const auto roles = [] {
        std::array<TextRole, GUMBO_TAG_LAST + 1> r{};
        r.fill(TextRole::Inline);
        for (GumboTag tag :
             {GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE,
              GUMBO_TAG_CENTER,     GUMBO_TAG_DD,      GUMBO_TAG_DETAILS, GUMBO_TAG_DIR,
              GUMBO_TAG_DIV,        GUMBO_TAG_DL,      GUMBO_TAG_DT,      GUMBO_TAG_FIELDSET,
              GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,
              GUMBO_TAG_H1,         GUMBO_TAG_H2,      GUMBO_TAG_H3,      GUMBO_TAG_H4,
              GUMBO_TAG_H5,         GUMBO_TAG_H6,      GUMBO_TAG_HEADER,  GUMBO_TAG_HGROUP,
              GUMBO_TAG_HR,         GUMBO_TAG_LEGEND,  GUMBO_TAG_LI,      GUMBO_TAG_MAIN,
              GUMBO_TAG_MENU,       GUMBO_TAG_NAV,     GUMBO_TAG_OL,      GUMBO_TAG_SECTION,
              GUMBO_TAG_SUMMARY,    GUMBO_TAG_TABLE,   GUMBO_TAG_CAPTION, GUMBO_TAG_TR,
              GUMBO_TAG_UL,         GUMBO_TAG_BODY,    GUMBO_TAG_HTML})
            r[tag] = TextRole::Block;
        r[GUMBO_TAG_P] = TextRole::Paragraph;
        for (GumboTag tag : {GUMBO_TAG_HEAD, GUMBO_TAG_TITLE, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE,
                             GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_META, GUMBO_TAG_LINK,
                             GUMBO_TAG_IFRAME, GUMBO_TAG_OBJECT, GUMBO_TAG_SELECT,
                             GUMBO_TAG_DATALIST, GUMBO_TAG_NOFRAMES})
            r[tag] = TextRole::Hidden;
        for (GumboTag tag : {GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_TEXTAREA,
                             GUMBO_TAG_PLAINTEXT, GUMBO_TAG_XMP})
            r[tag] = TextRole::Preformatted;
        r[GUMBO_TAG_TD] = TextRole::Cell;
        r[GUMBO_TAG_TH] = TextRole::Cell;
        r[GUMBO_TAG_BR] = TextRole::Break;
        return r;
    }();
    return roles;
}

TextRole textRoleOf(const GumboNode* node)
{
    const GumboTag tag = elementOf(node).tag;
    return tag <= GUMBO_TAG_LAST ? textRoles()[tag] : TextRole::Inline;
}

// Collects text the way a browser lays it out: runs of white space become one space,
// blocks ask for line breaks that merge with their neighbours and vanish at both ends.
class InnerTextBuilder final
{
public:
    // White space is only noted here; flush() writes it when the next visible character arrives,
    // so trailing white space vanishes and "a", space, line feed, "b" gives "a b". U+00A0 is not
    // in the list and is kept as a character. Preformatted text skips the test and keeps its white
    // space as it is.
    void text(const char* data, size_t length, bool preformatted)
    {
        const QString chunk = QString::fromUtf8(data, qsizetype(length));
        for (const QChar c : chunk) {
            if (!preformatted &&
                (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')) {
                m_pendingSpace = true;
                continue;
            }
            flush();
            m_out.append(c);
        }
    }
    // Requests that meet are merged by taking the larger count: the end of a paragraph (2)
    // followed by the start of a div (1) gives two line feeds, not three. The pending space goes,
    // since white space at the edge of a block does not show.
    void requireBreaks(int count)
    {
        m_pendingBreaks = std::max(m_pendingBreaks, count);
        m_pendingSpace = false;
    }
    // An explicit break is written at once instead of staying pending. It therefore survives at
    // both ends of the text, and two in a row give two line feeds. Breaks still owed by a block go
    // out before it, unless the output is empty.
    void lineBreak()
    {
        if (m_pendingBreaks > 0 && !m_out.isEmpty())
            m_out.append(QString(m_pendingBreaks, u'\n'));
        m_pendingBreaks = 0;
        m_pendingSpace = false;
        m_pendingTab = false;
        m_out.append(u'\n');
    }
    void tab() { m_pendingTab = true; }
    QString result() const { return m_out; }

private:
    // Writes at most one kind of pending separator, with line breaks before a tab and a tab before
    // a space, then forgets all three. Nothing is written at the start of the output, no tab or
    // space follows a line feed, and no space follows a tab.
    void flush()
    {
        if (m_pendingBreaks > 0 && !m_out.isEmpty()) {
            m_out.append(QString(m_pendingBreaks, u'\n'));
        } else if (m_pendingTab && !m_out.isEmpty() && !m_out.endsWith(u'\n')) {
            m_out.append(u'\t');
        } else if (m_pendingSpace && !m_out.isEmpty() && !m_out.endsWith(u'\n') &&
                   !m_out.endsWith(u'\t')) {
            m_out.append(u' ');
        }
        m_pendingBreaks = 0;
        m_pendingSpace = false;
        m_pendingTab = false;
    }

    QString m_out;
    int m_pendingBreaks = 0;
    bool m_pendingSpace = false;
    bool m_pendingTab = false;
};

} // namespace

// What one parsed page owns. The document and its elements hold it through shared pointers, so an
// element that outlives its HtmlDocument keeps the gumbo tree alive.
struct HtmlDocumentData
{
    QByteArray source;     // the markup as given
    QByteArray parsed;     // what the parser reads (nesting limited); gumbo points into it
    QByteArray serialized; // the document element as a browser serializes it
    QString url;
    QString cookie;
    QUrl base;
    GumboOutput* output = nullptr;
    // Index 0 is the root; the position in this list is the index an HtmlElement carries.
    std::vector<ElementInfo> elements;
    std::vector<std::vector<int>> byTag; // tag slot -> element indexes in document order
    // Lower-case names without a gumbo tag value, each with its own row of byTag. The row at
    // GUMBO_TAG_UNKNOWN itself stays empty.
    std::unordered_map<std::string, int> unknownTagSlots;

    HtmlDocumentData() = default;
    // A copy would hold the same output pointer and destroy the tree twice.
    HtmlDocumentData(const HtmlDocumentData&) = delete;
    HtmlDocumentData& operator=(const HtmlDocumentData&) = delete;
    // parse() changes only max_errors in its copy of the default options, so the default options
    // still name the right deallocator here.
    ~HtmlDocumentData()
    {
        if (output)
            gumbo_destroy_output(&kGumboDefaultOptions, output);
    }

    static HtmlElement make(const std::shared_ptr<const HtmlDocumentData>& doc, int index)
    {
        return HtmlElement(doc, index);
    }

    // Names of known tags come from gumbo's own table. An unknown tag is cut out of its source
    // text and lowered; without source text the name is empty.
    std::string tagNameOf(const GumboNode* node) const
    {
        const GumboElement& element = elementOf(node);
        if (element.tag != GUMBO_TAG_UNKNOWN)
            return gumbo_normalized_tagname(element.tag);
        // A copy of the piece: the call below narrows it from the whole tag to the bare name, and
        // the node must keep its own.
        GumboStringPiece piece = element.original_tag;
        if (!piece.data || piece.length == 0)
            return std::string();
        gumbo_tag_from_original_text(&piece);
        return lowerAscii(std::string(piece.data, piece.length));
    }

    // Slot of a tag name for byTag; -1 when no element of the document has that tag.
    int slotOfName(const std::string& lowerName) const
    {
        // A known name needs no lookup, since its slot is the tag value; its row in byTag may be
        // empty.
        const GumboTag tag = gumbo_tagn_enum(lowerName.data(), unsigned(lowerName.size()));
        if (tag != GUMBO_TAG_UNKNOWN)
            return int(tag);
        const auto found = unknownTagSlots.find(lowerName);
        return found == unknownTagSlots.end() ? -1 : found->second;
    }

    // Counterpart of slotOfName() for building the index: it creates the slot when a name is new.
    // Both must work with lower-case names, or lookups would miss the rows made here.
    int slotOfNode(const GumboNode* node)
    {
        const GumboTag tag = elementOf(node).tag;
        if (tag != GUMBO_TAG_UNKNOWN)
            return int(tag);
        const std::string name = tagNameOf(node);
        // The new slot is the number of rows so far, so the row has to be appended right after a
        // successful insert. The first unknown name gets GUMBO_TAG_UNKNOWN + 1, the next one
        // GUMBO_TAG_UNKNOWN + 2.
        const auto [it, inserted] = unknownTagSlots.emplace(name, int(byTag.size()));
        if (inserted)
            byTag.emplace_back();
        return it->second;
    }

    // Flattens the tree in document order without recursion (markup may nest very deeply).
    void index()
    {
        // The rows for known tags must exist before slotOfNode() runs, and even without a tree,
        // because findBase() reads the base row unconditionally.
        byTag.assign(GUMBO_TAG_UNKNOWN + 1, {});
        if (!output || !output->root)
            return;
        // Pages hold roughly one element per 40 bytes of markup; untouched room costs nothing.
        elements.reserve(size_t(source.size() / 32) + 16);
        struct Frame
        {
            const GumboNode* node;
            unsigned nextChild;
            int element;
        };
        std::vector<Frame> stack;
        // Numbers an element before its children are entered, which is what puts the list in
        // document order.
        auto enter = [&](const GumboNode* node, int parent) {
            const int index = int(elements.size());
            ElementInfo info;
            info.node = node;
            info.parent = parent;
            info.tagSlot = slotOfNode(node);
            // Taken only after slotOfNode(), which may append a row to byTag and move the others
            // in memory.
            std::vector<int>& sameTag = byTag[size_t(info.tagSlot)];
            info.indexInTag = int(sameTag.size());
            sameTag.push_back(index);
            elements.push_back(info);
            // Template contents are not part of the document's element tree.
            stack.push_back({node, node->type == GUMBO_NODE_TEMPLATE ? ~0u : 0u, index});
        };
        enter(output->root, -1);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const GumboVector& children = elementOf(frame.node).children;
            if (frame.nextChild >= children.length) {
                const int done = frame.element;
                stack.pop_back();
                // By now the whole subtree has been appended and nothing after it, so the last
                // index so far ends it. An element without children gets its own index.
                elements[size_t(done)].subtreeEnd = int(elements.size()) - 1;
                continue;
            }
            // The child number is stepped before enter() is called: that call may move the stack's
            // storage, after which frame must not be used.
            const auto* child = static_cast<const GumboNode*>(children.data[frame.nextChild++]);
            if (isElementNode(child))
                enter(child, frame.element);
        }
    }

    // The name an element is serialized with: lower case in HTML, the SVG spelling there.
    std::string serializedName(const GumboNode* node) const
    {
        const GumboElement& element = elementOf(node);
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
            GumboStringPiece piece = element.original_tag;
            if (piece.data && piece.length > 0) {
                gumbo_tag_from_original_text(&piece);
                // Restores the mixed-case SVG spelling, so foreignobject becomes foreignObject. A
                // name without a special spelling falls through to the lower-case one.
                if (const char* svgName = gumbo_normalize_svg_tagname(&piece))
                    return svgName;
            }
        }
        return tagNameOf(node);
    }

    // The document element's markup as the browser's serializer writes it (character
    // references decoded, then "&", U+00A0, "<" and ">" written as references again), with
    // the range of every element in it: saved and live pages give the same markup.
    void serialize()
    {
        serialized.clear();
        if (!output || !output->root || elements.empty())
            return;
        // A starting size only: an eighth more than the input for references and added end tags.
        // The array still grows when that is too little.
        serialized.reserve(parsed.size() + parsed.size() / 8 + 64);
        struct Frame
        {
            const GumboNode* node;
            unsigned nextChild;
            int element;  // -1 inside template contents, which are not indexed
            bool indexed; // whether its element children are indexed
            bool raw;     // its text is written as it is
        };
        std::vector<Frame> stack;
        // Must count elements exactly as index() did. If the two walks skipped different nodes,
        // the byte ranges would land on the wrong elements.
        int nextIndex = 0;
        auto open = [&](const GumboNode* node, bool indexed) {
            const int element = indexed ? nextIndex++ : -1;
            if (element >= 0)
                elements[size_t(element)].start = serialized.size();
            const GumboElement& info = elementOf(node);
            serialized += '<';
            serialized += serializedName(node);
            for (unsigned i = 0; i < info.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(info.attributes.data[i]);
                serialized += ' ';
                // Gumbo stores the name of such an attribute without its prefix, so xlink:href
                // arrives as href and gets the prefix back here. The plain xmlns attribute has
                // none to restore.
                switch (attribute->attr_namespace) {
                case GUMBO_ATTR_NAMESPACE_XLINK:
                    serialized += "xlink:";
                    break;
                case GUMBO_ATTR_NAMESPACE_XML:
                    serialized += "xml:";
                    break;
                case GUMBO_ATTR_NAMESPACE_XMLNS:
                    if (std::strcmp(attribute->name, "xmlns") != 0)
                        serialized += "xmlns:";
                    break;
                case GUMBO_ATTR_NAMESPACE_NONE:
                    break;
                }
                serialized += attribute->name;
                serialized += "=\"";
                // An attribute written without a value has an empty one in gumbo, so checked comes
                // out as checked="".
                appendEscaped(attribute->value, true);
                serialized += '"';
            }
            serialized += '>';
            // A void element gets no frame, so the closing branch of the loop below does not see
            // it and its range has to be ended here.
            if (info.tag_namespace == GUMBO_NAMESPACE_HTML && isVoidTag(info.tag)) {
                if (element >= 0)
                    elements[size_t(element)].end = serialized.size();
                return;
            }
            // Template contents are written out but not numbered, because index() leaves them out;
            // the template element itself has a number.
            stack.push_back({node, 0, element, indexed && node->type != GUMBO_NODE_TEMPLATE,
                             info.tag_namespace == GUMBO_NAMESPACE_HTML && isRawTextTag(info.tag)});
        };
        open(output->root, true);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const GumboVector& children = elementOf(frame.node).children;
            if (frame.nextChild >= children.length) {
                serialized += "</";
                serialized += serializedName(frame.node);
                serialized += '>';
                // Taken after the end tag is written, so end is one past the element's last byte.
                if (frame.element >= 0)
                    elements[size_t(frame.element)].end = serialized.size();
                stack.pop_back();
                continue;
            }
            // Copied out because open() may grow the stack and leave frame dangling.
            const bool indexed = frame.indexed;
            const bool raw = frame.raw;
            const auto* child = static_cast<const GumboNode*>(children.data[frame.nextChild++]);
            if (isElementNode(child)) {
                open(child, indexed);
            } else if (isTextNode(child)) {
                // Script and style text has to keep its characters: writing "a < b" with a
                // reference would change the code.
                if (raw)
                    serialized += child->v.text.text;
                else
                    appendEscaped(child->v.text.text, false);
            } else if (child->type == GUMBO_NODE_COMMENT) {
                serialized += "<!--";
                serialized += child->v.text.text;
                serialized += "-->";
            }
        }
    }

    // In text, "<" and ">" become references and quotes stay; in attribute values it is the other
    // way round. "&" and U+00A0 become references in both. The text must end with a NUL.
    void appendEscaped(const char* text, bool attributeValue)
    {
        for (const char* c = text; *c; ++c) {
            switch (*c) {
            case '&':
                serialized += "&amp;";
                break;
            case '"':
                if (attributeValue)
                    serialized += "&quot;";
                else
                    serialized += '"';
                break;
            case '<':
                if (attributeValue)
                    serialized += '<';
                else
                    serialized += "&lt;";
                break;
            case '>':
                if (attributeValue)
                    serialized += '>';
                else
                    serialized += "&gt;";
                break;
            // U+00A0 is the two bytes C2 A0 in UTF-8. Other characters that begin with C2 are
            // copied unchanged, and looking at c[1] is possible even at the last byte because the
            // NUL follows it.
            case '\xC2':
                if (c[1] == '\xA0') { // U+00A0
                    serialized += "&nbsp;";
                    ++c;
                    break;
                }
                serialized += *c;
                break;
            default:
                serialized += *c;
            }
        }
    }

    // The first base element that has an href decides, and its address is resolved against the
    // page's. Base elements without one are passed over. An invalid href also ends the search and
    // leaves the page address in place.
    void findBase()
    {
        base = QUrl(url);
        const int slot = int(GUMBO_TAG_BASE);
        for (int index : byTag[size_t(slot)]) {
            const GumboAttribute* attribute =
                gumbo_get_attribute(&elementOf(elements[size_t(index)].node).attributes, "href");
            if (attribute) {
                const QUrl href(QString::fromUtf8(attribute->value).trimmed());
                if (href.isValid())
                    base = base.resolved(href);
                return;
            }
        }
    }

    // Attribute names compare without regard to ASCII case; no allocation on this hot path.
    const GumboAttribute* attribute(int index, QStringView name) const
    {
        const GumboVector& attributes = elementOf(elements[size_t(index)].node).attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            const char* candidate = attribute->name;
            // Counts the characters that agree. The names match only if both end at the same
            // point, so neither "hre" nor "hrefs" matches "href". A non-ASCII character in the
            // requested name stops the count and prevents a match.
            qsizetype k = 0;
            while (k < name.size() && candidate[k] != '\0' && name[k].unicode() < 128 &&
                   lowerAscii(candidate[k]) == lowerAscii(char(name[k].unicode())))
                ++k;
            if (k == name.size() && candidate[k] == '\0')
                return attribute;
        }
        return nullptr;
    }

    // The view points into serialized, so it must not outlive this object. A range that is unset
    // or does not fit the serialization gives an empty view.
    QByteArrayView markupOf(int index) const
    {
        const ElementInfo& info = elements[size_t(index)];
        if (info.start < 0 || info.end < info.start || info.end > serialized.size())
            return {};
        return QByteArrayView(serialized.constData() + info.start, info.end - info.start);
    }
};

namespace {

// Both ends are inclusive. A childless element asks for its own index + 1 up to its own index,
// which is the empty case first > last.
QList<HtmlElement> elementsInRange(const std::shared_ptr<const HtmlDocumentData>& doc,
                                   const QString& tag, int first, int last)
{
    QList<HtmlElement> result;
    if (!doc || first > last)
        return result;
    if (tag == QLatin1String("*")) {
        result.reserve(last - first + 1);
        for (int i = first; i <= last; ++i)
            result.append(HtmlDocumentData::make(doc, i));
        return result;
    }
    const int slot = doc->slotOfName(lowerAscii(tag.trimmed().toStdString()));
    if (slot < 0 || size_t(slot) >= doc->byTag.size())
        return result;
    const std::vector<int>& sameTag = doc->byTag[size_t(slot)];
    // Each row is in ascending order, so two binary searches cut out the wanted part: for the row
    // 2, 5, 9, 14 and the range 4 to 9 they leave 5 and 9.
    auto from = std::lower_bound(sameTag.begin(), sameTag.end(), first);
    auto to = std::upper_bound(from, sameTag.end(), last);
    result.reserve(qsizetype(to - from));
    for (auto it = from; it != to; ++it)
        result.append(HtmlDocumentData::make(doc, *it));
    return result;
}

} // namespace

// ---- HtmlElement ----

QString HtmlElement::tagName() const
{
    if (isNull())
        return QString();
    const GumboNode* node = m_doc->elements[size_t(m_index)].node;
    const QString name = QString::fromStdString(m_doc->tagNameOf(node));
    // As in the DOM, HTML names are given in upper case, while names from other namespaces stay as
    // tagNameOf() returns them.
    return elementOf(node).tag_namespace == GUMBO_NAMESPACE_HTML ? name.toUpper() : name;
}

QString HtmlElement::localName() const
{
    return isNull()
               ? QString()
               : QString::fromStdString(m_doc->tagNameOf(m_doc->elements[size_t(m_index)].node));
}

// The result is empty both for a missing attribute and for one with an empty value; hasAttribute()
// tells them apart.
QString HtmlElement::attribute(const QString& name) const
{
    if (isNull())
        return QString();
    const GumboAttribute* attribute = m_doc->attribute(m_index, name);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

bool HtmlElement::hasAttribute(const QString& name) const
{
    return !isNull() && m_doc->attribute(m_index, name) != nullptr;
}

// Walks the subtree with its own stack, so deep markup does not use up the call stack. Blocks ask
// for line breaks on entry and again on exit, and the builder merges them: two neighbouring divs
// holding "a" and "b" give "a", one line feed, "b".
QString HtmlElement::innerText() const
{
    if (isNull())
        return QString();
    const GumboNode* root = m_doc->elements[size_t(m_index)].node;
    InnerTextBuilder builder;
    // A hidden element itself (script, title...) gives its plain text, as browsers do.
    const bool rootHidden = textRoleOf(root) == TextRole::Hidden;
    struct Frame
    {
        const GumboNode* node;
        unsigned nextChild;
        bool preformatted;
    };
    std::vector<Frame> stack;
    auto open = [&](const GumboNode* node, bool preformatted) {
        const TextRole role = rootHidden ? TextRole::Inline : textRoleOf(node);
        switch (role) {
        case TextRole::Hidden:
            // Returning without pushing a frame leaves out the element's whole subtree.
            return;
        case TextRole::Break:
            builder.lineBreak();
            return;
        case TextRole::Block:
        case TextRole::Preformatted:
            builder.requireBreaks(1);
            break;
        case TextRole::Paragraph:
            builder.requireBreaks(2);
            break;
        case TextRole::Cell:
            // The index counts text nodes too, so a row's first cell asks for a tab when white
            // space stands before it. That tab does not show: at the start of the output it is
            // dropped, and otherwise the row's pending line break wins in flush().
            if (node->index_within_parent > 0)
                builder.tab();
            break;
        case TextRole::Inline:
            break;
        }
        // A template gets this far only when the root is hidden. It starts at the highest child
        // number, so the loop finds it finished at once and its contents give no text.
        stack.push_back({node, node->type == GUMBO_NODE_TEMPLATE ? ~0u : 0u,
                         preformatted || role == TextRole::Preformatted});
    };
    open(root, false);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboVector& children = elementOf(frame.node).children;
        if (frame.nextChild >= children.length) {
            // Has to pick the role the same way open() did, or entry and exit would ask for
            // different breaks.
            const TextRole role = rootHidden ? TextRole::Inline : textRoleOf(frame.node);
            if (role == TextRole::Block || role == TextRole::Preformatted)
                builder.requireBreaks(1);
            else if (role == TextRole::Paragraph)
                builder.requireBreaks(2);
            stack.pop_back();
            continue;
        }
        const bool preformatted = frame.preformatted;
        const auto* child = static_cast<const GumboNode*>(children.data[frame.nextChild++]);
        if (isElementNode(child))
            open(child, preformatted);
        else if (isTextNode(child))
            builder.text(child->v.text.text, std::strlen(child->v.text.text), preformatted);
    }
    return builder.result();
}

// Cut from the serialization, not from the source, so attribute values are quoted and omitted end
// tags are present.
QString HtmlElement::outerHTML() const
{
    if (isNull())
        return QString();
    const QByteArrayView markup = m_doc->markupOf(m_index);
    return QString::fromUtf8(markup.data(), markup.size());
}

// Searches the element's markup with spaces, "&nbsp;", tabs, NUL, CR and LF removed, so "> x <" is
// found as ">x<". Only the markup is cleaned: a text that holds a space cannot match. Letter case
// counts, and an empty text is found in any element that is not null.
bool HtmlElement::outerHTMLContainsIgnoringLayout(const QString& text) const
{
    if (isNull())
        return false;
    const QByteArray needle = text.toUtf8();
    if (needle.isEmpty())
        return true;
    const QByteArrayView markup = m_doc->markupOf(m_index);
    // Both passes work in place on one buffer: the write position never passes the read one.
    std::string cleaned(size_t(markup.size()), '\0');
    size_t length = 0;
    // Spaces go first, so "& nbsp;" in a script or comment, where "&" is not escaped, is already
    // joined when step 2 looks for it.
    for (char c : markup) { // step 1: spaces
        if (c != ' ')
            cleaned[length++] = c;
    }
    static constexpr char nbsp[] = "&nbsp;";
    constexpr size_t nbspLength = sizeof(nbsp) - 1;
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        // Step 2, "&nbsp;" in one left-to-right pass (of the text as step 1 left it), and
        // step 3, tabs, NUL, CR and LF, which cannot be part of an "&nbsp;".
        if (cleaned[i] == '&' && i + nbspLength <= length) {
            bool same = true;
            for (size_t k = 1; k < nbspLength && same; ++k)
                same = lowerAscii(cleaned[i + k]) == nbsp[k];
            if (same) {
                // Skipping copies nothing and does not look back, so a reference formed by the
                // removal stays: "&nb&nbsp;sp;" leaves "&nbsp;".
                i += nbspLength;
                continue;
            }
        }
        const char c = cleaned[i++];
        if (c != '\t' && c != '\0' && c != '\r' && c != '\n')
            cleaned[written++] = c;
    }
    cleaned.resize(written);
    return cleaned.find(needle.constData(), 0, size_t(needle.size())) != std::string::npos;
}

// Gives an empty string without the attribute, the base address for an empty value, and the
// trimmed raw text when QUrl cannot read it. Otherwise the result is the resolved address in
// percent-encoded form.
QString HtmlElement::href() const
{
    if (isNull())
        return QString();
    const GumboAttribute* attribute = m_doc->attribute(m_index, QStringLiteral("href"));
    if (!attribute)
        return QString();
    const QString raw = QString::fromUtf8(attribute->value).trimmed();
    const QUrl relative(raw);
    if (raw.isEmpty())
        return m_doc->base.toString(QUrl::FullyEncoded);
    if (!relative.isValid())
        return raw;
    // Without a page address or base element there is nothing to resolve against, and
    // "soft/1.html" comes back relative.
    const QUrl resolved = m_doc->base.isEmpty() ? relative : m_doc->base.resolved(relative);
    return resolved.toString(QUrl::FullyEncoded);
}

QList<HtmlElement> HtmlElement::getElementsByTagName(const QString& tag) const
{
    if (isNull())
        return {};
    // Starting one past the own index leaves the element itself out of its result.
    return elementsInRange(m_doc, tag, m_index + 1, m_doc->elements[size_t(m_index)].subtreeEnd);
}

QList<HtmlElement> HtmlElement::children() const
{
    QList<HtmlElement> result;
    if (isNull())
        return result;
    const int last = m_doc->elements[size_t(m_index)].subtreeEnd;
    // Jumps from child to child over each subtree. If element 0 has the children 1 and 3, and 2
    // lies below 1, then 1 has subtreeEnd 2 and the next child is 3.
    for (int child = m_index + 1; child <= last;
         child = m_doc->elements[size_t(child)].subtreeEnd + 1)
        result.append(HtmlElement(m_doc, child));
    return result;
}

HtmlElement HtmlElement::parentElement() const
{
    if (isNull())
        return {};
    const int parent = m_doc->elements[size_t(m_index)].parent;
    return parent < 0 ? HtmlElement() : HtmlElement(m_doc, parent);
}

// Position in the document-wide list for the element's tag, so
// HtmlDocument::getElementsByTagName() with that tag holds the same element at this index. A null
// element gives -1.
int HtmlElement::indexInTag() const
{
    return isNull() ? -1 : m_doc->elements[size_t(m_index)].indexInTag;
}

// ---- HtmlDocument ----

HtmlDocument HtmlDocument::parse(const QString& html, const QString& pageUrl)
{
    auto data = std::make_shared<HtmlDocumentData>();
    data->source = html.toUtf8();
    data->parsed = NestingLimit::limited(data->source);
    data->url = pageUrl;
    // Parse errors are not kept: gumbo copies its whole open-element stack into each one,
    // which costs quadratic memory on deeply nested broken markup.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    // From here on parsed must not change, because tagNameOf() and serializedName() read pieces of
    // the original tags that point into its bytes.
    data->output =
        gumbo_parse_with_options(&options, data->parsed.constData(), size_t(data->parsed.size()));
    data->index();
    data->serialize();
    data->findBase();
    HtmlDocument document;
    // Elements reach the data as const from now on; of the methods here, only setCookie() still
    // changes it.
    document.m_data = std::move(data);
    return document;
}

QString HtmlDocument::URL() const
{
    return m_data ? m_data->url : QString();
}

// Parsing does not fill this in, so it is empty until setCookie() has been called.
QString HtmlDocument::cookie() const
{
    return m_data ? m_data->cookie : QString();
}

void HtmlDocument::setCookie(const QString& cookie)
{
    if (m_data)
        m_data->cookie = cookie;
}

HtmlElement HtmlDocument::documentElement() const
{
    if (!m_data || m_data->elements.empty())
        return {};
    return HtmlElement(m_data, 0);
}

QList<HtmlElement> HtmlDocument::getElementsByTagName(const QString& tag) const
{
    if (!m_data)
        return {};
    // With no elements the last index is -1, which elementsInRange() treats as an empty range.
    return elementsInRange(m_data, tag, 0, int(m_data->elements.size()) - 1);
}

// Goes through the list from the start, so of several elements with the same id the first in
// document order wins, and the cost grows with the page. Letter case counts, and an empty id finds
// nothing.
HtmlElement HtmlDocument::getElementById(const QString& id) const
{
    if (!m_data || id.isEmpty())
        return {};
    const QByteArray wanted = id.toUtf8();
    for (size_t i = 0; i < m_data->elements.size(); ++i) {
        const GumboAttribute* attribute =
            gumbo_get_attribute(&elementOf(m_data->elements[i].node).attributes, "id");
        if (attribute && wanted == attribute->value)
            return HtmlElement(m_data, int(i));
    }
    return {};
}

// The text given to parse(), before the nesting limit and without the serializer's changes.
QString HtmlDocument::markup() const
{
    return m_data ? QString::fromUtf8(m_data->source) : QString();
}

// Searches the serialization, not the source: outside raw text and comments an "&" stands there as
// "&amp;", so a needle with a bare "&" can miss it.
bool HtmlDocument::markupContains(QLatin1StringView asciiText) const
{
    if (!m_data)
        return false;
    const QByteArray needle = QByteArray(asciiText.data(), asciiText.size()).toLower();
    const auto same = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
    // Must fold case just as the comparison does. If "A" and "a" had different hashes, the
    // searcher could skip past a match that differs only in case.
    const auto hash = [](char c) { return std::hash<char>()(lowerAscii(c)); };
    // Skips ahead by the needle's length on most bytes: the markup can be megabytes.
    const std::boyer_moore_horspool_searcher searcher(needle.cbegin(), needle.cend(), hash, same);
    const char* begin = m_data->serialized.cbegin();
    const char* end = m_data->serialized.cend();
    return std::search(begin, end, searcher) != end;
}
