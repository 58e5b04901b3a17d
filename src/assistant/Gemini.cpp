#include "assistant/Gemini.h"

#include "assistant/LauncherError.h"
#include "assistant/Prompt.h"
#include "core/Json.h"
#include "core/Quitting.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/network/WebClient.h"
#include "platform/SystemError.h"

#include <QEventLoop>
#include <QTimer>

namespace pellora::Gemini {

namespace {

const QString kDefaultEndpoint = QStringLiteral("https://generativelanguage.googleapis.com");

// The generateContent address of the model, written out as one string; nullopt when the model
// name would make it another address (or none).
std::optional<QUrl> address(const QString& model) {
    if (model.isEmpty()) return std::nullopt;
    for (QChar c : model)
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral("/?#%\\").contains(c))
            return std::nullopt;
    QString base = endpoint().toString();
    while (base.endsWith(u'/')) base.chop(1);
    const QString path = QStringLiteral("/v1beta/models/") + model + QStringLiteral(":generateContent");
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.path().endsWith(path))
        return std::nullopt;
    return url;
}

// candidates[0].content.parts[0].text, each step present and of its type.
std::optional<QString> firstText(const json::Json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto candidates = body.find("candidates");
    if (candidates == body.end() || !candidates->is_array() || candidates->empty()) return std::nullopt;
    const json::Json& first = (*candidates)[0];
    if (!first.is_object()) return std::nullopt;
    const auto content = first.find("content");
    if (content == first.end() || !content->is_object()) return std::nullopt;
    const auto parts = content->find("parts");
    if (parts == content->end() || !parts->is_array() || parts->empty()) return std::nullopt;
    const json::Json& part = (*parts)[0];
    if (!part.is_object()) return std::nullopt;
    const auto text = part.find("text");
    if (text == part.end() || !text->is_string()) return std::nullopt;
    return json::qs(text->get<std::string>());
}

}  // namespace

QUrl endpoint() {
    const QString stored =
        platform::stringValue(Settings::shared().d(), QStringLiteral("geminiEndpoint")).value_or(QString());
    return QUrl(stored.isEmpty() ? kDefaultEndpoint : stored);
}

QString run(const QString& model, const QString& user, std::chrono::milliseconds limit) {
    const QString key = Settings::shared().geminiKey();
    if (key.isEmpty())
        throw LauncherError::provider(
            QStringLiteral("Set your Gemini API key in Pellora's menu: the tray icon, or a right-click on the island."));
    const auto url = address(model);
    if (!url)
        throw LauncherError::provider(QStringLiteral("The Gemini model name \"%1\" can't be used in a request.").arg(model));

    const json::Json body{
        {"systemInstruction", {{"parts", json::Json::array({{{"text", json::str(Prompt::system())}}})}}},
        {"contents", json::Json::array({{{"role", "user"}, {"parts", json::Json::array({{{"text", json::str(user)}}})}}})},
        {"generationConfig", {{"responseMimeType", "application/json"}, {"temperature", 0}}},
    };
    QByteArray payload;
    try {
        payload = QByteArray::fromStdString(body.dump());
    } catch (const json::Json::exception& e) {
        throw platform::SystemError(QString::fromUtf8(e.what()));
    }

    std::string missing;
    web::Library* library = web::library(&missing);
    if (!library)
        throw platform::SystemError(
            QStringLiteral("Pellora's network library is missing (%1)").arg(QString::fromStdString(missing)));
    const std::unique_ptr<web::Client> network = library->client();
    web::Request request;
    request.url = *url;
    request.method = "POST";
    request.body = payload;
    request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", key.toUtf8()}};
    request.ownOriginOnly = true;

    QEventLoop loop;
    std::optional<web::Response> response;
    web::Call* call = network->start(request, [&](const web::Response& r) {
        response = r;
        loop.quit();
    });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (response) return;
        timedOut = true;
        call->abort();
    });
    timer.start(limit);
    {
        // Quitting aborts the request on this thread, whose loop then ends.
        const quitting::Cut cut([call] { QMetaObject::invokeMethod(call, [call] { call->abort(); }, Qt::QueuedConnection); });
        if (!response) loop.exec();
    }
    timer.stop();

    if (timedOut) throw platform::SystemError(QStringLiteral("The request timed out."));
    switch (response->refusedRedirect) {
    case web::RefusedRedirect::tooMany:
        throw LauncherError::provider(
            QStringLiteral("The Gemini endpoint redirects more than %1 times in a row.").arg(request.maxRedirects));
    case web::RefusedRedirect::unsafe:
        throw LauncherError::provider(QStringLiteral(
            "The Gemini endpoint redirects to an address that isn't http or https, or from https to http."));
    case web::RefusedRedirect::otherOrigin:
        throw LauncherError::provider(
            QStringLiteral("The Gemini endpoint redirects to another server (%1); Pellora sends your API key to the "
                           "endpoint's own server only.")
                .arg(response->refusedTarget.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                                      QUrl::RemoveFragment)
                         .toString()));
    case web::RefusedRedirect::none:
        break;
    }
    if (!response->error.isEmpty()) throw platform::SystemError(response->error);
    const QByteArray data = response->body;
    if (response->status != 200)
        throw LauncherError::provider(QStringLiteral("Gemini error: ") + text::firstCharacters(text::utf8OrEmpty(data), 200));
    const auto answer = json::parse(data);
    if (!answer) throw platform::SystemError(QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    if (auto text = firstText(*answer)) return *text;
    throw LauncherError::provider(QStringLiteral("Unexpected Gemini response"));
}

}  // namespace pellora::Gemini
