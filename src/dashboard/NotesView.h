#pragma once

#include <QUuid>
#include <QWidget>

#include <map>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace pellora {

class NoteList;
class NoteRow;
class Notes;
class PlainButton;

// The dashboard's to-do column: "Notes" with the count of open tasks and "Clear done", a field to
// add a task, and the tasks (open ones first) in a list area of a fixed height. Sizes in design
// points at the notch-size scale.
class NotesView : public QWidget {
    Q_OBJECT
public:
    NotesView(Notes& notes, double listHeight, QWidget* parent = nullptr);

    void setScale(double scale);

    QLabel* countLabel() const { return m_count; }
    PlainButton* clearDoneButton() const { return m_clearDone; }
    QLineEdit* addField() const { return m_add; }
    QLabel* emptyLabel() const { return m_empty; }
    QScrollArea* list() const { return m_scroll; }
    // The rows in the order shown.
    std::vector<NoteRow*> rows() const;
    NoteList* rowsBox() const { return m_rowsBox; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    // A tick from a row: the task moves to its new place with motion.
    void tick(const QUuid& id);

    Notes& m_notes;
    double m_listHeight;
    double m_scale = 1;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    PlainButton* m_clearDone = nullptr;
    QWidget* m_addRow = nullptr;
    QLabel* m_plus = nullptr;
    QLineEdit* m_add = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    NoteList* m_rowsBox = nullptr;
    bool m_ticking = false;
    std::map<QUuid, NoteRow*> m_rows;
};

}  // namespace pellora
