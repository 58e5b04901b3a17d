#pragma once

#include <QFont>
#include <QWidget>

class QKeyEvent;

namespace pellora {

// Lies over a prompt field's leading edge: while the text is a partial mode prefix it shows the
// rest of the prefix in faint text, where the typed text ends, and a "tab" key cap.
class ModeCompletionHint : public QWidget {
    Q_OBJECT
public:
    // `leftInset`: where the field draws its first character, from the hint's left edge.
    explicit ModeCompletionHint(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setFont(double size, QFont::Weight weight, double scale);
    void setLeftInset(int px);

    // The trimmed completion shown, empty when the hint is empty.
    QString shownCompletion() const;

    // Tab without modifiers in the window's focused text field; true when consumed.
    static bool completeOnTab(const QKeyEvent& event, QWidget* window);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    double m_size = 22;
    QFont::Weight m_weight = QFont::Light;
    double m_scale = 1;
    int m_leftInset = 0;
};

}  // namespace pellora
