#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkReply;
class QObject;

// Covers fetched from the web.
namespace pellora::image_download {

// The address of a text when it is a web address (its scheme begins with "http"); nullopt for
// anything else, so no file or other address is ever read.
std::optional<QUrl> webAddress(const QString& text);

// Sends a GET with the dashboard's one network manager (made on first use; main thread).
QNetworkReply* get(const QUrl& url);
// How many of those have not finished yet.
int requestsInFlight();

// Downloads `url` and decodes the body off the main thread. `done` runs on the main thread with
// the image, or a null image when nothing arrived or the body is no image; the answer's status
// does not matter. Nothing runs when `context` is gone by then.
void fetch(const QUrl& url, const QObject* context, std::function<void(QImage)> done);

}  // namespace pellora::image_download
