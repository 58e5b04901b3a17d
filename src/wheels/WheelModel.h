#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace pellora {

// One choice on a wheel page.
struct WheelSlot {
    // How a slot is drawn: application icons (the ring shows at most three, a list row one), or a
    // symbol with a short label under it.
    struct Apps {
        std::vector<QIcon> icons;
    };
    struct Symbol {
        QString name;
        QString label;
    };
    using Look = std::variant<Apps, Symbol>;

    QUuid id = QUuid::createUuid();  // every slot made is a new one, even from the same data
    QString title;
    Look look;
    bool dimmed = false;      // drawn faded; still chosen and run like the others
    QString keywords;         // what typing matches; the title when empty
    std::function<void()> run;

    // How well the slot matches a lower-case query: 0 when one of its words starts with it, 1
    // when its text holds it elsewhere, nullopt when neither.
    std::optional<int> rank(const QString& query) const;
};

// One page of the wheel: a ring of slices, or a list that typing filters.
struct WheelPage {
    QString title;
    std::vector<WheelSlot> slotList;  // ("slots" is a word Qt keeps for itself)
    bool list = false;
};

// Everything the wheel shows at one moment. The trigger is its only writer; the view reads it.
// Main thread only.
class WheelModel : public QObject {
    Q_OBJECT
public:
    const std::vector<WheelPage>& pages() const { return m_pages; }
    int page() const { return m_page; }
    std::optional<int> selected() const { return m_selected; }
    bool shown() const { return m_shown; }
    const std::optional<QString>& subject() const { return m_subject; }
    const QString& query() const { return m_query; }

    void setPages(std::vector<WheelPage> pages);
    void setPage(int page);
    // Emits only on a real change, so hovering redraws only when the slot changes.
    void setSelected(std::optional<int> selected);
    void setShown(bool shown);
    void setSubject(std::optional<QString> subject);
    void setQuery(QString query);

    // The shown page is a list; false when `page` is out of range.
    bool isList() const;
    // The slots drawn and hit-tested: on a list page with a query, the matching slots (best rank
    // first, page order within a rank); otherwise the page's slots. Empty when `page` is out of
    // range.
    std::vector<WheelSlot> slotList() const;
    // The page at `page`, or nullptr.
    const WheelPage* currentPage() const;

signals:
    void changed();
    void selectedChanged();
    void shownChanged();

private:
    std::vector<WheelPage> m_pages;
    int m_page = 0;
    std::optional<int> m_selected;
    bool m_shown = false;
    std::optional<QString> m_subject;
    QString m_query;
};

}  // namespace pellora
