#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

/// The proxy every connection of the process goes through, chosen once for all of them: the API
/// client and the storage downloads (QNetworkAccessManager), the storage upload's own socket and
/// the realtime WebSocket.

/// At start-up: follow the system's proxy settings (the environment's `http_proxy`, `https_proxy`
/// and `no_proxy` here, the Internet Options on Windows).
void useSystemProxySettings();

/// The proxy a request to `url` goes through, picked the way QNetworkAccessManager picks it: the
/// first usable one the application's proxy settings give for that address, or none (NoProxy).
QNetworkProxy proxyFor(const QUrl &url);

/// For the diagnostics: "нет" when `url` is reached directly, else the proxy's kind and address
/// ("HTTP 10.0.0.5:3128", "SOCKS5 proxy.local:1080"). Never the proxy's user name or password.
QString describeProxyFor(const QUrl &url);
