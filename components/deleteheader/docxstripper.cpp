#include "docxstripper.h"

#include <QFile>
#include <QStringList>

#include <pugixml.hpp>
#include <zip.h>

#include <memory>
#include <set>
#include <string>

namespace DocxStripper {

namespace {

constexpr const char* kOfficeDocumentType = "/officeDocument";
constexpr const char* kHeaderType = "/header";
constexpr const char* kFooterType = "/footer";
const char* const kWordNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://purl.oclc.org/ooxml/wordprocessingml/main"};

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

// The whole uncompressed content of one entry; false when it is missing or unreadable.
bool readEntry(zip_t* archive, const std::string& name, std::string& content)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file)
        return false;
    content.assign(st.size, '\0');
    zip_uint64_t done = 0;
    while (done < st.size) {
        const zip_int64_t n = zip_fread(file, content.data() + done, st.size - done);
        if (n <= 0)
            break;
        done += zip_uint64_t(n);
    }
    // zip_fclose reports a CRC mismatch of a damaged entry.
    const bool ok = zip_fclose(file) == 0 && done == st.size;
    return ok;
}

// Whitespace-only text is kept (spaces in runs matter) and so are declarations.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

// Parses in place, without a copy of a large part: content must outlive the document.
bool parse(pugi::xml_document& doc, std::string& content)
{
    return doc.load_buffer_inplace(content.data(), content.size(), kParseOptions,
                                   pugi::encoding_auto);
}

std::string serialize(const pugi::xml_document& doc, size_t sizeHint = 0)
{
    struct Writer final : pugi::xml_writer
    {
        std::string out;
        void write(const void* data, size_t size) override
        {
            out.append(static_cast<const char*>(data), size);
        }
    } writer;
    writer.out.reserve(sizeHint);
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.out;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// Resolves a relationship target against the folder of the part that owns it.
std::string resolvePart(const std::string& ownerFolder, const std::string& target)
{
    QStringList parts;
    const QString full = target.rfind('/', 0) == 0
                             ? QString::fromStdString(target.substr(1))
                             : QString::fromStdString(ownerFolder + target);
    for (const QString& piece : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".."))
            parts.removeLast();
        else if (piece != QLatin1String("."))
            parts << piece;
    }
    return parts.join(QLatin1Char('/')).toStdString();
}

std::string folderOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + name + ".rels";
}

// The prefix ("w:" usually) the document binds to the WordprocessingML namespace.
std::string wordPrefix(const pugi::xml_node& root)
{
    for (const pugi::xml_attribute& attr : root.attributes()) {
        const std::string name = attr.name();
        for (const char* ns : kWordNamespaces) {
            if (std::string(attr.value()) != ns)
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
bool mainDocumentPart(zip_t* archive, std::string& part)
{
    std::string content;
    pugi::xml_document rels;
    if (!readEntry(archive, "_rels/.rels", content) || !parse(rels, content))
        return false;
    for (pugi::xml_node rel : rels.document_element().children()) {
        if (endsWith(rel.attribute("Type").value(), kOfficeDocumentType)) {
            part = resolvePart({}, rel.attribute("Target").value());
            return !part.empty();
        }
    }
    return false;
}

struct Edited
{
    std::string documentPart, documentXml;
    std::string relsPart, relsXml;
    std::string typesXml;
    std::set<std::string> removed; // header/footer parts and their own relationship parts
};

bool prepare(zip_t* archive, Edited& edit)
{
    if (!mainDocumentPart(archive, edit.documentPart))
        return false;

    std::string content;
    pugi::xml_document document;
    if (!readEntry(archive, edit.documentPart, content) || !parse(document, content))
        return false;
    const pugi::xml_node root = document.document_element();
    const std::string w = wordPrefix(root);
    if (std::string(root.name()) != w + "document")
        return false;

    // Every section's references: in the body's last sectPr and in paragraph properties.
    const std::string sectPr = w + "sectPr";
    const std::string headerRef = w + "headerReference";
    const std::string footerRef = w + "footerReference";
    const pugi::xpath_node_set sections =
        document.select_nodes(pugi::xpath_query(("//" + sectPr).c_str()));
    for (const pugi::xpath_node& section : sections) {
        pugi::xml_node node = section.node();
        for (pugi::xml_node child = node.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            if (headerRef == child.name() || footerRef == child.name())
                node.remove_child(child);
            child = next;
        }
    }
    edit.documentXml = serialize(document, content.size());

    edit.relsPart = relsOf(edit.documentPart);
    pugi::xml_document rels;
    if (readEntry(archive, edit.relsPart, content)) {
        if (!parse(rels, content))
            return false;
        pugi::xml_node relsRoot = rels.document_element();
        for (pugi::xml_node rel = relsRoot.first_child(); rel;) {
            const pugi::xml_node next = rel.next_sibling();
            const std::string type = rel.attribute("Type").value();
            if (endsWith(type, kHeaderType) || endsWith(type, kFooterType)) {
                if (std::string(rel.attribute("TargetMode").value()) != "External") {
                    const std::string part =
                        resolvePart(folderOf(edit.documentPart), rel.attribute("Target").value());
                    edit.removed.insert(part);
                    edit.removed.insert(relsOf(part));
                }
                relsRoot.remove_child(rel);
            }
            rel = next;
        }
        edit.relsXml = serialize(rels);
    } else {
        edit.relsPart.clear();
    }

    pugi::xml_document types;
    if (!readEntry(archive, "[Content_Types].xml", content) || !parse(types, content))
        return false;
    pugi::xml_node typesRoot = types.document_element();
    for (pugi::xml_node entry = typesRoot.first_child(); entry;) {
        const pugi::xml_node next = entry.next_sibling();
        std::string partName = entry.attribute("PartName").value();
        if (std::string(entry.name()) == "Override" && !partName.empty()) {
            if (partName.front() == '/')
                partName.erase(0, 1);
            if (edit.removed.count(partName))
                typesRoot.remove_child(entry);
        }
        entry = next;
    }
    edit.typesXml = serialize(types);
    return true;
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

} // namespace

bool strip(const QString& source, const QString& output)
{
    ZipPtr in = openArchive(source, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!in)
        return false;
    Edited edit;
    if (!prepare(in.get(), edit))
        return false;

    ZipPtr out = openArchive(output, ZIP_CREATE | ZIP_TRUNCATE);
    if (!out)
        return false;
    const zip_int64_t count = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(in.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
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
        if (zip_stat_index(in.get(), zip_uint64_t(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_COMP_METHOD))
            return false;
        zip_source_t* copy =
            zip_source_zip(out.get(), in.get(), zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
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

bool isValidDocument(const QString& path)
{
    ZipPtr archive = openArchive(path, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!archive)
        return false;
    std::string part;
    std::string content;
    pugi::xml_document document;
    if (!mainDocumentPart(archive.get(), part) || !readEntry(archive.get(), part, content) ||
        !parse(document, content))
        return false;
    const pugi::xml_node root = document.document_element();
    return std::string(root.name()) == wordPrefix(root) + "document";
}

} // namespace DocxStripper
