#include "docxstripper.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace DocxStripper {

namespace {

constexpr const char* kOfficeDocumentType = "/officeDocument";
constexpr const char* kHeaderType = "/header";
constexpr const char* kFooterType = "/footer";
constexpr const char* kHeaderContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
constexpr const char* kFooterContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
const char* const kWordNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://purl.oclc.org/ooxml/wordprocessingml/main"};

// A parsed part costs its own size plus up to 16 times that in nodes (one per 4 bytes of
// "<a/>"), so the largest part read stays well below a gigabyte of memory.
constexpr zip_uint64_t kMaxPartBytes = 40u << 20;
// Deflate cannot shrink data more than about 1032:1; a larger declared size is a lie.
constexpr zip_uint64_t kMaxDeflateRatio = 1032;

struct ZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openArchive(const QString& path, int flags)
{
    int error = 0;
    return ZipPtr(zip_open(QFile::encodeName(path).constData(), flags, &error));
}

// Every entry's sizes must fit the bytes the archive really holds, before anything is read.
bool entriesArePlausible(zip_t* archive, qint64 archiveBytes)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            return false;
        const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
        if ((st.valid & need) != need || st.comp_size > zip_uint64_t(archiveBytes))
            return false;
        if (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)
            return false;
        if (st.size > st.comp_size * kMaxDeflateRatio + 4096)
            return false;
    }
    return true;
}

// The whole uncompressed content of one entry, read in pieces and never beyond the cap;
// false when it is missing, larger than the cap or damaged.
bool readEntry(zip_t* archive, const std::string& name, std::string& content)
{
    content.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kMaxPartBytes)
        return false;
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (content.size() + zip_uint64_t(n) > st.size) {
            ok = false;
            break;
        }
        content.append(buffer, size_t(n));
    }
    // zip_fclose reports a CRC mismatch of a damaged entry.
    ok = zip_fclose(file) == 0 && ok && content.size() == st.size;
    return ok;
}

// Character references and line ends are kept as written: nothing is decoded on reading,
// so nothing is encoded differently on writing.
constexpr unsigned kParseOptions =
    (pugi::parse_full | pugi::parse_ws_pcdata) &
    ~(pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute);
constexpr unsigned kSaveOptions =
    pugi::format_raw | pugi::format_no_escapes | pugi::format_no_declaration;

struct Markup
{
    std::string content; // parsed in place: must outlive the document
    pugi::xml_document document;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
};

bool parse(Markup& markup)
{
    const pugi::xml_parse_result result = markup.document.load_buffer_inplace(
        markup.content.data(), markup.content.size(), kParseOptions, pugi::encoding_auto);
    markup.encoding = result.encoding;
    return bool(result);
}

bool readMarkup(zip_t* archive, const std::string& name, Markup& markup)
{
    return readEntry(archive, name, markup.content) && parse(markup);
}

// Attribute values are kept raw; a raw '"' (legal inside single quotes) must become a
// reference, since the writer always uses double quotes.
void quoteSafe(pugi::xml_node root)
{
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        for (pugi::xml_attribute attr : node.attributes()) {
            std::string value = attr.value();
            if (value.find('"') == std::string::npos)
                continue;
            std::string quoted;
            for (const char c : value)
                quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
            attr.set_value(quoted.c_str());
        }
        for (pugi::xml_node child : node.children())
            pending.push_back(child);
    }
}

std::string serialize(Markup& markup)
{
    struct Writer final : pugi::xml_writer
    {
        std::string out;
        void write(const void* data, size_t size) override
        {
            out.append(static_cast<const char*>(data), size);
        }
    } writer;
    quoteSafe(markup.document);
    writer.out.reserve(markup.content.size());
    markup.document.save(writer, "", kSaveOptions, markup.encoding);
    return writer.out;
}

// The value of an attribute as the XML means it (the markup itself stays raw).
std::string decoded(const pugi::xml_attribute& attr)
{
    const std::string raw = attr.value();
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const size_t end = raw[i] == '&' ? raw.find(';', i) : std::string::npos;
        if (end == std::string::npos) {
            out += raw[i];
            continue;
        }
        const std::string name = raw.substr(i + 1, end - i - 1);
        static const std::map<std::string, char> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto it = named.find(name); it != named.end()) {
            out += it->second;
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const unsigned long code =
                std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            // Names in a package are ASCII; anything else cannot name a part anyway.
            out += code > 0 && code < 0x80 ? char(code) : '?';
        } else {
            out += raw.substr(i, end - i + 1);
        }
        i = end;
    }
    return out;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Resolves a relationship target against the folder of the part that owns it; nothing when
