#pragma once

// The grouped form of the preferences: sections of rows on a rounded box, with a plain header
// above and a caption footer below, in the desktop's palette.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QBoxLayout;

namespace pellora::form {

// Text colours that read on the window's palette, light or dark.
enum class Tint { secondary, red, orange, accent };
QColor color(const QWidget& w, Tint tint);
QFont captionFont();
QFont headlineFont();

// A label for outside or user text: shown as plain text, never rich text.
QLabel* label(const QString& text, QWidget* parent = nullptr);
QLabel* caption(const QString& text, Tint tint, QWidget* parent = nullptr);
void setTint(QWidget* w, Tint tint);

// Rows stacked with a hairline between each visible one and the next.
class RowStack : public QWidget {
    Q_OBJECT
public:
    explicit RowStack(QWidget* parent = nullptr);
    QVBoxLayout* rows() const;
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Keeps one row per item (by its `id`) in `stack`, in the order of `items`: rows whose item went
// away go (later, since one of their buttons may be what removed them), new items get `make`, and
// the rows kept get `refresh` with their item and position. A row keeps its widgets, and so its
// focus and half-typed text, for as long as its item stays.
template <class Row, class Item>
void keepRows(RowStack& stack, std::map<QUuid, QPointer<Row>>& rows, const std::vector<Item>& items,
              const std::function<Row*(const Item&, int index)>& make,
              const std::function<void(Row&, const Item&, int index)>& refresh) {
    for (auto it = rows.begin(); it != rows.end();) {
        if (std::any_of(items.begin(), items.end(), [&](const Item& item) { return item.id == it->first; })) {
            ++it;
            continue;
        }
        if (it->second) {
            it->second->hide();
            it->second->deleteLater();
        }
        it = rows.erase(it);
    }
    QVBoxLayout* layout = stack.rows();
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    for (int i = 0; i < int(items.size()); ++i) {
        QPointer<Row>& row = rows[items[i].id];
        if (row) refresh(*row, items[i], i);
        else row = make(items[i], i);
        layout->addWidget(row);
        row->show();  // now, not once the layout gets round to it
    }
    stack.setVisible(!items.empty());
    if (QWidget* box = stack.parentWidget()) box->update();  // its hairlines
}

// The rows of type Row in `stack`, in order.
template <class Row>
std::vector<Row*> rowsOf(const RowStack& stack) {
    std::vector<Row*> rows;
    for (int i = 0; i < stack.rows()->count(); ++i)
        if (auto* row = qobject_cast<Row*>(stack.rows()->itemAt(i)->widget())) rows.push_back(row);
    return rows;
}

// The rounded box of a section.
class FormBox : public RowStack {
    Q_OBJECT
public:
    using RowStack::RowStack;

protected:
    void paintEvent(QPaintEvent*) override;
};

// One section: header (none when empty), box, footer paragraphs.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header, QWidget* parent = nullptr);
    FormBox* box() const { return m_box; }
    void addRow(QWidget* row) { m_box->addRow(row); }
    // Paragraphs are set apart by an empty line.
    void setFooter(const QStringList& paragraphs);
    QLabel* footer() const { return m_footer; }

private:
    FormBox* m_box;
    QLabel* m_footer;
};

// A row's widget with the form's padding, and its horizontal layout.
QWidget* row(QBoxLayout** layout = nullptr, QWidget* parent = nullptr);
// The label on the leading side, the content on the trailing side.
QWidget* labeledRow(const QString& text, QWidget* content);
QWidget* labeledRow(const QString& text, const QList<QWidget*>& content);

// An on/off switch drawn as a capsule with a knob; its accessible name is the row's text.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A switch row: the text wraps on the leading side. The switch is returned in `toggle`.
QWidget* switchRow(const QString& text, bool on, ToggleSwitch** toggle);
// Switches of something this system can't do: shown off and disabled, and the reason told on
// them and in a row of its own under them. Their settings keep their values.
void explainUnavailable(std::initializer_list<ToggleSwitch*> toggles, const QString& reason, FormSection& section);

}  // namespace pellora::form
