#pragma once

#include <QByteArray>

// Removes the header and footer groups ({\header...}, {\footerf...} and their kin) of a
// Rich Text document. Every other byte stays as it was.
namespace RtfStripper {

// The document without its header and footer groups; false when it has none (then out
// is left empty) or when its groups do not balance.
bool strip(const QByteArray& in, QByteArray& out);

} // namespace RtfStripper
