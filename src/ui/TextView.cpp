/*
 * Treats Qt's three text inputs alike. They share no base class with text functions, so the
 * functions try the types in turn with qobject_cast; a widget of another kind, or null, yields
 * nothing and is left alone. Edits are made through the cursor and selection, as a user's would
 * be.
 */
#include "ui/TextView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pellora::text_view {

// Read-only fields count here, but not in focused.
bool isTextView(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

QWidget* focused(QWidget* window) {
    // The window's own focus widget: the one that gets its keys, whether or not it is active now.
    if (!window) return nullptr;
    QWidget* f = window->window()->focusWidget();
    // A hidden field can still be its window's focus widget.
    if (!f || !f->isVisible()) return nullptr;
    if (auto* le = qobject_cast<QLineEdit*>(f)) return le->isReadOnly() ? nullptr : le;
    if (auto* te = qobject_cast<QTextEdit*>(f)) return te->isReadOnly() ? nullptr : te;
    if (auto* pe = qobject_cast<QPlainTextEdit*>(f)) return pe->isReadOnly() ? nullptr : pe;
    return nullptr;
}

QString text(const QWidget* view) {
    if (auto* le = qobject_cast<const QLineEdit*>(view)) return le->text();
    if (auto* te = qobject_cast<const QTextEdit*>(view)) return te->toPlainText();
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(view)) return pe->toPlainText();
    return {};
}

void replace(QWidget* view, const QString& text) {
    if (auto* le = qobject_cast<QLineEdit*>(view)) {
        // insert takes the place of the selection and can be undone, whereas setText would clear
        // the undo history.
        le->selectAll();
        le->insert(text);
    } else if (auto* te = qobject_cast<QTextEdit*>(view)) {
        te->selectAll();
        te->insertPlainText(text);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(view)) {
        pe->selectAll();
        pe->insertPlainText(text);
    }
}

void append(QWidget* view, const QString& text) {
    // Inserting happens at the cursor and overwrites a selection, so both are dealt with first.
    moveCaretToEnd(view);
    if (auto* le = qobject_cast<QLineEdit*>(view)) le->insert(text);
    else if (auto* te = qobject_cast<QTextEdit*>(view)) te->insertPlainText(text);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(view)) pe->insertPlainText(text);
}

void moveCaretToEnd(QWidget* view) {
    if (auto* le = qobject_cast<QLineEdit*>(view)) {
        le->deselect();
        le->setCursorPosition(le->text().size());
    } else if (auto* te = qobject_cast<QTextEdit*>(view)) {
        // Moving without KeepAnchor also drops the selection.
        te->moveCursor(QTextCursor::End);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(view)) {
        pe->moveCursor(QTextCursor::End);
    }
}

}  // namespace pellora::text_view
