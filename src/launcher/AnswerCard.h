#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QTextEdit;

namespace pellora {

class AnswerText;
class LineLimitedLabel;
class PlainButton;
class SymbolView;

// The card under the launcher's prompt row with the conversation's last exchange: the question
// in small print, the answer, how many questions came before, "Open in window" and "Copy".
class AnswerCard : public QWidget {
    Q_OBJECT
public:
    explicit AnswerCard(QWidget* parent = nullptr);

    // `earlier`: how many exchanges came before this one.
    void setExchange(const QString& question, const QString& answer, int earlier);
    // The "Open in window" button shows only while an action is set.
    void setOpenInWindow(std::function<void()> action);
    void setScale(double scale);

    const QString& answer() const { return m_answerText; }
    bool copied() const { return m_copied; }
    // Puts the answer on the clipboard; "Copied" shows for 1.8 s from this press.
    void copy();
    // Back to "Copy" (a new card starts so).
    void resetCopied();

    // "1 earlier question", "4 earlier questions"; empty for none.
    static QString earlierText(int earlier);

    // The answer shows at most this high (pixels) and scrolls within it; the island sets it so
    // that the card's buttons stay inside the panel. QWIDGETSIZE_MAX: the answer's full height.
    void setAnswerLimit(int pixels);
    int answerLimit() const;
    // The answer's full height at the width last laid out, and the height it shows.
    int answerNaturalHeight() const;
    int answerShownHeight() const;

    // For tests and the island's layout.
    QLabel* questionLabel() const;
    QTextEdit* answerView() const;
    QLabel* earlierLabel() const { return m_earlier; }
    PlainButton* openButton() const { return m_open; }
    PlainButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setCopied(bool copied);
    void applyStyle();

    double m_scale = 1;
    QString m_answerText;
    bool m_copied = false;
    std::function<void()> m_openInWindow;

    SymbolView* m_questionSymbol;
    LineLimitedLabel* m_question;
    QWidget* m_hairline;
    AnswerText* m_answer;
    QLabel* m_earlier;
    PlainButton* m_open;
    PlainButton* m_copy;
};

}  // namespace pellora
