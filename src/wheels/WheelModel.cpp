#include "wheels/WheelModel.h"

namespace pellora {

namespace {

// The words of a text: maximal runs of letters and numbers, judged per character; everything
// else separates them.
std::vector<QString> words(const QString& text) {
    std::vector<QString> out;
    QString current;
    const auto ucs = text.toUcs4();
    for (const char32_t c : ucs) {
        if (QChar::isLetterOrNumber(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.isEmpty()) out.push_back(current);
    return out;
}

}  // namespace

std::optional<int> WheelSlot::rank(const QString& query) const {
    const QString text = (keywords.isEmpty() ? title : keywords).toLower();
    for (const QString& w : words(text))
        if (w.startsWith(query)) return 0;
    if (text.contains(query)) return 1;
    return std::nullopt;
}

void WheelModel::setPages(std::vector<WheelPage> pages) {
    m_pages = std::move(pages);
    emit changed();
}

void WheelModel::setPage(int page) {
    if (page == m_page) return;
    m_page = page;
    emit changed();
}

void WheelModel::setSelected(std::optional<int> selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    emit selectedChanged();
}

void WheelModel::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    emit shownChanged();
}

void WheelModel::setSubject(std::optional<QString> subject) {
    if (subject == m_subject) return;
    m_subject = std::move(subject);
    emit changed();
}

void WheelModel::setQuery(QString query) {
    if (query == m_query) return;
    m_query = std::move(query);
    emit changed();
}

const WheelPage* WheelModel::currentPage() const {
    if (m_page < 0 || m_page >= int(m_pages.size())) return nullptr;
    return &m_pages[std::size_t(m_page)];
}

bool WheelModel::isList() const {
    const WheelPage* p = currentPage();
    return p && p->list;
}

std::vector<WheelSlot> WheelModel::slotList() const {
    const WheelPage* p = currentPage();
    if (!p) return {};
    const QString q = m_query.toLower();
    if (!p->list || q.isEmpty()) return p->slotList;
    std::vector<WheelSlot> best, rest;
    for (const WheelSlot& s : p->slotList) {
        const auto r = s.rank(q);
        if (!r) continue;
        (*r == 0 ? best : rest).push_back(s);
    }
    best.insert(best.end(), rest.begin(), rest.end());
    return best;
}

}  // namespace pellora
