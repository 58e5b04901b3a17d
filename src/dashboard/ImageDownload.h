#pragma once

#include "core/network/WebClient.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// Covers fetched from the web (and, for a player's own cover, read from a local file).
namespace pellora::image_download {

// The most a body may hold: a cover is a few hundred kilobytes; an answer that grows past this is
// cut off, so an endless or enormous one can't fill the memory.
constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;
// A request with no data for this long is given up, and so is any that is still running after
// kDeadlineMs (a body trickling in forever).
constexpr int kStallMs = 15000;
constexpr int kDeadlineMs = 60000;

// The address of a text when it is a web address (its scheme begins with "http"); nullopt for
// anything else, so no file or other address is ever read.
std::optional<QUrl> webAddress(const QString& text);
// A web address, or a local file's address (a player's cover in a temporary folder).
std::optional<QUrl> coverAddress(const QString& text);

// Sends a GET with the dashboard's one web client (made on first use; main thread); `done` runs
// with the response on the main thread. The request is canceled once its body passes
// kMaxBodyBytes, when no data came for kStallMs or when kDeadlineMs passed, and when `context`
// (unless null) is destroyed, which `done` then doesn't hear of.
void get(const QUrl& url, const QObject* context, std::function<void(const web::Response&)> done);
// How many of those have not finished yet.
int requestsInFlight();

// Downloads `url` (or reads it, for a local file: a regular file of at most kMaxBodyBytes) and
// decodes the body off the main thread. `done` runs on the main thread with the image, or a null
// image when nothing arrived, the body was cut off or is no image; the answer's status does not
// matter. When `context` is destroyed first the download is aborted and nothing runs.
void fetch(const QUrl& url, const QObject* context, std::function<void(QImage)> done);

}  // namespace pellora::image_download
