#include "launcher/PromptHistory.h"

#include "core/Settings.h"
#include "core/Text.h"
#include "ui/TextView.h"

#include <QKeyEvent>

#include <memory>

namespace pellora {

namespace {

const QString kKey = QStringLiteral("promptHistory");

std::unique_ptr<PromptHistory>& sharedSlot() {
    static std::unique_ptr<PromptHistory> s;
    return s;
}

// Shift, Control, Alt (Option) and Super (Command); the keypad flag is not a held key.
bool modifiersHeld(const QKeyEvent& e) {
    return e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

}  // namespace

PromptHistory::PromptHistory() {
    if (auto list = platform::stringListValue(Settings::shared().d(), kKey)) m_items = *list;
}

PromptHistory& PromptHistory::shared() {
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<PromptHistory>();
    return *s;
}

void PromptHistory::resetShared() { sharedSlot().reset(); }

void PromptHistory::add(const QString& text) {
    const QString t = text::trimmed(text);
    m_index.reset();
    if (t.isEmpty()) return;
    m_items.removeAll(t);
    m_items.append(t);
    while (m_items.size() > kLimit) m_items.removeFirst();
    Settings::shared().d().set(kKey, m_items);
}

std::optional<QString> PromptHistory::step(bool older, const QString& current) {
    if (m_index && *m_index >= 0 && *m_index < m_items.size() && m_items[*m_index] == current) {
        if (older) {
            if (*m_index == 0) return std::nullopt;
            --*m_index;
            return m_items[*m_index];
        }
        if (*m_index + 1 < m_items.size()) {
            ++*m_index;
            return m_items[*m_index];
        }
        m_index.reset();
        return m_draft;
    }
    m_index.reset();
    if (older && !m_items.isEmpty()) {
        m_draft = current;
        m_index = int(m_items.size()) - 1;
        return m_items.last();
    }
    return std::nullopt;
}

bool PromptHistory::recallOnArrow(const QKeyEvent& event, QWidget* window) {
    if (event.type() != QEvent::KeyPress) return false;
    if (event.key() != Qt::Key_Up && event.key() != Qt::Key_Down) return false;
    if (modifiersHeld(event)) return false;
    QWidget* view = text_view::focused(window);
    if (!view) return false;
    auto shown = shared().step(event.key() == Qt::Key_Up, text_view::text(view));
    if (!shown) return false;
    text_view::replace(view, *shown);
    return true;
}

}  // namespace pellora
