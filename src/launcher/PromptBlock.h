#pragma once

#include <QLineEdit>
#include <QWidget>

namespace pellora {

class AnswerCard;
class LauncherModel;
class LineLimitedLabel;
class ModeCompletionHint;
class SymbolView;
class Spinner;

// The launcher's prompt field: Return submits (through the prompt history), Escape dismisses.
class PromptField : public QLineEdit {
    Q_OBJECT
public:
    explicit PromptField(QWidget* parent = nullptr);
    ModeCompletionHint* hint() const { return m_hint; }
    // Where the first character is drawn, from the field's left edge.
    int textLeft() const;

signals:
    void escapePressed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ModeCompletionHint* m_hint;
};

// The launcher mode's content: the prompt row, the answer card of the last exchange and the
// status line.
class PromptBlock : public QWidget {
    Q_OBJECT
public:
    explicit PromptBlock(LauncherModel& model, QWidget* parent = nullptr);

    PromptField* field() const { return m_field; }
    AnswerCard* card() const { return m_card; }
    LineLimitedLabel* statusLabel() const { return m_status; }
    Spinner* spinner() const { return m_spinner; }

    // The status as the status line shows it: plain, or for the setup error's exact text, rich
    // text whose last "Help" links to the help page.
    static QString statusText(const QString& status, bool* isRich = nullptr);

    void applyScale();

private:
    void syncText();
    void syncThread();
    void syncStatus();
    void syncBusy();
    void submit();

    LauncherModel& m_model;
    SymbolView* m_symbol;
    PromptField* m_field;
    Spinner* m_spinner;
    AnswerCard* m_card;
    LineLimitedLabel* m_status;
};

}  // namespace pellora
