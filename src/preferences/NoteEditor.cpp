/*
 * Edits a copy of a note in a window-modal dialog and hands it to MemoryNotes on Save. Every
 * change in the two fields is copied into m_draft at once, and Save is enabled only while the
 * title isn't blank. save() passes the draft with its original to the store, then closes the
 * dialog or shows the reason beside the buttons.
 */
#include "preferences/NoteEditor.h"

#include "preferences/FormParts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pellora {

namespace {

// Only spaces and tabs count as nothing in a title.
bool blankTitle(const QString& title) {
    // An empty title passes the loop untouched and is blank; a no-break space counts as text.
    for (QChar c : title)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

}  // namespace

// `original` keeps the note as it was when opened, while title and text move on with the typing.
// Without a note it stays empty, which also gives the dialog its "New note" title.
NoteDraft::NoteDraft(const std::optional<MemoryNote>& note) : original(note) {
    if (note) {
        title = note->title;
        text = note->text;
    }
}

NoteEditor::NoteEditor(NoteDraft draft, QWidget* parent) : QDialog(parent), m_draft(std::move(draft)) {
    setWindowTitle(m_draft.original ? QStringLiteral("Edit note") : QStringLiteral("New note"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(10);

    // Reads the window title back, so that has to be set before this.
    auto* header = form::label(windowTitle(), this);
    header->setFont(form::headlineFont());
    v->addWidget(header);

    m_title = new QLineEdit(m_draft.title, this);
    m_title->setPlaceholderText(QStringLiteral("Title, e.g. How I write PR descriptions"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    v->addWidget(m_title);

    m_text = new QPlainTextEdit(this);
    m_text->setPlainText(m_draft.text);
    m_text->setAccessibleName(QStringLiteral("Note"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font may come in another size; this gives it the application's.
    mono.setPointSizeF(QFont().pointSizeF());
    m_text->setFont(mono);
    m_text->setMinimumHeight(280);
    // Tab leaves the field for the next one, so a tab character gets into a note by pasting, not
    // by typing.
    m_text->setTabChangesFocus(true);
    v->addWidget(m_text, 1);

    v->addWidget(form::caption(QStringLiteral("Say what to do, then paste a sample or two of your own (a PR "
                                              "description, a message) so it can match your style."),
                               form::Tint::secondary, this));

    auto* buttons = new QHBoxLayout;
    m_error = form::caption(QString(), form::Tint::red, this);
    m_error->hide();
    buttons->addWidget(m_error, 1);
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    // With auto-default on, Enter in the title field would press one of these buttons.
    cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    m_save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    v->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &NoteEditor::save);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, [this] {
        // The shortcut works independently of the button, so it has to check for itself that
        // saving is allowed.
        if (m_save->isEnabled()) save();
    });
    const auto track = [this] {
        m_draft.title = m_title->text();
        m_draft.text = m_text->toPlainText();
        m_save->setEnabled(!blankTitle(m_draft.title));
    };
    connect(m_title, &QLineEdit::textChanged, this, track);
    connect(m_text, &QPlainTextEdit::textChanged, this, track);
    // The fields were filled before the connections were made, so this first call sets the state
    // of Save: disabled for a new note.
    track();
}

// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// dialog isn't on screen, and would lose the message.
QString NoteEditor::error() const { return m_error->isHidden() ? QString() : m_error->text(); }

QString NoteEditor::titleTakenText() { return QStringLiteral("Another note already has this title."); }

QString NoteEditor::failedText() { return QStringLiteral("Couldn't save the note; nothing was changed."); }

// Doesn't check for a blank title itself: the button and the shortcut do so before calling.
void NoteEditor::save() {
    using R = MemoryNotes::SaveResult;
    switch (MemoryNotes::shared().saveNote(m_draft.title, m_draft.text, m_draft.original)) {
    // Returns past the show() below; the other two results leave the dialog open with the draft
    // and replace any earlier message.
    case R::saved: accept(); return;
    case R::titleTaken: m_error->setText(titleTakenText()); break;
    case R::failed: m_error->setText(failedText()); break;
    }
    m_error->show();
}

}  // namespace pellora
