#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace pellora::Gemini {

// How long one request may take.
inline constexpr std::chrono::milliseconds timeout{30000};

// The service's base address: the defaults text "geminiEndpoint" when set, else Google's
// generative-language service.
QUrl endpoint();

// Asks the Gemini REST API once (generateContent of `model`) with the user's key in the
// "x-goog-api-key" header, the system prompt read now and the user text; returns the text of the
// first part of the first candidate, unchanged. Blocks until the answer is in or the time-out
// has passed; never on the main thread of the application. Throws LauncherError::provider for a
// missing key, an unusable model name, a status other than 200 and an answer without text, and
// platform::SystemError for a transport failure, the time-out and an answer that is not JSON.
QString run(const QString& model, const QString& user, std::chrono::milliseconds limit = timeout);

}  // namespace pellora::Gemini
