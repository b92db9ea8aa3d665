#pragma once

class QNetworkAccessManager;

// The network access that the program's own controls (uXMLHTTP, Downloader) send through.
// One place, so that every request shares the same cookies and proxy set-up.
namespace ControlNetwork {

QNetworkAccessManager& manager();

} // namespace ControlNetwork
