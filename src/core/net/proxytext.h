#pragma once

#include "core/net/httptransfer.h"

#include <QString>

// The proxy as the user writes it: "host", "user:password@host", an IPv6 literal in
// brackets, with the port in the text ("host:port") or given apart. A login is kept for
// this run only: it is never written to the settings file nor to a log.
namespace ProxyText {

// The proxy that text names; the port given apart counts when the text has none. A text
// without a login gets the one given for the same host earlier in this run.
HttpProxy parse(const QString& text, const QString& port = {});
// The text without its login: what may be stored.
QString withoutLogin(const QString& text);
// Keeps the login of text (if any) for this run.
void rememberLogin(const QString& text, const QString& port = {});

} // namespace ProxyText
