#include "dashboard/Notes.h"

#include "core/Json.h"
#include "core/Settings.h"

#include <algorithm>
#include <memory>

namespace pellora {

namespace {

const QString kKey = QStringLiteral("notes");

std::unique_ptr<Notes>& sharedSlot() {
    static std::unique_ptr<Notes> s;
    return s;
}

// Every element needs all three keys, each of its own type; anything else fails the whole list.
std::vector<Note> decode(const QByteArray& bytes) {
    const auto doc = json::parse(bytes);
    if (!doc || !doc->is_array()) throw json::DecodeError("not an array");
    std::vector<Note> out;
    for (const auto& e : *doc) {
        json::requireObject(e, "note");
        const json::Json* id = json::member(e, "id");
        const json::Json* text = json::member(e, "text");
        const json::Json* done = json::member(e, "done");
        if (!id || !text || !done) throw json::DecodeError("a note lacks a key");
        Note n;
        n.id = QUuid::fromString(json::asString(*id, "id"));
        if (n.id.isNull()) throw json::DecodeError("bad id");
        n.text = json::asString(*text, "text");
        n.done = json::asBool(*done, "done");
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace

Notes::Notes() {
    if (const auto data = platform::dataValue(Settings::shared().d(), kKey)) {
        try {
            m_items = decode(*data);
        } catch (const std::exception&) {
            m_items.clear();
        }
    }
}

Notes& Notes::shared() {
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<Notes>();
    return *s;
}

void Notes::resetShared() { sharedSlot().reset(); }

void Notes::setItems(std::vector<Note> items) {
    m_items = std::move(items);
    save();
    emit itemsChanged();
}

void Notes::setDraft(const QString& draft) {
    if (m_draft == draft) return;
    m_draft = draft;
    emit draftChanged();
}

void Notes::save() const {
    json::Json list = json::Json::array();
    for (const Note& n : m_items)
        list.push_back({{"id", json::str(n.id.toString(QUuid::WithoutBraces).toUpper())},
                        {"text", json::str(n.text)},
                        {"done", n.done}});
    try {
        Settings::shared().d().set(kKey, QByteArray::fromStdString(list.dump()));
    } catch (const json::Json::exception&) {
        Settings::shared().d().remove(kKey);
    }
}

std::vector<Note> Notes::sorted() const {
    std::vector<Note> out = m_items;
    std::stable_partition(out.begin(), out.end(), [](const Note& n) { return !n.done; });
    return out;
}

void Notes::add() {
    const QString text = m_draft.trimmed();
    if (text.isEmpty()) return;
    std::vector<Note> items = m_items;
    Note n;
    n.text = text;
    items.insert(items.begin(), std::move(n));
    setItems(std::move(items));
    setDraft(QString());
}

void Notes::toggle(const QUuid& id) {
    auto items = m_items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const Note& n) { return n.id == id; });
    if (it == items.end()) return;
    it->done = !it->done;
    setItems(std::move(items));
}

void Notes::setText(const QUuid& id, const QString& text) {
    auto items = m_items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const Note& n) { return n.id == id; });
    if (it == items.end() || it->text == text) return;
    it->text = text;
    setItems(std::move(items));
}

void Notes::remove(const QUuid& id) {
    auto items = m_items;
    std::erase_if(items, [&](const Note& n) { return n.id == id; });
    setItems(std::move(items));
}

void Notes::clearDone() {
    auto items = m_items;
    std::erase_if(items, [](const Note& n) { return n.done; });
    setItems(std::move(items));
}

}  // namespace pellora
