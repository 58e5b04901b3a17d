#pragma once

#include "dashboard/Notes.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace pellora {

class DashboardButton;

// One task of the to-do list: a tick, the text (editable in place while open, struck through
// once done) and, while the pointer is over the row, a delete button. The row is kept while its
// task exists, so an edit in progress keeps its caret when the store saves each keystroke.
class NoteRow : public QWidget {
    Q_OBJECT
public:
    NoteRow(Notes& notes, const Note& note, double scale, QWidget* parent = nullptr);

    void setNote(const Note& note);
    const Note& note() const { return m_note; }
    bool hovering() const { return m_hovering; }

    DashboardButton* tickButton() const { return m_tick; }
    DashboardButton* deleteButton() const { return m_delete; }
    QLineEdit* field() const { return m_field; }
    QLabel* doneLabel() const { return m_doneText; }

    void copy() const;

signals:
    // The tick was clicked: the list toggles the task and moves its row with motion.
    void tickClicked(const QUuid& id);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void setHovering(bool hovering);
    void refresh();
    void elideDone();

    Notes& m_notes;
    Note m_note;
    double m_scale;
    bool m_hovering = false;
    DashboardButton* m_tick;
    QLineEdit* m_field;
    QLabel* m_doneText;
    DashboardButton* m_delete;
};

}  // namespace pellora