// the target leaves the package (a scheme, or ".." above its root).
std::optional<std::string> resolvePart(const std::string& ownerFolder, const std::string& target)
{
    if (target.empty() || target.find('\\') != std::string::npos)
        return std::nullopt;
    const size_t colon = target.find(':');
    if (colon != std::string::npos && colon < target.find('/'))
        return std::nullopt;
    const std::string full = target.front() == '/' ? target.substr(1) : ownerFolder + target;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t slash = full.find('/', start);
        if (slash == std::string::npos)
            slash = full.size();
        const std::string piece = full.substr(start, slash - start);
        if (piece == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    if (parts.empty())
        return std::nullopt;
    std::string joined;
    for (const std::string& piece : parts)
        joined += (joined.empty() ? "" : "/") + piece;
    return joined;
}

std::string folderOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + name + ".rels";
}

// The prefix ("w:" usually) the document binds to the WordprocessingML namespace.
std::string wordPrefix(const pugi::xml_node& root)
{
    for (const pugi::xml_attribute& attr : root.attributes()) {
        const std::string name = attr.name();
        for (const char* ns : kWordNamespaces) {
            if (decoded(attr) != ns)
                continue;
            if (name == "xmlns")
                return {};
            if (name.rfind("xmlns:", 0) == 0)
                return name.substr(6) + ":";
        }
    }
    return "w:";
}

// The main document part named by the package relationships.
std::optional<std::string> mainDocumentPart(zip_t* archive)
{
    Markup rels;
    if (!readMarkup(archive, "_rels/.rels", rels))
        return std::nullopt;
    for (pugi::xml_node rel : rels.document.document_element().children()) {
        if (endsWith(decoded(rel.attribute("Type")), kOfficeDocumentType))
            return resolvePart({}, decoded(rel.attribute("Target")));
    }
    return std::nullopt;
}

// Content types of the package: overrides by part name, defaults by extension (both
// compared without regard to case, as the package format wants).
class ContentTypes
{
public:
    explicit ContentTypes(const pugi::xml_node& root)
    {
        for (pugi::xml_node entry : root.children()) {
            const std::string kind = entry.name();
            if (kind == "Override") {
                std::string part = decoded(entry.attribute("PartName"));
                if (!part.empty() && part.front() == '/')
                    part.erase(0, 1);
                m_overrides[lower(part)] = decoded(entry.attribute("ContentType"));
            } else if (kind == "Default") {
                m_defaults[lower(decoded(entry.attribute("Extension")))] =
                    decoded(entry.attribute("ContentType"));
            }
        }
    }

    std::string of(const std::string& part) const
    {
        if (const auto it = m_overrides.find(lower(part)); it != m_overrides.end())
            return it->second;
        const auto dot = part.rfind('.');
        if (dot == std::string::npos || part.find('/', dot) != std::string::npos)
            return {};
        const auto it = m_defaults.find(lower(part.substr(dot + 1)));
        return it == m_defaults.end() ? std::string() : it->second;
    }

private:
    std::map<std::string, std::string> m_overrides;
    std::map<std::string, std::string> m_defaults;
};

struct Edited
{
    std::string documentPart, documentXml;
    std::string relsPart, relsXml;
    std::string typesXml;
    std::set<std::string> removed; // header/footer parts and their own relationship parts
    bool changed = false;
};

enum class Prepared { Ok, Damaged };

