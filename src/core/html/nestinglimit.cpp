#include "core/html/nestinglimit.h"

#include <QByteArrayView>

#include <array>
#include <cstring>
#include <gumbo.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace NestingLimit {

namespace {

// An element as the limiter follows the open ones: a rough copy of the parser's stack
// that knows the usual implied ends (li, p, td, option ...), which is all it takes to tell
// a deep page from a long one.
struct Open
{
    GumboTag tag;
    std::string name;          // for elements the parser does not know
    std::string formattingKey; // tag and attributes of a formatting element, else empty
    size_t activeAtStart = 0;  // formatting elements kept active when a marker element opened
};

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string lower(const char* data, size_t length)
{
    std::string name(data, length);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return name;
}

bool oneOf(GumboTag tag, std::initializer_list<GumboTag> tags)
{
    for (GumboTag t : tags) {
        if (t == tag)
            return true;
    }
    return false;
}

bool isVoid(GumboTag tag)
{
    return oneOf(tag, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
                       GUMBO_TAG_BR, GUMBO_TAG_COL, GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR,
                       GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,
                       GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,
                       GUMBO_TAG_WBR, GUMBO_TAG_IMAGE});
}

bool isFormatting(GumboTag tag)
{
    return oneOf(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
                       GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL,
                       GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Elements whose end forgets the formatting elements that were ended inside them.
bool isMarker(GumboTag tag)
{
    return oneOf(tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_APPLET,
                       GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
}

// Text up to the matching end tag is not markup.
bool isRawText(GumboTag tag)
{
    return oneOf(tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,
                       GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES,
                       GUMBO_TAG_NOSCRIPT});
}

// Start tags that close an open p.
bool closesParagraph(GumboTag tag)
{
    return oneOf(tag,
                 {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
                  GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
                  GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                  GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
                  GUMBO_TAG_H3,      GUMBO_TAG_H4,       GUMBO_TAG_H5,         GUMBO_TAG_H6,
                  GUMBO_TAG_HEADER,  GUMBO_TAG_HGROUP,   GUMBO_TAG_HR,         GUMBO_TAG_MAIN,
                  GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
                  GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY,    GUMBO_TAG_TABLE,
                  GUMBO_TAG_UL,      GUMBO_TAG_LI,       GUMBO_TAG_DD,         GUMBO_TAG_DT,
                  GUMBO_TAG_LISTING, GUMBO_TAG_PLAINTEXT});
}

bool isHeading(GumboTag tag)
{
    return oneOf(
        tag, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

class Limiter
{
public:
    explicit Limiter(const QByteArray& markup)
        : m_markup(markup), m_data(markup.constData()), m_size(markup.size())
    {
    }

    QByteArray run()
    {
        qsizetype at = 0;
        while (at < m_size) {
            const char* lt =
                static_cast<const char*>(std::memchr(m_data + at, '<', size_t(m_size - at)));
            if (!lt)
                break;
            at = lt - m_data;
            at = tagAt(at);
        }
        if (!m_changed)
            return m_markup;
        m_out.append(m_data + m_copied, m_size - m_copied);
        return m_out;
    }

private:
    qsizetype find(const char* text, qsizetype from) const
    {
        const qsizetype found = m_markup.indexOf(text, from);
        return found < 0 ? m_size : found;
    }

    // Reads the construct at the "<" and returns where reading goes on.
    qsizetype tagAt(qsizetype at)
    {
        if (at + 1 >= m_size)
            return m_size;
        const char next = m_data[at + 1];
        if (next == '!') {
            if (m_markup.mid(at, 4) == "<!--") {
                const qsizetype end = find("-->", at + 4);
                return end >= m_size ? m_size : end + 3;
            }
            const qsizetype end = find(">", at + 2);
            return end >= m_size ? m_size : end + 1;
        }
        if (next == '?') {
            const qsizetype end = find(">", at + 2);
            return end >= m_size ? m_size : end + 1;
        }
        const bool endTag = next == '/';
        const qsizetype nameStart = at + (endTag ? 2 : 1);
        if (nameStart >= m_size || !isAlpha(m_data[nameStart]))
            return at + 1; // a "<" that is text
        qsizetype nameEnd = nameStart;
        while (nameEnd < m_size && !isSpace(m_data[nameEnd]) && m_data[nameEnd] != '/' &&
               m_data[nameEnd] != '>')
            ++nameEnd;
        bool selfClosing = false;
        const qsizetype close = tagEnd(nameEnd, &selfClosing);
        const qsizetype after = close >= m_size ? m_size : close + 1;
        const std::string name = lower(m_data + nameStart, size_t(nameEnd - nameStart));
        const GumboTag tag = gumbo_tagn_enum(name.data(), unsigned(name.size()));
        if (endTag) {
            endTagSeen(tag, name, at, after);
            return after;
        }
        if (tag == GUMBO_TAG_PLAINTEXT)
            return m_size; // everything after it is text
        if (!isRawText(tag)) {
            startTagSeen(tag, name, QByteArrayView(m_data + nameEnd, close - nameEnd), selfClosing,
                         at, after);
        } else {
            // A leaf whose text is no markup: it adds no depth and is always kept.
            // Up to "</name" followed by the end of a tag name.
            qsizetype from = after;
            for (;;) {
                const qsizetype end = m_markup.indexOf("</", from);
                if (end < 0)
                    return m_size;
                const qsizetype rest = end + 2 + qsizetype(name.size());
                if (rest <= m_size && lower(m_data + end + 2, name.size()) == name &&
                    (rest == m_size || isSpace(m_data[rest]) || m_data[rest] == '/' ||
                     m_data[rest] == '>'))
                    return end;
                from = end + 2;
            }
        }
        return after;
    }

    // The ">" that ends a tag whose name ends at from (quoted values may hold ">").
    qsizetype tagEnd(qsizetype from, bool* selfClosing) const
    {
        qsizetype at = from;
        char previous = 0;
        while (at < m_size) {
            const char c = m_data[at];
            if (c == '>') {
                *selfClosing = previous == '/';
                return at;
            }
            if (c == '=') {
                ++at;
                while (at < m_size && isSpace(m_data[at]))
                    ++at;
                if (at < m_size && (m_data[at] == '"' || m_data[at] == '\'')) {
                    const char* quote = static_cast<const char*>(
                        std::memchr(m_data + at + 1, m_data[at], size_t(m_size - at - 1)));
                    if (!quote)
                        return m_size;
                    at = quote - m_data + 1;
                    previous = 0;
                    continue;
                }
                continue;
            }
            if (!isSpace(c))
                previous = c;
            ++at;
        }
        return m_size;
    }

    void insert(qsizetype at, const std::string& text)
    {
        m_out.append(m_data + m_copied, at - m_copied);
        m_out.append(text.data(), qsizetype(text.size()));
        m_copied = at;
        m_changed = true;
    }

    void cut(qsizetype from, qsizetype to)
    {
        m_out.append(m_data + m_copied, from - m_copied);
        m_copied = to;
        m_changed = true;
    }

    bool sameElement(const Open& open, GumboTag tag, const std::string& name) const
    {
        return open.tag == tag && (tag != GUMBO_TAG_UNKNOWN || open.name == name);
    }

    // A formatting element ended by something else than its own end tag stays active: the
    // parser opens a copy of it again in the next block (at most three alike are kept).
    void activate(const std::string& key)
    {
        m_activeLog.push_back(key);
        if (++m_active[key] <= 3)
            ++m_activeCount;
    }

    void deactivate(size_t logIndex)
    {
        const std::string key = m_activeLog[logIndex];
        m_activeLog.erase(m_activeLog.begin() + qsizetype(logIndex));
        if (m_active[key]-- <= 3)
            --m_activeCount;
    }

    // Ends the deepest open element; ended by its own end tag, a formatting element is done.
    void pop(bool ownEnd = false)
    {
        const Open& top = m_open.back();
        if (!ownEnd && !top.formattingKey.empty())
            activate(top.formattingKey);
        if (isMarker(top.tag)) {
            while (m_activeLog.size() > top.activeAtStart)
                deactivate(m_activeLog.size() - 1);
        }
        --m_openCount[size_t(top.tag)];
        m_open.pop_back();
    }

    void push(Open open)
    {
        open.activeAtStart = m_activeLog.size();
        ++m_openCount[size_t(open.tag)];
        m_open.push_back(std::move(open));
    }

    // Pops up to and with the nearest open element with one of the tags, unless an element
    // of the boundary tags lies above it. ownEnd: that element counts as ended by its own
    // end tag.
    void closeNearest(std::initializer_list<GumboTag> tags, std::initializer_list<GumboTag> stops,
                      bool ownEnd = false)
    {
        bool anyOpen = false;
        for (GumboTag tag : tags)
            anyOpen = anyOpen || m_openCount[size_t(tag)] > 0;
        if (!anyOpen)
            return;
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
            if (oneOf(it->tag, tags)) {
                const size_t keep = size_t(m_open.rend() - it) - 1;
                while (m_open.size() > keep + 1)
                    pop();
                pop(ownEnd);
                return;
            }
            if (oneOf(it->tag, stops))
                return;
        }
    }

    void startTagSeen(GumboTag tag, const std::string& name, QByteArrayView attributes,
                      bool selfClosing, qsizetype from, qsizetype to)
    {
        // Void and self-closed elements hold nothing; counting the latter short now and then
        // (an HTML element ignores the slash) only keeps a little more.
        if (isVoid(tag) || selfClosing ||
            oneOf(tag, {GUMBO_TAG_HTML, GUMBO_TAG_BODY, GUMBO_TAG_HEAD}))
            return;
        static const std::initializer_list<GumboTag> scope{
            GUMBO_TAG_BUTTON,   GUMBO_TAG_TABLE,  GUMBO_TAG_TD,      GUMBO_TAG_TH,
            GUMBO_TAG_CAPTION,  GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,
            GUMBO_TAG_TEMPLATE, GUMBO_TAG_SVG,    GUMBO_TAG_MATH};
        if (closesParagraph(tag))
            closeNearest({GUMBO_TAG_P}, scope);
        if (isHeading(tag) && !m_open.empty() && isHeading(m_open.back().tag))
            pop();
        switch (tag) {
        case GUMBO_TAG_LI:
            closeNearest({GUMBO_TAG_LI}, {GUMBO_TAG_UL, GUMBO_TAG_OL, GUMBO_TAG_MENU,
                                          GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH});
            break;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
            closeNearest({GUMBO_TAG_DD, GUMBO_TAG_DT}, {GUMBO_TAG_DL, GUMBO_TAG_TABLE});
            break;
        case GUMBO_TAG_TR:
            closeNearest({GUMBO_TAG_TR}, {GUMBO_TAG_TABLE});
            break;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            closeNearest({GUMBO_TAG_TD, GUMBO_TAG_TH}, {GUMBO_TAG_TR, GUMBO_TAG_TABLE});
            break;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            closeNearest({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT}, {GUMBO_TAG_TABLE});
            break;
        case GUMBO_TAG_OPTION:
            closeNearest({GUMBO_TAG_OPTION}, {GUMBO_TAG_SELECT, GUMBO_TAG_OPTGROUP});
            break;
        case GUMBO_TAG_OPTGROUP:
            closeNearest({GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP}, {GUMBO_TAG_SELECT});
            break;
        case GUMBO_TAG_A:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_BUTTON:
            // A new one ends the open one for good.
            closeNearest({tag}, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE},
                         true);
            break;
        default:
            break;
        }

        std::string formattingKey;
        if (isFormatting(tag)) {
            if (m_activeCount >= kMaxActiveFormatting) {
                // The parser would copy every active one into each block that follows: this
                // one is left out (its text stays), and its end tag with it.
                cut(from, to);
                ++m_droppedEnds[std::string(gumbo_normalized_tagname(tag))];
                return;
            }
            formattingKey = name + '\0' + std::string(attributes.data(), size_t(attributes.size()));
        }
        if (int(m_open.size()) >= kMaxDepth) {
            // As deep as the tree goes: the new element becomes a sibling of the deepest one,
            // as in the browser's tree. That one ends here; its own end tag goes later.
            const Open& top = m_open.back();
            const std::string topName = top.tag == GUMBO_TAG_UNKNOWN
                                            ? top.name
                                            : std::string(gumbo_normalized_tagname(top.tag));
            insert(from, "</" + topName + ">");
            ++m_droppedEnds[topName];
            pop(true);
        }
        push({tag, tag == GUMBO_TAG_UNKNOWN ? name : std::string(), formattingKey});
    }

    void endTagSeen(GumboTag tag, const std::string& name, qsizetype from, qsizetype to)
    {
        if (oneOf(tag, {GUMBO_TAG_HTML, GUMBO_TAG_BODY, GUMBO_TAG_HEAD}))
            return;
        const std::string key =
            tag == GUMBO_TAG_UNKNOWN ? name : std::string(gumbo_normalized_tagname(tag));
        const auto dropped = m_droppedEnds.find(key);
        if (dropped != m_droppedEnds.end() && dropped->second > 0) {
            --dropped->second;
            cut(from, to);
            return;
        }
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
            if (sameElement(*it, tag, name)) {
                const size_t keep = size_t(m_open.rend() - it) - 1;
                while (m_open.size() > keep + 1)
                    pop();
                pop(true);
                return;
            }
        }
        if (isFormatting(tag)) {
            // Ends an active formatting element that is no longer open.
            const std::string prefix = name + '\0';
            for (size_t i = m_activeLog.size(); i-- > 0;) {
                if (m_activeLog[i].compare(0, prefix.size(), prefix) == 0) {
                    deactivate(i);
                    break;
                }
            }
        }
    }

    const QByteArray& m_markup;
    const char* m_data;
    qsizetype m_size;
    QByteArray m_out;
    qsizetype m_copied = 0;
    bool m_changed = false;
    std::vector<Open> m_open;
    std::array<int, GUMBO_TAG_UNKNOWN + 1> m_openCount{};
    // Formatting elements ended by other elements, oldest first, and how many count.
    std::vector<std::string> m_activeLog;
    std::unordered_map<std::string, int> m_active;
    int m_activeCount = 0;
    std::unordered_map<std::string, int> m_droppedEnds;
};

} // namespace

QByteArray limited(const QByteArray& markup)
{
    return Limiter(markup).run();
}

} // namespace NestingLimit
