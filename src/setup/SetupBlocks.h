#pragma once

// The building blocks of the setup guide and the permissions window: fonts and colours that
// follow the desktop's palette, symbols, headers, status rows and feature lines.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QPushButton;

namespace pellora {
class Spinner;
}

namespace pellora::setup_blocks {

// Text sizes in pixels.
inline constexpr int kCaption = 11;
inline constexpr int kCallout = 12;
inline constexpr int kBody = 13;
inline constexpr int kTitle3 = 15;
inline constexpr int kTitle2 = 17;

QFont textFont(int px, QFont::Weight weight = QFont::Normal);

QColor secondary(const QWidget* w);  // the window's text, muted
QColor accent(const QWidget* w);     // the desktop's highlight
QColor green();
QColor red();
QColor orange();

// A label in the font, muted when `secondary`, wrapping when `wrap`. Text is plain.
QLabel* label(const QString& text, const QFont& f, bool secondary = false, bool wrap = false);
void setTextColor(QWidget* w, const QColor& c);
QWidget* divider(Qt::Orientation orientation = Qt::Horizontal);
// A button filled with the highlight colour (the page's main action).
void makeProminent(QPushButton* button);
// Gives the window's push buttons room around their titles.
void roomyButtons(QWidget* window);
// A layout's widget added with an inset above it.
void addInset(QBoxLayout* layout, QWidget* w, int top);
// A muted caption that says why a button's action didn't happen; hidden until there is a reason.
QLabel* noticeLabel();
void showNotice(QLabel* notice, const std::optional<QString>& reason);

// One symbol at a fixed side, in a frame `frame` wide; its accessible name says what it shows.
class Symbol : public QWidget {
    Q_OBJECT
public:
    Symbol(QString name, QColor color, int side, int frame = 0, QWidget* parent = nullptr);
    void setSymbol(const QString& name, const QColor& color);
    const QString& symbol() const { return m_name; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QColor m_color;
    int m_side;
};

// A faint backdrop of the window's text colour behind its children, with rounded corners.
class Backdrop : public QWidget {
    Q_OBJECT
public:
    explicit Backdrop(double radius, QWidget* parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_radius;
};

// The small spinner beside a pass's progress.
Spinner* progressSpinner();

// A title in 24 px semibold over a wrapping 14 px text, 18 px clear below.
QWidget* header(const QString& title, const QString& text);
// A symbol in the highlight colour beside a title and a text (its label in `textLabel`, if given).
QWidget* feature(const QString& symbol, const QString& title, const QString& text, QLabel** textLabel = nullptr);

// A status line: a state symbol, a title over an optional detail, and an optional trailing text.
class StatusRow : public QWidget {
    Q_OBJECT
public:
    StatusRow(const QString& title, const QString& detail, int titleSize, int padding, QWidget* parent = nullptr);

    void setState(const QString& symbol, const QColor& color);
    void setDetail(const QString& detail);
    void setTrailing(const std::optional<QString>& text);
    // The plain check or circle of the setup guide.
    void setOk(bool ok);

    QString title() const { return m_title->text(); }
    QString detail() const { return m_detail->isVisibleTo(this) ? m_detail->text() : QString(); }
    std::optional<QString> trailing() const;
    const Symbol& symbol() const { return *m_symbol; }

private:
    void describe();

    Symbol* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_trailing;
};

// A status row that is pressed as a whole.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    RowButton(const QString& title, QWidget* parent = nullptr);
    StatusRow& row() const { return *m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StatusRow* m_row;
};

}  // namespace pellora::setup_blocks