Prepared prepare(zip_t* archive, Edited& edit)
{
    const std::optional<std::string> main = mainDocumentPart(archive);
    if (!main)
        return Prepared::Damaged;
    edit.documentPart = *main;

    Markup types;
    if (!readMarkup(archive, "[Content_Types].xml", types))
        return Prepared::Damaged;
    const ContentTypes contentTypes(types.document.document_element());

    Markup document;
    if (!readMarkup(archive, edit.documentPart, document))
        return Prepared::Damaged;
    const pugi::xml_node root = document.document.document_element();
    const std::string w = wordPrefix(root);
    if (std::string(root.name()) != w + "document")
        return Prepared::Damaged;

    // Every section's references: in the body's last sectPr and in paragraph properties.
    const std::string sectPr = w + "sectPr";
    const std::string headerRef = w + "headerReference";
    const std::string footerRef = w + "footerReference";
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
        pugi::xml_node node = pending.back();
        pending.pop_back();
        const bool section = sectPr == node.name();
        for (pugi::xml_node child = node.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            if (section && (headerRef == child.name() || footerRef == child.name())) {
                node.remove_child(child);
                edit.changed = true;
            } else if (child.type() == pugi::node_element) {
                pending.push_back(child);
            }
            child = next;
        }
    }

    edit.relsPart = relsOf(edit.documentPart);
    Markup rels;
    if (readMarkup(archive, edit.relsPart, rels)) {
        pugi::xml_node relsRoot = rels.document.document_element();
        for (pugi::xml_node rel = relsRoot.first_child(); rel;) {
            const pugi::xml_node next = rel.next_sibling();
            const std::string type = decoded(rel.attribute("Type"));
            if (endsWith(type, kHeaderType) || endsWith(type, kFooterType)) {
                if (decoded(rel.attribute("TargetMode")) != "External") {
                    const std::optional<std::string> part =
                        resolvePart(folderOf(edit.documentPart), decoded(rel.attribute("Target")));
                    if (!part)
                        return Prepared::Damaged;
                    // Only a real header or footer part goes; a relationship that names
                    // any other part loses the relationship, never the part.
                    const std::string partType = contentTypes.of(*part);
                    if (partType == kHeaderContentType || partType == kFooterContentType) {
                        edit.removed.insert(*part);
                        edit.removed.insert(relsOf(*part));
                    }
                }
                relsRoot.remove_child(rel);
                edit.changed = true;
            }
            rel = next;
        }
        edit.relsXml = serialize(rels);
    } else {
        if (zip_name_locate(archive, edit.relsPart.c_str(), 0) >= 0)
            return Prepared::Damaged; // present but unreadable
        edit.relsPart.clear();
    }
    if (!edit.changed)
        return Prepared::Ok;
    edit.documentXml = serialize(document);

    pugi::xml_node typesRoot = types.document.document_element();
    for (pugi::xml_node entry = typesRoot.first_child(); entry;) {
        const pugi::xml_node next = entry.next_sibling();
        std::string partName = decoded(entry.attribute("PartName"));
        if (std::string(entry.name()) == "Override" && !partName.empty()) {
            if (partName.front() == '/')
                partName.erase(0, 1);
            if (edit.removed.count(partName))
                typesRoot.remove_child(entry);
        }
        entry = next;
    }
    edit.typesXml = serialize(types);
    return Prepared::Ok;
}

bool addBuffer(zip_t* out, const std::string& name, const std::string& content)
{
    zip_source_t* source = zip_source_buffer(out, content.data(), content.size(), 0);
    if (!source)
        return false;
    const zip_int64_t index = zip_file_add(out, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // The fastest deflate level: the edited parts are markup that shrinks well at any
    // level, and the default level costs several times the time on a large document.
    return zip_set_file_compression(out, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) == 0;
}

bool write(zip_t* in, const Edited& edit, const QString& output)
{
    ZipPtr out = openArchive(output, ZIP_CREATE | ZIP_TRUNCATE);
    if (!out)
        return false;
    const zip_int64_t count = zip_get_num_entries(in, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(in, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!rawName)
            return false;
        const std::string name = rawName;
        if (edit.removed.count(name))
            continue;
        const std::string* replacement = nullptr;
        if (name == edit.documentPart)
            replacement = &edit.documentXml;
        else if (!edit.relsPart.empty() && name == edit.relsPart)
            replacement = &edit.relsXml;
        else if (name == "[Content_Types].xml")
            replacement = &edit.typesXml;
        if (replacement) {
            if (!addBuffer(out.get(), name, *replacement))
                return false;
            continue;
        }
        // Every other part is copied as its compressed bytes, under its own method, so it
        // is neither inflated nor compressed again (and stays byte for byte the same).
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(in, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD))
            return false;
        zip_source_t* copy =
            zip_source_zip(out.get(), in, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
        if (!copy)
            return false;
        const zip_int64_t index = zip_file_add(out.get(), rawName, copy, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(copy);
            return false;
        }
        if (zip_set_file_compression(out.get(), zip_uint64_t(index), st.comp_method, 0) != 0)
            return false;
    }
    // zip_close writes the archive; on failure the handle stays open and is discarded.
    if (zip_close(out.get()) != 0)
        return false;
    (void)out.release();
    return true;
}

} // namespace

Outcome strip(const QString& source, const QString& output, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return Outcome::Failed;
    };
    ZipPtr in = openArchive(source, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!in || !entriesArePlausible(in.get(), QFileInfo(source).size()))
        return fail(QStringLiteral("文件已损坏"));
    Edited edit;
    if (prepare(in.get(), edit) != Prepared::Ok)
        return fail(QStringLiteral("文件已损坏"));
    if (!edit.changed)
        return Outcome::NothingToRemove;
    if (!write(in.get(), edit, output))
        return fail(QStringLiteral("无法写出结果"));
    return Outcome::Stripped;
}

bool isValidDocument(const QString& path)
{
    ZipPtr archive = openArchive(path, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!archive || !entriesArePlausible(archive.get(), QFileInfo(path).size()))
        return false;
    const std::optional<std::string> part = mainDocumentPart(archive.get());
    Markup document;
    if (!part || !readMarkup(archive.get(), *part, document))
        return false;
    const pugi::xml_node root = document.document.document_element();
    return std::string(root.name()) == wordPrefix(root) + "document";
}

} // namespace DocxStripper
