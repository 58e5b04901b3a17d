/*
 * Shows the stored notes as rows and lets the user add, edit, import and remove them. The notes
 * live in the shared MemoryNotes: a row's buttons act on that store or open a NoteEditor, and the
 * store's notesChanged signal leads back to rebuild(), which makes the rows anew. An import runs
 * from chooseFiles through importFiles() to the message row under the buttons. The section itself
 * holds just the last import's message and a guarded pointer to the current editor.
 */
#include "preferences/MemoryNotesSection.h"

#include "core/Text.h"
#include "platform/Platform.h"
#include "preferences/NoteEditor.h"
#include "preferences/SymbolButton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

// The symbol ahead of each note: drawn, with a name for screen readers.
class NoteSymbol : public QWidget {
public:
    explicit NoteSymbol(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        setAccessibleName(QStringLiteral("Note"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is asked for at each paint instead of being stored with the widget.
        drawPreferencesSymbol(p, QStringLiteral("doc.text"), QRectF(rect()), form::color(*this, form::Tint::secondary));
    }
};

QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // Push buttons in a dialog are auto-default, so Enter in another field could press one of
    // them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// chooseFiles starts as the real file dialog but can be replaced, and importNotes() calls whatever
// it holds at that time.
MemoryNotesSection::MemoryNotesSection(QWidget* parent)
    : form::FormSection(QStringLiteral("Memory notes"), parent), chooseFiles(&MemoryNotesSection::pickFiles) {
    m_list = new form::RowStack;
    addRow(m_list);

    QBoxLayout* h = nullptr;
    QWidget* buttons = form::row(&h);
    auto* add = button(QStringLiteral("Add note"), buttons);
    add->setIcon(symbolIcon(QStringLiteral("plus"), *add));
    auto* import = button(QStringLiteral("Import file\u2026"), buttons);
    auto* show = button(QStringLiteral("Show in File Manager"), buttons);
    show->setAccessibleName(QStringLiteral("Show the notes folder in the file manager"));
    h->addWidget(add);
    h->addWidget(import);
    h->addStretch(1);
    h->addWidget(show);
    addRow(buttons);
    connect(add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    connect(import, &QPushButton::clicked, this, &MemoryNotesSection::importNotes);
    connect(show, &QPushButton::clicked, this, [] {
        // Without a file manager service the click does nothing.
        if (const auto& files = platform::services().fileManager) files->reveal({MemoryNotes::folder()});
    });

    QBoxLayout* m = nullptr;
    m_messageRow = form::row(&m);
    m_message = form::caption(QString(), form::Tint::orange, m_messageRow);
    m->addWidget(m_message);
    // Stays hidden until importNotes() has a failure to report.
    m_messageRow->hide();
    addRow(m_messageRow);

    setFooter({QStringLiteral(
        "Teach the assistant how you work: a note like \"How I write PR descriptions\" with one or two of your own "
        "as samples. Replies, plans and @execute tasks follow a note when they write something for you. While the "
        "notes are short they're all used; once there are many, the ones whose title matches the request are. "
        "Notes are text files in the folder Show in File Manager opens; files you put there count too.")});

    // The signal tells of later changes only, so the first rows need the direct call below.
    connect(&MemoryNotes::shared(), &MemoryNotes::notesChanged, this, &MemoryNotesSection::rebuild);
    rebuild();
}

QString MemoryNotesSection::preview(const QString& text) {
    // Each line break becomes one space, so "Hi,\nthanks" reads "Hi, thanks" and an empty line
    // between paragraphs shows as two spaces. The note itself isn't touched.
    return text::trimmed(text).replace(u'\n', u' ');
}

// Throws all rows away and makes one for each note, in the store's order, so no row has to be
// matched with its note.
void MemoryNotesSection::rebuild() {
    auto* rows = m_list->rows();
    // Later: the press that removed a note may still be running in its row.
    while (QLayoutItem* item = rows->takeAt(0)) {
        // A widget given to deleteLater() lives until the event loop gets to it; hidden now, the
        // old row isn't seen beside the new ones.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt() hands the layout item over to the caller. Deleting it leaves the widget alone,
        // which is why the widget is dealt with first.
        delete item;
    }
    const auto& notes = MemoryNotes::shared().notes();
    for (const MemoryNote& note : notes) {
        QBoxLayout* h = nullptr;
        QWidget* row = form::row(&h);
        h->setSpacing(10);
        h->addWidget(new NoteSymbol(row));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* title = form::label(note.title, row);
        auto* text = form::caption(QString(), form::Tint::secondary, row);
        text->setWordWrap(false);
        // One line, cut at its end by the layout.
        text->setMinimumWidth(1);
        // Ignored makes the layout disregard the width the whole text would want, so a long note
        // can't push the buttons out or widen the window.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setText(preview(note.text));
        lines->addWidget(title);
        lines->addWidget(text);
        // The division is between whole numbers and drops any part of a KB: a limit of 65536 bytes
        // would read as 64 KB.
        if (note.cut)
            lines->addWidget(form::caption(QStringLiteral("Longer than %1 KB: the assistant reads only its beginning.")
                                               .arg(MemoryNotes::readBytes / 1024),
                                           form::Tint::orange, row));
        h->addLayout(lines, 1);
        auto* editButton = button(QStringLiteral("Edit"), row);
        editButton->setAccessibleName(QStringLiteral("Edit ") + note.title);
        // The editor would hold only the beginning, and saving it would drop the rest.
        if (note.cut) {
            editButton->setEnabled(false);
            editButton->setToolTip(QStringLiteral("Too long to edit here: open it from the notes folder"));
        }
        auto* remove = new SymbolButton(QStringLiteral("minus.circle"), QStringLiteral("Move to Trash"), 20, row);
        h->addWidget(editButton);
        h->addWidget(remove);
        // Both buttons capture a copy of the note, since the loop's reference points into the
        // store's list, which may have changed by the time of the click.
        connect(editButton, &QPushButton::clicked, this, [this, note] { edit(note); });
        // The row isn't taken out here; it goes when notesChanged leads to rebuild().
        connect(remove, &QAbstractButton::clicked, this, [note] { MemoryNotes::shared().remove(note); });
        rows->addWidget(row);
        // A child added to a parent that is already on screen starts hidden.
        row->show();
    }
    // With no notes the whole stack is hidden instead of standing as an empty row above the
    // buttons.
    m_list->setVisible(!notes.isEmpty());
    box()->update();
}

// Null before the first edit() and again once the dialog has been deleted, as the QPointer clears
// itself.
NoteEditor* MemoryNotesSection::editor() const { return m_editor; }

// There is one editor at a time: an earlier one still open is dropped with its unsaved draft.
// open() returns at once and no result is awaited here, so a saved note reaches the list through
// the store's signal.
void MemoryNotesSection::edit(const std::optional<MemoryNote>& note) {
    if (m_editor) m_editor->deleteLater();
    m_editor = new NoteEditor(NoteDraft(note), window());
    // Closing deletes the dialog, by Save as well as by Cancel, which also resets m_editor.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

void MemoryNotesSection::importNotes() {
    // An empty chooseFiles counts as a cancelled picker.
    const auto chosen = chooseFiles ? chooseFiles() : std::nullopt;
    if (!chosen) return;  // cancelled: an earlier message stays
    QStringList notText, others;
    // A failure without a reason means the file wasn't text. So a.png without one and b.md with
    // "no access" give two lines: "Not text, so not added: a.png" and "Not added: b.md (no
    // access)".
    for (const MemoryNotes::ImportFailure& f : MemoryNotes::shared().importFiles(*chosen)) {
        if (f.reason) others << f.fileName + QStringLiteral(" (") + *f.reason + u')';
        else notText << f.fileName;
    }
    QStringList lines;
    if (!notText.isEmpty()) lines << QStringLiteral("Not text, so not added: ") + notText.join(QStringLiteral(", "));
    if (!others.isEmpty()) lines << QStringLiteral("Not added: ") + others.join(QStringLiteral(", "));
    // An import in which nothing failed also clears the message of an earlier one.
    if (lines.isEmpty()) m_importMessage.reset();
    else m_importMessage = lines.join(u'\n');
    m_message->setText(m_importMessage.value_or(QString()));
    m_messageRow->setVisible(m_importMessage.has_value());
    box()->update();
}

// exec() blocks in its own event loop until the dialog is closed. No name filter is set, so files
// of any kind can be picked and the import has to sort out those that aren't text.
std::optional<QStringList> MemoryNotesSection::pickFiles() {
    QFileDialog panel;
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setWindowTitle(QStringLiteral("Choose text or Markdown files to add as notes"));
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    return panel.selectedFiles();
}

}  // namespace pellora
