#pragma once

#include <QByteArray>

// Markup as the snapshot keeps it: an element that would open deeper than a browser's tree
// goes becomes a sibling of the deepest element instead, as in the browser's own tree. The
// HTML parser's work per tag grows with the depth of the open elements, so pathological
// pages (100,000 nested or unclosed elements) are parsed in linear time.
namespace NestingLimit {

// Deepest element nesting kept, as deep as the browser's own tree goes.
inline constexpr int kMaxDepth = 512;
// Most formatting elements (b, font, ...) kept active after other elements ended them; the
// parser copies all of them into every block that follows, so more would cost time that
// grows with the square of the page. A formatting start tag beyond it is left out.
inline constexpr int kMaxActiveFormatting = 16;

// The UTF-8 markup with the deepest element ended before each start tag beyond the limit
// (and that element's own end tag left out); unchanged (shared) when nothing is that deep.
QByteArray limited(const QByteArray& markup);

} // namespace NestingLimit
