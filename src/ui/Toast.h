#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellora {

class LineLimitedLabel;
class Spinner;
class SymbolView;

// What the toast shows. Main thread only.
class ToastModel : public QObject {
    Q_OBJECT
public:
    const QString& text() const { return m_text; }
    bool error() const { return m_error; }
    bool busy() const { return m_busy; }
    void set(const QString& text, bool error, bool busy);

signals:
    void changed();

private:
    QString m_text;
    bool m_error = false;
    bool m_busy = false;
};

// The toast's content: a dark capsule with a spinner, a warning sign or a check, and the text.
class ToastView : public QWidget {
    Q_OBJECT
public:
    explicit ToastView(ToastModel& model, QWidget* parent = nullptr);

    LineLimitedLabel* label() const { return m_label; }
    SymbolView* symbol() const { return m_symbol; }
    Spinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();

    ToastModel& m_model;
    Spinner* m_spinner;
    SymbolView* m_symbol;
    LineLimitedLabel* m_label;
};

// The one heads-up notice of the process: a line that floats just below the pointer, above every
// window, ignores the mouse and goes away by itself. Main thread only; the hide runs on
// Scheduler::current().
class Toast {
public:
    static constexpr QSize kSize{420, 60};
    static constexpr double kHide = 2.5;
    static constexpr double kHideError = 5;

    static Toast& shared();
    static void resetShared();  // tests

    // Shows the text with a check, a warning sign (error) or a spinner (sticky), replacing what
    // shows now in place. A sticky toast stays until the next call; the others hide 2.5 s (errors
    // 5 s) after this call.
    void show(const QString& text, bool error, bool sticky);

    ToastModel& model() { return m_model; }
    // Made on first show.
    QWidget* panel() const { return m_panel.get(); }
    bool isShown() const;

    // Where a toast opening now goes: centred under the pointer, its top 24 points below it, kept
    // inside the visible area of the pointer's screen (screen coordinates, y down).
    static QPoint origin(const QPoint& pointer);

private:
    Toast() = default;

    ToastModel m_model;
    std::unique_ptr<QWidget> m_panel;
    std::uint64_t m_shows = 0;  // the hide of an earlier show finds this moved on
};

}  // namespace pellora
