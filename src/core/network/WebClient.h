#pragma once

#include "platform/Modules.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Web requests go through a library of their own ("network", over Qt Network), loaded the first
// time something asks the web: Qt Network brings Kerberos, libproxy and more that neither the
// start nor the relay needs.
namespace pellora::web {

struct Request {
    QUrl url;
    QByteArray method = "GET";  // or "POST", with `body`
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // No data for this long ends the request (0: no limit).
    int stallMs = 0;
    // Never answered from a cache.
    bool fresh = false;
    // A body growing past this ends the request (0: no limit).
    qint64 maxBodyBytes = 0;
    // Redirects followed in a row before the request ends; only to http(s), never from https to http.
    int maxRedirects = 5;
    // A body counts only when its end was announced (a length, chunks, HTTP/2's frames): without,
    // the connection's end is the body's, and a reset midway reads as that end.
    bool needsAnnouncedEnd = false;
    // The headers carry a secret of this server (a key, a token): a redirect is followed only
    // within the address's own origin (scheme, host and port), never to another with it.
    bool ownOriginOnly = false;
};

// Why a redirect ended a request rather than being followed.
enum class RefusedRedirect {
    none,
    tooMany,      // more than `maxRedirects` in a row, as a loop makes
    unsafe,       // to an address that isn't http(s), or from https to http
    otherOrigin,  // to another server, with a request that is `ownOriginOnly`
};

struct Response {
    // The HTTP status, when an answer began.
    std::optional<int> status;
    // The answer's whole body; empty when none came whole.
    QByteArray body;
    // Why no whole answer came: none did, it was cut short (or can't be told whole), or a limit,
    // abort() or a redirect ended it. Empty when one came, whatever its status.
    QString error;
    // Ended early: by abort(), the stall limit or the body limit.
    bool canceled = false;
    // Set when a redirect ended the request: `status` is then the redirect's own.
    RefusedRedirect refusedRedirect = RefusedRedirect::none;
    // Where that redirect led.
    QUrl refusedTarget;
};

// One request under way. It lives until its `done` has run, and is gone right after; as a QObject
// it can be the context of a connection that must end with it.
class Call : public QObject {
public:
    // Ends the request now; `done` runs with `canceled` (at once or on the next turn of the loop).
    virtual void abort() = 0;
};

// Requests from one thread, whose event loop must run while they do.
class Client {
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    virtual ~Client() = default;

    // Starts `request`; `done` runs once, on this client's thread, when it has ended. Requests
    // still under way when the client goes are ended without `done`.
    virtual Call* start(const Request& request, std::function<void(const Response&)> done) = 0;
};

class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    virtual ~Library() = default;

    // A client for the calling thread.
    virtual std::unique_ptr<Client> client() = 0;
};

// The library, loaded on first use; nullptr (with the reason in `error`) without it.
inline Library* library(std::string* error = nullptr) {
    return platform::modules::object<Library>("network", "pellora_network_library", error);
}

}  // namespace pellora::web
