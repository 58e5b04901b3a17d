#pragma once

#include "tasks/TaskRun.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;

namespace pellora {

class SymbolView;
class Spinner;

// The comment field of a step: grows from one to four lines, Return ends the editing.
class CommentField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommentField(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void fitLines();
};

// The state icon of a step in a 20 × 20 box: the circled step number while pending, a spinner while
// running, a symbol after.
class StepIcon : public QWidget {
    Q_OBJECT
public:
    explicit StepIcon(QWidget* parent = nullptr);
    void set(TaskRun::StepState state, int id);
    // What it shows: the symbol's name, "spinner", or the number.
    QString shown() const;
    QColor color() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TaskRun::StepState m_state = TaskRun::StepState::pending;
    int m_id = 0;
    Spinner* m_spinner;
};

// One step of a plan: its state icon, text, the user's comment (editable under review) and the
// note reported while the task runs. It reads its step from the run by id every time it syncs,
// and writes only the step's comment.
class StepRow : public QWidget {
    Q_OBJECT
public:
    StepRow(std::shared_ptr<TaskRun> run, int stepId, bool editable, QWidget* parent = nullptr);

    // Follows the step in the run and the review state.
    void sync();
    void setEditable(bool editable);

    int stepId() const { return m_id; }
    bool editable() const { return m_editable; }
    bool commenting() const { return m_commenting; }
    // The comment button's press: opens the empty field and focuses it on the next turn.
    void beginComment();

    QLabel* textLabel() const { return m_text; }
    QToolButton* commentButton() const { return m_button; }
    CommentField* commentField() const { return m_field; }
    QLabel* commentLabel() const { return m_commentLabel; }
    QLabel* noteLabel() const { return m_note; }
    StepIcon* icon() const { return m_icon; }

protected:
    void changeEvent(QEvent* e) override;

private:
    const TaskRun::Step* step() const;
    void fieldLostFocus();

    std::shared_ptr<TaskRun> m_run;
    const int m_id;
    bool m_editable;
    bool m_commenting = false;

    StepIcon* m_icon;
    QLabel* m_text;
    QToolButton* m_button;
    CommentField* m_field;
    QWidget* m_commentBox;
    SymbolView* m_commentGlyph;
    QLabel* m_commentLabel;
    QLabel* m_note;
};

}  // namespace pellora
